#pragma once

#include "api/subscribeItem.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class AuthHandler;
class NetworkResult;

// The store's plan catalogue: the plans as the panel last listed them, for whom and when, and the
// pause of loads after a failed request. A fetch runs without waiting and ends with its completion
// once, unless its load is abandoned first (the owner says which loads are current through Host).
class StoreCatalogue : public QObject
{
    Q_OBJECT

public:
    // The owner's answers and reactions (the `StoreHandler`).
    class Host
    {
    public:
        // Whether the load of loadGeneration, begun in sessionGeneration, is still wanted.
        virtual bool loadIsCurrent(int loadGeneration, quint64 sessionGeneration) const = 0;
        // Recovers the session after rejectedToken was refused, then retries or fails (while wanted).
        virtual void recoverAfterAuthRejection(const QString &rejectedToken, std::function<bool()> wanted,
                                               std::function<void()> retry,
                                               std::function<void(const QString &)> fail) = 0;
        // A new catalogue was taken.
        virtual void catalogueAccepted() = 0;

    protected:
        ~Host() = default;
    };

    // The catalogue's freshness window, and the shortest pause of loads after a failed request.
    static constexpr qint64 maxAgeMs = 600000;
    static constexpr qint64 minRetryMs = 30000;

    StoreCatalogue(AuthHandler &auth, Host &host, QObject *parent = nullptr);

    const std::vector<API::SubscribeItem> &plans() const { return m_plans; }
    bool loaded() const { return m_fetchedAt > 0; }
    // Loaded for user within the freshness window.
    bool freshFor(const QString &user) const;
    // Whether loads are paused after a failure, and the text they fail with meanwhile.
    bool blocked() const;
    QString blockedText() const { return m_lastError; }

    // The next load fetches the catalogue again.
    void markStale() { m_fetchedAt = 0; }
    // Forgets the catalogue of the session (the pause stays).
    void clear();

    // Fetches the catalogue for the load of loadGeneration in sessionGeneration; completion gets
    // whether it was taken and otherwise the text for the user.
    void fetch(int loadGeneration, quint64 sessionGeneration, std::function<void(bool, QString)> completion);

private:
    struct Fetch;
    using FetchPtr = std::shared_ptr<Fetch>;

    bool isCurrent(const FetchPtr &fetch) const;
    void request(const FetchPtr &fetch, bool recoveryAllowed);
    void onReply(const FetchPtr &fetch, const QString &token, bool recoveryAllowed, const NetworkResult &result);
    void fail(const FetchPtr &fetch, const QString &text, QJsonObject diagnostic, int retryAfterSeconds);
    bool accept(const QJsonObject &reply);

    AuthHandler &m_auth;
    Host &m_host;
    std::vector<API::SubscribeItem> m_plans;
    qint64 m_fetchedAt = 0;
    QString m_owner;
    // Loads are refused while ElapsedClock::now() is below this (monotonic milliseconds).
    qint64 m_retryAfter = std::numeric_limits<qint64>::min();
    QString m_lastError;
};
