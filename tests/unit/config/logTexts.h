#pragma once

#include <QStringList>

#include "logCapture.h"

// The texts of the captured log lines, without the "<prefix> [file:line] [function]: " part.
inline QStringList logTexts(const LogCapture &capture)
{
    QStringList texts;
    for (const QString &line : capture.messages()) {
        const qsizetype start = line.indexOf(QLatin1String("]: "));
        texts.append(start < 0 ? line : line.mid(start + 3));
    }
    return texts;
}
