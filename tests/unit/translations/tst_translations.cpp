/*
 * Checks how the interface picks its start-up language and how it keeps a language the user has
 * chosen. A test writes the Language group of the settings file, sets the default locale and then
 * builds an InterfaceRun, whose QML probe exposes the Translations singleton to C++. A second run
 * on the same file stands for a restart. Results are compared with languageCodeFor and
 * currentLanguageCode, so the QML and C++ sides must decide alike. Settings and locale have to be
 * in place before a run is built, since its first reading is the start-up decision.
 */
#include <QFile>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

#include "foundation/appSettings.h"
#include "testProfile.h"

namespace {

// One run of the interface: an engine with `appInfo` pointing at the backend's INI file
// and a probe object that reads the singleton.
class InterfaceRun
{
public:
    InterfaceRun()
    {
        m_engine.addImportPath(QStringLiteral(QUMO_QML_IMPORT_DIR));
        // Set before the probe is created, because creating it evaluates the bindings that bring
        // in the singleton.
        m_engine.rootContext()->setContextProperty(
            QStringLiteral("appInfo"),
            QVariantMap{{QStringLiteral("settingsFilePath"), appSettings().fileName()}});
        QQmlComponent component(&m_engine);
        // The properties are bindings, so they show the start-up state first and follow a later
        // choice as well.
        component.setData("import QtQuick\n"
                          "import appclient\n"
                          "QtObject {\n"
                          "    readonly property string language: Translations.currentLanguage\n"
                          "    readonly property bool chosen: Translations.hasLanguagePreference\n"
                          "    readonly property string logout: Translations.t(\"logout\")\n"
                          "    function choose(code) { Translations.setLanguagePreference(code) }\n"
                          "}\n",
                          QUrl());
        // create() hands the object to the caller, so the probe outlives the local component. It
        // gives null when the import or the QML fails.
        m_probe.reset(component.create());
        if (!m_probe)
            qWarning() << component.errors();
    }

    // To be checked before the accessors below are used, as they dereference the probe directly.
    bool loaded() const { return m_probe != nullptr; }
    QString language() const { return m_probe->property("language").toString(); }
    bool chosen() const { return m_probe->property("chosen").toBool(); }
    QString logout() const { return m_probe->property("logout").toString(); }
    void choose(const QString &code)
    {
        // A QML function with an untyped parameter takes a QVariant, so the argument has to be
        // passed as one for the call to match.
        QMetaObject::invokeMethod(m_probe.get(), "choose", Q_ARG(QVariant, code));
    }

private:
    QQmlEngine m_engine;
    // Declared after the engine and so destroyed before it; keep this order, since the probe's
    // bindings belong to that engine.
    std::unique_ptr<QObject> m_probe;
};

// An invalid QVariant leaves its key out of the file, which is a different case from a marker
// stored as false.
void writeLanguage(const QVariant &language, const QVariant &saved)
{
    QSettings settings = appSettings();
    // Removes the whole group, so no key from an earlier row or test survives.
    settings.remove(QStringLiteral("Language"));
    if (language.isValid())
        settings.setValue(QStringLiteral("Language/language"), language);
    if (saved.isValid())
        settings.setValue(QStringLiteral("Language/languagePreferenceSaved"), saved);
    settings.sync();
}

// Gives an invalid QVariant for a missing key; the start-up test uses this to see that nothing was
// written.
QVariant storedValue(const QString &key)
{
    return appSettings().value(QStringLiteral("Language/") + key);
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // Runs after each data row as well, so the locale of one row does not reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The singleton's start-up language must be the backend's currentLanguageCode decision.
    void startLanguageMatchesBackend_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("chosen");

        const QVariant none;
        // With nothing stored the locale decides: zh_TW and zh_HK give zh-Hant, zh_CN and zh_SG
        // give zh, and a language without a translation, such as ja_JP, gives en.
        QTest::newRow("nothing saved, C") << none << none << "C" << "en" << false;
        QTest::newRow("nothing saved, zh_CN") << none << none << "zh_CN" << "zh" << false;
        QTest::newRow("nothing saved, zh_TW") << none << none << "zh_TW" << "zh-Hant" << false;
        QTest::newRow("nothing saved, zh_HK") << none << none << "zh_HK" << "zh-Hant" << false;
        QTest::newRow("nothing saved, zh_Hant_TW") << none << none << "zh_Hant_TW" << "zh-Hant" << false;
        QTest::newRow("nothing saved, zh_SG") << none << none << "zh_SG" << "zh" << false;
        QTest::newRow("nothing saved, ja_JP") << none << none << "ja_JP" << "en" << false;
        // A stored zh or zh-Hant counts as chosen whatever the marker says.
        QTest::newRow("zh without marker") << QVariant("zh") << none << "en_US" << "zh" << true;
        QTest::newRow("zh-Hant, marker false") << QVariant("zh-Hant") << QVariant(false) << "zh_CN" << "zh-Hant" << true;
        QTest::newRow("en with marker") << QVariant("en") << QVariant(true) << "zh_CN" << "en" << true;
        // A stored en needs a true marker to count. Here the marker is false, so zh_CN decides:
        // the language is zh and chosen is false.
        QTest::newRow("en, marker false") << QVariant("en") << QVariant(false) << "zh_CN" << "zh" << false;
        QTest::newRow("en without marker") << QVariant("en") << none << "zh_TW" << "zh-Hant" << false;
        // Codes must match exactly. A true marker does not rescue a wrong case, an unknown code or
        // added blanks; the locale decides again.
        QTest::newRow("lower-case zh-hant ignored") << QVariant("zh-hant") << QVariant(true) << "en_US" << "en" << false;
        QTest::newRow("fr ignored") << QVariant("fr") << QVariant(true) << "zh_MO" << "zh-Hant" << false;
        QTest::newRow("blanks around zh ignored") << QVariant(" zh ") << QVariant(true) << "en_GB" << "en" << false;
    }

