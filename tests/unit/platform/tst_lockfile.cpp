#include "platform/lockFile.h"
#include "testProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

// The one flock-based lock of the project (start-up locks, the DNS helper): one holder at a time,
// released by close or destruction, waited for up to a bound, never opened through a link.
class TestLockFile : public QObject
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private:
    QString path(const QString &name) const { return TestProfile::root() + QLatin1Char('/') + name; }

private slots:
    void oneHolderAtATime()
    {
        const QString file = path(QStringLiteral("one.lock"));
        auto first = std::make_unique<LockFile>(file);
        QVERIFY(first->lock());
        QVERIFY(first->lock()); // held already
        LockFile second(file);
        QVERIFY(second.isOpen());
        QVERIFY(!second.lock());
        QVERIFY(!second.lock(50)); // the bound ends the wait
        QVERIFY(!second.isLocked());

        first->close();
        QVERIFY(!first->isLocked());
        QVERIFY(second.lock());
        second.close();
        // Destruction releases too.
        first = std::make_unique<LockFile>(file);
        QVERIFY(first->lock());
        first.reset();
        QVERIFY(LockFile(file).lock());
    }

    // A holder that lets go during the wait hands the lock over.
    void waitsForTheHolder()
    {
        const QString file = path(QStringLiteral("wait.lock"));
        auto holder = std::make_unique<LockFile>(file);
        QVERIFY(holder->lock());
        QThread *releaser = QThread::create([&holder] {
            QThread::msleep(100);
            holder->close();
        });
        releaser->start();
        LockFile waiter(file);
        QVERIFY(waiter.lock(30000));
        releaser->wait();
        delete releaser;
    }

    void unusablePaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("link");
        QTest::newRow("missing folder") << QStringLiteral("no-such-folder/x.lock") << false;
        QTest::newRow("symbolic link") << QStringLiteral("link.lock") << true;
    }

    void unusablePaths()
    {
        QFETCH(QString, name);
        QFETCH(bool, link);
        const QString target = path(QStringLiteral("link-target"));
        if (link)
            QVERIFY(QFile::link(target, path(name)));
        LockFile lock(path(name));
        QVERIFY(!lock.isOpen());
        QVERIFY(!lock.lock());
        QVERIFY(!QFileInfo::exists(target)); // nothing was created through the link
    }
};

QTEST_GUILESS_MAIN(TestLockFile)
#include "tst_lockfile.moc"
