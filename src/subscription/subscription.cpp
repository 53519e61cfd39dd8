/*
 * Turns downloaded share-link lists into proxy outbounds and keeps them in memory by subscription
 * URL. A body is Base64-decoded, split into lines, converted link by link and wrapped into a
 * configuration, from which extractProxyOutbounds() takes the proxies back out. addSubURL() does
 * this for one URL and adds to the store, while replaceAll() does it for a batch that takes the
 * store's place. Each change of the store ends in publishNames(), which refreshes the list that
 * QML reads.
 */
#include "subscription/subscription.h"

#include <QSet>

#include "config/base64.h"
#include "config/configBuilder.h"
#include "config/protocol.h"
#include "logger/logger.h"
#include "logger/sensitiveValueRegistry.h"
#include "network/clientIdentity.h"
#include "network/networkHandler.h"

using namespace Qt::StringLiterals;

namespace {
// Goes into the configuration built while parsing; the store keeps only that configuration's
// outbounds, so the port does not reach it.
constexpr int kParserMixedPort = 1080;

// The text before "://" comes from the downloaded list and can hold anything, so only a scheme
// known to the protocol table is written to the log.
QString schemeNameForLog(const QString &scheme)
{
    const QString lower = scheme.toLower();
    const auto row = protocolForScheme.constFind(lower);
    if (row != protocolForScheme.constEnd() && *row != Protocol::Unknown)
        return lower;
    return QStringLiteral("unsupported");
}
} // namespace

std::string decodeBase64(const std::string &input)
{
    return decodeBase64(input, Base64Padding::EndsInput);
}

