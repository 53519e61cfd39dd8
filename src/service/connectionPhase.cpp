/*
 * Holds the phase and the two outcome flags and signals their changes. The flag setters stay
 * silent when the value is unchanged, whereas enter() announces even a repeated phase.
 */
#include "service/connectionPhase.h"

ConnectionPhase::ConnectionPhase(QObject *parent)
    : QObject(parent)
{
}

void ConnectionPhase::enter(Phase phase)
{
    m_phase = phase;
    emit transitionChanged();
}

void ConnectionPhase::setConnected(bool value)
{
    if (assignConnected(value))
        emit connectedChanged();
}

bool ConnectionPhase::assignConnected(bool value)
{
    if (m_connected == value)
        return false;
    m_connected = value;
    return true;
}

void ConnectionPhase::setCleanupRequired(bool value)
{
    if (m_cleanupRequired == value)
        return;
    m_cleanupRequired = value;
    emit cleanupRequiredChanged();
}

void ConnectionPhase::settleAfterTeardown(bool selectorInFlight)
{
    // A selector request still waiting in its nested loop ends the transition when it returns.
    if (selectorInFlight) {
        // Assigned without a signal: disconnecting() answers the same for Disconnecting and
        // Settling, so the transition is announced only when finishSettling reaches Idle.
        m_phase = Phase::Settling;
        return;
    }
    if (m_phase != Phase::Idle)
        enter(Phase::Idle);
}

void ConnectionPhase::finishSettling(bool selectorInFlight)
{
    if (m_phase != Phase::Settling || selectorInFlight)
        return;
    enter(Phase::Idle);
}