    void startLanguageMatchesBackend()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, saved);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QFETCH(bool, chosen);

        writeLanguage(stored, saved);
        QLocale::setDefault(QLocale(locale));
        // The backend rule is called directly with the row's values, a missing marker being passed
        // as false.
        const QString backend = languageCodeFor(stored.toString(),
                                                saved.isValid() && saved.toBool(), QLocale(locale).name());
        QCOMPARE(backend, expected);

        InterfaceRun run;
        QVERIFY(run.loaded());
        QCOMPARE(run.language(), expected);
        QCOMPARE(run.chosen(), chosen);
        // Starting never writes a choice of its own.
        QCOMPARE(storedValue(QStringLiteral("language")), stored.isValid() ? QVariant(stored.toString()) : QVariant());
    }

    void choiceIsKeptAcrossRestarts()
    {
        writeLanguage({}, {});
        QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
        {
            // The scope ends this run, engine included, before the stored values are checked and
            // the next run starts.
            InterfaceRun run;
            QVERIFY(run.loaded());
            QCOMPARE(run.language(), QStringLiteral("zh"));
            run.choose(QStringLiteral("zh-Hant"));
            QCOMPARE(run.language(), QStringLiteral("zh-Hant"));
            QCOMPARE(run.logout(), QStringLiteral("登出"));
            // The choice is on disk at once, not only when the interface goes away.
            QFile file(appSettings().fileName());
            // Reads the raw file while the run is still alive, so values held in memory by
            // QSettings cannot satisfy the check.
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray ini = file.readAll();
            QVERIFY2(ini.contains("[Language]") && ini.contains("language=zh-Hant")
                         && ini.contains("languagePreferenceSaved=true"),
                     ini.constData());
        }
        QCOMPARE(storedValue(QStringLiteral("language")).toString(), QStringLiteral("zh-Hant"));
        QCOMPARE(storedValue(QStringLiteral("languagePreferenceSaved")).toBool(), true);
        // The locale is still zh_CN, which alone would give zh, so this answer comes from the
        // stored choice.
        QCOMPARE(currentLanguageCode(), QStringLiteral("zh-Hant"));

        QLocale::setDefault(QLocale::c());
        {
            InterfaceRun run;
            QCOMPARE(run.language(), QStringLiteral("zh-Hant"));
            QVERIFY(run.chosen());
            // English chosen on a Chinese system stays English after a restart.
            run.choose(QStringLiteral("en"));
        }
        // Without the saved marker this locale would turn the stored en into zh-Hant.
        QLocale::setDefault(QLocale(QStringLiteral("zh_TW")));
        {
            InterfaceRun run;
            QCOMPARE(run.language(), QStringLiteral("en"));
            QVERIFY(run.chosen());
            QCOMPARE(run.logout(), QStringLiteral("Log Out"));
            // An unknown code must leave both stored values as they were.
            run.choose(QStringLiteral("klingon"));
        }
        QCOMPARE(storedValue(QStringLiteral("language")).toString(), QStringLiteral("en"));
        QCOMPARE(storedValue(QStringLiteral("languagePreferenceSaved")).toBool(), true);
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
