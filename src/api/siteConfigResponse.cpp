#include "api/siteConfigResponse.h"

#include "api/jsonRead.h"

namespace API {

SiteConfigResponse SiteConfigResponse::fromJson(const QJsonObject &reply)
{
    return JsonRead::envelope<SiteConfigResponse>(reply, &SiteConfig::fromJson);
}

} // namespace API
