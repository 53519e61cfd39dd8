#include "zezova/registrationMethods.h"

#include "api/siteAuthConfig.h"
#include "foundation/appSettings.h"
#include "network/apiClient.h"
#include "network/networkResult.h"
#include "zezova/authReply.h"
#include "zezova/authRequests.h"

#include <QJsonObject>
#include <QSettings>

namespace {

const QString kRegistrationMethodsGroup = QStringLiteral("RegistrationMethods");
const QString kPhoneRegistrationKey = QStringLiteral("phoneRegistrationEnabled");

} // namespace

RegistrationMethods::RegistrationMethods(QObject *parent)
    : QObject(parent)
{
    loadCache();
}

void RegistrationMethods::loadCache()
{
    QSettings settings = appSettings();
    settings.beginGroup(kRegistrationMethodsGroup);
    if (settings.contains(kPhoneRegistrationKey)) {
        m_phoneEnabled = settings.value(kPhoneRegistrationKey).toBool();
        m_loaded = true;
    }
    settings.endGroup();
}

void RegistrationMethods::saveCache()
{
    QSettings settings = appSettings();
    settings.beginGroup(kRegistrationMethodsGroup);
    settings.setValue(kPhoneRegistrationKey, m_phoneEnabled);
    settings.endGroup();
    settings.sync();
}

void RegistrationMethods::ensureLoaded()
{
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    ApiClient::send(AuthRequests::siteConfig(), this, [this](const NetworkResult &result) { handleReply(result); });
}

void RegistrationMethods::handleReply(const NetworkResult &result)
{
    m_loading = false;
    // Whatever the outcome, the methods count as known for the rest of the run.
    m_loaded = true;
    if (result.ok()) {
        const QJsonObject reply = result.json().object();
        const API::SiteAuthConfig config = API::SiteAuthConfig::fromJson(
            reply.value(QLatin1String("data")).toObject().value(QLatin1String("auth")).toObject());
        if (AuthReply::isSuccessMessage(reply.value(QLatin1String("msg")).toString())) {
            m_phoneEnabled = config.mobile.enable;
            saveCache();
        }
    }
    emit changed();
}
