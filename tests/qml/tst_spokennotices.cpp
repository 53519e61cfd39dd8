// What a screen reader is told without the focus moving, as the platform's accessibility
// receives it: the notices (LiveNotice) that say a change as they come into view, the texts
// said as they appear (SpokenText), the connect control's new status, and the focused control
// told again as the window comes back. A screen reader speaks a notification as it becomes
// showing, so each thing said is one "shown" event of a notification named by it. A spy stands
// where the platform's accessibility (the AT-SPI bridge) would.
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "accessibilitySpy.h"
#include "quickItemHost.h"
#include "testProfile.h"

namespace {
// The names of the notifications that came into view, in order, and the objects the focus
// events named.
QStringList spoken;
QList<QObject *> focusEvents;

void spy(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus) {
        focusEvents << event->object();
        return;
    }
    if (event->type() != QAccessible::ObjectShow)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    if (iface && iface->role() == QAccessible::Notification && !iface->state().invisible) {
        QString said = iface->text(QAccessible::Name);
        const QString description = iface->text(QAccessible::Description);
        if (!description.isEmpty())
            said += QStringLiteral(" | ") + description;
        spoken << said;
    }
}
} // namespace

class TestSpokenNotices : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<QuickItemHost> host;

    QQuickItem *item(const char *name) const { return host->find(QLatin1String(name)); }
    void set(const char *name, const char *property, const QVariant &value) const
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, name);
        target->setProperty(property, value);
    }
    // What was said within a short while after the steps: every notice shows the turn after
    // its change.
    QStringList settle() const
    {
        QTest::qWait(120);
        return spoken;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startAccessibilityWith(&spy), "the platform has no accessibility");
        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
    }

    void cleanupTestCase() { host.reset(); }

    void init()
    {
        QVERIFY2(host->create(R"(
            Column {
                width: 360
                property string status: "Tap to connect"
                Rectangle {
                    objectName: "banner"; width: 360; height: 40; visible: false
                    SpokenText { objectName: "bannerText"; text: "Invalid email or password" }
                }
                SpokenText { objectName: "shownText"; text: "Redeemed" }
                LiveNotice { objectName: "followingNotice"; followText: true }
                LiveNotice { objectName: "calledNotice"; text: "Payment successful"; description: "Refreshing" }
                PowerControl { objectName: "power"; accessibleName: parent.status }
            })", QSize(360, 600)), qPrintable(host->errorString()));
        // A spoken text is said as it appears with its page; the connect control's first
        // status is read with the page, not said again.
        QCOMPARE(settle(), QStringList { "Redeemed" });
        spoken.clear();
    }

    void cleanup() { spoken.clear(); }

    // Each change a sighted user sees is said once, with what it shows; what does not change
    // what is seen says nothing.
    void saidOnceForEachChange_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("a banner appears with its text") << "show banner"
            << QStringList { "Invalid email or password" };
        QTest::newRow("the same banner hidden and shown again (the same error twice)")
            << "show banner; hide banner; show banner"
            << QStringList { "Invalid email or password", "Invalid email or password" };
        QTest::newRow("a shown text changes") << "change shown"
            << QStringList { "Mismatch" };
        QTest::newRow("a text changes while its banner is hidden") << "change hidden"
            << QStringList();
        QTest::newRow("a text emptied says nothing") << "empty shown" << QStringList();
        QTest::newRow("a notice that follows its text says each new one")
            << "follow Connecting...; follow Connected via Tokyo"
            << QStringList { "Connecting...", "Connected via Tokyo" };
        QTest::newRow("a notice said on request, with its description, twice in a row")
            << "call; call" << QStringList { "Payment successful | Refreshing", "Payment successful | Refreshing" };
        QTest::newRow("the connect control's every new status")
            << "status Connecting...; status Connected via Tokyo; status Disconnecting...; status Tap to connect"
            << QStringList { "Connecting...", "Connected via Tokyo", "Disconnecting...", "Tap to connect" };
    }

    void saidOnceForEachChange()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, said);
        for (const QString &step : steps.split(QStringLiteral("; "))) {
            const QString argument = step.section(QChar(u' '), 1);
            if (step == "show banner")
                set("banner", "visible", true);
            else if (step == "hide banner")
                set("banner", "visible", false);
            else if (step == "change shown")
                set("shownText", "text", QStringLiteral("Mismatch"));
            else if (step == "change hidden")
                set("bannerText", "text", QStringLiteral("Mismatch"));
            else if (step == "empty shown")
                set("shownText", "text", QString());
            else if (step.startsWith("follow "))
                set("followingNotice", "text", argument);
            else if (step == "call")
                QVERIFY(QMetaObject::invokeMethod(item("calledNotice"), "announce"));
            else if (step.startsWith("status "))
                host->item()->setProperty("status", argument);
            else
                QFAIL(qPrintable("unknown step " + step));
            // Each step on a later turn than the one before, as a user's steps are.
            settle();
        }
        QCOMPARE(settle(), said);
    }

    // A notice leaves the view once it has been read, so a page shown again later does not
    // say it once more.
    void noticeLeavesTheView()
    {
        QQuickItem *notice = item("calledNotice");
        notice->setProperty("holdMs", 50);
        QVERIFY(QMetaObject::invokeMethod(notice, "announce"));
        QTRY_VERIFY(notice->isVisible());
        QTRY_VERIFY(!notice->isVisible());
        QCOMPARE(spoken.size(), 1);
    }

    // As the window becomes active again, the control that kept the focus is named by a focus
    // event, after the activation: a screen reader then says it, not only the window's name.
    void focusToldAgainAsTheWindowComesBack()
    {
        QVERIFY2(host->create(R"(
            Item {
                id: root
                WindowFocusEcho { window: root.Window.window }
                FilledButton { objectName: "button"; text: "Go"; width: 120; height: 40 }
            })", QSize(200, 100)), qPrintable(host->errorString()));
        QQuickItem *button = item("button");
        button->forceActiveFocus();
        QTRY_VERIFY(button->hasActiveFocus());
        QWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(other.isActive());
        focusEvents.clear();
        host->window()->requestActivate();
        QTRY_VERIFY(host->window()->isActive());
        QTRY_VERIFY(focusEvents.contains(button));
        // Once: the focus itself did not move.
        QTest::qWait(100);
        QCOMPARE(focusEvents.count(button), 1);
    }
};

QTEST_MAIN(TestSpokenNotices)
#include "tst_spokennotices.moc"
