#pragma once

#include "platform/gnomeProxyFields.h"

#include <QString>

#include <memory>

// Where the system proxy lives: GNOME's proxy settings through GSettings, or the
// file-backed store that QUMO_SYSTEM_PROXY_FILE names (tests and machines without GNOME).
class SystemProxyStore
{
public:
    virtual ~SystemProxyStore() = default;
    virtual bool read(GnomeProxyFields &out, QString &error) = 0;
    // Writes the fields and waits until they are stored.
    virtual bool write(const GnomeProxyFields &fields, QString &error) = 0;

    // The file store when QUMO_SYSTEM_PROXY_FILE is set, else GNOME's settings when their
    // schema is installed and settings persist; null with the reason otherwise.
    static std::unique_ptr<SystemProxyStore> open(QString &error);
    // "System proxy <operation> failed (<reason>)"
    static QString failure(const QString &operation, const QString &reason);
};