QStringList shareLinkLines(const QByteArray &content)
{
    const std::string decoded =
        decodeBase64(std::string_view(content.constData(), std::size_t(content.size())), Base64Padding::EndsInput);
    // Only "\n" splits, so a "\r" stays on its line until appendShareLinkOutbounds() trims it. A
    // line holding just "\r" is not empty here and is counted as skipped there.
    return QString::fromUtf8(decoded.data(), qsizetype(decoded.size())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every line ends in exactly one counter, so parsed, rejected and skipped add up to the number of
// lines. The two output lists are appended to, never cleared.
ShareLinkCounts appendShareLinkOutbounds(const QStringList &lines, QJsonArray &outbounds, QStringList &tags,
                                         const std::function<void()> &accepted,
                                         const std::function<void(const QString &scheme)> &rejected)
{
    ShareLinkCounts counts;
    for (const QString &piece : lines) {
        const QString line = piece.trimmed();
        const qsizetype separator = line.indexOf(QLatin1String("://"));
        if (separator < 0) {
            ++counts.skipped;
            continue;
        }
        const QString scheme = line.left(separator);
        // A scheme no builder takes is refused before its link is parsed.
        if (hasOutboundBuilder(scheme) && buildOutbound(QUrl(line, QUrl::TolerantMode), outbounds, tags, scheme, line)) {
            ++counts.parsed;
            if (accepted)
                accepted();
        } else {
            // Counted before the comparison, so refusals 1 to 5 are reported and the sixth is only
            // counted.
            ++counts.rejected;
            if (rejected && counts.rejected <= reportedRefusals)
                rejected(scheme);
        }
    }
    return counts;
}

bool configFromSubscriptionContent(const QByteArray &content, QJsonObject *config)
{
    QJsonArray outbounds;
    QStringList tags;
    const ShareLinkCounts counts =
        appendShareLinkOutbounds(shareLinkLines(content), outbounds, tags, {}, [](const QString &scheme) {
            AppDebugStream() << "[Subscription][Parse]: code=invalid_proxy_uri scheme=" << schemeNameForLog(scheme);
        });
    // With 8 refusals, five have been logged one by one and this line adds further=3.
    if (counts.rejected > reportedRefusals)
        AppDebugStream() << "[Subscription][Parse]: code=invalid_proxy_uri further=" << counts.rejected - reportedRefusals;
    AppDebugStream() << "[Subscription][Parse]: inputBytes=" << content.size() << " parsedEntries=" << counts.parsed
                     << " rejectedEntries=" << counts.rejected << " skippedEntries=" << counts.skipped;

    if (outbounds.isEmpty()) {
        AppDebugStream() << "[Subscription][Parse]: code=no_valid_proxy_entries";
        return false;
    }
    *config = buildConfig(outbounds, tags, QString(), QString(), QString(), false, QString(), kParserMixedPort,
                          OutboundValues::AlreadyRegistered);
    return !config->isEmpty();
}

ProxyOutbounds extractProxyOutbounds(const QJsonObject &config)
{
    static const QSet<QString> excluded = {QStringLiteral("selector"), QStringLiteral("urltest"),
                                           QStringLiteral("direct"), QStringLiteral("block"), QStringLiteral("dns")};
    ProxyOutbounds result;
    const QJsonValue list = config.value("outbounds"_L1);
    if (!list.isArray())
        return result;
    QSet<QString> seen;
    const QJsonArray outbounds = list.toArray();
    for (const QJsonValue &element : outbounds) {
        if (!element.isObject())
            continue;
        const QJsonObject outbound = element.toObject();
        if (excluded.contains(outbound.value("type"_L1).toString().toLower()))
            continue;
        const QString tag = outbound.value("tag"_L1).toString();
        // An outbound with an empty or repeated tag is still kept, so the two lists must not be
        // paired by index: the tags "a", "a" and "" give three outbounds but one tag.
        if (!tag.isEmpty() && !seen.contains(tag)) {
            seen.insert(tag);
            result.tags.append(tag);
        }
        result.outbounds.append(outbound);
    }
    return result;
}

SubscriptionHandler &SubscriptionHandler::instance()
{
    static SubscriptionHandler handler;
    return handler;
}

SubscriptionHandler::SubscriptionHandler(QObject *parent) : QObject(parent) {}

bool SubscriptionHandler::storeSubscription(const QString &url, const QJsonObject &config)
{
    // Every outbound held here has its sensitive values registered, so a connection built
    // from them need not walk them again (OutboundValues::AlreadyRegistered). A document
    // from configFromSubscriptionContent is registered already; one from elsewhere is not.
    ProxyOutbounds proxies = extractProxyOutbounds(config);
    registerSensitiveValues(proxies.outbounds);
    // Replaces an entry already held for this URL and leaves the others alone.
    m_outboundsByUrl.insert(url, std::move(proxies));
    publishNames();
    return true;
}

bool SubscriptionHandler::replaceAll(const QList<SubscriptionContent> &contents)
{
    if (contents.isEmpty()) {
        clearSubscriptions();
        return true;
    }
    QMap<QString, ProxyOutbounds> replacement;
    for (const SubscriptionContent &item : contents) {
        QJsonObject config;
        if (!configFromSubscriptionContent(item.content, &config))
            return false;
        // Needs no registerSensitiveValues(), since the configuration comes from
        // configFromSubscriptionContent(). When two items share a URL, the later one stays.
        replacement.insert(item.url.toString(), extractProxyOutbounds(config));
    }
    m_outboundsByUrl.swap(replacement);
    publishNames();
    return true;
}

void SubscriptionHandler::clearSubscriptions()
{
    // Clearing an empty store sends no signal.
    if (m_outboundsByUrl.isEmpty())
        return;
    m_outboundsByUrl.clear();
    publishNames();
}

bool SubscriptionHandler::hasSubscription(const QString &url) const
{
    return m_outboundsByUrl.contains(url);
}

ProxyOutbounds SubscriptionHandler::proxyOutbounds(const QString &url) const
{
    return m_outboundsByUrl.value(url);
}

bool SubscriptionHandler::addSubURL(const QUrl &url)
{
    try {
        const NetworkRequest request =
            NetworkRequest::get(url).setHeader(QByteArrayLiteral("User-Agent"), userAgent().toUtf8());
        const NetworkResult result = NetworkHandler::instance().sendBlocking(request);
        QJsonObject config;
        if (!configFromSubscriptionContent(result.body, &config))
            return false;
        // The store is touched only after the download and the conversion have succeeded, so a
        // failed refresh keeps the entry the URL had before.
        return storeSubscription(url.toString(), config);
    } catch (const NetworkError &error) {
        Logger() << "Failed to load subscription: " << error.message() << " qtError=" << error.qtErrorCode()
                 << " httpStatus=" << error.httpStatus();
        return false;
    }
}

void SubscriptionHandler::publishNames()
{
    // QMap returns its keys sorted, so the names come in URL order, not in the order they were
    // added. The signal goes out even when the names stay the same, as when a known URL is stored
    // again with new outbounds.
    m_subscriptionNames = m_outboundsByUrl.keys();
    emit subscriptionNamesChanged();
}
