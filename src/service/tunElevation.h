#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The privileges that TUN mode needs: whether the process has them, how they are asked for, and
// the elevated relaunch's handoff, which the relaunch code marks on the application object while
// it runs (in any phase of the connection). The controller decides when asking is allowed.
class TunElevation : public QObject
{
    Q_OBJECT

public:
    explicit TunElevation(QObject *parent = nullptr);

    bool hasPrivileges() const;
    bool canRequestPrivileges() const;
    QString elevationExplanation() const;
    bool usesNativeVpnApi() const;
    bool requiresPasswordInput() const;

    // An elevated relaunch is handing over.
    bool pending() const { return m_pending; }

    // Asks for elevation, after the one-line log logPrefix + "Requesting privilege elevation" + how.
    // True when the process is elevated already or the request went out.
    bool request(const QString &logPrefix, const QString &how,
                 const std::function<bool(const QString &reason)> &request);
    bool request();
    bool requestWithPassword(const QString &password);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void pendingChanged();
    // A request for elevation went out.
    void privilegesRequested();

private:
    bool m_pending = false;
};
