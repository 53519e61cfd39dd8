// The secondary pages with the real objects against the in-process development panel. The
// settings page: the language it sets switches every text the page shows and is what a new
// engine (a restart) starts in; the connection choices it writes to the real preferences are
// what the next connection of the real controller uses, started from the real home page
// beside it, with the development engine. The announcements page lists the panel's
// announcements through the real handler, and a reply far longer than it asked for costs it no
// more than a short one; the website page shows the real version check's
// address as text and QR code and saves the picture. Where no browser opens, the website
// page's "Open Website" and the support page's chat button say so and offer the link to copy.
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <memory>

#include "browserlessDesktop.h"
#include "config/appConfig.h"
#include "desktop/linkLauncher.h"
#include "desktop/qrCodeHandler.h"
#include "foundation/appSettings.h"
#include "platform/systemProxy.h"
#include "quickItemHost.h"
#include "serviceFixture.h"
#include "subscription/subscriptionPresentation.h"
#include "testProfile.h"
#include "version/versionChecker.h"
#include "zezova/announcementHandler.h"

namespace {

// A missing or non-array "inbounds" reads as an empty array, so a config without the key gives an
// empty result instead of an error. Callers therefore test for absence with isEmpty().
QJsonArray inboundsOfType(const QJsonObject &config, const QString &type)
{
    QJsonArray found;
    for (const QJsonValue &inbound : config.value(QStringLiteral("inbounds")).toArray())
        if (inbound.toObject().value(QStringLiteral("type")).toString() == type)
            found.append(inbound);
    return found;
}

// A missing "route" object, a missing "rule_set" and an empty "rule_set" array all give false,
// because each failed lookup converts to an empty value.
bool routesRuleSets(const QJsonObject &config)
{
    return !config.value(QStringLiteral("route")).toObject().value(QStringLiteral("rule_set")).toArray().isEmpty();
}

// Every shown text below `item`, in tree order.
void collectShownTexts(QQuickItem *item, QStringList &texts)
{
    // Returning here leaves out the whole subtree, not just the item. Opacity has to be tested at
    // each level on the way down: isVisible() already reflects hidden ancestors, but opacity() is
    // the item's own value and a transparent parent hides its children too.
    if (!item || !item->isVisible() || item->opacity() <= 0)
        return;
    // The class is matched by name, since QQuickText has no public header. Text input fields are a
    // different class and are not collected. Empty texts are kept, so the length of the list
    // counts text items, not words on screen.
    if (item->inherits("QQuickText"))
        texts << item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        collectShownTexts(child, texts);
}

// The items below `item` (itself included) and, of them, those named with `prefix`.
void countItems(QQuickItem *item, const QString &prefix, int &items, int &named)
{
    // The counters are added to and never cleared here, so the caller must zero them before each
    // count. Hidden items are counted as well, unlike in collectShownTexts().
    ++items;
    if (item->objectName().startsWith(prefix))
        ++named;
    for (QQuickItem *child : item->childItems())
        countItems(child, prefix, items, named);
}

// Whether a list view has made its rows down through its cache margin below the view, or to
// the list's last row. The view makes the rows of that margin over the frames after it first
// shows, so a count taken earlier is short.
bool rowsFillMarginBelow(QQuickItem *view, const QString &prefix)
{
    // Rows are children of the view's content item, and their y is in the same coordinates as
    // contentY, so the two can be compared directly below.
    const auto *content = view->property("contentItem").value<QQuickItem *>();
    if (!content)
        return false;
    // The lowest point the view prepares rows for. With contentY 0, a height of 700 and a cache
    // margin of 320, rows have to cover down to 1020.
    const double reach =
        view->property("contentY").toDouble() + view->height() + view->property("cacheBuffer").toDouble();
    const int last = view->property("count").toInt() - 1;
    int final = -1;
    double bottom = 0;
    for (QQuickItem *row : content->childItems()) {
        if (!row->objectName().startsWith(prefix))
            continue;
        // The row number is what follows the prefix in the object name: "announcementRow_12" gives
        // 12. The highest number is tracked because the order of childItems() need not follow the
        // order of the rows.
        const int index = row->objectName().mid(prefix.size()).toInt();
        if (index > final) {
            final = index;
            bottom = row->y() + row->height();
        }
    }
    // The test for final >= 0 matters for an empty list: there both last and final are -1 and
    // would otherwise count as a match.
    return final >= 0 && (final == last || bottom >= reach);
}

// A list reply of `count` shown announcements, each with a body of a realistic length.
QJsonObject announcementReply(int count)
{
    // Ids run from 1 to count and each seventh entry is pinned, so a reply of 60 has 8 pinned
    // ones: 7, 14 and so on up to 56. Every entry is marked as shown, which leaves the page's own
    // limit as the reason for a shorter list.
    QJsonArray list;
    for (int id = 1; id <= count; ++id)
        list.append(QJsonObject{{"id", id},
                                {"title", QStringLiteral("Notice %1").arg(id)},
                                {"content", QString(240, QLatin1Char('x'))},
                                {"show", true},
                                {"pinned", id % 7 == 0},
                                {"popup", false},
                                {"created_at", 1767225600},
                                {"updated_at", 1767225600}});
    // The outer "json" key belongs to the panel's route format; the object inside it, with code,
    // msg and data, is the reply body.
    return {{"json", QJsonObject{{"code", 200}, {"msg", "success"},
                                 {"data", QJsonObject{{"announcements", list}, {"total", count}}}}}};
}

} // namespace

