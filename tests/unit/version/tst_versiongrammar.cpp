// The version grammar, the order of versions and the address checks of the version checker.
#include <QtTest>

#include "version/versionChecker.h"

using Parts = QList<int>;

class TestVersionGrammar : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Parts>("parts");

        QTest::newRow("release") << "1.6.2" << true << Parts{1, 6, 2};
        QTest::newRow("surrounding blanks") << "  1.7 \t" << true << Parts{1, 7};
        QTest::newRow("single number") << "2" << true << Parts{2};
        QTest::newRow("pre-release") << "2.0.0-beta.1" << true << Parts{2, 0, 0};
        QTest::newRow("build") << "2.0.0+build.7" << true << Parts{2, 0, 0};
        QTest::newRow("pre-release and build") << "1.6.2-rc-1.x+7.b-2" << true << Parts{1, 6, 2};
        QTest::newRow("leading zeros") << "01.006" << true << Parts{1, 6};
        QTest::newRow("largest 32-bit part") << "2147483647.0" << true << Parts{2147483647, 0};
        QTest::newRow("above 32 bits") << "2147483648.0" << false << Parts{};
        QTest::newRow("far above 64 bits") << "1.99999999999999999999999" << false << Parts{};
        QTest::newRow("leading letter") << "v1.6.2" << false << Parts{};
        QTest::newRow("double dot") << "1..6" << false << Parts{};
        QTest::newRow("trailing dot") << "1.6." << false << Parts{};
        QTest::newRow("leading dot") << ".1.6" << false << Parts{};
        QTest::newRow("empty") << "" << false << Parts{};
        QTest::newRow("blanks only") << "   " << false << Parts{};
        QTest::newRow("inner blank") << "1. 6" << false << Parts{};
        QTest::newRow("negative") << "-1.6" << false << Parts{};
        QTest::newRow("empty pre-release") << "1.6-" << false << Parts{};
        QTest::newRow("empty build") << "1.6+" << false << Parts{};
        QTest::newRow("build before pre-release") << "1.6+7-rc" << true << Parts{1, 6};
        QTest::newRow("two builds") << "1.6+7+8" << false << Parts{};
        QTest::newRow("underscore") << "1.6-rc_1" << false << Parts{};
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١.٦") << false << Parts{};
        QTest::newRow("line break inside") << "1.6\n2" << false << Parts{};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(Parts, parts);
        Parts out{99};
        QCOMPARE(VersionChecker::parseVersion(text, out), ok);
        if (ok)
            QCOMPARE(out, parts);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");

        QTest::newRow("equal") << "1.6.2" << "1.6.2" << 0;
        QTest::newRow("missing parts are zeros") << "1.6" << "1.6.0" << 0;
        QTest::newRow("numbers, not texts") << "1.6.10" << "1.6.9" << 1;
        QTest::newRow("older") << "1.6.2" << "1.6.3" << -1;
        QTest::newRow("longer and newer") << "1.6.2.1" << "1.6.2" << 1;
        QTest::newRow("major decides") << "2" << "1.99.99" << 1;
        QTest::newRow("pre-release ignored") << "1.6.2-beta" << "1.6.2" << 0;
        QTest::newRow("build ignored") << "1.6.2" << "1.6.2+5" << 0;
        QTest::newRow("rc of the minimum") << "1.6.2" << "1.6.2-rc.1" << 0;
        QTest::newRow("unparsable left") << "latest" << "1.0" << 0;
        QTest::newRow("unparsable right") << "9.0" << "1..0" << 0;
    }

    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(VersionChecker::compareVersions(a, b), order);
        QCOMPARE(VersionChecker::compareVersions(b, a), -order);
    }

    void acceptableUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("lax");
        QTest::addColumn<bool>("strict");

        QTest::newRow("https") << "https://qumo.example/" << true << true;
        QTest::newRow("https with path and query") << "https://dl.qumo.example/setup.exe?v=1.7" << true << true;
        QTest::newRow("http") << "http://qumo.example/" << true << false;
        QTest::newRow("fragment") << "https://qumo.example/setup.exe#top" << true << false;
        QTest::newRow("user information") << "https://user:secret@qumo.example/" << false << false;
        QTest::newRow("user name only") << "https://user@qumo.example/" << false << false;
        QTest::newRow("no host") << "https:///setup.exe" << false << false;
        QTest::newRow("relative") << "/downloads/setup.exe" << false << false;
        QTest::newRow("ftp") << "ftp://qumo.example/setup.exe" << false << false;
        QTest::newRow("file") << "file:///tmp/setup.exe" << false << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("upper-case scheme") << "HTTPS://qumo.example/" << true << true;
        QTest::newRow("blank inside") << "https://qumo .example/" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void acceptableUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, lax);
        QFETCH(bool, strict);
        QCOMPARE(VersionChecker::isAcceptableUrl(url, false), lax);
        QCOMPARE(VersionChecker::isAcceptableUrl(url, true), strict);
    }
};

QTEST_APPLESS_MAIN(TestVersionGrammar)
#include "tst_versiongrammar.moc"
