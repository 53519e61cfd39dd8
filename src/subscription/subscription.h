#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>

// One downloaded subscription body and the URL it came from.
struct SubscriptionContent
{
    QUrl url;
    QByteArray content;
};

// The proxy outbounds of one subscription (no selector, urltest, direct, block or dns
// outbounds) and their distinct non-empty tags in first-seen order.
struct ProxyOutbounds
{
    QJsonArray outbounds;
    QStringList tags;
};

// Tolerant standard Base64 over bytes: foreign bytes are skipped, and nothing after the
// first "=" is decoded.
std::string decodeBase64(const std::string &input);

// The lines of a share-link list: the Base64 body decoded and split, empty lines left out.
QStringList shareLinkLines(const QByteArray &content);

// How the lines of one share-link list went.
struct ShareLinkCounts
{
    int parsed = 0;
    int rejected = 0;
    int skipped = 0; // lines without "://"
};

// How many refused links are reported one by one; a hostile list of a million refused lines
// must not cost a log record each, so the rest are only counted.
inline constexpr int reportedRefusals = 5;

// Converts each share link among lines ("scheme://...", blanks around it ignored) into an
// outbound appended to outbounds and its tag to tags. `accepted` is called after each link that
// converts, `rejected` with the scheme of each of the first reportedRefusals that do not;
// either may be empty.
ShareLinkCounts appendShareLinkOutbounds(const QStringList &lines, QJsonArray &outbounds, QStringList &tags,
                                         const std::function<void()> &accepted,
                                         const std::function<void(const QString &scheme)> &rejected);

// Decodes a subscription body, converts each share link in it and builds a configuration
// carrying the prepared outbounds. False (and `*config` untouched) when no link converts;
// false with an empty `*config` when the configuration builder refuses.
bool configFromSubscriptionContent(const QByteArray &content, QJsonObject *config);

// The proxy outbounds of a built configuration.
ProxyOutbounds extractProxyOutbounds(const QJsonObject &config);

// The in-memory store of each subscription's proxy outbounds, keyed by subscription URL.
// Published to the QML as "subscription".
class SubscriptionHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList subscriptionNames READ subscriptionNames NOTIFY subscriptionNamesChanged)

public:
    static SubscriptionHandler &instance();
    explicit SubscriptionHandler(QObject *parent = nullptr);

    QStringList subscriptionNames() const { return m_subscriptionNames; }

    // Stores the proxy outbounds of one built configuration under url (an empty result
    // too). Always true.
    bool storeSubscription(const QString &url, const QJsonObject &config);
    // Replaces the whole store from downloaded bodies, all or nothing: when one body is
    // unusable the store stays as it was and false is returned.
    bool replaceAll(const QList<SubscriptionContent> &contents);
    void clearSubscriptions();
    bool hasSubscription(const QString &url) const;
    // A copy of the entry for url; empty when the store has none.
    ProxyOutbounds proxyOutbounds(const QString &url) const;
    // Downloads one subscription (blocking, in a nested event loop) and stores it under the
    // URL's text form. False when the download fails (logged) or no link converts.
    bool addSubURL(const QUrl &url);

signals:
    void subscriptionNamesChanged();

private:
    void publishNames();

    QStringList m_subscriptionNames;
    QMap<QString, ProxyOutbounds> m_outboundsByUrl;
};
