#include "network/networkResult.h"

#include "logger/logger.h"

#include <QJsonObject>

QJsonDocument NetworkResult::json() const
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QJsonObject line{{QStringLiteral("event"), QStringLiteral("response_parse_failed")},
                               {QStringLiteral("requestId"), requestId},
                               {QStringLiteral("parseErrorCode"), int(parseError.error)},
                               {QStringLiteral("parseOffset"), parseError.offset}};
        Logger() << "[Network][RequestDiagnostic]: "
                 << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
    }
    return doc;
}
