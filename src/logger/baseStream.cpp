#include "logger/baseStream.h"

#include "logger/encryptedLogStore.h"

#include <QCoreApplication>
#include <QDateTime>

BaseStream::BaseStream(std::source_location location)
    : m_location(location)
{
}

BaseStream::~BaseStream()
{
    bool &busy = loggingInProgress();
    if (busy)
        return;
    busy = true;
    try {
        appendEncryptedLogRecord("app", formatStreamLine(*this));
    } catch (...) {
    }
    busy = false;
}

BaseStream &BaseStream::operator<<(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    m_text.write(utf8.constData(), utf8.size());
    return *this;
}

QString logLinePrefix()
{
    return QStringLiteral("[%1 pid=%2]")
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))
        .arg(QCoreApplication::applicationPid());
}

QString formatStreamLine(const BaseStream &stream)
{
    const std::string text = stream.text();
    const std::source_location &location = stream.location();
    // The text goes last and through concatenation, so placeholders in it stay as they are.
    return logLinePrefix() + QStringLiteral(" [") + QString::fromUtf8(location.file_name())
        + QLatin1Char(':') + QString::number(location.line()) + QStringLiteral("] [")
        + QString::fromUtf8(location.function_name()) + QStringLiteral("]: ")
        + QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool &loggingInProgress()
{
    thread_local bool inProgress = false;
    return inProgress;
}
