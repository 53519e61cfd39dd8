#include "api/jsonRead.h"

#include "api/backendText.h"

#include <QStringView>

#include <cmath>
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

namespace {

constexpr qint64 int64Lowest = std::numeric_limits<qint64>::min();
constexpr qint64 int64Highest = std::numeric_limits<qint64>::max();

// A JSON number that is no exact 64-bit integer is held as a double: rounded to the nearest
// whole value, and clamped to the range rather than converted past it (2^63 as a double is
// already out of range, so the comparison is against that bound).
qint64 saturatedWhole(double number)
{
    if (std::isnan(number))
        return 0;
    constexpr double twoTo63 = 9223372036854775808.0;
    if (number >= twoTo63)
        return int64Highest;
    if (number <= -twoTo63)
        return int64Lowest;
    return qRound64(number);
}

// Decimal digits with an optional sign, nothing else.
bool isDecimalInteger(QStringView text)
{
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        text = text.mid(1);
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

qint64 saturatedDecimal(const QString &raw)
{
    const QString text = raw.trimmed();
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    if (ok)
        return parsed;
    // Digits past the range: the sign tells which end.
    if (isDecimalInteger(text))
        return text.startsWith(u'-') ? int64Lowest : int64Highest;
    return 0;
}

} // namespace

qint64 int64(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        // Integers that fit are held exactly and keep all 64 bits.
        return isExactInteger(value) ? value.toInteger() : saturatedWhole(value.toDouble());
    case QJsonValue::String:
        return saturatedDecimal(value.toString());
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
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
