#pragma once

#include <QObject>

// What the connection controller is doing, and the outcome of its last transition: whether the
// tunnel is connected, and whether the last teardown was left unconfirmed (or a recovery record
// was found at start), so that the next toggle tears down again instead of connecting.
//   Idle --toggle with a prepared attempt--> Connecting --startup completed--> Idle (connected)
//   Idle (connected, prepared or cleanup required), Connecting --disconnection--> Disconnecting
//   Disconnecting --reset, or stop retries used up--> Idle, or Settling while a selector
//       request started before it is still in its nested loop
//   Settling --that request returns--> Idle
// Settling counts as disconnecting everywhere; only the request's return ends it. With the
// engine (EngineControl::Core): Connecting is NotStarted until the start call, then Started; Idle
// is NotStarted, or Started while connected or after an unconfirmed stop, or StopConfirmed after a
// teardown that only failed to clean up; Disconnecting and Settling go with any of the three.
class ConnectionPhase : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Idle, Connecting, Disconnecting, Settling };

    explicit ConnectionPhase(QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    bool connected() const { return m_connected; }
    bool cleanupRequired() const { return m_cleanupRequired; }
    bool disconnecting() const { return m_phase == Phase::Disconnecting || m_phase == Phase::Settling; }
    // A transition runs, or the last teardown is unconfirmed.
    bool busy() const { return m_phase != Phase::Idle || m_cleanupRequired; }
    // Connected or busy: nothing new may start.
    bool active() const { return m_connected || busy(); }

    // The phase, announced.
    void enter(Phase phase);
    // The phase, unannounced: the owner announces it together with other changes.
    void assign(Phase phase) { m_phase = phase; }
    void setConnected(bool value);
    // Unannounced; true when it changed.
    bool assignConnected(bool value);
    void setCleanupRequired(bool value);
    // Unannounced (the state found at start).
    void assignCleanupRequired(bool value) { m_cleanupRequired = value; }

    // The end of a teardown: Idle, or Settling while selectorInFlight.
    void settleAfterTeardown(bool selectorInFlight);
    // A Settling transition ends once no selector request is in flight.
    void finishSettling(bool selectorInFlight);

signals:
    void transitionChanged();
    void connectedChanged();
    void cleanupRequiredChanged();

private:
    Phase m_phase = Phase::Idle;
    bool m_connected = false;
    bool m_cleanupRequired = false;
};
