#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// The reading rules shared by every record of the panel API. A rule never fails:
// a missing key (an undefined value), null or a value of another type gives the
// member type's default, so a reply of any shape still yields a complete record.
namespace API {

// Every element as text; a non-string element keeps its place as an empty string.
QStringList stringListFromJson(const QJsonArray &array);

// A JSON number whose value is whole and fits a signed 64-bit integer.
bool isExactInteger(const QJsonValue &value);

namespace JsonRead {

// Numbers (all 64 bits of integers, fractions rounded to the nearest whole), strings of
// decimal digits, true as 1; else 0. A number or digit string past the 64-bit range
// saturates at the end it passed, never wraps: a counter past the range stays the largest
// count, a limit past it the largest limit.
qint64 int64(const QJsonValue &value);
// Whole numbers within the signed 32-bit range only; numeric strings give 0.
int int32(const QJsonValue &value);
// Any JSON number; else 0.0.
double real(const QJsonValue &value);
// A JSON string; a number is not turned into text.
QString text(const QJsonValue &value);
// A backend message ("msg"): text, cut to the backend text limit.
QString message(const QJsonValue &value);
// JSON true only; 1 and "true" are false.
bool flag(const QJsonValue &value);
// The whole value of a number (-1 for a fraction or outside 64 bits), -1 for anything else.
qint64 wholeValue(const QJsonValue &value);

// Present only for a key that is there with a non-null value; a present value of
// another type holds the rule's default.
template <typename Rule>
auto optional(const QJsonObject &object, QLatin1String key, Rule rule) -> std::optional<decltype(rule(QJsonValue()))>
{
    if (!object.contains(key) || object.value(key).type() == QJsonValue::Null)
        return std::nullopt;
    return rule(object.value(key));
}

// One record per element, in order; an element that is not an object reads as an
// empty object, so nothing is skipped and the list is as long as the array.
template <typename Record, typename Reader>
std::vector<Record> list(const QJsonArray &array, Reader read)
{
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(array.size()));
    for (const auto element : array)
        records.push_back(read(element.toObject()));
    return records;
}

template <typename Record>
std::vector<Record> list(const QJsonArray &array)
{
    return list<Record>(array, &Record::fromJson);
}

// A whole reply: its "msg" and its "data" object (an empty object when "data" is
// missing or not an object) handed to the reader of the data record.
template <typename Envelope, typename DataReader>
Envelope envelope(const QJsonObject &reply, DataReader readData)
{
    Envelope response;
    response.msg = message(reply.value(QLatin1String("msg")));
    response.data = readData(reply.value(QLatin1String("data")).toObject());
    return response;
}

} // namespace JsonRead
} // namespace API

// Members bear the names of their JSON keys; reading through the member's own name
// keeps the two from drifting apart.
#define QUMO_API_READ(record, object, member, rule) \
    (record).member = API::JsonRead::rule(std::as_const(object)[QLatin1String(#member)])

#define QUMO_API_READ_OPTIONAL(record, object, member, rule) \
    (record).member = API::JsonRead::optional((object), QLatin1String(#member), &API::JsonRead::rule)
