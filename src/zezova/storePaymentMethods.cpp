#include "zezova/storePaymentMethods.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace StorePaymentMethods {

Partition partition(const std::vector<API::PaymentMethod> &methods)
{
    Partition out;
    for (const API::PaymentMethod &method : methods) {
        if (method.platform.compare(QLatin1String("balance"), Qt::CaseInsensitive) == 0)
            out.balanceMethodId = method.id;
        else
            out.listed.push_back(method);
    }
    return out;
}

QString displayName(const QString &name, const QString &languageCode)
{
    const QJsonDocument document = QJsonDocument::fromJson(name.toUtf8());
    if (!document.isObject() || document.object().isEmpty())
        return name;
    const QJsonObject texts = document.object();
    const QString preferred =
        languageCode.startsWith(QLatin1String("zh")) ? QStringLiteral("zh-CN") : QStringLiteral("en-US");
    QJsonValue chosen;
    if (texts.contains(preferred))
        chosen = texts.value(preferred);
    else if (texts.contains(QLatin1String("en-US")))
        chosen = texts.value(QLatin1String("en-US"));
    else
        chosen = texts.begin().value();
    return chosen.isString() ? chosen.toString() : QString();
}

QString iconUrl(const QString &icon)
{
    const QString fileName = QUrl(icon.trimmed()).fileName(QUrl::FullyDecoded);
    if (fileName.isEmpty() || !QFileInfo(QStringLiteral(":/payment/") + fileName).isFile())
        return QString();
    return QStringLiteral("qrc:/payment/") + fileName;
}

QVariantMap toVariantMap(const API::PaymentMethod &method)
{
    return {{QStringLiteral("id"), method.id},
            {QStringLiteral("name"), method.name},
            {QStringLiteral("platform"), method.platform},
            {QStringLiteral("icon"), method.icon},
            {QStringLiteral("icon_url"), iconUrl(method.icon)},
            {QStringLiteral("fee_percent"), method.fee_percent},
            {QStringLiteral("fee_amount"), method.fee_amount}};
}

} // namespace StorePaymentMethods
