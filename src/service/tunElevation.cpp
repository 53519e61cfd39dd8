/*
 * Tells whether the process can run TUN mode, sends out requests for elevation and mirrors the
 * relaunch's handoff flag. Questions about the platform go straight to Privilege, while both short
 * request forms run through one shared overload that checks, logs, asks and signals. The flag is
 * read once at construction and then followed by an event filter on the application object, so
 * pending() answers from a cached copy.
 */
#include "service/tunElevation.h"

#include "logger/logger.h"
#include "platform/privilege.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QVariant>

TunElevation::TunElevation(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // A value set before this object existed raises no further event, so it is read here
        // first; an unset property reads as false.
        m_pending = app->property(Privilege::handoffPendingProperty).toBool();
        app->installEventFilter(this);
    }
}

bool TunElevation::hasPrivileges() const
{
    return Privilege::usesNativeVpnApi() || Privilege::isElevated();
}

bool TunElevation::canRequestPrivileges() const
{
    return Privilege::canRequestPrivileges();
}

QString TunElevation::elevationExplanation() const
{
    return Privilege::elevationExplanation();
}

bool TunElevation::usesNativeVpnApi() const
{
    return Privilege::usesNativeVpnApi();
}

bool TunElevation::requiresPasswordInput() const
{
    return Privilege::requiresPasswordInput();
}

bool TunElevation::request(const QString &logPrefix, const QString &how,
                           const std::function<bool(const QString &reason)> &request)
{
    // An elevated process gets true without privilegesRequested(), because nothing was asked.
    if (Privilege::isElevated()) {
        Logger() << logPrefix << "Already have elevated privileges";
        return true;
    }
    Logger() << logPrefix << "Requesting privilege elevation" << how;
    if (!request(QCoreApplication::translate("QObject", "Enable TUN mode for VPN connection")))
        return false;
    emit privilegesRequested();
    return true;
}

bool TunElevation::request()
{
    return request(QStringLiteral("[Service][RequestPrivileges]: "), QString(),
                   [](const QString &reason) { return Privilege::requestPrivileges(reason); });
}

bool TunElevation::requestWithPassword(const QString &password)
{
    return request(QStringLiteral("[Service][RequestPrivilegesWithPassword]: "), QStringLiteral(" with password"),
                   [&password](const QString &reason) {
                       return Privilege::requestPrivilegesWithPassword(reason, password);
                   });
}

// The elevation handoff's property on the application object.
bool TunElevation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == Privilege::handoffPendingProperty) {
        const bool pending = watched->property(Privilege::handoffPendingProperty).toBool();
        // Removing the property raises the same event and reads as false, so the cached copy
        // decides whether the flag really flipped.
        if (pending != m_pending) {
            m_pending = pending;
            emit pendingChanged();
        }
    }
    // The base filter returns false, which lets the event travel on to the application.
    return QObject::eventFilter(watched, event);
}
