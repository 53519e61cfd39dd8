// The module's accessible faces as the platform's accessibility receives them: the masked
// field of the sign-in forms (AuthPasswordField) and the module's text (StaticText), in a real
// window with accessibility on. A spy stands where the platform's accessibility (the AT-SPI
// bridge) would; it is put in place before the module loads, so the module's own handler of
// the events hands it what the bridge would send on.
#include <QAccessible>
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
// Shares no three characters with the field's name, so any piece of it heard is a leak.
const QString typedPassword = QStringLiteral("zq7-kite-marrow");

// What the platform's accessibility received: every text an event carried, and the name and
// description of each event's source.
struct Heard
{
    QStringList texts;
    int textEvents = 0;
};
Heard heard;

void spy(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        ++heard.textEvents;
        heard.texts << static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        ++heard.textEvents;
        heard.texts << static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated:
        ++heard.textEvents;
        heard.texts << static_cast<QAccessibleTextUpdateEvent *>(event)->textRemoved()
                    << static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
        break;
    case QAccessible::ValueChanged:
        heard.texts << static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
        break;
    default:
        break;
    }
    if (QAccessibleInterface *iface = event->accessibleInterface())
        heard.texts << iface->text(QAccessible::Name) << iface->text(QAccessible::Description);
}

// Every piece of three or more characters of secret that text holds.
QStringList piecesOf(const QString &secret, const QString &text)
{
    QStringList found;
    for (qsizetype from = 0; from + 3 <= secret.size(); ++from) {
        const QString piece = secret.mid(from, 3);
        if (text.contains(piece))
            found << piece;
    }
    return found;
}
} // namespace

class TestAccessibleFaces : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    std::unique_ptr<QuickItemHost> host;
    QQmlPropertyMap auth;

    QQuickItem *item(const char *name) const { return host->find(QLatin1String(name)); }
    void type(const QString &text) const
    {
        for (const QChar character : text)
            QTest::keyClick(host->window(), character.toLatin1());
    }
    QAccessibleInterface *accessible(const char *name) const
    {
        return QAccessible::queryAccessibleInterface(item(name));
    }

private slots:
    void initTestCase()
    {
        // The spy first, then the module (which loads with the first creation below), whose
        // handler goes in front of it.
        QVERIFY2(startAccessibilityWith(&spy), "the platform has no accessibility");

        auth.insert(QStringLiteral("isLoading"), false);
        host = std::make_unique<QuickItemHost>(QStringLiteral(QUMO_QML_IMPORT_DIR));
        host->context()->setContextProperty(QStringLiteral("auth"), &auth);
        QVERIFY2(host->create(R"(
            Column {
                width: 360
                AuthFieldLabel { id: caption; objectName: "caption"; text: "Password" }
                AuthPasswordField {
                    objectName: "password"; width: 360; placeholderText: "Password"; accessibleLabel: caption
                }
                StaticText { objectName: "label"; text: "Email address" }
                StaticText { objectName: "heading"; heading: true; text: "Sign <b>in</b> now" }
                PressArea {
                    objectName: "area"; width: 80; height: 20
                    Accessible.role: Accessible.Link; Accessible.name: "Resend Code"
                }
            })", QSize(360, 200)), qPrintable(host->errorString()));
    }

    void cleanupTestCase() { host.reset(); }

    // However the masked field's text changes, the platform hears of no piece of it: only
    // mask characters, and the field's name and description.
    void maskedFieldChanges_data()
    {
        // Qt's text input reports a text change it makes itself (a whole new text) as a text
        // event, one from editing (keys, insert, undo) only through its cursor.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("textEvent");
        QTest::newRow("typed") << "typed" << false;
        QTest::newRow("set in code") << "set" << true;
        QTest::newRow("emptied in code (a form's reset)") << "emptied" << true;
        QTest::newRow("inserted (a paste)") << "inserted" << false;
        QTest::newRow("selected all and removed (a cut)") << "cut" << true;
        QTest::newRow("undone") << "undone" << false;
    }

    void maskedFieldChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, textEvent);
        QQuickItem *field = item("password");
        QVERIFY(field);
        QVERIFY(accessible("password"));
        field->setProperty("text", QString());
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        const auto setText = [&] { field->setProperty("text", typedPassword); };

        heard = Heard();
        if (change == "typed") {
            type(typedPassword);
        } else if (change == "set") {
            setText();
        } else if (change == "emptied") {
            setText();
            field->setProperty("text", QString());
        } else if (change == "inserted") {
            QVERIFY(QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 0), Q_ARG(QString, typedPassword)));
        } else if (change == "cut") {
            setText();
            QVERIFY(QMetaObject::invokeMethod(field, "selectAll"));
            QVERIFY(QMetaObject::invokeMethod(field, "remove", Q_ARG(int, 0), Q_ARG(int, int(typedPassword.size()))));
        } else if (change == "undone") {
            type(typedPassword);
            QVERIFY(QMetaObject::invokeMethod(field, "selectAll"));
            QTest::keyClick(host->window(), Qt::Key_Backspace);
            QVERIFY(QMetaObject::invokeMethod(field, "undo"));
        }
        if (textEvent)
            QVERIFY2(heard.textEvents > 0, "no text event reached the platform");
        const QStringList leaked = piecesOf(typedPassword, heard.texts.join(QChar(u'\n')));
        QVERIFY2(leaked.isEmpty(), qPrintable(QStringLiteral("the platform heard %1 piece(s) of the password")
                                                  .arg(leaked.size())));
        // The field itself reads as its mask.
        QAccessibleTextInterface *text = accessible("password")->textInterface();
        QVERIFY(text);
        QVERIFY(piecesOf(typedPassword, text->text(0, text->characterCount())).isEmpty());
    }

    // The masked field is named by its label, as any other field, and labelled by it.
    void maskedFieldName()
    {
        QCOMPARE(accessible("password")->text(QAccessible::Name), QStringLiteral("Password"));
        const auto labels = accessible("password")->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), item("caption"));
    }

    // A pointer area made a control (PressArea) is disabled on the bus while it is disabled.
    void disabledPressArea()
    {
        QAccessibleInterface *area = accessible("area");
        QVERIFY(area);
        QVERIFY(!area->state().disabled);
        item("area")->setEnabled(false);
        QVERIFY2(area->state().disabled, "a disabled PressArea reports itself enabled");
        QVERIFY(!area->state().focusable);
        item("area")->setEnabled(true);
    }

    // With the eye open the field shows its text, and its events carry what it shows.
    void revealedFieldReadsAsShown()
    {
        QQuickItem *field = item("password");
        field->setProperty("text", QString());
        field->setProperty("revealed", true);
        heard = Heard();
        field->setProperty("text", typedPassword);
        QVERIFY(heard.texts.contains(typedPassword));
        field->setProperty("revealed", false);
        field->setProperty("text", QString());
    }

    // A text reads its shown text (as plain text) through the text interface, and takes no focus.
    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("label") << "label" << "Email address";
        QTest::newRow("styled heading") << "heading" << "Sign in now";
    }

    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QAccessibleInterface *label = accessible(qPrintable(name));
        QVERIFY(label);
        QAccessibleTextInterface *text = label->textInterface();
        QVERIFY2(text, "the text has no text interface");
        QCOMPARE(text->characterCount(), shown.size());
        QCOMPARE(text->text(0, text->characterCount()), shown);
        QCOMPARE(text->text(5, 7), shown.mid(5, 2));
        QVERIFY2(!label->state().focusable, "the text claims to be focusable");
    }
};

QTEST_MAIN(TestAccessibleFaces)
#include "tst_accessiblefaces.moc"
