#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include "main/idleHeapTrim.h"
#include "testProfile.h"

// The trimmer is driven with short intervals; the frame pump ticks far faster than the quiet
// interval, so a spell of frames stays one spell on a loaded machine too.
class TestIdleHeapTrim : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    static constexpr int kQuietMs = 200;
    static constexpr int kLongSpellMs = 600;

    // Shows a frame every 5 ms for `durationMs`.
    static void pumpFrames(IdleHeapTrim &trimmer, int durationMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < durationMs) {
            trimmer.noteFrame();
            QTest::qWait(5);
        }
    }

private slots:
    void trimsOnceWhenTheFramesStop()
    {
        int trims = 0;
        IdleHeapTrim trimmer([&trims] { ++trims; }, kQuietMs, kLongSpellMs);
        QTest::qWait(kQuietMs * 2);
        QCOMPARE(trims, 0);

        pumpFrames(trimmer, 100);
        QCOMPARE(trims, 0);
        QTRY_COMPARE_WITH_TIMEOUT(trims, 1, kQuietMs * 10);
        // Nothing drawn, nothing trimmed.
        QTest::qWait(kLongSpellMs + kQuietMs);
        QCOMPARE(trims, 1);

        pumpFrames(trimmer, 50);
        QTRY_COMPARE_WITH_TIMEOUT(trims, 2, kQuietMs * 10);
    }

    void trimsOnceWithinASpellThatGoesOn()
    {
        int trims = 0;
        IdleHeapTrim trimmer([&trims] { ++trims; }, kQuietMs, kLongSpellMs);
        pumpFrames(trimmer, kLongSpellMs * 3);
        QCOMPARE(trims, 1);
        QTRY_COMPARE_WITH_TIMEOUT(trims, 2, kQuietMs * 10);
    }

    void followsTheWindowsFrames()
    {
        int trims = 0;
        QQuickWindow window;
        window.resize(80, 60);
        installIdleHeapTrim(&window, [&trims] { ++trims; });
        QTest::qWait(IdleHeapTrim::kQuietMs + 200);
        QCOMPARE(trims, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE_WITH_TIMEOUT(trims, 1, IdleHeapTrim::kQuietMs * 4);
    }
};

QTEST_MAIN(TestIdleHeapTrim)
#include "tst_idleheaptrim.moc"
