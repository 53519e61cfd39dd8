#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace API {

// The sign-in settings of the site ("auth" inside the site-configuration "data").
struct SiteAuthConfig
{
    struct Mobile
    {
        bool enable = false;
        bool enable_whitelist = false;
        QStringList whitelist;

        friend bool operator==(const Mobile &, const Mobile &) = default;
    };

    struct Email
    {
        bool enable = false;
        bool enable_verify = false;
        bool enable_domain_suffix = false;
        // One text as the backend sends it, not a list.
        QString domain_suffix_list;

        friend bool operator==(const Email &, const Email &) = default;
    };

    Mobile mobile;
    Email email;

    static SiteAuthConfig fromJson(const QJsonObject &object);

    friend bool operator==(const SiteAuthConfig &, const SiteAuthConfig &) = default;
};

} // namespace API
