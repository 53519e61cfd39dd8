#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

// The DNS wire format as far as the client's resolver needs it: A and AAAA questions and
// the answers to them (RFC 1035, RFC 3596, negative caching after RFC 2308).
namespace DnsMessage {

enum RecordType : quint16 { TypeA = 1, TypeCname = 5, TypeSoa = 6, TypeAaaa = 28 };

// A classic UDP message without EDNS; anything longer must come over TCP.
constexpr int kMaxUdpSize = 512;

enum class Rcode { NoError, NameError, ServerFailure };

struct Response
{
    bool truncated = false;
    Rcode rcode = Rcode::NoError;
    // The addresses of the asked type that belong to the name, after its CNAME chain.
    QList<QHostAddress> addresses;
    // Seconds the answer may be kept: the smallest TTL along the answer, or for a negative
    // answer the SOA's negative TTL; 0 when it must not be kept.
    quint32 ttl = 0;
};

// The lower-case ASCII (ACE) form of a host name, without a final dot; empty when the name
// cannot be asked for (empty labels, labels above 63 bytes, names above 253 bytes).
QByteArray normalizedName(const QString &host);

// A recursive query for `name` (as given by normalizedName) and `type`.
QByteArray buildQuery(quint16 id, const QByteArray &name, quint16 type);

// Checks that `message` answers exactly that query (id, response flag, standard opcode, the
// same single question) and reads it. nullopt for anything malformed or not matching; such a
// message is to be ignored. A truncated response is returned with only `truncated` set.
std::optional<Response> parseResponse(const QByteArray &message, quint16 id, const QByteArray &name,
                                      quint16 type);

} // namespace DnsMessage
