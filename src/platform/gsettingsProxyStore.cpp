#include "platform/gsettingsProxyStore.h"

// GIO's headers use "signals" as a member name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

#include <cstring>
#include <memory>

namespace {

const char kSchema[] = "org.gnome.system.proxy";

struct ObjectUnref
{
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
using SettingsPtr = std::unique_ptr<GSettings, ObjectUnref>;

GSettingsSchema *lookupSchema()
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
}

SettingsPtr openSettings()
{
    GSettingsSchema *schema = lookupSchema();
    if (!schema)
        return nullptr;
    SettingsPtr settings(g_settings_new_full(schema, nullptr, nullptr));
    g_settings_schema_unref(schema);
    return settings;
}

QString takeString(gchar *value)
{
    const QString text = QString::fromUtf8(value ? value : "");
    g_free(value);
    return text;
}

GnomeProxyFields::Endpoint readEndpoint(GSettings *proxy, const char *child)
{
    SettingsPtr settings(g_settings_get_child(proxy, child));
    return {takeString(g_settings_get_string(settings.get(), "host")), g_settings_get_int(settings.get(), "port")};
}

} // namespace

bool GSettingsProxyStore::available(QString &reason)
{
    GSettingsSchema *schema = lookupSchema();
    if (!schema) {
        reason = QStringLiteral("GNOME proxy settings (%1) are not installed and QUMO_SYSTEM_PROXY_FILE is not set")
                     .arg(QLatin1String(kSchema));
        return false;
    }
    g_settings_schema_unref(schema);
    GSettingsBackend *backend = g_settings_backend_get_default();
    const bool memory = backend && std::strcmp(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend") == 0;
    if (backend)
        g_object_unref(backend);
    if (memory) {
        reason = QStringLiteral("GNOME proxy settings are not persisted (no settings backend such as dconf)");
        return false;
    }
    return true;
}

bool GSettingsProxyStore::read(GnomeProxyFields &out, QString &error)
{
    const SettingsPtr proxy = openSettings();
    if (!proxy) {
        error = failure(QStringLiteral("query"), QStringLiteral("schema %1 is not installed").arg(QLatin1String(kSchema)));
        return false;
    }
    GnomeProxyFields f;
    f.mode = takeString(g_settings_get_string(proxy.get(), "mode"));
    f.autoconfigUrl = takeString(g_settings_get_string(proxy.get(), "autoconfig-url"));
    gchar **hosts = g_settings_get_strv(proxy.get(), "ignore-hosts");
    f.ignoreHosts.clear();
    for (gchar **h = hosts; h && *h; ++h)
        f.ignoreHosts << QString::fromUtf8(*h);
    g_strfreev(hosts);
    f.http = readEndpoint(proxy.get(), "http");
    f.https = readEndpoint(proxy.get(), "https");
    f.socks = readEndpoint(proxy.get(), "socks");
    out = f;
    return true;
}

bool GSettingsProxyStore::write(const GnomeProxyFields &fields, QString &error)
{
    const SettingsPtr proxy = openSettings();
    if (!proxy) {
        error = failure(QStringLiteral("update"), QStringLiteral("schema %1 is not installed").arg(QLatin1String(kSchema)));
        return false;
    }
    QString failedKey;
    auto check = [&failedKey](gboolean ok, const char *key) {
        if (!ok && failedKey.isEmpty())
            failedKey = QLatin1String(key);
    };
    auto setEndpoint = [&](const char *child, const GnomeProxyFields::Endpoint &e) {
        SettingsPtr settings(g_settings_get_child(proxy.get(), child));
        const QByteArray host = e.host.toUtf8();
        check(g_settings_set_string(settings.get(), "host", host.constData()), child);
        check(g_settings_set_int(settings.get(), "port", e.port), child);
    };
    // Servers first and the mode last, so the mode never points at half-written servers.
    setEndpoint("http", fields.http);
    setEndpoint("https", fields.https);
    setEndpoint("socks", fields.socks);
    QList<QByteArray> hostBytes;
    std::vector<const gchar *> hosts;
    for (const QString &h : fields.ignoreHosts)
        hostBytes << h.toUtf8();
    for (const QByteArray &h : hostBytes)
        hosts.push_back(h.constData());
    hosts.push_back(nullptr);
    check(g_settings_set_strv(proxy.get(), "ignore-hosts", hosts.data()), "ignore-hosts");
    check(g_settings_set_string(proxy.get(), "autoconfig-url", fields.autoconfigUrl.toUtf8().constData()),
          "autoconfig-url");
    check(g_settings_set_string(proxy.get(), "mode", fields.mode.toUtf8().constData()), "mode");
    g_settings_sync();
    if (!failedKey.isEmpty()) {
        error = failure(QStringLiteral("update"), QStringLiteral("%1 is not writable").arg(failedKey));
        return false;
    }
    return true;
}
