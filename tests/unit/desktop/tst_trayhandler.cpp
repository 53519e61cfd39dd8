#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <QtTest>

#include "desktop/trayHandler.h"
#include "foundation/appSettings.h"
#include "testProfile.h"

namespace {
// Counts quit requests and swallows them, so the suite keeps running.
class QuitCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++count;
            return true;
        }
        return false;
    }
};

void storeCloseBehavior(const QVariant &value)
{
    QSettings settings = appSettings();
    settings.remove(QStringLiteral("Tray"));
    if (value.isValid())
        settings.setValue(QStringLiteral("Tray/closeBehavior"), value);
    settings.sync();
}

QVariant storedCloseBehavior()
{
    return appSettings().value(QStringLiteral("Tray/closeBehavior"));
}

// Quit requests only count inside a running event loop; runs the action inside one.
int quitRequestsDuring(QuitCounter &counter, const std::function<void()> &action)
{
    counter.count = 0;
    QTimer::singleShot(0, qApp, [&] {
        action();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    return counter.count;
}

QIcon testIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *inner = actionNamed(action->menu(), text))
                return inner;
        }
    }
    return nullptr;
}
} // namespace

class TestTrayHandler : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    bool m_expectTray = false;
    QuitCounter m_quits;

private slots:
    void initTestCase()
    {
        m_expectTray = qEnvironmentVariableIntValue("QUMO_EXPECT_TRAY") == 1;
        if (m_expectTray)
            QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
        qApp->installEventFilter(&m_quits);
    }

    void init()
    {
        storeCloseBehavior({});
    }

    void availabilityFollowsTheSystemTray()
    {
        TrayHandler tray(testIcon(), nullptr);
        QCOMPARE(tray.available(), m_expectTray);
        QCOMPARE(tray.trayIcon() != nullptr, m_expectTray);
        QCOMPARE(tray.menu() != nullptr, m_expectTray);
        if (!m_expectTray)
            return;
        QVERIFY(tray.trayIcon()->isVisible());
        QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Qumo VPN"));
        QCOMPARE(tray.trayIcon()->contextMenu(), tray.menu());
        QStringList texts;
        for (QAction *action : tray.menu()->actions())
            texts << (action->menu() ? action->menu()->title() : action->text());
        QCOMPARE(texts, (QStringList{"Open app", "Close behavior", QString(), "Exit app"}));
        QMenu *submenu = tray.menu()->actions().at(1)->menu();
        QStringList choices;
        for (QAction *action : submenu->actions())
            choices << action->text();
        QCOMPARE(choices, (QStringList{"Ask every time", "Minimize to tray", "Exit app"}));
    }

    void loadsStoredCloseBehavior_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QVariant() << "ask";
        QTest::newRow("exit") << QVariant("exit") << "exit";
        QTest::newRow("capitals and blanks") << QVariant("  TRAY ") << "tray";
        QTest::newRow("unknown word") << QVariant("minimize") << "ask";
        QTest::newRow("empty") << QVariant("") << "ask";
    }

    void loadsStoredCloseBehavior()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        storeCloseBehavior(stored);
        TrayHandler tray(testIcon(), nullptr);
        QCOMPARE(tray.closeBehavior(), expected);
        // Reading never rewrites the file.
        QCOMPARE(storedCloseBehavior(), stored);
        if (!tray.available())
            return;
        const QMap<QString, QString> labels{
            {"ask", "Ask every time"}, {"tray", "Minimize to tray"}, {"exit", "Exit app"}};
        QMenu *submenu = tray.menu()->actions().at(1)->menu();
        for (QAction *action : submenu->actions())
            QCOMPARE(action->isChecked(), action->text() == labels.value(expected));
    }

    void setCloseBehaviorStoresNormalisedValue_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("changes");
        QTest::newRow("same value in capitals") << "exit" << "EXIT" << "exit" << false;
        QTest::newRow("other word becomes ask") << "tray" << "sometimes" << "ask" << true;
        QTest::newRow("tray with blanks") << "ask" << " tray " << "tray" << true;
        QTest::newRow("empty while ask") << "ask" << "" << "ask" << false;
    }

    void setCloseBehaviorStoresNormalisedValue()
    {
        QFETCH(QString, initial);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(bool, changes);
        storeCloseBehavior(initial);
        TrayHandler tray(testIcon(), nullptr);
        QSignalSpy changed(&tray, &TrayHandler::closeBehaviorChanged);
        storeCloseBehavior(QStringLiteral("marker"));

        tray.setCloseBehavior(input);

        QCOMPARE(tray.closeBehavior(), expected);
        QCOMPARE(changed.count(), changes ? 1 : 0);
        QCOMPARE(storedCloseBehavior().toString(), changes ? expected : QStringLiteral("marker"));
    }

    void closeBehaviorMenuEntriesStoreTheirChoice()
    {
        TrayHandler tray(testIcon(), nullptr);
        if (!tray.available())
            QSKIP("needs a system tray");
        QSignalSpy changed(&tray, &TrayHandler::closeBehaviorChanged);
        actionNamed(tray.menu(), QStringLiteral("Minimize to tray"))->trigger();
        QCOMPARE(tray.closeBehavior(), QStringLiteral("tray"));
        QCOMPARE(storedCloseBehavior().toString(), QStringLiteral("tray"));
        QMenu *submenu = tray.menu()->actions().at(1)->menu();
        QCOMPARE(submenu->actions().at(1)->isChecked(), true);
        QCOMPARE(submenu->actions().at(0)->isChecked(), false);
        submenu->actions().at(2)->trigger();
        QCOMPARE(tray.closeBehavior(), QStringLiteral("exit"));
        QCOMPARE(changed.count(), 2);
    }

    void menuTextsFollowTranslations()
    {
        TrayHandler tray(testIcon(), nullptr);
        if (!tray.available())
            QSKIP("needs a system tray");
        tray.setMenuTranslations({{"open_app", "Open %1"},
                                  {"close_behavior", "   "},
                                  {"exit_application", QStringLiteral("退出应用")},
                                  {"ask_every_time", 42}});
        const auto actions = tray.menu()->actions();
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Open Qumo VPN"));
        QCOMPARE(actions.at(1)->menu()->title(), QStringLiteral("Close behavior"));
        QCOMPARE(actions.at(3)->text(), QStringLiteral("退出应用"));
        const auto choices = actions.at(1)->menu()->actions();
        QCOMPARE(choices.at(0)->text(), QStringLiteral("42"));
        QCOMPARE(choices.at(1)->text(), QStringLiteral("Minimize to tray"));
        QCOMPARE(choices.at(2)->text(), QStringLiteral("退出应用"));
        QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Qumo VPN"));

        // A new map replaces the old one whole.
        tray.setMenuTranslations({});
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Open app"));
        QCOMPARE(actions.at(3)->text(), QStringLiteral("Exit app"));
    }

    void exitApplicationFlagsOnceAndQuitsEveryTime()
    {
        TrayHandler tray(testIcon(), nullptr);
        QSignalSpy flagged(&tray, &TrayHandler::exitRequestedChanged);
        QCOMPARE(quitRequestsDuring(m_quits, [&] {
                     tray.exitApplication();
                     tray.exitApplication();
                 }),
                 2);
        QVERIFY(tray.exitRequested());
        QCOMPARE(flagged.count(), 1);

        tray.clearExitRequested();
        QVERIFY(!tray.exitRequested());
        tray.clearExitRequested();
        QCOMPARE(flagged.count(), 2);
    }

    void trayExitEntryQuits()
    {
        TrayHandler tray(testIcon(), nullptr);
        if (!tray.available())
            QSKIP("needs a system tray");
        QCOMPARE(quitRequestsDuring(m_quits, [&] { tray.menu()->actions().last()->trigger(); }), 1);
        QVERIFY(tray.exitRequested());
    }

    void minimizeToTrayQuitsOnlyWithoutTray()
    {
        TrayHandler tray(testIcon(), nullptr);
        QSignalSpy flagged(&tray, &TrayHandler::exitRequestedChanged);
        QCOMPARE(quitRequestsDuring(m_quits, [&] { tray.minimizeToTray(); }), tray.available() ? 0 : 1);
        QCOMPARE(tray.exitRequested(), !tray.available());
        QCOMPARE(flagged.count(), tray.available() ? 0 : 1);
    }

    void showRequests_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("shows");
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false;
    }

    void showRequests()
    {
        QFETCH(int, reason);
        QFETCH(bool, shows);
        TrayHandler tray(testIcon(), nullptr);
        QSignalSpy shown(&tray, &TrayHandler::showWindowRequested);
        tray.requestShowWindow();
        QCOMPARE(shown.count(), 1);
        if (!tray.available())
            return;
        emit tray.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(shown.count(), shows ? 2 : 1);
        tray.menu()->actions().first()->trigger();
        QCOMPARE(shown.count(), shows ? 3 : 2);
    }
};

QTEST_MAIN(TestTrayHandler)
#include "tst_trayhandler.moc"
