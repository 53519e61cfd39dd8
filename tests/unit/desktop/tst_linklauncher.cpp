#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "desktop/linkLauncher.h"
#include "testProfile.h"

// The launcher against an xdg-open of the test's own, first on PATH: what it reports for each
// way the opener ends, and for no opener at all.
class TestLinkLauncher : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    QTemporaryDir bin;
    QByteArray path;

    // An xdg-open that notes its argument and runs `body`; or none when `body` is empty.
    void placeOpener(const QByteArray &body)
    {
        QFile::remove(bin.filePath("xdg-open"));
        QFile::remove(bin.filePath("links"));
        if (body.isEmpty()) {
            qputenv("PATH", QFile::encodeName(bin.path()));
            return;
        }
        QFile script(bin.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/links\"\n" + body + "\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    }
    QByteArray noted() const
    {
        QFile file(bin.filePath("links"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(bin.isValid());
        path = qgetenv("PATH");
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    void cleanupTestCase() { qputenv("PATH", path); }

    void reportsWhatTheOpenerDid_data()
    {
        QTest::addColumn<QByteArray>("body"); // the opener after noting the link; "" for none
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("failed");
        QTest::newRow("opened") << QByteArray("exit 0") << true << false;
        QTest::newRow("no browser found (exit 3)") << QByteArray("exit 3") << true << true;
        QTest::newRow("the action failed (exit 4)") << QByteArray("exit 4") << true << true;
        QTest::newRow("killed") << QByteArray("kill -9 $$") << true << true;
        QTest::newRow("stays on as the browser") << QByteArray("exec sleep 5") << true << false;
        QTest::newRow("cannot be run") << QByteArray("exit 0\n#") << false << false; // made unreadable below
        QTest::newRow("no xdg-open") << QByteArray() << false << false;
    }
    void reportsWhatTheOpenerDid()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, started);
        QFETCH(bool, failed);
        placeOpener(body);
        if (QByteArray(QTest::currentDataTag()) == "cannot be run") {
            // Found on PATH (executable) but not runnable: an interpreter that does not exist.
            QFile script(bin.filePath("xdg-open"));
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write("#!/nonexistent/interpreter\n");
        }
        const QString link = QStringLiteral("https://example.com/pay?order_no=A1");
        LinkLauncher launcher;
        QSignalSpy failures(&launcher, &LinkLauncher::failed);
        QCOMPARE(launcher.open(link), started);
        if (failed) {
            QVERIFY(failures.wait(5000));
            QCOMPARE(failures.first().first().toString(), link);
        } else {
            QVERIFY(!failures.wait(1000));
        }
        QCOMPARE(noted(), started ? (link + "\n").toUtf8() : QByteArray());
    }

    void copyPutsTheTextOnTheClipboard()
    {
        LinkLauncher launcher;
        QGuiApplication::clipboard()->clear();
        launcher.copy(QStringLiteral("https://example.com/chat?id=1"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.com/chat?id=1"));
    }
};

QTEST_MAIN(TestLinkLauncher)
#include "tst_linklauncher.moc"
