#pragma once

#include "platform/systemProxyStore.h"

#include <QJsonObject>

// The system proxy kept in a JSON file with GNOME's field names ("mode", "autoconfig-url",
// "ignore-hosts", and "http", "https", "socks" objects with "host" and "port"). A missing
// file or member reads as GNOME's default, any mode text as it is (connecting refuses one GNOME
// does not have); members this program does not use are kept on writing.
class FileProxyStore : public SystemProxyStore
{
public:
    explicit FileProxyStore(QString path) : m_path(std::move(path)) {}
    bool read(GnomeProxyFields &out, QString &error) override;
    bool write(const GnomeProxyFields &fields, QString &error) override;

private:
    bool load(QJsonObject &object, QString &reason) const;
    QString m_path;
};
