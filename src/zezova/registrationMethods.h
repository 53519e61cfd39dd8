#pragma once

#include <QObject>

class NetworkResult;

// Which ways of registering the panel offers, asked once per run and kept in the settings group
// "RegistrationMethods" for the next start.
class RegistrationMethods : public QObject
{
    Q_OBJECT

public:
    explicit RegistrationMethods(QObject *parent = nullptr);

    bool phoneEnabled() const { return m_phoneEnabled; }
    bool loaded() const { return m_loaded; }
    // Asks the panel unless the methods are known or being asked for.
    void ensureLoaded();

signals:
    void changed();

private:
    void loadCache();
    void saveCache();
    void handleReply(const NetworkResult &result);

    bool m_loaded = false;
    bool m_loading = false;
    bool m_phoneEnabled = false;
};
