// The client's window on a real X display (Xvfb), with or without a system tray
// (QUMO_EXPECT_TRAY): title, fitting to a small screen, the show request of a second
// start, and what closing it does.
#include <QtTest>

#include "clientProcess.h"
#include "testProfile.h"
#include "x11Windows.h"

namespace {
// Starts the client as a separate process and watches it through the X server, where its window is
// found by title and process ID. Each test takes a newly numbered profile and first waits for the
// window, since the position, stacking and close checks need its ID. A client still running at the
// end is asked to quit and has to exit within ten seconds.
const QString kTitle = QStringLiteral("Qumo VPN");
} // namespace

class TestE2eWindow : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private:
    bool m_tray = false;
    int m_profiles = 0;
    X11Windows m_x11;

    // Increments before formatting, so the first profile is "window1", the next "window2", and no
    // two tests share one.
    ClientProfile newProfile()
    {
        return ClientProfile(TestProfile::root(), QStringLiteral("window%1").arg(++m_profiles));
    }

    // Polls every 50 ms for up to 20 seconds. A window can exist before it is mapped, so being
    // viewable is required too; 0 means the time ran out.
    uint32_t waitForWindow(const ClientProcess &client)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const uint32_t window = m_x11.findWindow(kTitle, client.pid());
            if (window && m_x11.isViewable(window))
                return window;
            QTest::qWait(50);
        }
        return 0;
    }

private slots:
    void initTestCase()
    {
        // Only the value 1 announces a tray; an unset or non-numeric variable reads as 0.
        m_tray = qEnvironmentVariableIntValue("QUMO_EXPECT_TRAY") == 1;
        QVERIFY(m_x11.connected());
    }

    void windowOpensWithTitleInsideTheScreen()
    {
        const ClientProfile profile = newProfile();
        ClientProcess client(profile);
        client.start();
        const uint32_t window = waitForWindow(client);
        QVERIFY(window);
        const QRect screen = m_x11.screenGeometry();
        // Retried because the client may still move or resize after mapping. On a 1280x720 screen
        // a window at 100,50 may measure at most 1180x670. A null rectangle from a failed query is
        // not contained and so does not pass.
        QTRY_VERIFY2(screen.contains(m_x11.geometry(window)),
                     qPrintable(QStringLiteral("window %1,%2 %3x%4 on a %5x%6 screen")
                                    .arg(m_x11.geometry(window).x())
                                    .arg(m_x11.geometry(window).y())
                                    .arg(m_x11.geometry(window).width())
                                    .arg(m_x11.geometry(window).height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
        QVERIFY(client.quitForUpgrade());
        QVERIFY(client.waitForExit(10000));
    }

    void secondStartBringsTheWindowForward()
    {
        const ClientProfile profile = newProfile();
        ClientProcess first(profile);
        first.start();
        const uint32_t window = waitForWindow(first);
        QVERIFY(window);
        // The first instance must be serving, or the second would find nobody to hand its show
        // request to.
        QVERIFY(first.waitUntilServing());

        // Another window covers the client; the second start must bring the client forward.
        const uint32_t cover = m_x11.createCover();
        QTRY_VERIFY(m_x11.isViewable(cover));
        // Proves the starting order, so the final check cannot pass merely because the client was
        // on top all along.
        QTRY_VERIFY(m_x11.isAbove(cover, window));

        ClientProcess second(profile);
        second.start();
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_x11.isAbove(window, cover), 10000);

        QVERIFY(first.quitForUpgrade());
        QVERIFY(first.waitForExit(10000));
    }

    void closingTheWindow()
    {
        const ClientProfile profile = newProfile();
        ClientProcess client(profile);
        client.start();
        const uint32_t window = waitForWindow(client);
        QVERIFY(window);
        QVERIFY(client.waitUntilServing());
        m_x11.requestClose(window);
        if (!m_tray) {
            // No tray to live in: closing quits.
            QVERIFY(client.waitForExit(10000));
            QCOMPARE(client.exitStatus(), QProcess::NormalExit);
            QCOMPARE(client.exitCode(), 0);
            return;
        }
        // With a tray the client must outlive its window: false here means it was still running
        // after 1.5 seconds.
        QVERIFY(!client.waitForExit(1500));
        QVERIFY(client.quitForUpgrade());
        QVERIFY(client.waitForExit(10000));
    }
};

// The test opens no Qt window; its X access runs over the xcb connection in X11Windows, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
