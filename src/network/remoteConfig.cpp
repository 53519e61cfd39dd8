#include "network/remoteConfig.h"

#include "logger/logger.h"
#include "foundation/appSettings.h"
#include "network/apiClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace {

// Placeholders under a reserved domain; deployments and tests name the real hosts through
// QUMO_CONFIG_DOMAINS.
const char builtInHosts[] = "config01.qumo.invalid;config02.qumo.invalid;config03.qumo.invalid;config04.qumo.invalid;config05.qumo.invalid;config06.qumo.invalid;config07.qumo.invalid;config08.qumo.invalid;config09.qumo.invalid;config10.qumo.invalid;config11.qumo.invalid;config12.qumo.invalid;config13.qumo.invalid;config14.qumo.invalid;config15.qumo.invalid;config16.qumo.invalid;config17.qumo.invalid;config18.qumo.invalid;config19.qumo.invalid;config20.qumo.invalid;config21.qumo.invalid;config22.qumo.invalid;config23.qumo.invalid";

struct ParsedRemoteConfig
{
    QStringList apiDomains;
    QStringList versionUrls;
    QStringList logUploadUrls;
    QStringList paymentReturnUrls;
    QStringList subscriptionPlanUrls;
};

const QRegularExpression &hostPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*(:(?<port>[0-9]{1,5}))?$"));
    return pattern;
}

QStringList readStringList(const QJsonValue &value)
{
    QStringList out;
    if (value.isString()) {
        out.append(value.toString().trimmed());
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            if (element.isString())
                out.append(element.toString().trimmed());
        }
    }
    return out;
}

bool hasHost(const QUrl &url)
{
    return url.isValid() && !url.host(QUrl::FullyDecoded).isEmpty();
}

QStringList readHttpsUrls(const QJsonValue &value)
{
    QStringList out;
    for (const QString &entry : readStringList(value)) {
        const QUrl url(entry, QUrl::StrictMode);
        if (hasHost(url) && url.scheme() == QLatin1String("https"))
            out.append(entry);
    }
    return out;
}

std::optional<ParsedRemoteConfig> parseRemoteConfig(const QByteArray &body)
{
    const QJsonObject document = QJsonDocument::fromJson(body).object();
    ParsedRemoteConfig parsed;

    for (const QString &entry : readStringList(document.value(QLatin1String("api_domains")))) {
        const QString host = entry.toLower();
        const QRegularExpressionMatch match = hostPattern().match(host);
        if (!match.hasMatch())
            continue;
        const QString port = match.captured(QStringLiteral("port"));
        if (!port.isEmpty() && (port.toInt() < 1 || port.toInt() > 65535))
            continue;
        parsed.apiDomains.append(host);
    }

    parsed.versionUrls = readHttpsUrls(document.value(QLatin1String("version_url")));
    parsed.logUploadUrls = readHttpsUrls(document.value(QLatin1String("log_upload_url")));

    for (const QString &entry : readStringList(document.value(QLatin1String("payment_return_url")))) {
        const QUrl url(entry, QUrl::StrictMode);
        if (hasHost(url) && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            parsed.paymentReturnUrls.append(entry);
    }

    for (const QString &entry : readHttpsUrls(document.value(QLatin1String("subscription_plan_url")))) {
        const QUrl url(entry, QUrl::StrictMode);
        if (url.userInfo().isEmpty() && !url.hasFragment())
            parsed.subscriptionPlanUrls.append(entry);
    }

    if (parsed.apiDomains.isEmpty() && parsed.versionUrls.isEmpty() && parsed.logUploadUrls.isEmpty()
        && parsed.paymentReturnUrls.isEmpty() && parsed.subscriptionPlanUrls.isEmpty())
        return std::nullopt;
    return parsed;
}

QStringList initialConfigDomains()
{
    const QByteArray replaced = qgetenv("QUMO_CONFIG_DOMAINS");
    if (!replaced.isEmpty())
        return QString::fromUtf8(replaced).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return RemoteConfig::builtInConfigDomains();
}

} // namespace

