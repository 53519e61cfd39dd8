/*
 * Tests an AnnouncementHandler from the panel's reply to the lists, signals and log lines it
 * produces. entries() and listReply() build a reply, route() installs it, and a sign-in, a
 * restored session or a blocking call makes the handler ask for it. Results are read back through
 * titles(), outcomes() and the panel's request log from a mark() onwards. Since a sign-in starts a
 * popup fetch of its own, most tests wait for that fetch before they change the route or take a
 * new mark.
 */
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>
#include <memory>

#include "authTestSupport.h"
#include "logCapture.h"
#include "subscribeTestSupport.h"
#include "testProfile.h"
#include "zezova/announcementHandler.h"

using namespace AuthTestSupport;

namespace {

// These constants and the listReply() below are separate from those of the same name in
// SubscribeTestSupport, whose namespace is not opened here.
const QString listPath = QStringLiteral("/v1/public/announcement/list");
const QString listRoute = QStringLiteral("GET ") + listPath;
const QString diagnosticTag = QStringLiteral("[Announcement][FetchDiagnostic]: ");

// Announcements written "A:sp B:sP": the letter is the title (its place in the alphabet the
// id), then s = shown, p = pops up, P = pinned.
QJsonArray entries(const QString &spec, const QString &prefix = QString())
{
    QJsonArray list;
    // Skipping empty parts makes an empty spec an empty list. Without it the spec would yield one
    // nameless entry, and name.at(0) below would read past the end.
    for (const QString &entry : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        const QString flags = entry.section(QLatin1Char(':'), 1);
        // "D:spP" becomes id 4 with all three flags set, and flags are case-sensitive, so 'p' and
        // 'P' stay apart. The prefix changes title and content but not the id, so "first A" and
        // "second A" both have id 1.
        list.append(QJsonObject{{"id", name.at(0).unicode() - 'A' + 1},
                                {"title", prefix + name},
                                {"content", "About " + prefix + name},
                                {"show", flags.contains('s')},
                                {"popup", flags.contains('p')},
                                {"pinned", flags.contains('P')},
                                {"created_at", 1767225600},
                                {"updated_at", qint64(1767225600123)}});
    }
    return list;
}

// The list goes out whole, whatever page and size the request names, so any cut to the page size
// is the handler's own work.
QJsonObject listReply(const QJsonArray &list)
{
    return json({{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"announcements", list}, {"total", list.size()}}}});
}

// Reads through the handler's count and index getters, so the result shows the handler's order as
// well as its filtering.
QStringList titles(const AnnouncementHandler &handler, bool popup)
{
    QStringList out;
    const int count = popup ? handler.popupAnnouncementCount() : handler.pageAnnouncementCount();
    for (int i = 0; i < count; ++i)
        out << (popup ? handler.getPopupAnnouncement(i) : handler.getPageAnnouncement(i)).value("title").toString();
    return out;
}

QStringList outcomes(const LogCapture &capture)
{
    // Gives one "outcome/reason" string for each finished fetch, in log order, such as
    // "success/completed". Lines for other events, such as fetch_started, are passed over.
    QStringList out;
    for (const QJsonObject &line : capture.diagnostics(diagnosticTag)) {
        if (line.value("event").toString() == QLatin1String("fetch_finished"))
            out << line.value("outcome").toString() + '/' + line.value("reason").toString();
    }
    return out;
}

// Names the call a data row makes, so that one test body can serve several fetch methods.
enum class Fetch { SignIn, PopupDefault, PopupPage, PageDefault, PageSized, EnsurePage };

} // namespace

// Has to stand at global scope, outside the unnamed namespace. It lets the enum be a test data
// column and be read with QFETCH.
Q_DECLARE_METATYPE(Fetch)

