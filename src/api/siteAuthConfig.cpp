#include "api/siteAuthConfig.h"

#include "api/jsonRead.h"

namespace API {

SiteAuthConfig SiteAuthConfig::fromJson(const QJsonObject &object)
{
    SiteAuthConfig config;
    const QJsonObject mobile = object.value(QLatin1String("mobile")).toObject();
    QUMO_API_READ(config.mobile, mobile, enable, flag);
    QUMO_API_READ(config.mobile, mobile, enable_whitelist, flag);
    config.mobile.whitelist = stringListFromJson(mobile.value(QLatin1String("whitelist")).toArray());
    const QJsonObject email = object.value(QLatin1String("email")).toObject();
    QUMO_API_READ(config.email, email, enable, flag);
    QUMO_API_READ(config.email, email, enable_verify, flag);
    QUMO_API_READ(config.email, email, enable_domain_suffix, flag);
    QUMO_API_READ(config.email, email, domain_suffix_list, text);
    return config;
}

} // namespace API
