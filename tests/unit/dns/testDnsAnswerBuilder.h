#pragma once

#include <QByteArray>
#include <QHostAddress>

// Writes DNS answers byte by byte, the way servers do (compression included), so tests
// can also write broken ones.
class TestDnsAnswerBuilder
{
public:
    // A header with `id` and `flags`, then `questionWire` (name, type and class as sent).
    TestDnsAnswerBuilder(quint16 id, quint16 flags, const QByteArray &questionWire);
    // The same for a question built from a dotted name and a type.
    TestDnsAnswerBuilder(quint16 id, quint16 flags, const QByteArray &name, quint16 type);

    void record(const QByteArray &ownerWire, quint16 type, quint32 ttl, const QByteArray &rdata,
                bool authority = false);
    // An A or AAAA record for the question's name.
    void address(const QHostAddress &address, quint32 ttl);
    QByteArray finish() const;
    qsizetype size() const { return m_data.size(); }

    static QByteArray encodeName(const QByteArray &dotted);
    static QByteArray pointer(int offset);
    static QByteArray rdata(const QHostAddress &address);
    static void append16(QByteArray &data, quint16 value);
    static void append32(QByteArray &data, quint32 value);

private:
    QByteArray m_data;
    int m_answers = 0;
    int m_authorities = 0;
};
