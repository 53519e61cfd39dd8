#include "api/jsonRead.h"

#include "api/backendText.h"

#include <QVariant>

#include <limits>

namespace API {

QStringList stringListFromJson(const QJsonArray &array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const auto element : array)
        texts.append(element.toString());
    return texts;
}

bool isExactInteger(const QJsonValue &value)
{
    if (value.type() != QJsonValue::Double)
        return false;
    // toInteger reports a fraction or an out-of-range value only by returning its
    // default, so a value equal to the first default needs a second question.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    return value.toInteger(lowest) != lowest || value.toInteger(highest) == lowest;
}

namespace JsonRead {

qint64 int64(const QJsonValue &value)
{
    return value.toVariant().toLongLong();
}

int int32(const QJsonValue &value)
{
    return value.toInt(0);
}

double real(const QJsonValue &value)
{
    return value.toDouble(0.0);
}

QString text(const QJsonValue &value)
{
    return value.toString();
}

QString message(const QJsonValue &value)
{
    return cutText(value.toString());
}

bool flag(const QJsonValue &value)
{
    return value.toBool(false);
}

qint64 wholeValue(const QJsonValue &value)
{
    return value.toInteger(-1);
}

} // namespace JsonRead
} // namespace API
