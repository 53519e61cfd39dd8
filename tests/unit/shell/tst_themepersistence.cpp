/*
 * Each step loads a small probe object into a newly built QML engine, optionally runs a statement
 * against Theme, and returns what the probe observed. The steps depend on their order: false by
 * default, then set to true, read back as true, looked up in both settings stores, then set to
 * false and read back.
 */
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include "foundation/appSettings.h"
#include "testProfile.h"

// The dark-mode choice survives a restart (a fresh engine) and lives in Qt's default
// settings store, never in the backend's INI file.
class TestThemePersistence : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    static QVariant darkModeInFreshEngine(const char *statement)
    {
        QQmlEngine engine;
        engine.addImportPath(qEnvironmentVariable("QUMO_BUILD_DIR") + QStringLiteral("/qml"));
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport appclient\nQtObject {\n"
                                     "  property bool observed: Theme.darkMode\n"
                                     "  Component.onCompleted: { ")
                              + statement + " }\n}\n",
                          QUrl::fromLocalFile(TestProfile::root() + QStringLiteral("/probe.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errors();
        // A probe that fails to load gives an invalid QVariant, which differs from
        // QVariant(false), so the comparison fails instead of passing as light mode.
        return object ? object->property("observed") : QVariant();
    }

private slots:
    void darkModeSurvivesARestart()
    {
        QCOMPARE(darkModeInFreshEngine(""), QVariant(false));
        QCOMPARE(darkModeInFreshEngine("Theme.darkMode = true; observed = Theme.darkMode"), QVariant(true));
        QCOMPARE(darkModeInFreshEngine(""), QVariant(true));

        QSettings defaultStore;
        QCOMPARE(defaultStore.value(QStringLiteral("Theme/darkMode")).toBool(), true);

        QFile ini(appSettings().fileName());
        // The file need not exist; if it can't be opened there is nothing to search and the step
        // passes.
        if (ini.open(QIODevice::ReadOnly))
            QVERIFY(!ini.readAll().contains("darkMode"));

        QCOMPARE(darkModeInFreshEngine("Theme.darkMode = false; observed = Theme.darkMode"), QVariant(false));
        QCOMPARE(darkModeInFreshEngine(""), QVariant(false));
    }
};

QTEST_MAIN(TestThemePersistence)
#include "tst_themepersistence.moc"
