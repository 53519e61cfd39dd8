#include <QSignalSpy>
#include <QtTest>

#include "config/appConfig.h"
#include "testProfile.h"

namespace {
QSettings settingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}
} // namespace

class TestAppConfig : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // Must run first: nothing has written the settings file yet.
    void defaultsOnFirstStart()
    {
        QVERIFY(!QFile::exists(settingsFile().fileName()));
        AppConfig &config = AppConfig::instance();
        QCOMPARE(config.noRules(), true);
        QCOMPARE(config.tunEnabled(), true);
        QCOMPARE(config.lanProxy(), false);
        QCOMPARE(config.checkUpdatesOnStartup(), true);
        QCOMPARE(config.proxyModeSupported(), true);
        QCOMPARE(config.property("proxyModeSupported").toBool(), true);
        QVERIFY(!QFile::exists(settingsFile().fileName()));
    }

    void writes_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("key");
        QTest::newRow("noRules") << QByteArray("noRules") << "Preferences/noRules";
        QTest::newRow("tunEnabled") << QByteArray("tunEnabled") << "Preferences/tunEnabled";
        QTest::newRow("lanProxy") << QByteArray("lanProxy") << "Preferences/lanProxy";
        QTest::newRow("checkUpdatesOnStartup") << QByteArray("checkUpdatesOnStartup") << "Preferences/checkUpdatesOnStartup";
    }

    void writes()
    {
        QFETCH(QByteArray, property);
        QFETCH(QString, key);
        AppConfig &config = AppConfig::instance();
        const QMetaProperty meta = config.metaObject()->property(config.metaObject()->indexOfProperty(property));
        QSignalSpy changed(&config, meta.notifySignal());
        const bool current = meta.read(&config).toBool();

        // The same value: nothing written, nothing emitted.
        QVERIFY(meta.write(&config, current));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!settingsFile().contains(key));

        // A new value reaches the file at once and emits exactly once.
        QVERIFY(meta.write(&config, !current));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(meta.read(&config).toBool(), !current);
        QCOMPARE(settingsFile().value(key).toBool(), !current);

        // The next run reads it back.
        AppConfig nextRun;
        QCOMPARE(meta.read(&nextRun).toBool(), !current);

        QVERIFY(meta.write(&config, current));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(settingsFile().value(key).toBool(), current);
    }

    void storedTextConverts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("FALSE") << "FALSE" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("no") << "no" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("true") << "true" << true;
    }

    void storedTextConverts()
    {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        {
            QSettings s = settingsFile();
            s.setValue("Preferences/lanProxy", stored);
            s.setValue("Preferences/checkUpdatesOnStartup", stored);
            s.sync();
        }
        AppConfig loaded;
        QCOMPARE(loaded.lanProxy(), expected);
        QCOMPARE(loaded.checkUpdatesOnStartup(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
