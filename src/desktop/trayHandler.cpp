#include "desktop/trayHandler.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include "buildInfo.h"
#include "foundation/appSettings.h"

namespace {
const QString kGroup = QStringLiteral("Tray");
const QString kKey = QStringLiteral("closeBehavior");
const QString kAsk = QStringLiteral("ask");
const QString kExit = QStringLiteral("exit");
const QString kTray = QStringLiteral("tray");

QString displayName()
{
    return QString::fromUtf8(BuildInfo::displayName);
}
} // namespace

TrayHandler::TrayHandler(const QIcon &icon, QObject *parent)
    : QObject(parent)
    , m_closeBehavior(loadCloseBehavior())
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;

    m_available = true;
    m_trayIcon = new QSystemTrayIcon(icon, this);
    m_menu = new QMenu();

    m_openAction = m_menu->addAction(QString());
    connect(m_openAction, &QAction::triggered, this, &TrayHandler::showWindowRequested);

    m_closeBehaviorMenu = m_menu->addMenu(QString());
    m_closeBehaviorGroup = new QActionGroup(m_closeBehaviorMenu);
    m_closeBehaviorGroup->setExclusive(true);
    m_askAction = m_closeBehaviorMenu->addAction(QString());
    m_trayBehaviorAction = m_closeBehaviorMenu->addAction(QString());
    m_exitBehaviorAction = m_closeBehaviorMenu->addAction(QString());
    for (QAction *action : {m_askAction, m_trayBehaviorAction, m_exitBehaviorAction}) {
        action->setCheckable(true);
        m_closeBehaviorGroup->addAction(action);
    }
    connect(m_askAction, &QAction::triggered, this, [this] { setCloseBehavior(kAsk); });
    connect(m_exitBehaviorAction, &QAction::triggered, this, [this] { setCloseBehavior(kExit); });
    connect(m_trayBehaviorAction, &QAction::triggered, this, [this] { setCloseBehavior(kTray); });

    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(QString());
    connect(m_exitAction, &QAction::triggered, this, &TrayHandler::exitApplication);

    applyMenuTexts();
    updateCloseBehaviorChecks();
    m_trayIcon->setContextMenu(m_menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TrayHandler::onActivated);
    m_trayIcon->show();
}

TrayHandler::~TrayHandler()
{
    if (m_trayIcon) {
        m_trayIcon->hide();
        m_trayIcon->setContextMenu(nullptr);
    }
    delete m_menu;
}

void TrayHandler::clearExitRequested()
{
    if (!m_exitRequested)
        return;
    m_exitRequested = false;
    emit exitRequestedChanged();
}

void TrayHandler::setCloseBehavior(const QString &behavior)
{
    const QString normalized = normalizeCloseBehavior(behavior);
    if (normalized == m_closeBehavior)
        return;
    m_closeBehavior = normalized;
    saveCloseBehavior();
    updateCloseBehaviorChecks();
    emit closeBehaviorChanged();
}

void TrayHandler::setMenuTranslations(const QVariantMap &translations)
{
    m_menuTranslations = translations;
    applyMenuTexts();
}

void TrayHandler::minimizeToTray()
{
    // With a tray the window hides itself; without one there is nowhere to go but out.
    if (!m_available)
        exitApplication();
}

void TrayHandler::requestShowWindow()
{
    emit showWindowRequested();
}

void TrayHandler::noticeExitCleanupPending(bool systemProxyPending)
{
    if (!m_trayIcon || !QSystemTrayIcon::supportsMessages())
        return;
    if (systemProxyPending) {
        m_trayIcon->showMessage(
            menuText(QStringLiteral("system_proxy_restore_pending_title"), QStringLiteral("System Proxy Not Restored")),
            menuText(QStringLiteral("system_proxy_restore_pending_message"),
                     QStringLiteral("Your system proxy settings could not be restored. They will be restored the "
                                    "next time the app starts.")),
            QSystemTrayIcon::Warning);
        return;
    }
    m_trayIcon->showMessage(
        menuText(QStringLiteral("vpn_stop_unconfirmed_title"), QStringLiteral("VPN Stop Not Confirmed")),
        menuText(QStringLiteral("vpn_stop_unconfirmed_message"),
                 QStringLiteral("The VPN did not confirm that it stopped. The app closes anyway, and the VPN ends "
                                "with it.")),
        QSystemTrayIcon::Warning);
}

void TrayHandler::exitApplication()
{
    markExitRequested();
    QCoreApplication::quit();
}

void TrayHandler::markExitRequested()
{
    if (m_exitRequested)
        return;
    m_exitRequested = true;
    emit exitRequestedChanged();
}

QString TrayHandler::normalizeCloseBehavior(const QString &behavior)
{
    const QString value = behavior.trimmed().toLower();
    if (value == kExit || value == kTray)
        return value;
    return kAsk;
}

QString TrayHandler::loadCloseBehavior()
{
    QSettings settings = appSettings();
    settings.beginGroup(kGroup);
    const QString stored = settings.value(kKey, kAsk).toString();
    settings.endGroup();
    return normalizeCloseBehavior(stored);
}

void TrayHandler::saveCloseBehavior() const
{
    QSettings settings = appSettings();
    settings.beginGroup(kGroup);
    settings.setValue(kKey, m_closeBehavior);
    settings.endGroup();
    settings.sync();
}

void TrayHandler::updateCloseBehaviorChecks()
{
    if (!m_askAction || !m_exitBehaviorAction || !m_trayBehaviorAction)
        return;
    m_askAction->setChecked(m_closeBehavior == kAsk);
    m_exitBehaviorAction->setChecked(m_closeBehavior == kExit);
    m_trayBehaviorAction->setChecked(m_closeBehavior == kTray);
}

QString TrayHandler::menuText(const QString &key, const QString &defaultText) const
{
    const QString text = m_menuTranslations.value(key).toString().trimmed();
    return text.isEmpty() ? defaultText : text;
}

void TrayHandler::applyMenuTexts()
{
    if (m_trayIcon)
        m_trayIcon->setToolTip(displayName());
    if (m_openAction) {
        QString open = menuText(QStringLiteral("open_app"), QStringLiteral("Open app"));
        if (open.contains(QLatin1String("%1")))
            open = open.arg(displayName());
        m_openAction->setText(open);
    }
    if (m_closeBehaviorMenu)
        m_closeBehaviorMenu->setTitle(menuText(QStringLiteral("close_behavior"), QStringLiteral("Close behavior")));
    if (m_askAction)
        m_askAction->setText(menuText(QStringLiteral("ask_every_time"), QStringLiteral("Ask every time")));
    if (m_exitBehaviorAction)
        m_exitBehaviorAction->setText(menuText(QStringLiteral("exit_application"), QStringLiteral("Exit app")));
    if (m_trayBehaviorAction)
        m_trayBehaviorAction->setText(menuText(QStringLiteral("minimize_to_tray"), QStringLiteral("Minimize to tray")));
    if (m_exitAction)
        m_exitAction->setText(menuText(QStringLiteral("exit_application"), QStringLiteral("Exit app")));
}

void TrayHandler::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        emit showWindowRequested();
}
