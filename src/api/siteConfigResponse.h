#pragma once

#include "api/siteConfig.h"

#include <QJsonObject>
#include <QString>

namespace API {

// The whole site-configuration reply.
struct SiteConfigResponse
{
    QString msg;
    SiteConfig data;

    static SiteConfigResponse fromJson(const QJsonObject &reply);

    friend bool operator==(const SiteConfigResponse &, const SiteConfigResponse &) = default;
};

} // namespace API
