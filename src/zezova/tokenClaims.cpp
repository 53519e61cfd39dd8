#include "zezova/tokenClaims.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <QVariant>

#include <cmath>

namespace {

qint64 expiryFrom(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Integers keep all 64 bits; only other numbers go through double.
        const QVariant exact = value.toVariant();
        if (exact.typeId() == QMetaType::LongLong)
            return exact.toLongLong();
        const double number = value.toDouble();
        // Out-of-range and non-finite numbers have no 64-bit value; treat them as unreadable.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
            return 0;
        return static_cast<qint64>(std::trunc(number));
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

// The id is taken from the payload text, so a numeric id too large for a double keeps its digits.
const QRegularExpression &userIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\"UserId\"\\s*:\\s*(?:\"([0-9]+)\"|([0-9]+))"));
    return pattern;
}

} // namespace

TokenClaims::TokenClaims(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return;
    QByteArray encoded = parts.at(1).toUtf8();
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    const QByteArray payload = QByteArray::fromBase64(encoded, QByteArray::Base64UrlEncoding);
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return;
    exp = expiryFrom(document.object().value(QLatin1String("exp")));

    const QRegularExpressionMatch match = userIdPattern().match(QString::fromUtf8(payload));
    if (!match.hasMatch())
        return;
    const QString digits = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok, 10);
    if (ok && id > 0)
        userId = QString::number(id);
}
