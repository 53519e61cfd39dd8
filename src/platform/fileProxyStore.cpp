#include "platform/fileProxyStore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

bool readEndpoint(const QJsonObject &store, const QString &name, GnomeProxyFields::Endpoint &endpoint)
{
    if (!store.contains(name))
        return true;
    const QJsonObject o = store.value(name).toObject();
    const QJsonValue host = o.value(QStringLiteral("host"));
    const QJsonValue port = o.value(QStringLiteral("port"));
    if (!store.value(name).isObject() || (!host.isUndefined() && !host.isString())
        || (!port.isUndefined() && !port.isDouble()))
        return false;
    if (host.isString())
        endpoint.host = host.toString();
    if (port.isDouble())
        endpoint.port = port.toInt();
    return true;
}

void writeEndpoint(QJsonObject &store, const QString &name, const GnomeProxyFields::Endpoint &endpoint)
{
    QJsonObject o = store.value(name).toObject();
    o.insert(QStringLiteral("host"), endpoint.host);
    o.insert(QStringLiteral("port"), endpoint.port);
    store.insert(name, o);
}

} // namespace

bool FileProxyStore::load(QJsonObject &object, QString &reason) const
{
    object = {};
    QFile file(m_path);
    if (!file.exists())
        return true;
    // A FIFO or a device would keep the read (and with it quitting) waiting for ever.
    if (!QFileInfo(m_path).isFile()) {
        reason = m_path + QStringLiteral(": not a regular file");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = m_path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        reason = m_path + QStringLiteral(": not a JSON object");
        return false;
    }
    object = doc.object();
    return true;
}

bool FileProxyStore::read(GnomeProxyFields &out, QString &error)
{
    QJsonObject store;
    QString reason;
    if (!load(store, reason)) {
        error = failure(QStringLiteral("query"), reason);
        return false;
    }
    GnomeProxyFields f;
    bool valid = true;
    if (store.contains(QStringLiteral("mode"))) {
        f.mode = store.value(QStringLiteral("mode")).toString();
        valid = f.mode == QLatin1String("none") || f.mode == QLatin1String("manual") || f.mode == QLatin1String("auto");
    }
    if (store.contains(QStringLiteral("autoconfig-url"))) {
        valid = valid && store.value(QStringLiteral("autoconfig-url")).isString();
        f.autoconfigUrl = store.value(QStringLiteral("autoconfig-url")).toString();
    }
    if (store.contains(QStringLiteral("ignore-hosts"))) {
        const QJsonValue hosts = store.value(QStringLiteral("ignore-hosts"));
        valid = valid && hosts.isArray();
        f.ignoreHosts.clear();
        for (const QJsonValue h : hosts.toArray()) {
            valid = valid && h.isString();
            f.ignoreHosts << h.toString();
        }
    }
    valid = valid && readEndpoint(store, QStringLiteral("http"), f.http)
            && readEndpoint(store, QStringLiteral("https"), f.https)
            && readEndpoint(store, QStringLiteral("socks"), f.socks);
    if (!valid) {
        error = failure(QStringLiteral("query"), m_path + QStringLiteral(": invalid proxy fields"));
        return false;
    }
    out = f;
    return true;
}

bool FileProxyStore::write(const GnomeProxyFields &fields, QString &error)
{
    QJsonObject store;
    QString reason;
    if (!load(store, reason)) {
        error = failure(QStringLiteral("update"), reason);
        return false;
    }
    store.insert(QStringLiteral("mode"), fields.mode);
    store.insert(QStringLiteral("autoconfig-url"), fields.autoconfigUrl);
    store.insert(QStringLiteral("ignore-hosts"), QJsonArray::fromStringList(fields.ignoreHosts));
    writeEndpoint(store, QStringLiteral("http"), fields.http);
    writeEndpoint(store, QStringLiteral("https"), fields.https);
    writeEndpoint(store, QStringLiteral("socks"), fields.socks);

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(store).toJson()) < 0 || !file.commit()) {
        error = failure(QStringLiteral("update"), m_path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}
