#pragma once

#include <QJsonObject>
#include <QString>

namespace API {

// The site settings ("data" of the site-configuration reply).
struct SiteConfig
{
    struct Currency
    {
        QString currency_unit;
        QString currency_symbol;

        friend bool operator==(const Currency &, const Currency &) = default;
    };

    QString host;
    QString site_name;
    QString site_desc;
    QString site_logo;
    QString keywords;
    QString custom_html;
    QString custom_data;
    Currency currency;

    static SiteConfig fromJson(const QJsonObject &object);

    friend bool operator==(const SiteConfig &, const SiteConfig &) = default;
};

} // namespace API
