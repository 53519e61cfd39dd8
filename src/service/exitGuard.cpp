#include "service/exitGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

ExitGuard::ExitGuard(std::function<bool()> hasWork, QObject *parent)
    : QObject(parent)
    , m_hasWork(std::move(hasWork))
{
}

void ExitGuard::watch(QObject *application)
{
    m_application = application;
    application->installEventFilter(this);
}

bool ExitGuard::begin()
{
    if (m_exiting)
        return false;
    m_exiting = true;
    return true;
}

void ExitGuard::scheduleIfIdle()
{
    if (!m_exiting || m_ready || m_scheduled || m_hasWork())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &ExitGuard::step);
}

void ExitGuard::step()
{
    m_scheduled = false;
    if (!m_exiting || m_hasWork())
        return;
    complete();
}

void ExitGuard::complete()
{
    m_ready = true;
    emit quitting();
    QCoreApplication::quit();
}

void ExitGuard::completeAfter(int delayMs)
{
    m_ready = true;
    QTimer::singleShot(delayMs, this, &ExitGuard::complete);
}

bool ExitGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_application && event->type() == QEvent::Quit && !m_ready) {
        event->ignore();
        emit quitRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
