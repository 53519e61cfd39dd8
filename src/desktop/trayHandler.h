#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariantMap>

class QAction;
class QActionGroup;
class QMenu;

// The program's place in the system tray: an icon with a menu that reopens the window,
// chooses what closing the window does and quits. It owns no window; the QML root window
// shows itself on showWindowRequested().
class TrayHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QString closeBehavior READ closeBehavior WRITE setCloseBehavior NOTIFY closeBehaviorChanged)
    Q_PROPERTY(bool exitRequested READ exitRequested NOTIFY exitRequestedChanged)

public:
    explicit TrayHandler(const QIcon &icon, QObject *parent = nullptr);
    ~TrayHandler() override;

    bool available() const { return m_available; }
    QString closeBehavior() const { return m_closeBehavior; }
    bool exitRequested() const { return m_exitRequested; }

    // Withdraws an exit request that could not be carried out (the VPN would not stop).
    void clearExitRequested();
    // Tells the user, in a notification of the tray icon, that the exit went ahead although the
    // VPN did not confirm its stop: with systemProxyPending, that the system proxy settings are
    // left to the next start. Nothing without a tray.
    void noticeExitCleanupPending(bool systemProxyPending);

    // The tray icon and its menu, for tests and the platform glue; null without a tray.
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *menu() const { return m_menu; }

    Q_INVOKABLE void setCloseBehavior(const QString &behavior);
    Q_INVOKABLE void setMenuTranslations(const QVariantMap &translations);
    Q_INVOKABLE void minimizeToTray();
    Q_INVOKABLE void requestShowWindow();
    Q_INVOKABLE void exitApplication();

signals:
    void closeBehaviorChanged();
    void exitRequestedChanged();
    void showWindowRequested();

private:
    static QString normalizeCloseBehavior(const QString &behavior);
    static QString loadCloseBehavior();
    void saveCloseBehavior() const;
    void updateCloseBehaviorChecks();
    QString menuText(const QString &key, const QString &defaultText) const;
    void applyMenuTexts();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void markExitRequested();

    bool m_available = false;
    bool m_exitRequested = false;
    QString m_closeBehavior;
    QVariantMap m_menuTranslations;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_closeBehaviorMenu = nullptr;
    QActionGroup *m_closeBehaviorGroup = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_askAction = nullptr;
    QAction *m_exitBehaviorAction = nullptr;
    QAction *m_trayBehaviorAction = nullptr;
    QAction *m_exitAction = nullptr;
};
