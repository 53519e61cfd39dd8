/*
 * Checks how a window is kept within its screen's work area, first as plain arithmetic on
 * rectangles and then on real windows. The arithmetic takes the frame off the work area to get the
 * largest content size, clamps the window to it and moves the frame back inside. The window tests
 * install the fitting, or call it directly, and compare geometry and the published property with
 * the same arithmetic. Expected values come from the screen and frame margins at hand, so they
 * hold on differing desktops.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "main/windowFitting.h"
#include "testProfile.h"

class TestWindowFitting : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    static QSizeF published(const QWindow &window)
    {
        // If nothing was published, the property is an invalid variant and this gives an invalid
        // size, which equals none of the expected ones.
        return window.property("desktopAvailableContentSize").toSizeF();
    }

private slots:
    void contentSize_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("no frame") << QRect(0, 0, 1920, 1040) << QMargins() << QSize(1920, 1040);
        // The margins are left, top, right and bottom: 1920 - 8 - 8 = 1904 and 1040 - 31 - 8 =
        // 1001.
        QTest::newRow("title bar and borders") << QRect(0, 0, 1920, 1040) << QMargins(8, 31, 8, 8)
                                               << QSize(1904, 1001);
        // The work area's origin plays no part in the size: 1280 - 2 = 1278 and 984 - 31 = 953.
        QTest::newRow("second monitor") << QRect(1920, 0, 1280, 984) << QMargins(1, 30, 1, 1) << QSize(1278, 953);
        // The plain differences would be -6 and -29; the result stops at 1 so that a window keeps
        // a valid size.
        QTest::newRow("frame wider than work area") << QRect(0, 0, 10, 10) << QMargins(8, 31, 8, 8) << QSize(1, 1);
    }

    void contentSize()
    {
        QFETCH(QRect, workArea);
        QFETCH(QMargins, frame);
        QFETCH(QSize, expected);
        QCOMPARE(WindowFitting::contentSize(workArea, frame), expected);
    }

    void clampedSize_data()
    {
        QTest::addColumn<QSize>("current");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("fits") << QSize(420, 760) << QSize(1904, 1001) << QSize(420, 760);
        // Width and height are limited separately, so a window that is too tall keeps its width.
        QTest::newRow("too tall") << QSize(420, 1200) << QSize(1904, 1001) << QSize(420, 1001);
        QTest::newRow("too wide and tall") << QSize(2400, 1200) << QSize(1904, 1001) << QSize(1904, 1001);
        QTest::newRow("never grown") << QSize(300, 300) << QSize(1904, 1001) << QSize(300, 300);
    }

    void clampedSize()
    {
        QFETCH(QSize, current);
        QFETCH(QSize, content);
        QFETCH(QSize, expected);
        QCOMPARE(WindowFitting::clampedSize(current, content), expected);
    }

    void framePosition_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("expected");
        const QRect screen(0, 0, 1920, 1040);
        QTest::newRow("inside stays") << screen << QRect(100, 50, 436, 799) << QPoint(100, 50);
        // The frame may start no further right than 1920 - 436 = 1484; its vertical position is
        // fine and stays.
        QTest::newRow("off the right edge moves left just enough") << screen << QRect(1700, 50, 436, 799)
                                                                  << QPoint(1484, 50);
        QTest::newRow("off the top moves down to the top") << screen << QRect(100, -40, 436, 799) << QPoint(100, 0);
        // The same at the bottom edge: 1040 - 799 = 241.
        QTest::newRow("below the bottom moves up") << screen << QRect(100, 600, 436, 799) << QPoint(100, 241);
        // Lining up the right edges would give 1920 - 2000 = -80 and hide the left part. The left
        // edge has the last word, so the result is 0.
        QTest::newRow("wider than the work area goes to its left edge")
            << screen << QRect(300, 50, 2000, 799) << QPoint(0, 50);
        QTest::newRow("exactly as tall as the work area") << screen << QRect(10, 20, 436, 1040) << QPoint(10, 0);
        // The limits count from the work area's own corner: 1000 is raised to 1920 and 10 to 40.
        QTest::newRow("work area not at the origin")
            << QRect(1920, 40, 1280, 984) << QRect(1000, 10, 436, 799) << QPoint(1920, 40);
        QTest::newRow("left of a second monitor's work area")
            << QRect(-1280, 0, 1280, 1024) << QRect(-1500, 100, 436, 799) << QPoint(-1280, 100);
    }

    void framePosition()
    {
        QFETCH(QRect, workArea);
        QFETCH(QRect, frame);
        QFETCH(QPoint, expected);
        QCOMPARE(WindowFitting::framePosition(workArea, frame), expected);
    }

    void firstFitPublishesContentSizeBeforeShowing()
    {
        QWindow window;
        window.resize(400, 5000);
        installWindowFitting(&window);
        const QRect workArea = window.screen()->availableGeometry();
        // Installing has to publish at once, with no event loop run in between, so that content
        // can read the size before the window is shown.
        QCOMPARE(published(window), QSizeF(WindowFitting::contentSize(workArea, window.frameMargins())));
        // A hidden window is neither resized nor moved.
        QCOMPARE(window.size(), QSize(400, 5000));
    }

    void shownWindowIsShrunkAndMovedOntoTheScreen()
    {
        QWindow window;
        const QRect workArea = window.screen()->availableGeometry();
        // The right edge ends up 199 pixels beyond the work area, the top 50 above it and the
        // height 400 over it, so both the size and the position need correcting.
        window.setGeometry(workArea.right() - 100, workArea.top() - 50, 300, workArea.height() + 400);
        installWindowFitting(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Awaited because the window system applies size and position in its own time.
        QTRY_COMPARE(window.height(), workArea.height() - window.frameMargins().top() - window.frameMargins().bottom());
        QCOMPARE(window.width(), 300);
        QTRY_VERIFY(workArea.contains(window.frameGeometry()));
        // The right edges meet exactly: the frame is moved back as far as needed and no further.
        QCOMPARE(window.frameGeometry().right(), workArea.right());
        QCOMPARE(window.frameGeometry().top(), workArea.top());
    }

    void laterResizeIsFittedAgain()
    {
        QWindow window;
        const QRect workArea = window.screen()->availableGeometry();
        window.setGeometry(workArea.left() + 10, workArea.top() + 10, 200, 200);
        installWindowFitting(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window fitted when shown, so this correction can come only from the fitting reacting
        // to the later resize.
        window.resize(200, workArea.height() * 2);
        QTRY_VERIFY(window.height() <= workArea.height());
        QTRY_VERIFY(workArea.contains(window.frameGeometry()));
    }

    void maximisedWindowIsLeftAloneButPublished()
    {
        QWindow window;
        window.resize(300, 300);
        // A marker that no real work area gives. When it has been replaced at the end, the call
        // below must have published, even though it left the geometry alone.
        window.setProperty("desktopAvailableContentSize", QSizeF(1, 1));
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken once the window is exposed, so that the step to the maximised size is not mistaken
        // for a change made by the fitting.
        const QRect before = window.geometry();
        fitWindowToAvailableGeometry(&window);
        QCOMPARE(window.geometry(), before);
        const QRect workArea = window.screen()->availableGeometry();
        QCOMPARE(published(window), QSizeF(WindowFitting::contentSize(workArea, window.frameMargins())));
    }
};

// Real windows need a QGuiApplication and a platform that can expose them.
QTEST_MAIN(TestWindowFitting)
#include "tst_windowfitting.moc"
