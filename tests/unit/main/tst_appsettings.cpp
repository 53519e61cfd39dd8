/*
 * Checks where the user settings are stored, how the language is chosen from a stored code, a
 * saved marker and the system locale, and that reading the language leaves the file unchanged.
 * decision() passes plain values to languageCodeFor, while readsStoredValues() sends them through
 * the real ini file and currentLanguageCode(). The tests share that file, so those that depend on
 * its contents set them up first.
 */
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include "foundation/appSettings.h"
#include "testProfile.h"

class TestAppSettings : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    // An invalid QVariant means that the key is left out, which is a different case from storing
    // an empty or false value.
    static void writeLanguage(const QVariant &language, const QVariant &saved)
    {
        QSettings s = appSettings();
        // Removing the group clears both keys, so nothing from an earlier row can decide the next
        // one.
        s.remove(QStringLiteral("Language"));
        if (language.isValid())
            s.setValue(QStringLiteral("Language/language"), language);
        if (saved.isValid())
            s.setValue(QStringLiteral("Language/languagePreferenceSaved"), saved);
        // Writes the values to the file now instead of leaving that to a later event loop pass or
        // the destructor.
        s.sync();
    }

private slots:
    void settingsFileIsTheUserIni()
    {
        QSettings s = appSettings();
        QCOMPARE(s.format(), QSettings::IniFormat);
        QCOMPARE(s.scope(), QSettings::UserScope);
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                 + QStringLiteral("/qumo/qumo.ini");
        QCOMPARE(s.fileName(), expected);
        // The path must lie inside the test profile, or the tests below would change the user's
        // real settings.
        QVERIFY(expected.startsWith(TestProfile::root()));
    }

    void decision_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");

        // A stored "zh" or "zh-Hant" counts even without the marker. A stored "en" counts only
        // with it, and otherwise the locale decides, so "en" on a zh_CN system gives "zh".
        QTest::newRow("zh without marker") << "zh" << false << "en_US" << "zh";
        QTest::newRow("zh-Hant without marker") << "zh-Hant" << false << "en_US" << "zh-Hant";
        QTest::newRow("en with marker") << "en" << true << "zh_CN" << "en";
        QTest::newRow("en without marker, English system") << "en" << false << "en_US" << "en";
        QTest::newRow("en without marker, zh_CN system") << "en" << false << "zh_CN" << "zh";
        // Codes must match exactly. In these four rows the marker is set but the code is ignored,
        // so the locale decides: "fr" on zh_TW gives "zh-Hant", and " zh " on en_US gives "en".
        QTest::newRow("lower-case zh-hant ignored") << "zh-hant" << true << "en_US" << "en";
        QTest::newRow("unknown fr ignored") << "fr" << true << "zh_TW" << "zh-Hant";
        QTest::newRow("blanks around zh ignored") << " zh " << true << "en_US" << "en";
        QTest::newRow("upper-case EN ignored") << "EN" << true << "zh_CN" << "zh";
        QTest::newRow("zh_TW") << "" << false << "zh_TW" << "zh-Hant";
        QTest::newRow("zh_HK") << "" << false << "zh_HK" << "zh-Hant";
        QTest::newRow("zh_MO") << "" << false << "zh_MO" << "zh-Hant";
        QTest::newRow("zh_Hant_TW script tag") << "" << false << "zh_Hant_TW" << "zh-Hant";
        QTest::newRow("zh_CN") << "" << false << "zh_CN" << "zh";
        QTest::newRow("zh_SG") << "" << false << "zh_SG" << "zh";
        QTest::newRow("en_US") << "" << false << "en_US" << "en";
        // A locale that is not Chinese falls back to "en".
        QTest::newRow("ja_JP") << "" << false << "ja_JP" << "en";
        QTest::newRow("C locale") << "" << false << "C" << "en";
    }

    void decision()
    {
        QFETCH(QString, stored);
        QFETCH(bool, saved);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(languageCodeFor(stored, saved, locale), expected);
    }

    // The stored values reach the decision through the real file.
    void readsStoredValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<bool>("systemDecides");
        QTest::addColumn<QString>("expected");

        QTest::newRow("zh, no marker key") << QVariant("zh") << QVariant() << false << "zh";
        QTest::newRow("zh-Hant, marker false") << QVariant("zh-Hant") << QVariant(false) << false << "zh-Hant";
        QTest::newRow("en, marker true") << QVariant("en") << QVariant(true) << false << "en";
        // An ini file holds text, so the marker has to be understood in this form too.
        QTest::newRow("en, marker as text true") << QVariant("en") << QVariant("true") << false << "en";
        QTest::newRow("en, marker missing") << QVariant("en") << QVariant() << true << "";
        QTest::newRow("nothing stored") << QVariant() << QVariant() << true << "";
    }

    void readsStoredValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, saved);
        QFETCH(bool, systemDecides);
        QFETCH(QString, expected);
        writeLanguage(stored, saved);
        // The result depends on the machine's locale here, so it is computed with nothing stored
        // instead of being fixed in the row.
        if (systemDecides)
            expected = languageCodeFor(QString(), false, QLocale::system().name());
        QCOMPARE(currentLanguageCode(), expected);
    }

    void readingNeverWritesTheLanguageGroup()
    {
        {
            QSettings s = appSettings();
            // Clearing removes a language left by the rows above, so each read below has to fall
            // back to the locale, the case where code might be tempted to store its choice.
            s.clear();
            s.setValue(QStringLiteral("Window/width"), 400);
            s.sync();
        }
        const QString path = appSettings().fileName();
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray contents = before.readAll();
        before.close();

        for (int i = 0; i < 3; ++i)
            QVERIFY(!currentLanguageCode().isEmpty());

        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), contents);
        QSettings s = appSettings();
        // QSettings objects for the same file share their unsaved changes, so this also catches a
        // write that has not reached the disk yet.
        QVERIFY(!s.childGroups().contains(QStringLiteral("Language")));
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