// The announcement holder against an in-process development panel: the popup fetch after a
// sign-in, the blocking fetches behind the QML, filtering and order, the per-account page cache,
// clearing on sign-out and replies that come back after the account changed.
class TestAnnouncementHandler : public QObject, public SubscribeTestSupport::Fixture
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Built on *auth, so it is created after reset() and destroyed before release().
    std::unique_ptr<AnnouncementHandler> announcements;
    // Kept as a member so that the slot can disconnect itself, and so that cleanup() can drop a
    // step whose request never came.
    QMetaObject::Connection pendingStep;

    // Signs in and waits for the popup fetch that follows.
    bool signInAndWaitForPopups(qint64 userId = 42, const QString &email = QStringLiteral("user@example.com"))
    {
        // The spy exists before the sign-in, and wait() needs an emission after signIn() has
        // returned. This also works for a reply without popups, because the handler emits the
        // signal for an empty list too.
        QSignalSpy popups(announcements.get(), &AnnouncementHandler::popupAnnouncementsChanged);
        return signIn(userId, email) && popups.wait(10000);
    }

    // Runs `step` on a later pass once the panel has received the next announcement request,
    // so it happens while that request's reply is still held back.
    void whenRequested(std::function<void()> step)
    {
        // Requests for other paths, such as the sign-in, pass by without using up the step.
        // Disconnecting first keeps requests made by the step itself from starting it again. The
        // zero timer lets the panel finish with the request, and the step then runs in whatever
        // event loop is active, which may be the one inside a blocking fetch.
        pendingStep = connect(panel.get(), &DevPanelServer::requestLogged, this, [this, step](const QJsonObject &entry) {
            if (entry.value("path").toString() != listPath)
                return;
            disconnect(pendingStep);
            QTimer::singleShot(0, this, step);
        });
    }

