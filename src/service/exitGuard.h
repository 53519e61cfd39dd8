#pragma once

#include <QObject>

#include <functional>

// Holds the application's quit back while the connection is still being torn down. A quit
// request (from anywhere: the tray, a signal, the window) starts an exit instead, which the
// owner carries out; the application quits once the owner has no connection work left, checked
// on the next turn of the event loop so that every state change of that turn is seen.
class ExitGuard : public QObject
{
    Q_OBJECT

public:
    // hasWork tells whether the owner still has connection work that the exit must wait for.
    explicit ExitGuard(std::function<bool()> hasWork, QObject *parent = nullptr);

    // Watches the application object's quit requests.
    void watch(QObject *application);

    bool isExiting() const { return m_exiting; }
    // Starts an exit; false when one is under way already.
    bool begin();
    // Gives the exit up: the connection could not be stopped.
    void abandon() { m_exiting = false; }
    // Quits on the next turn of the event loop when an exit is under way and nothing is left to do.
    void scheduleIfIdle();
    // Quits now.
    void complete();
    // Quits after delayMs; a quit request meanwhile passes at once.
    void completeAfter(int delayMs);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A quit request was held back; the owner begins the exit.
    void quitRequested();
    // The application quits right after this.
    void quitting();

private:
    void step();

    std::function<bool()> m_hasWork;
    QObject *m_application = nullptr;
    bool m_exiting = false;
    bool m_ready = false;
    bool m_scheduled = false;
};
