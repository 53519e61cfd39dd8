/*
 * Tests that the bundled fonts are registered from a directory and become the application font in
 * a fixed order. stackOrder passes family names only, while the other tests register files from a
 * temporary directory and look at QGuiApplication::font().
 */
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "main/bundledFonts.h"
#include "testProfile.h"

class TestBundledFonts : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void stackOrder_data()
    {
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QStringList>("expected");
        // Noto Sans SC goes before Inter whatever the registration order, and other families
        // follow in the order they came.
        QTest::newRow("bundled files") << QStringList{"Inter", "Noto Sans SC"} << QStringList{"Noto Sans SC", "Inter"};
        QTest::newRow("case-insensitive match")
            << QStringList{"inter display", "NOTO SANS SC Medium"} << QStringList{"NOTO SANS SC Medium", "inter display"};
        QTest::newRow("others keep registration order")
            << QStringList{"Zeta", "Inter", "Alpha", "Noto Sans SC"}
            << QStringList{"Noto Sans SC", "Inter", "Zeta", "Alpha"};
        QTest::newRow("a family matching both enters once")
            << QStringList{"Inter Noto Sans SC", "Inter"} << QStringList{"Inter Noto Sans SC", "Inter"};
        // Matching ignores case but removing duplicates does not, so both spellings stay.
        QTest::newRow("duplicates differing in case both stay")
            << QStringList{"Inter", "inter"} << QStringList{"Inter", "inter"};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }

    void stackOrder()
    {
        QFETCH(QStringList, registered);
        QFETCH(QStringList, expected);
        QCOMPARE(bundledFontStack(registered), expected);
    }

    void emptyOrUnloadableDirectoryLeavesFontAlone()
    {
        const QFont before = QGuiApplication::font();
        QTemporaryDir dir;
        // An empty directory, one with only an unreadable font and a missing one all give an empty
        // list, and the font must then stay as it was.
        QCOMPARE(registerBundledFonts(dir.path()), QStringList());
        QFile bogus(dir.filePath(QStringLiteral("Broken.ttf")));
        QVERIFY(bogus.open(QIODevice::WriteOnly));
        bogus.write("not a font");
        bogus.close();
        QCOMPARE(registerBundledFonts(dir.path()), QStringList());
        QCOMPARE(registerBundledFonts(dir.filePath(QStringLiteral("missing"))), QStringList());
        QCOMPARE(QGuiApplication::font(), before);
    }

    void bundledFontsBecomeTheApplicationFont()
    {
        // The test needs QUMO_SOURCE_DIR in its environment. Without it no fonts are copied and
        // the stack comparison fails.
        const QString fonts = qEnvironmentVariable("QUMO_SOURCE_DIR") + QStringLiteral("/resources/fonts");
        QTemporaryDir dir;
        // A broken file among good ones is skipped; the others still register.
        for (const QString &name : QDir(fonts).entryList({"*.ttf", "*.otf"}))
            QVERIFY(QFile::copy(QDir(fonts).filePath(name), dir.filePath(name)));
        // The name sorts before the real fonts, so a loop over sorted names that gave up at the
        // first failure would register nothing.
        QFile bogus(dir.filePath(QStringLiteral("AAA-Broken.otf")));
        QVERIFY(bogus.open(QIODevice::WriteOnly));
        bogus.close();

        const QStringList stack = registerBundledFonts(dir.path());
        QCOMPARE(stack, (QStringList{"Noto Sans SC", "Inter"}));
        // The order of the families matters, since Qt tries them from first to last.
        QCOMPARE(QGuiApplication::font().families(), stack);
    }
};

// Fonts need a GUI application object, so the guiless main used by the other tests would not do.
QTEST_MAIN(TestBundledFonts)
#include "tst_bundledfonts.moc"
