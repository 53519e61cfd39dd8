#include "zezova/subscriptionRules.h"

#include "api/jsonRead.h"

#include <QStringList>
#include <QUrlQuery>

#include <limits>

namespace {

constexpr qint64 firstMillisecondTime = 100'000'000'000;

bool isUsableStatus(int status)
{
    return static_cast<unsigned>(status) <= 2u;
}

} // namespace

QString tierForPlanKind(API::SubscribeTier tier)
{
    switch (tier) {
    case API::SubscribeTier::Free:
        return QStringLiteral("free");
    case API::SubscribeTier::VipTrial:
        return QStringLiteral("vip_trial");
    case API::SubscribeTier::Vip:
        return QStringLiteral("vip");
    }
    return QString();
}

int tierClass(const QString &tierId)
{
    if (tierId == QLatin1String("free"))
        return 1;
    if (tierId == QLatin1String("vip_trial"))
        return 2;
    if (tierId == QLatin1String("vip"))
        return 3;
    return 0;
}

QUrl subscriptionConfigUrl(const QString &base, const QString &token)
{
    if (token.isEmpty())
        return QUrl();
    QUrl url(base);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    url.setQuery(query);
    return url;
}

QString subscriptionTokenFromUrl(const QString &url)
{
    if (url.isEmpty())
        return QString();
    const QUrl parsed(url);
    if (!parsed.isValid())
        return QString();
    return QUrlQuery(parsed).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
}

QString normalizedUserId(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok && value > 0 ? QString::number(value) : QString();
}

qint64 subscriptionTimeMs(qint64 value)
{
    return value >= 1 && value < firstMillisecondTime ? value * 1000 : value;
}

qint64 usedTraffic(const API::UserSubscribeItem &item)
{
    const qint64 download = qMax<qint64>(item.download, 0);
    const qint64 upload = qMax<qint64>(item.upload, 0);
    // Both are at least 0: only the upper end can be passed.
    return upload > std::numeric_limits<qint64>::max() - download ? std::numeric_limits<qint64>::max()
                                                                  : download + upload;
}

bool trafficUsedUp(const API::UserSubscribeItem &item)
{
    return item.traffic > 0 && usedTraffic(item) >= item.traffic;
}

bool hasExpired(const API::UserSubscribeItem &item, qint64 nowMs)
{
    return item.expire_time > 0 && nowMs >= subscriptionTimeMs(item.expire_time);
}

bool isUsableSubscription(const API::UserSubscribeItem &item, qint64 nowMs)
{
    return !item.token.isEmpty() && isUsableStatus(item.status) && !trafficUsedUp(item) && !hasExpired(item, nowMs);
}

TerminationIssue subscriptionTerminationIssue(bool hasSnapshot, const std::vector<API::UserSubscribeItem> &snapshot,
                                              qint64 id, const QString &token, qint64 nowMs)
{
    if (!hasSnapshot)
        return TerminationIssue::None;
    if (id <= 0 && token.isEmpty())
        return TerminationIssue::None;
    const API::UserSubscribeItem *found = nullptr;
    for (const API::UserSubscribeItem &item : snapshot) {
        if (id > 0 ? item.id == id : item.token == token) {
            found = &item;
            break;
        }
    }
    if (!found)
        return TerminationIssue::None;
    if (hasExpired(*found, nowMs))
        return TerminationIssue::Expired;
    // A negative counter is a broken reply, not evidence that the traffic ran out.
    if (found->download >= 0 && found->upload >= 0 && trafficUsedUp(*found))
        return TerminationIssue::TrafficUsedUp;
    return TerminationIssue::None;
}

QString terminationIssueCode(TerminationIssue issue)
{
    switch (issue) {
    case TerminationIssue::Expired:
        return QStringLiteral("subscription_expired");
    case TerminationIssue::TrafficUsedUp:
        return QStringLiteral("no_remaining_traffic");
    case TerminationIssue::None:
        break;
    }
    return QString();
}

bool isApiSuccess(const QJsonObject &reply)
{
    if (reply.value(QLatin1String("msg")).toString() != QLatin1String("success"))
        return false;
    if (!reply.contains(QLatin1String("code")))
        return true;
    const QJsonValue code = reply.value(QLatin1String("code"));
    return code.isDouble() && code.toDouble() == 200;
}

bool isAuthRejectedResponse(const QJsonObject &reply)
{
    if (reply.contains(QLatin1String("code"))) {
        const QJsonValue code = reply.value(QLatin1String("code"));
        if (!code.isDouble())
            return false;
        const double value = code.toDouble();
        return value >= 40002 && value <= 40005 && value == qint64(value);
    }
    static const QStringList rejections = {
        QStringLiteral("invalid access"), QStringLiteral("unauthorized"), QStringLiteral("user token is expired"),
        QStringLiteral("token expired"),  QStringLiteral("invalid token"), QStringLiteral("请先登录"),
        QStringLiteral("请先登陆"),
    };
    return rejections.contains(API::JsonRead::text(reply.value(QLatin1String("msg"))).trimmed().toLower());
}