private slots:
    void initTestCase() { QVERIFY(startPanel()); }
    void init()
    {
        // reset() replaces the route table, so the default list has to be added after it. The
        // handler comes last because it needs the new account handler.
        reset();
        route(listRoute, listReply(entries("A:sp B:sP")));
        announcements = std::make_unique<AnnouncementHandler>(*auth);
    }
    void cleanup()
    {
        // Comes first so that no step can start during teardown. The announcement handler goes
        // next, while the account handler it refers to still exists.
        disconnect(pendingStep);
        announcements.reset();
        release();
    }

    void popupFetchStartsAfterTheSignInHandlers()
    {
        QSignalSpy popups(announcements.get(), &AnnouncementHandler::popupAnnouncementsChanged);
        const qsizetype from = mark();
        QVERIFY(signIn());
        // Nothing was fetched inside the sign-in: the fetch waits for a later pass.
        QCOMPARE(popups.count(), 0);
        QTRY_COMPARE(requestsTo(*panel, listPath, from).size(), 1);
        QTRY_COMPARE(popups.count(), 1);
        QCOMPARE(titles(*announcements, true), QStringList{"A"});

        // A handler of the sign-in that signs out again runs before the fetch, which then finds
        // no session and sends nothing; the next sign-in's fetch is the only one.
        auth->logout();
        const qsizetype afterLogout = mark();
        // Signs out from inside loginSucceeded. signIn() still reports success, which is why
        // isLoggedIn() is checked separately below.
        const QMetaObject::Connection signOutAtOnce =
            connect(auth.get(), &AuthHandler::loginSucceeded, this, [this] { auth->logout(); });
        QVERIFY(signIn(43, "first@example.com"));
        // Left connected, this would sign the next account out as well, and its popup fetch would
        // never come.
        disconnect(signOutAtOnce);
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(signInAndWaitForPopups(44, "second@example.com"));
        const QList<QJsonObject> sent = requestsTo(*panel, listPath, afterLogout);
        QCOMPARE(sent.size(), 1);
        // signIn() has overwritten sessionToken by now, so a match proves that the single request
        // belongs to the second account.
        QCOMPARE(header(sent[0], "Authorization"), sessionToken);
    }

    void requestsSent_data()
    {
        // The query is compared as one string, so the order of its parameters counts too. Page
        // lists carry no popup parameter at all.
        QTest::addColumn<Fetch>("fetch");
        QTest::addColumn<QString>("query");
        QTest::newRow("popup after sign-in") << Fetch::SignIn << "page=1&size=10&popup=true";
        QTest::newRow("popup list, defaults") << Fetch::PopupDefault << "page=1&size=10&popup=true";
        QTest::newRow("popup list, page only") << Fetch::PopupPage << "page=2&size=10&popup=true";
        QTest::newRow("page list, defaults") << Fetch::PageDefault << "page=1&size=50";
        QTest::newRow("page list, page and size") << Fetch::PageSized << "page=3&size=20";
        QTest::newRow("page list through the cache") << Fetch::EnsurePage << "page=2&size=50";
    }
    void requestsSent()
    {
        QFETCH(Fetch, fetch);
        QFETCH(QString, query);

        qsizetype from = mark();
        QVERIFY(signInAndWaitForPopups());
        if (fetch != Fetch::SignIn) {
            // Moves the mark past the popup fetch of the sign-in, which would otherwise be counted
            // as a second request. The SignIn row keeps the earlier mark because that fetch is the
            // one it checks.
            from = mark();
            switch (fetch) {
            case Fetch::PopupDefault: QVERIFY(announcements->fetchPopupAnnouncements()); break;
            case Fetch::PopupPage: QVERIFY(announcements->fetchPopupAnnouncements(2)); break;
            case Fetch::PageDefault: QVERIFY(announcements->fetchPageAnnouncements()); break;
            case Fetch::PageSized: QVERIFY(announcements->fetchPageAnnouncements(3, 20)); break;
            case Fetch::EnsurePage: QVERIFY(announcements->ensurePageAnnouncements(2)); break;
            case Fetch::SignIn: break;
            }
        }
        const QList<QJsonObject> sent = requestsTo(*panel, listPath, from);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("method").toString(), QStringLiteral("GET"));
        QCOMPARE(sent[0].value("query").toString(), query);
        // The raw session token, with no scheme word in front of it.
        QCOMPARE(header(sent[0], "Authorization"), sessionToken);
    }

    void sessionRestoreWhileThePopupFetchIsOutstandingSendsNothingMore()
    {
        // The delay keeps the first fetch outstanding while sessionRestored is emitted by hand
        // below.
        route(listRoute, delayed(listReply(entries("A:sp")), 400));
        QSignalSpy popups(announcements.get(), &AnnouncementHandler::popupAnnouncementsChanged);
        const qsizetype from = mark();
        QVERIFY(signIn());
        QTRY_COMPARE(requestsTo(*panel, listPath, from).size(), 1);
        emit auth->sessionRestored();
        QVERIFY(popups.wait(10000));
        // Gives a wrongly queued second fetch a chance to go out before the requests are counted.
        QCoreApplication::processEvents();
        QCOMPARE(requestsTo(*panel, listPath, from).size(), 1);
        QCOMPARE(popups.count(), 1);
    }

    void popupFetchFailuresStayInTheLog_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("HTTP 500") << json({{"msg", "boom"}}, 500) << "failure/network_failure";
        // This reply arrives without an HTTP error, so it is its msg that makes the fetch count as
        // refused. That gives a different reason in the log from the HTTP 500 row.
        QTest::newRow("backend refusal") << json({{"msg", "maintenance"}}) << "failure/backend_rejected";
    }
    void popupFetchFailuresStayInTheLog()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, outcome);

        QVERIFY(signInAndWaitForPopups());
        QCOMPARE(titles(*announcements, true), QStringList{"A"});
        route(listRoute, answer);
        LogCapture capture;
        // Starts recording after the sign-in's own popup signal, so that an empty list of names
        // means the failed fetch emitted nothing.
        SignalOrder order(announcements.get());
        const qsizetype from = mark();
        emit auth->sessionRestored();
        // The log is polled because a failed background fetch has no signal to wait for.
        QTRY_COMPARE(outcomes(capture), QStringList{outcome});
        QCOMPARE(order.names, QStringList());
        QCOMPARE(titles(*announcements, true), QStringList{"A"});

        // The failed fetch is no longer outstanding: the next restore asks again.
        route(listRoute, listReply(entries("C:sp")));
        QSignalSpy popups(announcements.get(), &AnnouncementHandler::popupAnnouncementsChanged);
        emit auth->sessionRestored();
        QVERIFY(popups.wait(10000));
        // The mark was taken before the failure, so the two requests are the failed one and the
        // one that followed it.
        QCOMPARE(requestsTo(*panel, listPath, from).size(), 2);
        QCOMPARE(titles(*announcements, true), QStringList{"C"});
    }

    void filterAndOrder_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("popups");
        QTest::addColumn<QStringList>("page");

        // C asks to pop up but is not shown, so it is in neither list. B is shown without popping
        // up, so it is on the page alone.
        QTest::newRow("shown, popup and hidden") << "A:sp B:s C:p" << QStringList{"A"} << QStringList{"A", "B"};
        // The popup list ignores pinning and stays A, B, C, D. The page list moves the pinned B
        // and D to the front, and both groups keep the order of the reply.
        QTest::newRow("pinned first, backend order kept")
            << "A:sp B:spP C:sp D:spP" << QStringList{"A", "B", "C", "D"} << QStringList{"B", "D", "A", "C"};
        QTest::newRow("hidden pinned left out") << "A:s B:pP C:sP" << QStringList{} << QStringList{"C", "A"};
        QTest::newRow("all pinned") << "A:sP B:spP" << QStringList{"B"} << QStringList{"A", "B"};
        QTest::newRow("none shown") << "A:p B:pP" << QStringList{} << QStringList{};
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    }
    void filterAndOrder()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, popups);
        QFETCH(QStringList, page);

        route(listRoute, listReply(entries(reply)));
        QSignalSpy popupSignals(announcements.get(), &AnnouncementHandler::popupAnnouncementsChanged);
        QVERIFY(signInAndWaitForPopups());
        // The signal comes once even in the rows where no popup is left.
        QCOMPARE(popupSignals.count(), 1);
        QCOMPARE(titles(*announcements, true), popups);

        // The blocking popup fetch filters and orders the same way.
        QVERIFY(announcements->fetchPopupAnnouncements());
        QCOMPARE(titles(*announcements, true), popups);

        QSignalSpy pageSignals(announcements.get(), &AnnouncementHandler::pageAnnouncementsChanged);
        // The popup fetches so far must not mark the page list as fetched.
        QVERIFY(!announcements->hasFetchedPageAnnouncements());
        QVERIFY(announcements->fetchPageAnnouncements());
        QCOMPARE(pageSignals.count(), 1);
        QVERIFY(announcements->hasFetchedPageAnnouncements());
        QCOMPARE(titles(*announcements, false), page);
        // An index of -1 or one equal to the count gives an empty map.
        QCOMPARE(announcements->getPageAnnouncement(-1), QVariantMap());
        QCOMPARE(announcements->getPageAnnouncement(announcements->pageAnnouncementCount()), QVariantMap());
        QCOMPARE(announcements->getPopupAnnouncement(announcements->popupAnnouncementCount()), QVariantMap());
    }

    void announcementMap()
    {
        QJsonArray list = entries("C:spP");
        // An entry without a title is kept. It lands at page index 1, behind the pinned C, and its
        // title reads as an empty string.
        QJsonObject untitled = entries("D:s").at(0).toObject();
        untitled.remove("title");
        list.append(untitled);
        route(listRoute, listReply(list));
        QVERIFY(signInAndWaitForPopups());
        QVERIFY(announcements->fetchPageAnnouncements());

        const QVariantMap first = announcements->getPageAnnouncement(0);
        QCOMPARE(first, (QVariantMap{{"id", 3},
                                     {"title", "C"},
                                     {"content", "About C"},
                                     {"show", true},
                                     {"pinned", true},
                                     {"popup", true},
                                     {"created_at", 1767225600.0},
                                     {"updated_at", 1767225600123.0}}));
        // QVariant compares numbers by value, so 3 and 3.0 would pass the map comparison alike.
        // The types are therefore checked on their own. The larger timestamp does not fit a 32-bit
        // int, but a double holds it exactly.
        QCOMPARE(first.value("id").typeId(), QMetaType::Int);
        QCOMPARE(first.value("created_at").typeId(), QMetaType::Double);
        QCOMPARE(announcements->getPageAnnouncement(1).value("title"), QVariant(QString()));
        QCOMPARE(announcements->getPopupAnnouncement(0).value("id").toInt(), 3);
    }

    void longRepliesKeepThePageSizeAskedFor_data()
    {
        QTest::addColumn<Fetch>("fetch");
        // The number of shown entries the handler should keep, equal to the size that the call
        // sends in its query.
        QTest::addColumn<int>("kept");
        QTest::newRow("popup after sign-in") << Fetch::SignIn << 10;
        QTest::newRow("popup list") << Fetch::PopupDefault << 10;
        QTest::newRow("page list, defaults") << Fetch::PageDefault << 50;
        QTest::newRow("page list, size 20") << Fetch::PageSized << 20;
    }
    void longRepliesKeepThePageSizeAskedFor()
    {
        QFETCH(Fetch, fetch);
        QFETCH(int, kept);

        // Far more entries than asked for; every third one hidden, so the bound counts shown ones.
        QJsonArray list;
        QList<int> shownIds;
        for (int id = 1; id <= 3000; ++id) {
            const bool shown = id % 3 != 0;
            list.append(QJsonObject{{"id", id}, {"title", QStringLiteral("Entry %1").arg(id)}, {"content", "Body"},
                                    {"show", shown}, {"popup", true}, {"pinned", false}});
            // Collects the expected ids: for 10 they are 1, 2, 4, 5, 7, 8, 10, 11, 13 and 14. A
            // handler that cut the reply to ten entries before filtering would be left with seven,
            // ending at 10.
            if (shown && shownIds.size() < kept)
                shownIds << id;
        }
        route(listRoute, listReply(list));
        QVERIFY(signInAndWaitForPopups());
        if (fetch == Fetch::PopupDefault)
            QVERIFY(announcements->fetchPopupAnnouncements());
        if (fetch == Fetch::PageDefault)
            QVERIFY(announcements->fetchPageAnnouncements());
        // The panel sends the same list for page 3, so the expected ids still start at 1. The
        // handler does not skip entries by page number.
        if (fetch == Fetch::PageSized)
            QVERIFY(announcements->fetchPageAnnouncements(3, 20));

        const bool popup = fetch == Fetch::SignIn || fetch == Fetch::PopupDefault;
        const int count = popup ? announcements->popupAnnouncementCount() : announcements->pageAnnouncementCount();
        QList<int> ids;
        for (int index = 0; index < count; ++index)
            ids << (popup ? announcements->getPopupAnnouncement(index) : announcements->getPageAnnouncement(index))
                       .value("id").toInt();
        QCOMPARE(ids, shownIds);
    }

    void accountSwitchWhileAReplyIsDelayed_data()
    {
        QTest::addColumn<bool>("pageFetch");
        QTest::newRow("popup fetch after sign-in") << false;
        QTest::newRow("blocking page fetch") << true;
    }
    void accountSwitchWhileAReplyIsDelayed()
    {
        // Chooses which fetch is caught by the switch: the blocking page fetch, or the popup fetch
        // that follows the first sign-in.
        QFETCH(bool, pageFetch);

        // The first reply, meant for the first account, is held back until the second account
        // is signed in and has its own.
        const QJsonArray firstAccounts = entries("A:sp B:sP", "first ");
        const QJsonArray secondAccounts = entries("C:sp", "second ");
        const QJsonObject held = delayed(listReply(firstAccounts), 800);
        LogCapture capture;
        // The page case signs in while the default route still answers, so that its popup fetch is
        // over and the held reply goes to the page fetch.
        if (pageFetch)
            QVERIFY(signInAndWaitForPopups(42, "first@example.com"));
        route(listRoute, held);
        QSignalSpy failures(announcements.get(), &AnnouncementHandler::operationFailed);
        bool switched = false;
        // Runs while the first reply is held back. The route is changed before the second sign-in
        // so that the second account's popup fetch gets its own list, while the request already
        // received keeps the held answer.
        whenRequested([&] {
            auth->logout();
            route(listRoute, listReply(secondAccounts));
            switched = signIn(43, "second@example.com");
        });
        if (pageFetch) {
            // Returns once the first account's reply is in: it is dropped.
            QVERIFY(!announcements->fetchPageAnnouncements());
            QVERIFY(switched);
            QVERIFY(!announcements->isLoading());
        } else {
            QVERIFY(signIn(42, "first@example.com"));
            // Spins the event loop, which lets the popup fetch start and the switch run.
            QTRY_VERIFY(switched);
        }
        // The late reply is logged as ignored instead of failed, which agrees with the empty
        // failure spy below.
        QTRY_VERIFY(outcomes(capture).contains("ignored/auth_changed"));
        QTRY_COMPARE(titles(*announcements, true), QStringList{"second C"});

        QCOMPARE(auth->userEmail(), QStringLiteral("second@example.com"));
        QVERIFY(failures.isEmpty());
        // The first account's page reply must leave neither entries nor the fetched mark behind.
        QCOMPARE(announcements->pageAnnouncementCount(), 0);
        QVERIFY(!announcements->hasFetchedPageAnnouncements());
        // The second account's page list is fetched for it, not taken from the first.
        const qsizetype from = mark();
        QVERIFY(announcements->ensurePageAnnouncements());
        QCOMPARE(requestsTo(*panel, listPath, from).size(), 1);
        QCOMPARE(titles(*announcements, false), QStringList{"second C"});
    }

    void signOutClears_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("pageFetched");
        QTest::addColumn<QStringList>("emitted");
        // A list is announced as changed on sign-out if there was something to clear. An empty
        // popup list emits nothing, but a page list that was fetched and came back empty still
        // emits, because its fetched mark is dropped. "A:p" is hidden, so it leaves both lists
        // empty.
        QTest::newRow("popup list only") << "A:sp" << false << QStringList{"popupAnnouncementsChanged"};
        QTest::newRow("both lists") << "A:sp" << true
                                    << QStringList{"popupAnnouncementsChanged", "pageAnnouncementsChanged"};
        QTest::newRow("page fetched, empty") << "A:p" << true << QStringList{"pageAnnouncementsChanged"};
        QTest::newRow("nothing held") << "A:p" << false << QStringList{};
    }
    void signOutClears()
    {
        QFETCH(QString, reply);
        QFETCH(bool, pageFetched);
        QFETCH(QStringList, emitted);

        route(listRoute, listReply(entries(reply)));
        QVERIFY(signInAndWaitForPopups());
        if (pageFetched)
            QVERIFY(announcements->fetchPageAnnouncements());
        // Created just before the sign-out so that signals from the fetches above are not
        // recorded.
        SignalOrder order(announcements.get());
        auth->logout();
        QCOMPARE(order.names, emitted);
        QCOMPARE(announcements->popupAnnouncementCount(), 0);
        QCOMPARE(announcements->pageAnnouncementCount(), 0);
        QVERIFY(!announcements->hasFetchedPageAnnouncements());

        // Signed out, nothing is fetched; signed in again, the page list is fetched anew.
        QSignalSpy failures(announcements.get(), &AnnouncementHandler::operationFailed);
        QVERIFY(!announcements->ensurePageAnnouncements());
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), QStringLiteral("Not logged in"));
        QVERIFY(signInAndWaitForPopups());
        const qsizetype from = mark();
        QVERIFY(announcements->ensurePageAnnouncements());
        // The second call is answered from the cache. In the "A:p" rows that cached list is empty,
        // so it is the fetched mark that counts and not the number of entries.
        QVERIFY(announcements->ensurePageAnnouncements());
        QCOMPARE(requestsTo(*panel, listPath, from).size(), 1);
    }

    void blockingFetchFailures_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        // An empty error marks the row in which the fetch should succeed.
        QTest::addColumn<QString>("error");
        QTest::newRow("HTTP 401") << json({{"msg", "unauthorized"}}, 401)
                                  << "Authentication expired, please log in again";
        QTest::newRow("HTTP 500") << json({{"msg", "boom"}}, 500) << "Server error, please try again later";
        // The msg must be exactly "success". "Success" is refused although the reply carries a
        // list, and that word is then passed on as the error text.
        QTest::newRow("msg in other letter case")
            << json({{"msg", "Success"}, {"data", QJsonObject{{"announcements", entries("Z:s")}}}}) << "Success";
        QTest::newRow("backend refusal") << json({{"code", 500}, {"msg", "maintenance"}}) << "maintenance";
        QTest::newRow("no msg") << json({{"data", QJsonObject{}}}) << "Failed to fetch announcements";
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>"}} << "Failed to fetch announcements";
        // Neither a code nor a list is needed for success: the msg is enough, and a missing list
        // counts as an empty one.
        QTest::newRow("success without a list") << json({{"msg", "success"}, {"data", QJsonObject{}}}) << "";
    }
    void blockingFetchFailures()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, error);

        QVERIFY(signInAndWaitForPopups());
        QVERIFY(announcements->fetchPageAnnouncements());
        // B comes first because it is pinned. This held list lets the end of the test tell a kept
        // list from a cleared one.
        QCOMPARE(titles(*announcements, false), QStringList({"B", "A"}));
        route(listRoute, answer);
        LogCapture capture;
        SignalOrder order(announcements.get());
        QSignalSpy failures(announcements.get(), &AnnouncementHandler::operationFailed);
        const bool fetched = announcements->fetchPageAnnouncements();
        QCOMPARE(fetched, error.isEmpty());
        // The failure's diagnostics name the request, never the session token.
        QCOMPARE(outcomes(capture).size(), 1);
        QVERIFY(!capture.messages().join('\n').contains(sessionToken));
        if (error.isEmpty()) {
            // The two isLoadingChanged signals are the flag going up and coming down, and the list
            // is announced after that. The reply without a list has emptied the page held before.
            QCOMPARE(order.names, QStringList({"isLoadingChanged", "isLoadingChanged", "pageAnnouncementsChanged"}));
            QCOMPARE(announcements->pageAnnouncementCount(), 0);
            return;
        }
        // The loading flag is down before the failure is told, and the list held stays.
        QCOMPARE(order.names, QStringList({"isLoadingChanged", "isLoadingChanged", "operationFailed"}));
        QCOMPARE(failures.at(0).at(0).toString(), error);
        // This holds for the HTTP 401 row too: the expired sign-in is reported, but the page list
        // is not cleared.
        QCOMPARE(titles(*announcements, false), QStringList({"B", "A"}));
        QVERIFY(announcements->hasFetchedPageAnnouncements());
    }

    void blockingFetchWhileAnotherWaitsIsRefused()
    {
        QVERIFY(signInAndWaitForPopups());
        route(listRoute, delayed(listReply(entries("A:s")), 300));
        // Starts without a value, so a step that never ran cannot pass for a refused fetch.
        std::optional<bool> nested;
        QStringList nestedSignals;
        // Runs inside the event loop in which the page fetch below waits for its delayed reply.
        whenRequested([&] {
            SignalOrder order(announcements.get());
            nested = announcements->fetchPopupAnnouncements();
            nestedSignals = order.names;
        });
        QVERIFY(announcements->fetchPageAnnouncements());
        QCOMPARE(nested, std::optional<bool>(false));
        // The second call is refused without a signal, not even operationFailed. A call while
        // signed out differs, as it does report a failure.
        QCOMPARE(nestedSignals, QStringList());
    }

    void fetchNumbersRiseAcrossBothPaths()
    {
        LogCapture capture;
        QVERIFY(announcements->fetchPageAnnouncements() == false); // refused, but numbered
        QVERIFY(signInAndWaitForPopups());
        QVERIFY(announcements->fetchPopupAnnouncements());
        QList<qint64> started;
        QStringList urls;
        for (const QJsonObject &line : capture.diagnostics(diagnosticTag)) {
            if (line.value("event").toString() == QLatin1String("fetch_started")) {
                // The fetch number is logged as a string, so it is converted before the arithmetic
                // below.
                started << line.value("fetchId").toString().toLongLong();
                urls << line.value("url").toString();
            }
        }
        // The three are the refused page fetch, the background fetch after the sign-in and the
        // blocking popup fetch. Their numbers are compared with one another, so the first may have
        // any value.
        QCOMPARE(started.size(), 3);
        QCOMPARE(started[1], started[0] + 1);
        QCOMPARE(started[2], started[1] + 1);
        // The log names the configured API address, although the in-process panel is what answers.
        QCOMPARE(urls[1], QStringLiteral("https://api.invalid/v1/public/announcement/list?page=1&size=10&popup=true"));
        QCOMPARE(outcomes(capture),
                 QStringList({"rejected/not_logged_in", "success/completed", "success/completed"}));
        QVERIFY(!capture.messages().join('\n').contains(sessionToken));
    }
};

// Runs the suite on a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAnnouncementHandler)
#include "tst_announcementhandler.moc"
