#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Stands in for `trayHandler`.
class FakeTrayHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool available MEMBER m_available NOTIFY availableChanged)
    Q_PROPERTY(bool exitRequested MEMBER m_exitRequested NOTIFY exitRequestedChanged)
    Q_PROPERTY(QString closeBehavior MEMBER m_closeBehavior NOTIFY closeBehaviorChanged)
    Q_PROPERTY(int exitCalls MEMBER m_exitCalls NOTIFY callsChanged)
    Q_PROPERTY(int minimizeCalls MEMBER m_minimizeCalls NOTIFY callsChanged)
    Q_PROPERTY(QVariantMap menuTranslations MEMBER m_menuTranslations NOTIFY callsChanged)
    Q_PROPERTY(int menuTranslationCalls MEMBER m_menuTranslationCalls NOTIFY callsChanged)

public:
    using QObject::QObject;

public slots:
    void exitApplication() { ++m_exitCalls; m_exitRequested = true; emit exitRequestedChanged(); emit callsChanged(); }
    void minimizeToTray() { ++m_minimizeCalls; emit callsChanged(); }
    void setMenuTranslations(const QVariantMap &texts)
    {
        m_menuTranslations = texts;
        ++m_menuTranslationCalls;
        emit callsChanged();
    }

signals:
    void availableChanged();
    void exitRequestedChanged();
    void closeBehaviorChanged();
    void showWindowRequested();
    void callsChanged();

private:
    bool m_available = true;
    bool m_exitRequested = false;
    QString m_closeBehavior = QStringLiteral("ask");
    int m_exitCalls = 0;
    int m_minimizeCalls = 0;
    QVariantMap m_menuTranslations;
    int m_menuTranslationCalls = 0;
};
