#include "api/siteConfig.h"

#include "api/jsonRead.h"

namespace API {

SiteConfig SiteConfig::fromJson(const QJsonObject &object)
{
    SiteConfig site;
    QUMO_API_READ(site, object, host, text);
    QUMO_API_READ(site, object, site_name, text);
    QUMO_API_READ(site, object, site_desc, text);
    QUMO_API_READ(site, object, site_logo, text);
    QUMO_API_READ(site, object, keywords, text);
    QUMO_API_READ(site, object, custom_html, text);
    QUMO_API_READ(site, object, custom_data, text);
    const QJsonObject currency = object.value(QLatin1String("currency")).toObject();
    QUMO_API_READ(site.currency, currency, currency_unit, text);
    QUMO_API_READ(site.currency, currency, currency_symbol, text);
    return site;
}

} // namespace API
