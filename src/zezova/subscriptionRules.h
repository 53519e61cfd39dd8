#pragma once

#include "api/userSubscribeItem.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <vector>

// The rules every part of the subscription holder shares: how a subscription is named (its
// config URL), tiers, times and whether a subscription may carry traffic.

// "free", "vip_trial", "vip", or "" for anything else.
QString tierForPlanKind(API::SubscribeTier tier);
// 1, 2, 3 for the three tier ids (exact comparison), 0 otherwise.
int tierClass(const QString &tierId);

// The subscription's config URL: `base` with the single query item "token". Empty for an
// empty token.
QUrl subscriptionConfigUrl(const QString &base, const QString &token);
// The decoded "token" of a config URL; "" when the text is empty or no valid URL.
QString subscriptionTokenFromUrl(const QString &url);
// A positive decimal id in canonical form, else "".
QString normalizedUserId(const QString &text);

// Seconds below 100,000,000,000 are turned into milliseconds; other values pass unchanged.
qint64 subscriptionTimeMs(qint64 value);
// max(download, 0) + max(upload, 0), held at the largest qint64 instead of passing it.
qint64 usedTraffic(const API::UserSubscribeItem &item);
// usedTraffic has reached a positive allowance.
bool trafficUsedUp(const API::UserSubscribeItem &item);
// A set expiry (above 0) that is at or before nowMs.
bool hasExpired(const API::UserSubscribeItem &item, qint64 nowMs);

// A token, a status of 0, 1 or 2, traffic left and not expired.
bool isUsableSubscription(const API::UserSubscribeItem &item, qint64 nowMs);

enum class TerminationIssue { None = 0, Expired = 1, TrafficUsedUp = 2 };
// Answers only from an accepted list: an id above 0 is the only key; otherwise the token.
TerminationIssue subscriptionTerminationIssue(bool hasSnapshot, const std::vector<API::UserSubscribeItem> &snapshot,
                                              qint64 id, const QString &token, qint64 nowMs);
QString terminationIssueCode(TerminationIssue issue);

// "msg" is "success" and "code" is absent or the number 200.
bool isApiSuccess(const QJsonObject &reply);
// The backend's way of saying the session token is no longer accepted.
bool isAuthRejectedResponse(const QJsonObject &reply);
