/*
 * Drives a SubscribeHandler through sign-in, list request, config downloads and sign-out, with
 * each server answer scripted in the test itself. A test signs in, registers its answers with
 * route(), starts a foreground fetch or a background refresh, and then compares the handler's
 * state, the emitted signals, the requests the panel recorded and the logged events. Parsed
 * configurations are read back from the shared SubscriptionHandler instance, keyed by config URL,
 * so many tests look there as well as at the handler. Order matters throughout: routes and signal
 * spies have to exist before the action they observe, and mark() is taken just before it so that
 * requestsTo() counts nothing older.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <limits>
#include <memory>

#include "api/urls.h"
#include "authTestSupport.h"
#include "logCapture.h"
#include "foundation/appSettings.h"
#include "memoryCredentialStore.h"
#include "network/clientIdentity.h"
#include "subscription/subscription.h"
#include "testProfile.h"
#include "zezova/authHandler.h"
#include "zezova/subscribeHandler.h"
#include "subscribeTestSupport.h"

using namespace AuthTestSupport;
using namespace SubscribeTestSupport;

// The subscription holder against an in-process development panel: the list request, one
// config download per shown subscription, session recovery, the session binding and the
// usability checks on the snapshot of an accepted reply.
class TestSubscribeHandler : public SubscribeTestCase
{
    Q_OBJECT

private slots:
    // The full successful path in one test: which requests go out and with which headers, the
    // order of the signals, the contents of a shown subscription, the logged batch, and that a
    // second load request stays local.
    void fetchSendsListAndOneDownloadPerSubscription()
    {
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply({Sub{7, "tok-a"}, Sub{8, "tok-b", "Free"}})));
        // One answer serves both downloads, which is why tok-b, a free subscription, also ends up
        // with all three outbound names further down.
        route(configPath, bodyAnswer(configBody({"HK-VIP 1", "HK-VIP 2", "JP-Free"})));
        LogCapture capture;
        // Has to be attached before the fetch starts, or the first isLoadingChanged would be
        // missing from the recorded order.
        SignalOrder order(handler.get());
        const qsizetype from = mark();
        QVERIFY(fetchAndWait());

        const QList<QJsonObject> lists = requestsTo(*panel, listPath, from);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(header(lists[0], "Authorization"), sessionToken); // raw, no scheme word
        const QList<QJsonObject> configs = requestsTo(*panel, configPath, from);
        QCOMPARE(configs.size(), 2);
        QStringList tokens;
        for (const QJsonObject &request : configs) {
            tokens << queryToken(request);
            QCOMPARE(header(request, "User-Agent"), userAgent());
            // The download is identified by the token in its query alone; the session token must
            // not travel with it, unlike on the list request above.
            QCOMPARE(header(request, "Authorization"), QString());
        }
        // The downloads may reach the panel in either order, so the tokens are sorted before they
        // are compared.
        tokens.sort();
        QCOMPARE(tokens, QStringList({"tok-a", "tok-b"}));

        // The snapshot is announced before the shown list, because it comes from the list reply
        // while the list waits for the downloads. Loading ends before nodesFetched, so a slot
        // connected to that last signal already sees isLoading() as false.
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "connectionValidationSnapshotUpdated",
                                           "subscriptionsChanged", "isLoadingChanged", "nodesFetched"}));
        QVERIFY(handler->hasFetchedNodes());
        QVERIFY(!handler->isLoading());
        QCOMPARE(handler->subscriptionCount(), 2);
        const QVariantMap first = handler->getSubscription(0);
        // Pins the number of keys in the map, so adding or removing one in getSubscription() has
        // to be matched here.
        QCOMPARE(first.size(), 21);
        QCOMPARE(first.value("url").toString(), configUrl("tok-a"));
        QCOMPARE(first.value("id_string").toString(), QStringLiteral("7"));
        QCOMPARE(first.value("tier").toString(), QStringLiteral("vip"));
        QCOMPARE(first.value("node_count").toInt(), 2); // HK::vip and JP free
        QCOMPARE(handler->subscriptionTier(1), QStringLiteral("free"));
        QCOMPARE(SubscriptionHandler::instance().proxyOutbounds(configUrl("tok-b")).tags,
                 QStringList({"HK-VIP 1", "HK-VIP 2", "JP-Free"}));

        QCOMPARE(events(capture), QStringList({"batch_started", "batch_finished"}));
        const QJsonObject started = lastEvent(capture, "batch_started");
        QCOMPARE(started.value("url").toString(), QUrl(API::Urls::publicUserSubscribe).toString(QUrl::FullyEncoded));
        QCOMPARE(started.value("background").toBool(), false);
        // The generation is logged as a string. toInt() sets the flag to true only if the whole
        // text is a number, so a missing or empty field fails the check too.
        bool decimal = false;
        started.value("generation").toString().toInt(&decimal);
        QVERIFY(decimal);
        QCOMPARE(lastEvent(capture, "batch_finished").value("outcome").toString(), QStringLiteral("success"));

        // Loaded once: no second request.
        const qsizetype again = mark();
        // Returns true at once because the nodes are there. The short wait gives a wrongly sent
        // request time to reach the panel, which would move mark() on.
        QVERIFY(handler->ensureNodesLoaded());
        QTest::qWait(100);
        QCOMPARE(mark(), again);
    }

    // A long list downloads its configurations a few at a time, with the same result as ever.
    void manySubscriptionsDownloadAFewAtATime()
    {
        QVERIFY(signIn());
        QList<Sub> subs;
        // Ids run from 100 to 139 and tokens from tok-0 to tok-39, so each download can be told
        // apart by its token.
        for (int i = 0; i < 40; ++i)
            subs << Sub{100 + i, QStringLiteral("tok-%1").arg(i)};
        route("GET " + listPath, json(listReply(subs)));
        QJsonObject slow = bodyAnswer(configBody({"HK-VIP 1", "JP-Free"}));
        // The delay keeps the first group of downloads open long enough to be counted: a download
        // that has to wait for a free place cannot start until about 300 ms after the first one.
        slow.insert("delayMs", 300);
        route(configPath, slow);
        const qsizetype from = mark();
        QVERIFY(fetchAndWait());

        const QList<QJsonObject> configs = requestsTo(*panel, configPath, from);
        QCOMPARE(configs.size(), 40);
        QStringList tokens;
        for (const QJsonObject &request : configs)
            tokens << queryToken(request);
        // Together with the count of 40 above, 40 distinct tokens prove that no subscription was
        // skipped and none was downloaded twice.
        QCOMPARE(QSet<QString>(tokens.cbegin(), tokens.cend()).size(), 40);
        // Every answer takes 300 ms: whatever arrived within 150 ms of the first went out together.
        const QDateTime first = QDateTime::fromString(configs.first().value("time").toString(), Qt::ISODateWithMs);
        // The first request is compared with itself as well, at 0 ms, so the count starts from one
        // and not from zero.
        int together = 0;
        for (const QJsonObject &request : configs) {
            if (first.msecsTo(QDateTime::fromString(request.value("time").toString(), Qt::ISODateWithMs)) < 150)
                ++together;
        }
        // At most four downloads may be open at once. With four places, requests one to four fall
        // inside the 150 ms window and the fifth follows an answer at about 300 ms, well outside
        // it.
        QVERIFY2(together <= 4, qPrintable(QString::number(together)));
        QCOMPARE(handler->subscriptionCount(), 40);
        // Limiting the downloads must not lose or mix up results, so the stored outbounds are
        // checked for each of the 40 config URLs.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(SubscriptionHandler::instance().proxyOutbounds(configUrl(QStringLiteral("tok-%1").arg(i))).tags,
                     QStringList({"HK-VIP 1", "JP-Free"}));
    }

    // Each row scripts the answers to the list request in order. The rows with a single answer
    // expect two requests and a final failure, so that one answer has to serve both the first try
    // and the retry.
    void unauthorizedListRecoversOnceAndRetries_data()
    {
        QTest::addColumn<QJsonArray>("listAnswers");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("error");

        const QJsonObject ok = json(listReply({Sub{7, "tok-a"}}));
        QTest::newRow("401 then success") << QJsonArray{json({{"msg", "unauthorized"}}, 401), ok} << true << QString();
        QTest::newRow("401 twice") << QJsonArray{json({{"msg", "unauthorized"}}, 401)} << false << unavailable;
        // Here the refusal is recognised by the message alone, with no 401 and no code in the
        // reply.
        QTest::newRow("rejected token twice") << QJsonArray{json({{"msg", "token expired"}})} << false << unavailable;
        // The message says nothing useful in this row, so the code by itself has to start the
        // recovery.
        QTest::newRow("rejected by code, then success")
            << QJsonArray{json({{"code", 40004}, {"msg", "x"}}), ok} << true << QString();
    }

    // A refused session is renewed once and the list is asked for once more. If the second answer
    // is refused too, the fetch fails instead of signing in again, which keeps a permanently
    // refusing panel from causing an endless loop.
    void unauthorizedListRecoversOnceAndRetries()
    {
        QFETCH(QJsonArray, listAnswers);
        QFETCH(bool, fetched);
        QFETCH(QString, error);
        QVERIFY(signIn());
        const QString firstToken = sessionToken;
        route("GET " + listPath, listAnswers);
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        // The recovery signs in again with the saved credentials and gets a new token.
        const QString renewed = token(42, inOneDay(), "renewed");
        route("POST " + loginPath, json(tokenReply(renewed)));
        LogCapture capture;
        QSignalSpy done(handler.get(), &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler.get(), &SubscribeHandler::fetchFailed);
        const qsizetype from = mark();
        QVERIFY(handler->fetchNodes());
        // Waits for whichever of the two signals comes first, so a wrong outcome is reported by
        // the comparison below instead of by a timeout.
        QTRY_COMPARE_WITH_TIMEOUT(done.size() + failed.size(), 1, 10000);
        QCOMPARE(done.size(), fetched ? 1 : 0);
        if (!fetched)
            QCOMPARE(failed.first().first().toString(), error);

        const QList<QJsonObject> lists = requestsTo(*panel, listPath, from);
        // Exactly two list requests and one sign-in, whatever the outcome: the first request
        // carries the old token and the second the renewed one.
        QCOMPARE(lists.size(), 2);
        QCOMPARE(header(lists[0], "Authorization"), firstToken);
        QCOMPARE(header(lists[1], "Authorization"), renewed);
        QCOMPARE(requestsTo(*panel, loginPath, from).size(), 1);
        // Logged in the failing rows as well, since the sign-in itself succeeded there and only
        // the repeated list request was refused.
        QVERIFY(events(capture).contains("auth_recovered"));
        QCOMPARE(handler->subscriptionCount(), fetched ? 1 : 0);
    }

    // Each row pairs an answer with two results: the text handed to fetchFailed and the fixed
    // reason written to the log. Several rows share a text, and only the reason tells them apart.
    void listFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reason");

        QTest::newRow("not an object") << QJsonObject{{"json", QJsonArray{1}}} << "Failed to fetch current subscriptions"
                                       << "json_object_required";
        QTest::newRow("not json") << bodyAnswer("<html>") << "Failed to fetch current subscriptions"
                                  << "json_object_required";
        // A reply without a list is an error and not an empty list. An explicitly empty list is
        // accepted, as emptyListFailsVerification() shows.
        QTest::newRow("success without list") << json({{"code", 200}, {"msg", "success"}, {"data", QJsonObject{}}})
                                              << "Failed to fetch current subscriptions"
                                              << "complete_subscription_list_required";
        // One element with only an id spoils the whole reply; it is not skipped in favour of the
        // others.
        QTest::newRow("incomplete element")
            << json({{"msg", "success"}, {"data", QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}}}}}}})
            << "Failed to fetch current subscriptions" << "complete_subscription_list_required";
        // The same message without a code counts as a refused session in
        // unauthorizedListRecoversOnceAndRetries(). With code 500 it is an ordinary backend error,
        // and its message is passed on as it is.
        QTest::newRow("token expired with code 500 is no rejection")
            << json({{"code", 500}, {"msg", "token expired"}}) << "token expired" << "subscription_list_rejected";
        QTest::newRow("backend message") << json({{"code", 10001}, {"msg", "busy"}}) << "busy"
                                         << "subscription_list_rejected";
        // The word "success" would make no sense as an error text, so a generic one takes its
        // place.
        QTest::newRow("success text with another code") << json({{"code", 300}, {"msg", "success"}})
                                                        << "Failed to fetch subscriptions"
                                                        << "subscription_list_rejected";
        // For a server error status the message in the body is ignored and a fixed text is shown.
        QTest::newRow("server error") << json({{"msg", "x"}}, 503) << "Server error, please try again later"
                                      << "subscription_list_network_failed";
        // The message has 1 << 20 = 1,048,576 characters. The text keeps the first 1012 and adds
        // the 12 characters of " [truncated]", which makes 1024 in all, both in the signal and in
        // the log.
        QTest::newRow("1 MiB message") << json({{"code", 10001}, {"msg", QString(1 << 20, 'm')}})
                                       << QString(1012, 'm') + " [truncated]" << "subscription_list_rejected";
        // Leading spaces are valid JSON, so this body of 10,000,002 bytes would parse as an empty
        // object. Only its size can cause the expected error, and it is reported as a network
        // failure and not as a parsing one.
        QTest::newRow("10 MB list") << bodyAnswer(QByteArray(10'000'000, ' ') + "{}") << "Response too large"
                                    << "subscription_list_network_failed";
    }

    // Runs one bad answer through a foreground fetch. The text in the signal and the one in the
    // log must agree, and the handler has to leave the loading state without claiming to have
    // nodes.
    void listFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);
        QFETCH(QString, reason);
        QVERIFY(signIn());
        route("GET " + listPath, answer);
        LogCapture capture;
        QSignalSpy failed(handler.get(), &SubscribeHandler::fetchFailed);
        QVERIFY(handler->fetchNodes());
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), error);
        const QJsonObject finished = lastEvent(capture, "batch_finished");
        QCOMPARE(finished.value("reason").toString(), reason);
        QCOMPARE(finished.value("outcome").toString(), QStringLiteral("failure"));
        QCOMPARE(finished.value("error").toString(), error);
        QVERIFY(!handler->isLoading());
        QVERIFY(!handler->hasFetchedNodes());
    }

    // A fetch is all or nothing for the shown list: one failed download out of three discards the
    // two good ones, and the subscriptions and outbounds of the previous fetch stay in place.
    void failedDownloadKeepsThePreviousList()
    {
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply({Sub{1, "tok-a"}})));
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        QVERIFY(fetchAndWait());

        route("GET " + listPath, json(listReply({Sub{1, "tok-a"}, Sub{2, "tok-b"}, Sub{3, "tok-c"}})));
        // The answers are handed out one per request, so exactly one download gets the 500. Which
        // token it hits depends on the order of arrival, and the checks below hold for each case.
        route(configPath, QJsonArray{bodyAnswer(configBody({"US-VIP"})), bodyAnswer("gone", 500),
                                     bodyAnswer(configBody({"US-VIP"}))});
        LogCapture capture;
        QSignalSpy failed(handler.get(), &SubscribeHandler::fetchFailed);
        QSignalSpy changed(handler.get(), &SubscribeHandler::subscriptionsChanged);
        const qsizetype from = mark();
        QVERIFY(handler->fetchNodes());
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Failed to fetch subscription config"));
        QCOMPARE(requestsTo(*panel, configPath, from).size(), 3); // all three completed first
        QCOMPARE(changed.size(), 0);
        QCOMPARE(handler->subscriptionCount(), 1);
        QCOMPARE(handler->subscriptionUrlAt(0), configUrl("tok-a"));
        // The old outbound name is the proof: had a finished download been stored early, tok-a
        // could now hold US-VIP.
        QCOMPARE(SubscriptionHandler::instance().proxyOutbounds(configUrl("tok-a")).tags, QStringList{"HK-VIP 1"});
        QVERIFY(!SubscriptionHandler::instance().hasSubscription(configUrl("tok-b")));
        // The accepted reply still replaced the snapshot.
        QCOMPARE(handler->connectionValidationSnapshot().size(), std::size_t(3));
        QCOMPARE(lastEvent(capture, "batch_finished").value("reason").toString(),
                 QStringLiteral("config_download_failed"));

        // The config URL holds the subscription token: no diagnostic carries one.
        const QJsonObject download = lastEvent(capture, "config_request_failed");
        QCOMPARE(download.value("reason").toString(), QStringLiteral("network_failure"));
        // The log keeps the address of the endpoint, so a failure can still be placed, but the
        // query with the token has to be gone.
        QVERIFY(download.value("url").toString().startsWith(QUrl(API::Urls::apiSubscribe).toString()));
        for (const QString &message : capture.messages()) {
            for (const char *secret : {"tok-a", "tok-b", "tok-c"})
                QVERIFY2(!message.contains(QLatin1String(secret)), qPrintable(message));
        }
    }

    void unparsableConfigKeepsThePreviousList()
    {
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply({Sub{1, "tok-a"}})));
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        QVERIFY(fetchAndWait());
        // The download succeeds and the Base64 decodes, but the text inside holds no node link.
        // The failure therefore comes from the parsing step.
        route(configPath, bodyAnswer(QByteArray("no links here").toBase64()));
        QSignalSpy failed(handler.get(), &SubscribeHandler::fetchFailed);
        LogCapture capture;
        QVERIFY(handler->fetchNodes());
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Failed to fetch subscription config"));
        // The user sees the same text as after a failed download; only the logged reason separates
        // the two cases.
        QCOMPARE(lastEvent(capture, "batch_finished").value("reason").toString(), QStringLiteral("config_parse_failed"));
        QCOMPARE(SubscriptionHandler::instance().proxyOutbounds(configUrl("tok-a")).tags, QStringList{"HK-VIP 1"});
    }

    void signOutClearsWithOneChange()
    {
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply({Sub{1, "tok-a"}})));
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        QVERIFY(fetchAndWait());
        QSignalSpy changed(handler.get(), &SubscribeHandler::subscriptionsChanged);
        // No wait follows, so the whole clean-up, signal included, has to happen inside logout().
        auth->logout();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(handler->subscriptionCount(), 0);
        QVERIFY(!handler->hasFetchedNodes());
        QVERIFY(!handler->hasConnectionValidationSnapshot());
        // Clearing the handler is not enough: the configuration in the shared store must go too,
        // or it would outlive the session.
        QVERIFY(!SubscriptionHandler::instance().hasSubscription(configUrl("tok-a")));

        QSignalSpy failed(handler.get(), &SubscribeHandler::fetchFailed);
        // Without a session the call returns false and has already emitted fetchFailed by then, so
        // a listener must be connected beforehand.
        QVERIFY(!handler->fetchNodes());
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Not logged in"));
    }

    void signOutWhileTheFirstListIsPending()
    {
        QVERIFY(signIn());
        QJsonObject slow = json(listReply({Sub{1, "tok-a"}}));
        // Holds the reply back for 300 ms so that the sign-out below happens while the request is
        // still open.
        slow.insert("delayMs", 300);
        route("GET " + listPath, slow);
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        QVERIFY(handler->fetchNodes());
        QVERIFY(handler->isLoading());
        // Created after the fetch has begun, so the single change counted below is the end of
        // loading caused by the sign-out.
        QSignalSpy loading(handler.get(), &SubscribeHandler::isLoadingChanged);
        QSignalSpy changed(handler.get(), &SubscribeHandler::subscriptionsChanged);
        QSignalSpy snapshot(handler.get(), &SubscribeHandler::connectionValidationSnapshotUpdated);
        auth->logout();
        QCOMPARE(loading.size(), 1);
        // Nothing had been shown yet, so there is no list whose removal would need announcing.
        QCOMPARE(changed.size(), 0);
        QVERIFY(!handler->isLoading());
        QTest::qWait(600); // the late reply changes nothing
        QCOMPARE(snapshot.size(), 0);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!handler->hasConnectionValidationSnapshot());
    }

    // The signed-in user changes from 42 to 43 without a sign-out. The handler must treat this
    // like a new session and drop the list, the snapshot and the stored configurations with a
    // single change signal.
    void anotherUserResetsEverything()
    {
        QVERIFY(signIn(42));
        QVERIFY(fetch({Sub{1, "tok-a"}}, {"HK-VIP 1"}));
        handler->rememberAutoForSubscription(configUrl("tok-a"));
        // The account information names another user: nothing of the first one stays.
        route("GET /v1/public/user/info", json({{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"id", 43}}}}));
        QSignalSpy changed(handler.get(), &SubscribeHandler::subscriptionsChanged);
        // The new user id is read on the next line without waiting, so the call has to finish the
        // account request before it returns.
        auth->validateToken();
        QCOMPARE(auth->userId(), QStringLiteral("43"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(handler->subscriptionCount(), 0);
        QVERIFY(!handler->hasConnectionValidationSnapshot());
        QCOMPARE(handler->tierForUrl(configUrl("tok-a")), QString());
        QVERIFY(!SubscriptionHandler::instance().hasSubscription(configUrl("tok-a")));
    }

    // Covers how background refreshes and foreground fetches share the list request: a refresh
    // joins whatever is already running, while a foreground fetch takes over from a running
    // refresh.
    void backgroundRefresh()
    {
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply({Sub{1, "tok-a"}})));
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        // Before the first foreground fetch only the snapshot is refreshed.
        QSignalSpy snapshot(handler.get(), &SubscribeHandler::connectionValidationSnapshotUpdated);
        QSignalSpy changed(handler.get(), &SubscribeHandler::subscriptionsChanged);
        qsizetype from = mark();
        QVERIFY(handler->refreshNodesInBackground());
        QVERIFY(handler->refreshNodesInBackground()); // already running: nothing more is sent
        QVERIFY(snapshot.wait(10000));
        QTest::qWait(100);
        QCOMPARE(requestsTo(*panel, listPath, from).size(), 1);
        // No configuration is downloaded here, because no list has been shown yet that would need
        // one.
        QCOMPARE(requestsTo(*panel, configPath, from).size(), 0);
        QVERIFY(handler->hasConnectionValidationSnapshot());
        QVERIFY(!handler->hasFetchedNodes());
        QCOMPARE(changed.size(), 0);

        // A foreground fetch overtakes a running background refresh, whose late reply is dropped;
        // while it runs, a background refresh sends nothing.
        QJsonObject slow = json(listReply({Sub{1, "tok-a"}}));
        slow.insert("delayMs", 300);
        // The first request gets the slow answer and the second the quick one, so the foreground
        // fetch finishes before the reply to the refresh arrives.
        route("GET " + listPath, QJsonArray{slow, json(listReply({Sub{1, "tok-a"}}))});
        QSignalSpy refreshFailed(handler.get(), &SubscribeHandler::connectionValidationRefreshFailed);
        snapshot.clear();
        from = mark();
        QVERIFY(handler->refreshNodesInBackground());
        // Waits until the panel has the slow request. Otherwise the foreground fetch could come
        // first and take the slow answer, and nothing would be overtaken.
        QTRY_COMPARE(requestsTo(*panel, listPath, from).size(), 1);
        QSignalSpy fetched(handler.get(), &SubscribeHandler::nodesFetched);
        QVERIFY(handler->fetchNodes());
        QVERIFY(handler->refreshNodesInBackground());
        QVERIFY(fetched.wait(10000));
        // Longer than the 300 ms delay, so the late reply has had its chance to do harm before the
        // counts are taken.
        QTest::qWait(500);
        QCOMPARE(requestsTo(*panel, listPath, from).size(), 2);
        // One update, from the foreground fetch. A late reply that was still accepted would make
        // it two, and one treated as an error would show up in refreshFailed.
        QCOMPARE(snapshot.size(), 1);
        QCOMPARE(refreshFailed.size(), 0);
        QVERIFY(handler->hasFetchedNodes());
    }

    // The ids refer to the catalogue in shownSubscriptions(). Usable subscriptions hide the
    // others; if there are none, a paid one that has merely run out of traffic is shown, and an
    // expired one is not.
    void shownSubscriptions_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QList<qint64>>("shown");

        QTest::newRow("usable only") << QList<qint64>{1, 2, 3} << QList<qint64>{3};
        QTest::newRow("all expired") << QList<qint64>{1, 2} << QList<qint64>{};
        // Ids 1 and 2 have expired. Ids 4 and 5 have both used 1000 of 1000, 4 as 600 + 400 and 5
        // as 1000 + 0, but only 4 is a paid plan, so it alone remains.
        QTest::newRow("rechargeable vip when nothing is usable") << QList<qint64>{1, 2, 4, 5} << QList<qint64>{4};
        QTest::newRow("empty list") << QList<qint64>{} << QList<qint64>{};
    }

    void shownSubscriptions()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(QList<qint64>, shown);
        const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
        const QHash<qint64, Sub> catalogue{
            {1, Sub{1, "t1", "VIP", past}},
            {2, Sub{2, "t2", "VIP", past, 0, 0, 0, 1, 500}},
            {3, Sub{3, "t3"}},
            {4, Sub{4, "t4", "VIP", 0, 1000, 600, 400, 1, 990}}, // out of traffic, can be topped up
            {5, Sub{5, "t5", "Free", 0, 1000, 1000, 0, 1, 990}}, // free plans are never topped up
        };
        QList<Sub> subs;
        for (qint64 id : ids)
            subs << catalogue.value(id);
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply(subs)));
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        // An entry from outside the fetch, used to see whether the shared store is emptied when no
        // subscription is left to show.
        SubscriptionHandler::instance().storeSubscription("stale", {});
        QSignalSpy changed(handler.get(), &SubscribeHandler::subscriptionsChanged);
        QVERIFY(fetchAndWait());
        // Announced once even when the resulting list is empty, and an empty result still counts
        // as fetched.
        QCOMPARE(changed.size(), 1);
        QVERIFY(handler->hasFetchedNodes());
        QList<qint64> got;
        for (int i = 0; i < handler->subscriptionCount(); ++i)
            got << handler->getSubscription(i).value("id").toLongLong();
        QCOMPARE(got, shown);
        if (shown.isEmpty())
            QVERIFY(!SubscriptionHandler::instance().hasSubscription("stale"));
    }

    // Two verdicts are expected per row. The usability issue says why a connection may not use the
    // subscription; the termination issue is narrower and stays empty for a bad status or a
    // negative counter.
    void usabilityIssues_data()
    {
        QTest::addColumn<qint64>("expire");
        QTest::addColumn<qint64>("traffic");
        QTest::addColumn<qint64>("download");
        QTest::addColumn<qint64>("upload");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("usability");
        QTest::addColumn<QString>("termination");
        QTest::addColumn<bool>("remaining"); // the list's "has_remaining_traffic"

        const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
        const qint64 future = QDateTime::currentSecsSinceEpoch() + 3600;
        QTest::newRow("usable") << future << 1000LL << 10LL << 10LL << 1 << "" << "" << true;
        // Zero means no limit, both for the expiry time and for the traffic allowance.
        QTest::newRow("never expires") << 0LL << 0LL << 0LL << 0LL << 0 << "" << "" << true;
        QTest::newRow("status 2") << 0LL << 0LL << 0LL << 0LL << 2 << "" << "" << true;
        QTest::newRow("status 3") << 0LL << 0LL << 0LL << 0LL << 3 << "subscription_unavailable" << "" << true;
        QTest::newRow("status -1") << 0LL << 0LL << 0LL << 0LL << -1 << "subscription_unavailable" << "" << true;
        QTest::newRow("expired seconds") << past << 0LL << 0LL << 0LL << 1 << "subscription_expired"
                                         << "subscription_expired" << true;
        // The same moment as in the row above, given in milliseconds. Taken as seconds it would
        // lie far in the future and the subscription would seem valid.
        QTest::newRow("expired milliseconds") << past * 1000 << 0LL << 0LL << 0LL << 1 << "subscription_expired"
                                              << "subscription_expired" << true;
        QTest::newRow("future milliseconds") << future * 1000 << 0LL << 0LL << 0LL << 1 << "" << "" << true;
        // Usage equal to the allowance counts as used up: 600 + 400 = 1000 leaves nothing.
        QTest::newRow("traffic used up") << 0LL << 1000LL << 600LL << 400LL << 1 << "no_remaining_traffic"
                                         << "no_remaining_traffic" << false;
        // The sum is still 1000, so the subscription is not usable, but a negative counter is no
        // ground for termination.
        QTest::newRow("negative download") << 0LL << 1000LL << -5LL << 1005LL << 1 << "no_remaining_traffic" << "" << false;
        // Both problems apply, and expiry is the one reported.
        QTest::newRow("expired and used up") << past << 1000LL << 1000LL << 0LL << 1 << "subscription_expired"
                                             << "subscription_expired" << false;
        QTest::newRow("unlimited traffic") << 0LL << 0LL << 5000LL << 5000LL << 1 << "" << "" << true;
        // Sums past the largest 64-bit value stay there: they never wrap round to traffic left.
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        // In wrapping 64-bit arithmetic this sum would be -2, which is below 1000 and would look
        // like plenty of traffic left.
        QTest::newRow("sum past the largest value") << 0LL << 1000LL << most << most << 1 << "no_remaining_traffic"
                                                    << "no_remaining_traffic" << false;
        // (most - 1) + 2 is one past the largest value, so the sum stays at most, which equals the
        // allowance and counts as used up.
        QTest::newRow("sum just past the largest allowance")
            << 0LL << most << most - 1 << 2LL << 1 << "no_remaining_traffic" << "no_remaining_traffic" << false;
        // (most - 2) + 1 = most - 1, one below the allowance, so the subscription is still usable.
        // This guards against capping the sum too early.
        QTest::newRow("one short of the largest allowance") << 0LL << most << most - 2 << 1LL << 1 << "" << "" << true;
    }

    void usabilityIssues()
    {
        QFETCH(qint64, expire);
        QFETCH(qint64, traffic);
        QFETCH(qint64, download);
        QFETCH(qint64, upload);
        QFETCH(int, status);
        QFETCH(QString, usability);
        QFETCH(QString, termination);
        QFETCH(bool, remaining);
        QVERIFY(signIn());
        const QString url = configUrl("tok-u");
        // Nothing accepted yet: nothing is known against the subscription.
        QCOMPARE(handler->connectionUsabilityIssueForSubscription(url), QString());
        QCOMPARE(handler->connectionTerminationIssueForSubscription(url), QString());

        route("GET " + listPath,
              json(listReply({Sub{12, "tok-u", "VIP", expire, traffic, download, upload, status}})));
        QSignalSpy snapshot(handler.get(), &SubscribeHandler::connectionValidationSnapshotUpdated);
        // A background refresh is enough here, since the verdicts are taken from the snapshot and
        // need no downloaded configuration.
        QVERIFY(handler->refreshNodesInBackground());
        QVERIFY(snapshot.wait(10000));
        QCOMPARE(handler->connectionUsabilityIssueForSubscription(url), usability);
        // With an empty URL the id alone has to find the subscription, as a number here and as
        // text on the next line.
        QCOMPARE(handler->connectionUsabilityIssueForSubscription(QString(), 12), usability);
        QCOMPARE(handler->connectionUsabilityIssueForSubscriptionIdString(QString(), "12"), usability);
        QCOMPARE(handler->isSubscriptionUsableForConnection(url), usability.isEmpty());
        QCOMPARE(handler->connectionTerminationIssueForSubscription(url), termination);
        if (handler->subscriptionCount() == 1)
            QCOMPARE(handler->getSubscription(0).value("has_remaining_traffic").toBool(), remaining);
        QCOMPARE(handler->connectionTerminationIssueForSubscription(QString(), 12), termination);
        // An id, when given, is the only key of the termination check.
        QCOMPARE(handler->connectionTerminationIssueForSubscription(url, 99), QString());
        // Once a list has been accepted, a URL that is not in it is an issue of its own, whereas
        // before the first reply the answer was empty.
        QCOMPARE(handler->connectionUsabilityIssueForSubscription(configUrl("other")),
                 QStringLiteral("subscription_verify_failed"));
        // Text that is not a number cannot serve as an id, so the URL decides, and this one is
        // unknown.
        QCOMPARE(handler->connectionUsabilityIssueForSubscriptionIdString(configUrl("other"), "abc"),
                 QStringLiteral("subscription_verify_failed"));
        // A negative id is ignored in the same way, and the known URL gives the regular verdict.
        QCOMPARE(handler->connectionUsabilityIssueForSubscriptionIdString(url, "-3"), usability);
        QCOMPARE(handler->connectionUsabilityIssueForSubscription(QString()), QStringLiteral("subscription_unavailable"));
    }

    void presentationOrder()
    {
        QVERIFY(signIn());
        // Without display data paid plans come before free ones, whatever the reply's order.
        QVERIFY(fetch({Sub{1, "tok-free", "Free"}, Sub{2, "tok-vip"}}, {"HK-VIP 1", "HK-Free"}));
        QCOMPARE(handler->subscriptionUrlAt(0), configUrl("tok-vip"));
        QCOMPARE(handler->currentTier(), QStringLiteral("vip"));

        QSignalSpy changed(handler.get(), &SubscribeHandler::subscriptionsChanged);
        // A lower order comes first: free with 1 now precedes vip with 50, which reverses the
        // default. The list is rearranged without another fetch, and currentTier() follows the new
        // first entry.
        QVERIFY(presentation->applyDocument(R"({"groups":{"free":{"order":1},"vip":{"order":50}}})"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(handler->subscriptionUrlAt(0), configUrl("tok-free"));
        QVERIFY(handler->currentTierIsFree());
        // New display data that keeps the order: nothing to announce.
        QVERIFY(presentation->applyDocument(R"({"groups":{"free":{"order":2},"vip":{"order":50}}})"));
        QCOMPARE(changed.size(), 1);
    }

    // An accepted list with no entries is knowledge, not the lack of it: each subscription asked
    // about by URL now fails verification. No config route is needed, as there is nothing to
    // download.
    void emptyListFailsVerification()
    {
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply({})));
        QVERIFY(fetchAndWait());
        QCOMPARE(handler->connectionUsabilityIssueForSubscription(configUrl("tok-a")),
                 QStringLiteral("subscription_verify_failed"));
        // Id 0 counts as no id, so with an empty URL as well there is nothing to look up.
        QCOMPARE(handler->connectionUsabilityIssueForSubscription(QString(), 0),
                 QStringLiteral("subscription_unavailable"));
        QCOMPARE(handler->currentTier(), QString());
    }

    void lookupsOutOfRange()
    {
        QVERIFY(signIn());
        route("GET " + listPath, json(listReply({Sub{3, "tok-a"}})));
        route(configPath, bodyAnswer(configBody({"HK-VIP 1"})));
        QVERIFY(fetchAndWait());
        // With one subscription the only valid index is 0, so -1 and 1 are the nearest values on
        // each side. Each lookup returns an empty result for them.
        for (int index : {-1, 1}) {
            QVERIFY(handler->getSubscription(index).isEmpty());
            QCOMPARE(handler->subscriptionTier(index), QString());
            QCOMPARE(handler->subscriptionUrlAt(index), QString());
            QVERIFY(!handler->subscriptionTierIsFree(index));
        }
        QCOMPARE(handler->subscriptionIdStringForUrl(configUrl("tok-a")), QStringLiteral("3"));
        // The right kind of address but without a token, so it matches no subscription.
        QCOMPARE(handler->subscriptionIdStringForUrl("https://api.invalid/api/subscribe"), QString());
        QCOMPARE(handler->subscriptionIdStringForUrl(QString()), QString());
        QCOMPARE(handler->subscriptionUrlForIdString("3"), configUrl("tok-a"));
        QCOMPARE(handler->subscriptionUrlForIdString("x"), QString());
        QCOMPARE(handler->currentTier(), QStringLiteral("vip"));
        QVERIFY(!handler->currentTierIsFree());
    }

    void userIdArrivingLateKeepsTheLists()
    {
        // A token that names no user: the id becomes known from the account information later.
        sessionToken = QStringLiteral("opaque-session-token");
        route("POST " + loginPath, json(tokenReply(sessionToken)));
        route("GET /v1/public/user/info", json({{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"id", 42}}}}));
        QVERIFY(auth->login("user@example.com", "pass-word-1"));
        // The sign-in has succeeded, yet no user id is known. The fetch below has to work in this
        // state.
        QCOMPARE(auth->userId(), QString());
        route("GET " + listPath, json(listReply({Sub{3, "tok-a"}})));
        route(configPath, bodyAnswer(configBody({"HK-VIP 1", "JP-VIP"})));
        QVERIFY(fetchAndWait());

        // A choice made meanwhile waits in memory and reaches the settings once the id is known.
        const QString url = configUrl("tok-a");
        handler->rememberClusterForSubscription(url, "JP-VIP");
        // The node name given was JP-VIP, but what is remembered is the cluster it belongs to,
        // here JP::vip.
        QCOMPARE(handler->rememberedClusterForSubscription(url), QStringLiteral("JP::vip"));
        QSignalSpy remembered(handler.get(), &SubscribeHandler::rememberedSelectionChanged);
        const int revision = handler->rememberedSelectionRevision();
        QVERIFY(auth->validateToken());
        QCOMPARE(auth->userId(), QStringLiteral("42"));
        // Learning the id causes one announcement, and the revision moves by exactly one with it.
        QCOMPARE(remembered.size(), 1);
        QCOMPARE(handler->rememberedSelectionRevision(), revision + 1);
        // Going from no id to 42 is the same session, so the list stays. Going from one id to
        // another clears it, as anotherUserResetsEverything() checks.
        QCOMPARE(handler->subscriptionCount(), 1);
        // The settings key is built from the user id 42 and the subscription id 3, which is why
        // the choice could not be saved before the user was known. The prefix marks the value as a
        // cluster.
        QCOMPARE(appSettings().value("Service/Selections/42/3").toString(), QStringLiteral("[[cluster]]JP::vip"));
        QCOMPARE(handler->rememberedClusterForSubscription(url), QStringLiteral("JP::vip"));
    }
};

// The test needs an event loop but no GUI. The moc output is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSubscribeHandler)
#include "tst_subscribehandler.moc"
