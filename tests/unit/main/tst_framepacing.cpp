#include <QGuiApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include "main/framePacing.h"
#include "testProfile.h"

// The pacer runs on a clock of the test's own: a frame's swap is reported at a given time and
// the pacer's wait moves the clock on by what it waits.
class TestFramePacing : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    static constexpr qint64 kMs = 1000000;

    struct FakeClock
    {
        qint64 now = 0;
        QList<qint64> waits;
    };

    static FramePacing pacerOn(FakeClock &clock, qint64 interval)
    {
        return FramePacing(
            interval, [&clock] { return clock.now; },
            [&clock](qint64 nanoseconds) {
                clock.waits << nanoseconds;
                clock.now += nanoseconds;
            });
    }

private slots:
    void waitsOutTheRestOfTheInterval_data()
    {
        QTest::addColumn<QList<qint64>>("renderTimes"); // from the end of one frame's wait to its swap
        QTest::addColumn<QList<qint64>>("expectedWaits");
        // The first frame has nothing to wait for; then each waits for the rest of the 16 ms.
        QTest::newRow("swap returning at once") << QList<qint64>{0, 2 * kMs, 2 * kMs, 0}
                                                << QList<qint64>{14 * kMs, 14 * kMs, 16 * kMs};
        // A swap that waited for the display, or a slow frame, is not held back any further.
        QTest::newRow("swap waiting for the display") << QList<qint64>{0, 16 * kMs, 17 * kMs, 40 * kMs}
                                                      << QList<qint64>{};
        QTest::newRow("slow and fast frames mixed") << QList<qint64>{0, 30 * kMs, 5 * kMs, 16 * kMs, 1 * kMs}
                                                    << QList<qint64>{11 * kMs, 15 * kMs};
    }

    void waitsOutTheRestOfTheInterval()
    {
        QFETCH(QList<qint64>, renderTimes);
        QFETCH(QList<qint64>, expectedWaits);
        FakeClock clock;
        FramePacing pacer = pacerOn(clock, 16 * kMs);
        for (qint64 renderTime : renderTimes) {
            clock.now += renderTime;
            pacer.frameSwapped();
        }
        QCOMPARE(clock.waits, expectedWaits);
    }

    void aNewIntervalHoldsFromTheNextFrame()
    {
        FakeClock clock;
        FramePacing pacer = pacerOn(clock, 16 * kMs);
        pacer.frameSwapped();
        pacer.setInterval(6 * kMs);
        clock.now += 1 * kMs;
        pacer.frameSwapped();
        QCOMPARE(clock.waits, QList<qint64>{5 * kMs});
    }

    void intervalFollowsTheRefreshRate_data()
    {
        QTest::addColumn<qreal>("refreshRate");
        QTest::addColumn<qint64>("expected");
        // A millisecond under the refresh interval; a screen that reports no rate counts as 60 Hz.
        QTest::newRow("60 Hz") << qreal(60) << qint64(1000000000 / 60 - kMs);
        QTest::newRow("144 Hz") << qreal(144) << qint64(1000000000 / 144 - kMs);
        QTest::newRow("unknown") << qreal(0) << qint64(1000000000 / 60 - kMs);
    }

    void intervalFollowsTheRefreshRate()
    {
        QFETCH(qreal, refreshRate);
        QFETCH(qint64, expected);
        QCOMPARE(FramePacing::intervalFor(refreshRate), expected);
    }

    // A window whose only motion is drawn by the render thread itself (an indeterminate
    // progress bar) shows no more frames than its screen refreshes.
    void holdsARenderThreadAnimationToTheRefreshRate()
    {
        QQmlApplicationEngine engine;
        engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                        "Window { width: 240; height: 60; visible: true\n"
                        "  ProgressBar { anchors.centerIn: parent; width: 200; indeterminate: true } }\n");
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        installFramePacing(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAtomicInt frames;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { frames.ref(); },
                         Qt::DirectConnection);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1500);
        const qint64 elapsedMs = clock.elapsed();
        const qreal refreshRate = window->screen()->refreshRate() >= 1 ? window->screen()->refreshRate() : 60;
        // A busy machine shows fewer frames, never more; one interval of slack per edge.
        const int most = int(elapsedMs * refreshRate * 1.15 / 1000) + 2;
        QVERIFY2(frames.loadRelaxed() > 0, "no frame was shown");
        QVERIFY2(frames.loadRelaxed() <= most, qPrintable(QStringLiteral("%1 frames in %2 ms").arg(frames.loadRelaxed()).arg(elapsedMs)));
    }
};

QTEST_MAIN(TestFramePacing)
#include "tst_framepacing.moc"
