#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "desktop/linkLauncher.h"
#include "testProfile.h"

#include <unistd.h>

namespace {
// This process's children, from each process's status line ("pid (name) state ppid ...").
int childCount()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            ++count;
    }
    return count;
}

int descriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}
} // namespace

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

    // An opener that hangs, clicked many times: at most one opener per link and a few in all
    // are pending, a click on a pending link is answered by it, one past the bound says it was
    // not handed over, and what hangs is ended with its window, its child and descriptors gone.
    void pendingOpenersStayBounded_data()
    {
        QTest::addColumn<bool>("sameLink");
        QTest::newRow("one link clicked again and again") << true;
        QTest::newRow("a new link each click") << false;
    }
    void pendingOpenersStayBounded()
    {
        QFETCH(bool, sameLink);
        placeOpener("exec sleep 60");
        LinkLauncher launcher;
        launcher.setHandoffWindow(1500);
        QSignalSpy failures(&launcher, &LinkLauncher::failed);
        // Openers of earlier cases have ended (one stays on for a few seconds as a browser).
        QTRY_COMPARE_WITH_TIMEOUT(childCount(), 0, 15000);
        const int children = 0;
        const int descriptors = descriptorCount();
        int taken = 0;
        for (int click = 0; click < 200; ++click) {
            const QString link = QStringLiteral("https://example.com/page?n=%1").arg(sameLink ? 0 : click);
            if (!sameLink && click >= LinkLauncher::kMaxPendingOpeners)
                QTest::ignoreMessage(QtWarningMsg, "[Links]: too many links are being handed to the browser at once");
            taken += launcher.open(link) ? 1 : 0;
        }
        const int bound = sameLink ? 1 : LinkLauncher::kMaxPendingOpeners;
        QCOMPARE(childCount() - children, bound);
        QVERIFY2(descriptorCount() - descriptors <= 2 * bound,
                 qPrintable(QStringLiteral("%1 more descriptors").arg(descriptorCount() - descriptors)));
        QCOMPARE(taken, sameLink ? 200 : bound);
        QCOMPARE(launcher.pendingOpeners(), bound);
        QTRY_COMPARE(noted().count('\n'), bound);

        // Past its window the hanging opener is ended; the link is not reported as failed.
        QTRY_COMPARE_WITH_TIMEOUT(childCount(), children, 8000);
        QTRY_COMPARE(descriptorCount(), descriptors);
        QCOMPARE(launcher.pendingOpeners(), 0);
        QCOMPARE(failures.size(), 0);
        QVERIFY(launcher.open(QStringLiteral("https://example.com/after")));
        QTRY_COMPARE(noted().count('\n'), bound + 1);
        QTRY_COMPARE_WITH_TIMEOUT(childCount(), children, 8000);
    }

    // A click on a link whose opener is still pending is not lost: that opener's failure is
    // reported for it.
    void clickOnAPendingLinkIsAnsweredByItsOpener()
    {
        placeOpener("sleep 1\nexit 3");
        LinkLauncher launcher;
        QSignalSpy failures(&launcher, &LinkLauncher::failed);
        const QString link = QStringLiteral("https://example.com/pay?order_no=A2");
        QVERIFY(launcher.open(link));
        QVERIFY(launcher.open(link));
        QVERIFY(failures.wait(5000));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), link);
        QCOMPARE(noted(), (link + "\n").toUtf8());
        QCOMPARE(launcher.pendingOpeners(), 0);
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
