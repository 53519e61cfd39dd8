#include "testDnsAnswerBuilder.h"

TestDnsAnswerBuilder::TestDnsAnswerBuilder(quint16 id, quint16 flags, const QByteArray &questionWire)
{
    append16(m_data, id);
    append16(m_data, flags);
    append16(m_data, 1);
    append16(m_data, 0);
    append16(m_data, 0);
    append16(m_data, 0);
    m_data.append(questionWire);
}

TestDnsAnswerBuilder::TestDnsAnswerBuilder(quint16 id, quint16 flags, const QByteArray &name, quint16 type)
    : TestDnsAnswerBuilder(id, flags, [&] {
        QByteArray question = encodeName(name);
        append16(question, type);
        append16(question, 1);
        return question;
    }())
{
}

void TestDnsAnswerBuilder::record(const QByteArray &ownerWire, quint16 type, quint32 ttl, const QByteArray &rdata,
                                  bool authority)
{
    m_data.append(ownerWire);
    append16(m_data, type);
    append16(m_data, 1);
    append32(m_data, ttl);
    append16(m_data, quint16(rdata.size()));
    m_data.append(rdata);
    if (authority)
        ++m_authorities;
    else
        ++m_answers;
}

void TestDnsAnswerBuilder::address(const QHostAddress &address, quint32 ttl)
{
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    record(pointer(12), v4 ? 1 : 28, ttl, rdata(address));
}

QByteArray TestDnsAnswerBuilder::finish() const
{
    QByteArray out = m_data;
    out[6] = char(m_answers >> 8);
    out[7] = char(m_answers & 0xff);
    out[8] = char(m_authorities >> 8);
    out[9] = char(m_authorities & 0xff);
    return out;
}

QByteArray TestDnsAnswerBuilder::encodeName(const QByteArray &dotted)
{
    QByteArray out;
    for (const QByteArray &label : dotted.split('.')) {
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
    return out;
}

QByteArray TestDnsAnswerBuilder::pointer(int offset)
{
    QByteArray out;
    append16(out, quint16(0xc000 | offset));
    return out;
}

QByteArray TestDnsAnswerBuilder::rdata(const QHostAddress &address)
{
    QByteArray out;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        append32(out, address.toIPv4Address());
    } else {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        out.append(reinterpret_cast<const char *>(bytes.c), 16);
    }
    return out;
}

void TestDnsAnswerBuilder::append16(QByteArray &data, quint16 value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xff));
}

void TestDnsAnswerBuilder::append32(QByteArray &data, quint32 value)
{
    append16(data, quint16(value >> 16));
    append16(data, quint16(value & 0xffff));
}