RemoteConfig &RemoteConfig::instance()
{
    static RemoteConfig config;
    return config;
}

QStringList RemoteConfig::builtInConfigDomains()
{
    return QString::fromLatin1(builtInHosts).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

RemoteConfig::RemoteConfig()
    : remotePath(QStringLiteral("/qumo.json"))
    , configDomains(QStringLiteral("network/preferred/configDomains"), initialConfigDomains())
    , apiDomains(QStringLiteral("network/preferred/apiDomains"), {})
    , versionUrls(QStringLiteral("network/preferred/versionUrls"), {})
    , logUploadUrls(QStringLiteral("network/preferred/logUploadUrls"), {})
    , subplanUrls(QStringLiteral("network/preferred/subplanUrls"), {})
{
    QSettings settings = appSettings();
    for (const char *legacy : {"network/remoteConfig", "network/remoteConfigPath", "network/preferredApiHost",
                               "subscriptionPresentation"})
        settings.remove(QLatin1String(legacy));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        Logger() << "[Network][RemoteConfig]: unable to remove legacy disk caches";
}

RemoteConfig::~RemoteConfig() = default;

QString RemoteConfig::paymentReturnUrl() const
{
    return paymentReturnUrls.value(0);
}

void RemoteConfig::refresh()
{
    if (refreshing)
        return;
    refreshing = true;
    lastRefresh.start();

    const QString path = remotePath;
    const QPointer<RemoteConfig> self(this);
    ApiClient::sendWithFailover(
        configDomains,
        [path](const QString &host) {
            return NetworkRequest::get(QUrl(QStringLiteral("https://") + host + path, QUrl::TolerantMode))
                .setAttemptTimeout(10000);
        },
        [](const NetworkResult &result) { return result.ok() && parseRemoteConfig(result.body).has_value(); },
        nullptr,
        [self](const NetworkResult &result) {
            // Only an object of a test can go away while its refresh runs.
            if (!self)
                return;
            if (result.ok() && self->apply(result.body))
                Logger() << "[Network][RemoteConfig]: applied, requestId=" << result.requestId;
            else
                Logger() << "[Network][RemoteConfig]: refresh failed, requestId=" << result.requestId;
            self->finishRefresh();
        });
}

void RemoteConfig::refreshIfStale()
{
    if (!lastRefresh.isValid() || lastRefresh.elapsed() > 299999)
        refresh();
}

void RemoteConfig::whenReady(QObject *context, std::function<void()> callback)
{
    const bool ready = applied || (!refreshing && lastRefresh.isValid() && lastRefresh.elapsed() <= 29999);
    if (ready) {
        callback();
        return;
    }
    waiters.append(Waiter{context, context != nullptr, std::move(callback)});
    refresh();
}

bool RemoteConfig::apply(const QByteArray &body)
{
    const std::optional<ParsedRemoteConfig> parsed = parseRemoteConfig(body);
    if (!parsed)
        return false;
    const bool planUrlsChanged =
        !parsed->subscriptionPlanUrls.isEmpty() && parsed->subscriptionPlanUrls != subplanUrls.endpoints();
    if (!parsed->apiDomains.isEmpty())
        apiDomains.setEndpoints(parsed->apiDomains);
    if (!parsed->versionUrls.isEmpty())
        versionUrls.setEndpoints(parsed->versionUrls);
    if (!parsed->logUploadUrls.isEmpty())
        logUploadUrls.setEndpoints(parsed->logUploadUrls);
    if (!parsed->paymentReturnUrls.isEmpty())
        paymentReturnUrls = parsed->paymentReturnUrls;
    if (planUrlsChanged)
        subplanUrls.setEndpoints(parsed->subscriptionPlanUrls);
    applied = true;
    if (planUrlsChanged)
        emit subplanUrlsChanged();
    return true;
}

void RemoteConfig::finishRefresh()
{
    const QList<Waiter> taken = std::exchange(waiters, {});
    refreshing = false;
    for (const Waiter &waiter : taken) {
        if (!waiter.hasContext || !waiter.context.isNull())
            waiter.callback();
    }
}
