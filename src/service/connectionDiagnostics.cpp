#include "connectionDiagnostics.h"

#include "service/desktopNativeApi.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>


namespace {

QString stateName(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("stopped");
    case 1:
        return QStringLiteral("starting");
    case 2:
        return QStringLiteral("running");
    case 3:
        return QStringLiteral("stopping");
    case 4:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("unavailable");
    }
}

QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QString utcNowIso()
{
    return isoUtc(QDateTime::currentDateTimeUtc());
}

QJsonObject nativeStateSnapshot()
{
    QString error;
    const int state = nativeLifecycleState(error);
    QString reporting = QStringLiteral("singbox_status");
    if (!desktopNativeApi().loadError.isEmpty())
        reporting = QStringLiteral("native_loader");
    else if (state == -1)
        reporting = QStringLiteral("legacy_clash_only");
    QJsonObject native{{QStringLiteral("state"), stateName(state)}, {QStringLiteral("reporting"), reporting}};
    if (!error.isEmpty())
        native.insert(QStringLiteral("error"), error);
    return native;
}

QJsonObject nativeLogReference(const QString &path, const QString &fromUtc, const QString &toUtc)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    return {
        {QStringLiteral("file"), info.fileName()},
        {QStringLiteral("path"), path},
        {QStringLiteral("fromUtc"), fromUtc},
        {QStringLiteral("toUtc"), toUtc},
        {QStringLiteral("exists"), exists},
        {QStringLiteral("bytesAtEnd"), exists ? qint64(info.size()) : qint64(0)},
        {QStringLiteral("lastModifiedUtc"), exists ? isoUtc(info.lastModified()) : QString()},
        {QStringLiteral("correlation"), QStringLiteral("time_window_only_not_native_attempt_id")},
    };
}