// One controller and one test profile serve the whole run, while each test loads its own engine
// through load(). Qt Test runs the slots in the order they are declared, so settings and singleton
// state left by one test are what the next one starts from; tests put back what later ones depend
// on.
class TestSecondaryPagesE2E : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // Created once in initTestCase() and handed to each engine as "service". It has to outlive the
    // host, whose QML context holds a plain pointer to it.
    std::unique_ptr<service> controller;
    // Replaced on each load(). Item pointers taken from an earlier host are dangling after that
    // and must be looked up again.
    std::unique_ptr<QuickItemHost> host;

    // The tests open this same file with a QSettings of their own to check what the pages stored,
    // and to plant values before a page loads.
    QString settingsPath() const { return TestProfile::root() + QStringLiteral("/config/qumo/qumo.ini"); }

    // A new engine (as a new run of the program has) with the real objects on its context.
    QQuickItem *load(const QByteArray &declaration, const QSize &size,
                     const QList<QPair<QString, QObject *>> &more = {})
    {
        // The old engine is destroyed before the new one is built. Assigning the new host alone
        // would construct it first, and two engines would exist side by side for a moment, unlike
        // in a restart.
        host.reset();
        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
        QQmlContext *context = host->context();
        // The context is filled before create() so that the page's bindings find these names the
        // first time they are evaluated.
        context->setContextProperty(
            QStringLiteral("appInfo"),
            QVariantMap{{QStringLiteral("name"), QStringLiteral("Qumo VPN")},
                        {QStringLiteral("version"), QStringLiteral("1.6.2")},
                        {QStringLiteral("settingsFilePath"), settingsPath()},
                        {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath())}});
        // A context property does not take ownership of its object. The objects stay with the
        // fixture, the singletons or the calling test.
        context->setContextProperty(QStringLiteral("auth"), &ServiceFixture::signedInAuth());
        context->setContextProperty(QStringLiteral("appConfig"), &AppConfig::instance());
        context->setContextProperty(QStringLiteral("service"), controller.get());
        context->setContextProperty(QStringLiteral("subscribeHandler"), &ServiceFixture::fetchedSubscriptions());
        context->setContextProperty(QStringLiteral("subscriptionPresentation"), &SubscriptionPresentation::instance());
        for (const auto &[name, object] : more)
            context->setContextProperty(name, object);
        // The result is null when the declaration cannot be created; callers check it and print
        // the host's errorString().
        return host->create(declaration, size);
    }

    // Runs the expression in the item's own QML context, so names visible there, such as
    // Translations or a function of the page, resolve. An error is printed as a warning and the
    // value is returned as it is, so it is the caller's comparison that fails.
    QVariant evaluate(QQuickItem *scope, const QString &expression)
    {
        QQmlExpression evaluation(qmlContext(scope), scope, expression);
        const QVariant value = evaluation.evaluate();
        if (evaluation.hasError())
            qWarning() << evaluation.error().toString();
        return value;
    }

    QQuickItem *item(const char *name) const { return host->find(QLatin1String(name)); }

    // Clicks a settings row, first brought into view as keyboard focus brings it.
    void clickRow(const char *name)
    {
        QQuickItem *row = item(name);
        QVERIFY2(row, name);
        // The focus reason is given explicitly because the page is expected to scroll for focus
        // that arrives by Tab; the click below needs the row inside the view.
        row->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem *scroll = item("settingsScroll");
        // Compares the row's bottom edge, in the scroll view's coordinates, with the view's
        // height. In a view 1000 high, a row ending at 1040 is still waited for, since a click
        // then would land outside the visible part.
        QTRY_VERIFY2(row->mapToItem(scroll, QPointF(0, row->height())).y() <= scroll->height(), name);
        host->click(row, name);
    }

    void waitForDisconnected()
    {
        // Both conditions are needed: the controller may no longer count as connected while the
        // transition is still running, and the next click on the power button should meet a
        // settled state.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isConnectedState() && !controller->connectionTransitionActive(), 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ServiceFixture::setUp());
        // The connection test waits for a subscription card on the home page, which needs at least
        // one fetched subscription.
        QVERIFY(ServiceFixture::fetchedSubscriptions().subscriptionCount() > 0);
        controller = ServiceFixture::makeService();
    }

    void cleanupTestCase()
    {
        host.reset();
        // A test that fails halfway can leave a connection up. It is brought down here, and the
        // transition waited out below, before the controller is destroyed.
        if (controller && (controller->isConnectedState() || controller->connectionTransitionActive()))
            controller->forceDisconnect(QStringLiteral("test_cleanup"));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->connectionTransitionActive(), 10000);
        controller.reset();
        ServiceFixture::resetEngineAndProxy();
        // The connection test sets this variable for the whole process and leaves it set, so it is
        // removed here.
        qunsetenv("QUMO_PRIVILEGE");
    }

    void languageSwitchesEveryTextAndSurvivesARestart()
    {
        const QByteArray declaration = "SettingsPage { active: true }";
        QQuickItem *page = load(declaration, QSize(460, 1000));
        QVERIFY2(page, qPrintable(host->errorString()));
        QCOMPARE(evaluate(page, QStringLiteral("Translations.currentLanguage")).toString(), QStringLiteral("en"));

        // The full text tables of both languages, by key. They serve to recognize which of the
        // texts on screen are English, so the test holds no list of its own.
        const QVariantMap english = evaluate(page, QStringLiteral("Translations.en")).toMap();
        const QVariantMap chinese = evaluate(page, QStringLiteral("Translations.zh")).toMap();
        QVERIFY(!english.isEmpty() && !chinese.isEmpty());
        // The English texts that read differently in Chinese; "%1" stands for any value.
        QList<QRegularExpression> englishOnly;
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString text = it.value().toString();
            // Texts that are the same in both languages are left out, because they would still be
            // found after the switch. A key that the Chinese table lacks reads as empty and so
            // counts as different.
            if (!text.isEmpty() && chinese.value(it.key()).toString() != text) {
                const QString pattern = QRegularExpression::escape(text).replace(QStringLiteral("%1"), QStringLiteral(".*"));
                // Anchoring makes the pattern match a whole text only; an English word within a
                // longer text is not a hit.
                englishOnly << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
            }
        }
        auto englishTexts = [&](const QStringList &texts) {
            QStringList found;
            for (const QString &text : texts)
                for (const QRegularExpression &expression : englishOnly)
                    if (expression.match(text).hasMatch()) {
                        // One hit is enough: without leaving the loop, a text that matches several
                        // patterns would be listed more than once.
                        found << text;
                        break;
                    }
            return found;
        };

        QStringList before;
        collectShownTexts(page, before);
        // Guards against an empty proof. If the patterns recognized nothing, the later check that
        // no English is left would pass without showing anything.
        QVERIFY2(englishTexts(before).size() >= 25, qPrintable(before.join(QLatin1Char('|'))));

        host->click("languageOption_zh");
        QCOMPARE(evaluate(page, QStringLiteral("Translations.currentLanguage")).toString(), QStringLiteral("zh"));
        QStringList after;
        collectShownTexts(page, after);
        // The page must show as many texts as before; otherwise English texts that merely
        // disappeared would pass for translated ones.
        QCOMPARE(after.size(), before.size());
        QVERIFY2(englishTexts(after).isEmpty(), qPrintable(englishTexts(after).join(QLatin1Char('|'))));
        QCOMPARE(item("languageSectionTitle")->property("text").toString(), chinese.value("language").toString());

        QSettings stored(settingsPath(), QSettings::IniFormat);
        QCOMPARE(stored.value("Language/language").toString(), QStringLiteral("zh"));
        QCOMPARE(stored.value("Language/languagePreferenceSaved").toBool(), true);

        // A new run starts in the chosen language.
        page = load(declaration, QSize(460, 1000));
        QVERIFY2(page, qPrintable(host->errorString()));
        QCOMPARE(evaluate(page, QStringLiteral("Translations.currentLanguage")).toString(), QStringLiteral("zh"));
        // The preference flag is checked besides the language itself, as it tells a saved choice
        // from a default.
        QVERIFY(evaluate(page, QStringLiteral("Translations.hasLanguagePreference")).toBool());
        QVERIFY(item("languageOption_zh")->property("selected").toBool());
        QCOMPARE(item("tunnelSectionTitle")->property("text").toString(), chinese.value("tunnel").toString());

        // Later tests share this profile and compare English texts such as "QR code saved", so the
        // language is set back.
        host->click("languageOption_en");
        QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value("Language/language").toString(), QStringLiteral("en"));
    }

    void connectionChoicesAreWhatTheNextConnectUses()
    {
        AppConfig &config = AppConfig::instance();
        // The opposite of each choice clicked below, so that all three clicks have to change
        // something for the checks to pass.
        config.setTunEnabled(true);
        config.setNoRules(true);
        config.setLanProxy(false);
        // Both pages live in one engine and share its context objects. They sit side by side, from
        // 0 to 460 and from 470 to 930, so clicks on one cannot hit the other.
        QQuickItem *root = load("Item {\n"
                                "  SettingsPage { width: 460; height: 1000; active: true }\n"
                                "  SubscriptionsPage { x: 470; width: 460; height: 860; active: true }\n"
                                "}",
                                QSize(940, 1000));
        QVERIFY2(root, qPrintable(host->errorString()));

        // Local proxy, smart routing, shared on the LAN: the settings file holds the choices.
        clickRow("settingsOption_tunnel_off");
        clickRow("settingsOption_routing_smart");
        clickRow("settingsOption_lan_sharing_on");
        QVERIFY(!config.tunEnabled() && !config.noRules() && config.lanProxy());
        {
            QSettings stored(settingsPath(), QSettings::IniFormat);
            QCOMPARE(stored.value("Preferences/tunEnabled").toBool(), false);
            QCOMPARE(stored.value("Preferences/noRules").toBool(), false);
            QCOMPARE(stored.value("Preferences/lanProxy").toBool(), true);
        }

        QTRY_VERIFY(item("subscriptionCard"));
        host->click("powerMouseArea");
        QTRY_VERIFY_WITH_TIMEOUT(controller->isConnectedState(), 20000);
        // The engine's report is read only after the transition has ended, so that it describes
        // the finished start.
        QTRY_VERIFY(!controller->connectionTransitionActive());
        QJsonObject report = ServiceFixture::engineReport();
        QJsonObject sent = report.value(QStringLiteral("last_config")).toObject();
        QVERIFY(inboundsOfType(sent, QStringLiteral("tun")).isEmpty());
        const QJsonArray mixed = inboundsOfType(sent, QStringLiteral("mixed"));
        QCOMPARE(mixed.size(), 1);
        QCOMPARE(mixed.first().toObject().value(QStringLiteral("listen")).toString(), QStringLiteral("0.0.0.0"));
        QVERIFY(routesRuleSets(sent));
        QVERIFY2(SystemProxy::hasRecoveryRecord(), "system-proxy mode points the system at the local proxy");

        // Changing the mode while connected leaves the running connection alone.
        qputenv("QUMO_PRIVILEGE", "elevated");
        // Each of the three earlier choices is reversed, so the second connection has to differ
        // from the first in every one of them.
        clickRow("settingsOption_tunnel_on");
        clickRow("settingsOption_routing_global");
        clickRow("settingsOption_lan_sharing_off");
        QVERIFY(config.tunEnabled() && config.noRules() && !config.lanProxy());
        QVERIFY(controller->isConnectedState());
        // The connected state alone could also be seen after a quick restart. An unchanged number
        // of start calls shows that the engine was not started again.
        QCOMPARE(ServiceFixture::engineReport().value(QStringLiteral("start_calls")),
                 report.value(QStringLiteral("start_calls")));

        host->click("powerMouseArea");
        waitForDisconnected();

        // The next connection runs in TUN mode, without rules, on the loopback address.
        host->click("powerMouseArea");
        QTRY_VERIFY_WITH_TIMEOUT(controller->isConnectedState(), 20000);
        QTRY_VERIFY(!controller->connectionTransitionActive());
        report = ServiceFixture::engineReport();
        sent = report.value(QStringLiteral("last_config")).toObject();
        QCOMPARE(inboundsOfType(sent, QStringLiteral("tun")).size(), 1);
        QVERIFY(report.value(QStringLiteral("tun_ignored")).toBool());
        QVERIFY(!routesRuleSets(sent));
        // A mixed inbound is not required in TUN mode, so the loop accepts none; any that is
        // present must listen on loopback.
        for (const QJsonValue &inbound : inboundsOfType(sent, QStringLiteral("mixed")))
            QCOMPARE(inbound.toObject().value(QStringLiteral("listen")).toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(!SystemProxy::hasRecoveryRecord());

        host->click("powerMouseArea");
        waitForDisconnected();
        // AppConfig is a singleton and keeps its values beyond this test, so the tunnel is
        // switched off again.
        config.setTunEnabled(false);
    }

    void announcementsFromThePanel()
    {
        // A handler of its own has fetched nothing yet, so the page really starts in its loading
        // state and has to ask the panel.
        AnnouncementHandler announcements(ServiceFixture::signedInAuth());
        // Marks where this test begins in the panel's log, which also holds earlier traffic. With
        // 12 entries logged so far, mid(12) below returns just the new ones.
        const qsizetype sentBefore = ServiceFixture::panel().requestLog().size();
        QQuickItem *page = load("AnnouncementPage { active: true }", QSize(460, 860),
                                {{QStringLiteral("announcement"), &announcements}});
        QVERIFY2(page, qPrintable(host->errorString()));
        QVERIFY(page->property("showingPageLoading").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(announcements.hasFetchedPageAnnouncements(), 20000);
        QTRY_VERIFY(!page->property("showingPageLoading").toBool());

        // Shown ones only, pinned first in the panel's order; the untitled one by its position.
        QStringList titles;
        // Each row has a title item with the same object name, so the search is limited to one row
        // at a time.
        for (int index = 0; index < announcements.pageAnnouncementCount(); ++index)
            titles << host->find(QStringLiteral("announcementRowTitle"),
                                 item(qPrintable(QStringLiteral("announcementRow_%1").arg(index))))
                          ->property("text").toString();
        QCOMPARE(titles, QStringList({QStringLiteral("Welcome"), QStringLiteral("Support hours"),
                                      QStringLiteral("Scheduled maintenance"), QStringLiteral("Announcement 4")}));

        // The signal is declared in QML and has no C++ member to point to, hence the string form.
        QSignalSpy selected(page, SIGNAL(announcementSelected(QVariant)));
        // Row names count from 0, so this is the fourth row, the one titled "Announcement 4" after
        // its position; the entry it carries has id 3.
        host->click("announcementRow_3");
        QCOMPARE(selected.size(), 1);
        const QVariantMap entry = selected.first().first().value<QVariant>().toMap();
        QCOMPARE(entry.value("id").toInt(), 3);
        QVERIFY(entry.value("content").toString().startsWith(QLatin1String("Routes in Japan")));

        // Once per account: leaving and coming back asks the panel nothing more.
        page->setProperty("active", false);
        page->setProperty("active", true);
        // There is no event to wait for when nothing should happen, so a fixed pause gives an
        // unwanted second request time to reach the log.
        QTest::qWait(400);
        int listRequests = 0;
        const QList<QJsonObject> sent = ServiceFixture::panel().requestLog().mid(sentBefore);
        for (const QJsonObject &request : sent)
            listRequests += request.value("path").toString() == QLatin1String("/v1/public/announcement/list") ? 1 : 0;
        QCOMPARE(listRequests, 1);
    }

    void announcementPageCostsTheSameForAnyReply()
    {
        const QString route = QStringLiteral("GET /v1/public/announcement/list");
        const QJsonValue sample = ServiceFixture::panelRoute(route);
        // Restores the sample reply on every way out, including the early return of a failed
        // check.
        const auto restore = qScopeGuard([&] { ServiceFixture::setPanelRoute(route, sample); });
        const QString rowPrefix = QStringLiteral("announcementRow_");

        QList<int> itemsMade;
        // Both sizes exceed the 50 entries the page asks for, so the list is equally long in both
        // rounds and only the length of the reply differs.
        for (const int replied : {60, 10000}) {
            ServiceFixture::setPanelRoute(route, announcementReply(replied));
            AnnouncementHandler announcements(ServiceFixture::signedInAuth());
            QQuickItem *page = load("AnnouncementPage { active: true }", QSize(460, 860),
                                    {{QStringLiteral("announcement"), &announcements}});
            QVERIFY2(page, qPrintable(host->errorString()));
            QTRY_VERIFY_WITH_TIMEOUT(announcements.hasFetchedPageAnnouncements(), 20000);
            QTRY_VERIFY(!page->property("showingPageLoading").toBool());
            // The page asked for 50: that is all the list keeps.
            QCOMPARE(announcements.pageAnnouncementCount(), 50);

            // Rows are made for the view and its cache margin only, at the top and at the end.
            QQuickItem *view = item("announcementScroll");
            const int rowHeight = page->property("rowHeight").toInt();
            // The most rows that may exist: the view plus a cache margin above and below, in row
            // heights. A height of 800, a margin of 320 and rows of 72 give 1440 / 72 = 20, plus 2
            // for the rounding down and for rows cut by an edge.
            const int inReach = (int(view->height()) + 2 * view->property("cacheBuffer").toInt()) / rowHeight + 2;
            for (const bool atEnd : {false, true}) {
                if (atEnd)
                    QVERIFY(QMetaObject::invokeMethod(view, "positionViewAtEnd"));
                QTRY_VERIFY(item(atEnd ? "announcementRow_49" : "announcementRow_0"));
                // Rows scrolled out of reach are deleted on a later pass.
                QTRY_COMPARE(item(atEnd ? "announcementRow_0" : "announcementRow_49"), nullptr);
                // At the top, counted once the view has made the rows of its margin below.
                if (!atEnd)
                    QTRY_VERIFY(rowsFillMarginBelow(view, rowPrefix));
                int items = 0;
                int rows = 0;
                // Zeroes both counters and counts afresh on each call, as the check below repeats
                // it until enough rows have been deleted. The counters stay outside so that the
                // failure message and itemsMade can use the last count.
                const auto count = [&] {
                    items = rows = 0;
                    countItems(page, rowPrefix, items, rows);
                    return rows;
                };
                QTRY_VERIFY2(count() <= inReach,
                             qPrintable(QStringLiteral("%1 rows made, %2 in reach").arg(rows).arg(inReach)));
                // The whole page is counted, not just its rows, so items created per entry
                // elsewhere on the page would show up too. Only the count at the top is compared
                // between the two replies.
                if (!atEnd)
                    itemsMade << items;
            }
        }
        // The page holds as many items for 10,000 replied entries as for 60.
        QCOMPARE(itemsMade.at(1), itemsMade.at(0));
    }

    void websiteShowsTheCheckedAddress()
    {
        VersionChecker &checker = VersionChecker::instance();
        QSignalSpy finished(&checker, &VersionChecker::checkFinished);
        checker.checkMinimumSupportedVersion();
        // wait() needs an emission after it has started, so this relies on the check finishing
        // through the event loop and not within the call above.
        QVERIFY(finished.wait(20000));
        const QString address = checker.updateUrlValue().trimmed();
        QVERIFY2(address.startsWith(QLatin1String("https://")), qPrintable(address));

        QrCodeHandler &qr = QrCodeHandler::instance();
        const QString target = TestProfile::root() + QStringLiteral("/saved-qr");
        // Stands in for the file dialog. It returns a path without an extension, and the file is
        // expected below with ".png" added.
        qr.setSaveFileChooser([&](const QString &, const QString &, const QString &) { return target; });
        QQuickItem *page = load("WebsitePage { width: 460; height: 860; active: true }", QSize(460, 860),
                                {{QStringLiteral("versionChecker"), &checker}, {QStringLiteral("qrCode"), &qr}});
        QVERIFY2(page, qPrintable(host->errorString()));

        // The panel's build is this one: up to date while the cool-down runs.
        QCOMPARE(item("checkUpdateButton")->property("text").toString(), QStringLiteral("Already Up To Date"));
        QVERIFY(!item("checkUpdateButton")->isEnabled());
        QCOMPARE(qr.text(), address);
        QVERIFY(qr.imageDataUrl().startsWith(QLatin1String("data:image/png;base64,")));
        QString shown = address;
        // The page shows the address without its scheme and trailing slashes, while the QR code
        // holds it in full.
        shown.remove(QRegularExpression(QStringLiteral("^https?://"))).remove(QRegularExpression(QStringLiteral("/+$")));
        QCOMPARE(item("officialAddressText")->property("text").toString(), QStringLiteral("Official Website: ") + shown);

        host->click("downloadQrButton");
        QFile saved(target + QStringLiteral(".png"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QImage picture;
        QVERIFY(picture.loadFromData(saved.readAll(), "PNG"));
        // PNG is lossless, so the decoded file can be compared with the handler's image itself.
        QCOMPARE(picture, qr.image());
        QCOMPARE(item("websiteFlash")->property("title").toString(), QStringLiteral("QR code saved"));
        // The chooser refers to a local variable of this test, so the singleton must not keep it.
        qr.setSaveFileChooser({});
    }

    void linkWithoutABrowserIsOfferedToCopy_data()
    {
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<int>("opener"); // BrowserlessDesktop::Opener
        // Two pages with two kinds of opener each make four rows.
        for (const QString &pageName : {QStringLiteral("website"), QStringLiteral("support")}) {
            QTest::addRow("%s, xdg-open fails", qPrintable(pageName)) << pageName << int(BrowserlessDesktop::FailingOpener);
            QTest::addRow("%s, no xdg-open", qPrintable(pageName)) << pageName << int(BrowserlessDesktop::NoOpener);
        }
    }
    void linkWithoutABrowserIsOfferedToCopy()
    {
        QFETCH(QString, pageName);
        QFETCH(int, opener);
        const bool website = pageName == QLatin1String("website");
        QString link;
        QByteArray declaration;
        QList<QPair<QString, QObject *>> objects{{QStringLiteral("linkLauncher"), &LinkLauncher::instance()}};
        if (website) {
            VersionChecker &checker = VersionChecker::instance();
            // The checker is a singleton, so an address found by an earlier test is still there;
            // the check runs here only when this test has to find it itself.
            if (checker.updateUrlValue().trimmed().isEmpty()) {
                QSignalSpy finished(&checker, &VersionChecker::checkFinished);
                checker.checkMinimumSupportedVersion();
                QVERIFY(finished.wait(20000));
            }
            link = checker.updateUrlValue().trimmed();
            QVERIFY2(link.startsWith(QLatin1String("https://")), qPrintable(link));
            objects.append({QStringLiteral("versionChecker"), &checker});
            objects.append({QStringLiteral("qrCode"), &QrCodeHandler::instance()});
            declaration = "WebsitePage { width: 460; height: 860; active: true; LinkFailureNotice {} }";
        } else {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.setValue("Support/chatWebsiteId", "0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b");
            // Written out before the page is loaded, so that the chat id is in place when the page
            // builds its link.
            settings.sync();
            declaration = "TicketPage { width: 460; height: 860; active: true; LinkFailureNotice {} }";
        }
        // Removes the whole "Support" group on every way out, so the id does not reach later rows;
        // for the website rows there is nothing to remove.
        const auto forgetChat = qScopeGuard([this] {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.remove("Support");
        });

        BrowserlessDesktop desktop{BrowserlessDesktop::Opener(opener)};
        QVERIFY(desktop.isValid());
        // Both website rows copy the same link. Without clearing, the text left by the first could
        // satisfy the clipboard check of the second.
        QGuiApplication::clipboard()->clear();
        QQuickItem *page = load(declaration, QSize(460, 860), objects);
        QVERIFY2(page, qPrintable(host->errorString()));
        // The support link is put together by the page itself, so it can be read only once the
        // page is loaded.
        if (!website)
            link = evaluate(page, QStringLiteral("buildSupportChatUrl()")).toString();
        QVERIFY2(link.startsWith(QLatin1String("https://")), qPrintable(link));

        // The window's notice, declared beside the page as the window declares it.
        QObject *notice = page->findChild<QObject *>(QStringLiteral("linkFailureNotice"));
        QVERIFY(notice);
        QVERIFY(!notice->property("visible").toBool());
        host->click(website ? "openWebsiteButton" : "openChatButton");
        QTRY_VERIFY_WITH_TIMEOUT(notice->property("opened").toBool(), 5000);
        // Without an opener there is no program that could record a link, so this is checked only
        // for the one that runs and fails.
        if (opener == BrowserlessDesktop::FailingOpener)
            QCOMPARE(desktop.openedLinks(), QStringList{link});
        // The notice is reached through its content item, which need not be part of the page's
        // item tree.
        auto *content = notice->property("contentItem").value<QQuickItem *>();
        QCOMPARE(host->find(QStringLiteral("linkNoBrowserText"), content)->property("text").toString(),
                 QStringLiteral("No browser could be opened. Copy the link and open it in your browser:"));
        QCOMPARE(host->find(QStringLiteral("linkCopyText"), content)->property("text").toString(), link);

        host->click(host->find(QStringLiteral("linkCopyButton"), content), "the copy button");
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        // Takes the engine down while the desktop substitute and the other locals it was run with
        // still exist.
        host.reset();
    }
};

QTEST_MAIN(TestSecondaryPagesE2E)
#include "tst_secondarypages_e2e.moc"
