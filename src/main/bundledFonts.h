#pragma once

#include <QString>
#include <QStringList>

// Registers the fonts built into the resources and makes them the application font, so
// Latin text uses Inter and Chinese text Noto Sans SC whatever the system has installed.
// Returns the family stack that was set (empty: nothing registered, font left alone).
QStringList registerBundledFonts(const QString &directory = QStringLiteral(":/fonts"));

// The order of the stack: families containing "Noto Sans SC", then those containing
// "Inter" (both case-insensitive), then the rest in registration order, each once.
QStringList bundledFontStack(const QStringList &registeredFamilies);
