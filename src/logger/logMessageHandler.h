#pragma once

#include <QString>
#include <QtGlobal>

// Qt's messages become "app" log lines of their own format; nothing reaches the console but
// a fatal message that no log could take.
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Installs qtMessageHandler in place of Qt's default output and writes what is queued.
// Start-up calls it before and again after the application object exists.
void installLogMessageHandler();
