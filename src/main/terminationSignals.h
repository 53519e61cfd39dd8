#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP as events of the GUI thread: the handler only writes the signal's
// number into a pipe (all it may do), and the event loop reads it and emits received(), so a
// stop request from the session, a terminal or a service manager can take the same road as
// quitting from the tray.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up (the signals keep their default).
    bool installed() const { return m_installed; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    bool m_installed = false;
    QSocketNotifier *m_notifier = nullptr;
};
