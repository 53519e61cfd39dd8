#include "dns/dnsMessage.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

namespace DnsMessage {
namespace {

constexpr int kHeaderSize = 12;
constexpr int kMaxNameLength = 253;
constexpr int kMaxLabelLength = 63;
constexpr int kMaxCnameChain = 16;
constexpr quint16 kClassIn = 1;

quint16 read16(const QByteArray &data, int offset)
{
    return quint16((quint8(data[offset]) << 8) | quint8(data[offset + 1]));
}

quint32 read32(const QByteArray &data, int offset)
{
    return (quint32(read16(data, offset)) << 16) | read16(data, offset + 2);
}

void append16(QByteArray &data, quint16 value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xff));
}

// Reads a possibly compressed name at `offset` into lower-case dotted form and moves `offset`
// past it. Pointers must point strictly backwards, which rules out loops.
bool readName(const QByteArray &data, int &offset, QByteArray &name)
{
    name.clear();
    int position = offset;
    int end = -1;
    int lowestPointerTarget = offset;
    while (true) {
        if (position >= data.size())
            return false;
        const quint8 length = quint8(data[position]);
        if ((length & 0xc0) == 0xc0) {
            if (position + 1 >= data.size())
                return false;
            const int target = ((length & 0x3f) << 8) | quint8(data[position + 1]);
            if (end < 0)
                end = position + 2;
            if (target >= lowestPointerTarget)
                return false;
            lowestPointerTarget = target;
            position = target;
            continue;
        }
        if (length & 0xc0)
            return false; // the extended label types are not used in answers
        if (length == 0) {
            offset = end < 0 ? position + 1 : end;
            return true;
        }
        if (position + 1 + length > data.size())
            return false;
        if (!name.isEmpty())
            name.append('.');
        name.append(data.mid(position + 1, length).toLower());
        if (name.size() > kMaxNameLength)
            return false;
        position += 1 + length;
    }
}

struct Record
{
    QByteArray owner;
    quint16 type = 0;
    quint16 klass = 0;
    quint32 ttl = 0;
    int dataOffset = 0;
    int dataLength = 0;
};

bool readRecord(const QByteArray &data, int &offset, Record &record)
{
    if (!readName(data, offset, record.owner))
        return false;
    if (offset + 10 > data.size())
        return false;
    record.type = read16(data, offset);
    record.klass = read16(data, offset + 2);
    // A TTL with the top bit set is treated as zero (RFC 2181, 8).
    const quint32 ttl = read32(data, offset + 4);
    record.ttl = (ttl & 0x80000000u) ? 0 : ttl;
    record.dataLength = read16(data, offset + 8);
    record.dataOffset = offset + 10;
    offset = record.dataOffset + record.dataLength;
    return offset <= data.size();
}

} // namespace

QByteArray normalizedName(const QString &host)
{
    QString trimmed = host.trimmed();
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return {};
    const QByteArray ace = QUrl::toAce(trimmed).toLower();
    if (ace.isEmpty() || ace.size() > kMaxNameLength)
        return {};
    for (const QByteArray &label : ace.split('.')) {
        if (label.isEmpty() || label.size() > kMaxLabelLength)
            return {};
    }
    return ace;
}

QByteArray buildQuery(quint16 id, const QByteArray &name, quint16 type)
{
    QByteArray query;
    query.reserve(kHeaderSize + name.size() + 6);
    append16(query, id);
    append16(query, 0x0100); // standard query, recursion desired
    append16(query, 1);      // one question
    append16(query, 0);
    append16(query, 0);
    append16(query, 0);
    for (const QByteArray &label : name.split('.')) {
        query.append(char(label.size()));
        query.append(label);
    }
    query.append('\0');
    append16(query, type);
    append16(query, kClassIn);
    return query;
}

std::optional<Response> parseResponse(const QByteArray &message, quint16 id, const QByteArray &name,
                                      quint16 type)
{
    if (message.size() < kHeaderSize || read16(message, 0) != id)
        return std::nullopt;
    const quint16 flags = read16(message, 2);
    const bool isResponse = flags & 0x8000;
    const int opcode = (flags >> 11) & 0xf;
    if (!isResponse || opcode != 0)
        return std::nullopt;
    const int questions = read16(message, 4);
    const int answers = read16(message, 6);
    const int authorities = read16(message, 8);
    if (questions != 1)
        return std::nullopt;

    int offset = kHeaderSize;
    QByteArray questionName;
    if (!readName(message, offset, questionName) || offset + 4 > message.size())
        return std::nullopt;
    if (questionName != name || read16(message, offset) != type || read16(message, offset + 2) != kClassIn)
        return std::nullopt;
    offset += 4;

    Response response;
    if (flags & 0x0200) {
        response.truncated = true;
        return response;
    }
    switch (flags & 0xf) {
    case 0: response.rcode = Rcode::NoError; break;
    case 3: response.rcode = Rcode::NameError; break;
    default: response.rcode = Rcode::ServerFailure; return response;
    }

    QList<Record> answerRecords;
    for (int i = 0; i < answers; ++i) {
        Record record;
        if (!readRecord(message, offset, record))
            return std::nullopt;
        if (record.klass != kClassIn)
            continue;
        if (record.type == TypeA && record.dataLength != 4)
            return std::nullopt;
        if (record.type == TypeAaaa && record.dataLength != 16)
            return std::nullopt;
        answerRecords.append(record);
    }

    // Follow the CNAME chain from the asked name; only records of names on it count.
    QByteArray current = name;
    QSet<QByteArray> chain{current};
    quint32 ttl = 0xffffffffu;
    for (int step = 0; step < kMaxCnameChain; ++step) {
        const auto cname = std::find_if(answerRecords.cbegin(), answerRecords.cend(), [&](const Record &r) {
            return r.type == TypeCname && r.owner == current;
        });
        if (cname == answerRecords.cend())
            break;
        int targetOffset = cname->dataOffset;
        QByteArray target;
        if (!readName(message, targetOffset, target) || targetOffset != cname->dataOffset + cname->dataLength)
            return std::nullopt;
        if (chain.contains(target))
            break;
        ttl = std::min(ttl, cname->ttl);
        chain.insert(target);
        current = target;
    }
    for (const Record &record : std::as_const(answerRecords)) {
        if (record.type != type || !chain.contains(record.owner))
            continue;
        const auto *bytes = reinterpret_cast<const quint8 *>(message.constData() + record.dataOffset);
        if (type == TypeA) {
            response.addresses.append(QHostAddress(quint32((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3])));
        } else {
            response.addresses.append(QHostAddress(bytes));
        }
        ttl = std::min(ttl, record.ttl);
    }

    if (!response.addresses.isEmpty() && response.rcode == Rcode::NoError) {
        response.ttl = ttl;
        return response;
    }

    // A negative answer may be kept only as long as the zone's SOA allows (RFC 2308, 5).
    response.addresses.clear();
    response.ttl = 0;
    for (int i = 0; i < authorities; ++i) {
        Record record;
        if (!readRecord(message, offset, record))
            return std::nullopt;
        if (record.type != TypeSoa || record.klass != kClassIn)
            continue;
        int field = record.dataOffset;
        QByteArray ignored;
        if (!readName(message, field, ignored) || !readName(message, field, ignored))
            return std::nullopt;
        if (field + 20 != record.dataOffset + record.dataLength)
            return std::nullopt;
        response.ttl = std::min(record.ttl, read32(message, field + 16));
        break;
    }
    return response;
}

} // namespace DnsMessage
