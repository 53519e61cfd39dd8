#include "platform/fileProxyStore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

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
    if (!GnomeProxyFields::fromJson(store, GnomeProxyFields::Reading::Store, out)) {
        error = failure(QStringLiteral("query"), m_path + QStringLiteral(": invalid proxy fields"));
        return false;
    }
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
    // The members of a server this program does not use stay as they are.
    const QJsonObject wanted = fields.toJson();
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        if (!it.value().isObject()) {
            store.insert(it.key(), it.value());
            continue;
        }
        QJsonObject merged = store.value(it.key()).toObject();
        const QJsonObject server = it.value().toObject();
        for (auto member = server.begin(); member != server.end(); ++member)
            merged.insert(member.key(), member.value());
        store.insert(it.key(), merged);
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(store).toJson()) < 0 || !file.commit()) {
        error = failure(QStringLiteral("update"), m_path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}
