// What the platform's accessibility (the AT-SPI bridge) is sent of a field being typed into
// and of controls that are not shown. A screen reader works through every event it gets one by
// one and echoes a key by the control it last heard was focused, so each event that says
// nothing new delays the next focus change behind a typist's keys. A spy stands where the
// bridge would; it is put in place before the module loads, so the module's handlers of the
// events hand it what the bridge would send on.
#include <QAccessible>
#include <QPointer>
#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "accessibilitySpy.h"
#include "quickItemHost.h"
#include "testProfile.h"

namespace {
struct Sent
{
    QAccessible::Event type;
    QPointer<QObject> object;
    int caret;
};
QList<Sent> sent;

void spy(QAccessibleEvent *event)
{
    const int caret = event->type() == QAccessible::TextCaretMoved
        ? static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition()
        : -1;
    sent.append({event->type(), event->object(), caret});
}

QList<int> caretMovesOf(const QObject *object)
{
    QList<int> moves;
    for (const Sent &event : std::as_const(sent)) {
        if (event.type == QAccessible::TextCaretMoved && event.object == object)
            moves << event.caret;
    }
    return moves;
}

QList<QAccessible::Event> eventsOf(const QObject *object)
{
    QList<QAccessible::Event> types;
    for (const Sent &event : std::as_const(sent)) {
        if (event.object == object && event.type != QAccessible::LocationChanged)
            types << event.type;
    }
    return types;
}
} // namespace

class TestEventThinning : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<QuickItemHost> host;
    QQmlPropertyMap auth;

    QQuickItem *item(const char *name) const { return host->find(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY2(startAccessibilityWith(&spy), "the platform has no accessibility");
        auth.insert(QStringLiteral("isLoading"), false);
        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
        host->context()->setContextProperty(QStringLiteral("auth"), &auth);
        QVERIFY2(host->create(R"(
            Column {
                width: 360
                AuthTextField { objectName: "field"; width: 360; placeholderText: "Email" }
                Item {
                    objectName: "otherStep"; visible: false; width: 360; height: 40
                    FilledButton { objectName: "hidden"; text: "Confirm"; checkable: true }
                }
                FilledButton { objectName: "shown"; text: "Login"; checkable: true }
            })", QSize(360, 200)), qPrintable(host->errorString()));
    }

    void cleanupTestCase() { host.reset(); }

    // Each key that moves the caret is one caret move on the bus, to where the caret went.
    void typingMovesTheCaretOncePerKey_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("moves");
        QTest::newRow("typed") << "abcdef" << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("typed, then Home and End") << "abc<>" << QList<int>{1, 2, 3, 0, 3};
        QTest::newRow("typed, then Backspace twice") << "abcd--" << QList<int>{1, 2, 3, 4, 3, 2};
    }

    void typingMovesTheCaretOncePerKey()
    {
        QFETCH(QString, keys);
        QFETCH(QList<int>, moves);
        QQuickItem *field = item("field");
        QVERIFY(field);
        field->setProperty("text", QString());
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        sent.clear();
        for (const QChar key : keys) {
            if (key == u'<')
                QTest::keyClick(host->window(), Qt::Key_Home);
            else if (key == u'>')
                QTest::keyClick(host->window(), Qt::Key_End);
            else if (key == u'-')
                QTest::keyClick(host->window(), Qt::Key_Backspace);
            else
                QTest::keyClick(host->window(), key.toLatin1());
        }
        QCOMPARE(caretMovesOf(field), moves);
    }

    // A control that is not shown (here: on a form's other step) sends nothing of its
    // changes, which nobody can perceive; once shown, it is read whole, and its changes go.
    void hiddenControlsSayNothingUntilShown_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("event");
        QTest::newRow("renamed (a busy label)") << QByteArray("text") << QVariant(QStringLiteral("Working..."))
                                                << int(QAccessible::NameChanged);
        QTest::newRow("described") << QByteArray("Accessible.description") << QVariant(QStringLiteral("Sends the code"))
                                   << int(QAccessible::DescriptionChanged);
        QTest::newRow("checked") << QByteArray("checked") << QVariant(true) << int(QAccessible::StateChanged);
    }

    void hiddenControlsSayNothingUntilShown()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QFETCH(int, event);
        QQuickItem *hidden = item("hidden");
        QQuickItem *shown = item("shown");
        QQuickItem *otherStep = item("otherStep");
        QVERIFY(hidden && shown && otherStep);
        const auto set = [&](QQuickItem *target, const QVariant &to) {
            if (property.startsWith("Accessible."))
                QVERIFY(host->evaluate(QStringLiteral("Accessible.description = %1").arg(
                                           QLatin1String("\"") + to.toString() + QLatin1String("\"")), target)
                            .isValid());
            else
                QVERIFY(target->setProperty(property.constData(), to));
        };
        const QVariant before = property.startsWith("Accessible.") ? QVariant(QString()) : hidden->property(property);

        sent.clear();
        set(hidden, value);
        set(shown, value);
        QVERIFY2(!eventsOf(hidden).contains(QAccessible::Event(event)), "a hidden control's change reached the platform");
        QVERIFY2(eventsOf(shown).contains(QAccessible::Event(event)), "a shown control's change did not reach the platform");

        // Shown, it says so, and its next change goes.
        sent.clear();
        otherStep->setVisible(true);
        QVERIFY2(eventsOf(hidden).contains(QAccessible::ObjectShow), "the control coming into view was not told");
        set(hidden, before);
        QVERIFY2(eventsOf(hidden).contains(QAccessible::Event(event)), "a control's change once shown did not go");

        // Hidden again, it says so.
        sent.clear();
        otherStep->setVisible(false);
        QVERIFY2(eventsOf(hidden).contains(QAccessible::ObjectHide), "the control going out of view was not told");
        set(shown, before);
    }
};

QTEST_MAIN(TestEventThinning)
#include "tst_eventthinning.moc"
