#include "logger/redaction.h"

#include "logger/sensitiveValueMatcher.h"
#include "logger/sensitiveValueRegistry.h"

#include <QHostAddress>
#include <QList>
#include <QRegularExpression>

#include <utility>

namespace {

const QString redactedMarker = QStringLiteral("[redacted]");
const QString addressMarker = QStringLiteral("[redacted address]");
const QString shareLinkMarker = QStringLiteral("[redacted VPN URI]");
const QString bearerMarker = QStringLiteral("Bearer [redacted]");
const QString tokenMarker = QStringLiteral("[redacted token]");

// Compiled once and shared; never destroyed so late records can still be redacted.
struct RedactionPatterns
{
    QRegularExpression shareLink{
        QStringLiteral(R"re((?i)\b(?:ssr?|vmess|vless|trojan|hysteria2?|hy2|tuic|socks5?)://[^\s"<>]+)re")};
    QRegularExpression bearer{QStringLiteral(R"re((?i)\bBearer\s+[^\s",;]+)re")};
    QRegularExpression jwt{QStringLiteral(R"re(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)re")};
    QRegularExpression keyValue{QStringLiteral(
        R"re((?i)(?<!\w)["']?(?:access[_-]?token|refresh[_-]?token|token|password|passwd|secret|authorization|private[_-]?key|uuid)["']?\s*[:=]\s*(?:"((?:\\.|[^"\\])*)"|'((?:\\.|[^'\\])*)'|(\[redacted(?: token)?\]|(?:\\.|[^\s"'\\&,;\}\]])+)))re")};
    QRegularExpression ipv4{QStringLiteral(R"re(\b(?:\d{1,3}\.){3}\d{1,3}\b)re")};
    QRegularExpression ipv6{
        QStringLiteral(R"re((?<![\w:}.-])(?:[a-fA-F0-9]{0,4}:){2,}[a-fA-F0-9:.]*(?:%[\w.-]+)?(?![\w:.%-]|\s*\())re"),
        QRegularExpression::UseUnicodePropertiesOption};
};

const RedactionPatterns &patterns()
{
    static const RedactionPatterns *compiled = new RedactionPatterns;
    return *compiled;
}

using Span = std::pair<qsizetype, qsizetype>;

// Replaces spans collected left to right (they never overlap) in one pass over the text;
// replacing them one by one would move the rest of the text each time.
void replaceSpans(QString &text, const QList<Span> &spans, const QString &marker)
{
    if (spans.isEmpty())
        return;
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (const Span &span : spans) {
        result += QStringView(text).mid(from, span.first - from);
        result += marker;
        from = span.first + span.second;
    }
    result += QStringView(text).mid(from);
    text = std::move(result);
}

void redactKeyValues(QString &text)
{
    QList<Span> spans;
    auto it = patterns().keyValue.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        for (int group = 1; group <= 3; ++group) {
            if (match.capturedStart(group) >= 0) {
                spans.append({match.capturedStart(group), match.capturedLength(group)});
                break;
            }
        }
    }
    replaceSpans(text, spans, redactedMarker);
}

// The next dot-separated number of an address the IPv4 pattern matched (ASCII digits only).
int nextOctet(QStringView address, qsizetype &at)
{
    int value = 0;
    for (; at < address.size() && address[at] != QLatin1Char('.'); ++at)
        value = value * 10 + (address[at].unicode() - u'0');
    ++at;
    return value;
}

bool isPrivateIpv4(QStringView address)
{
    qsizetype at = 0;
    const int a = nextOctet(address, at);
    const int b = nextOctet(address, at);
    return a == 0 || a == 10 || a == 127 || (a == 192 && b == 168) || (a == 169 && b == 254)
        || (a == 172 && b >= 16 && b <= 31);
}

void redactIpv4(QString &text)
{
    QList<Span> spans;
    auto it = patterns().ipv4.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!isPrivateIpv4(match.capturedView()))
            spans.append({match.capturedStart(), match.capturedLength()});
    }
    replaceSpans(text, spans, addressMarker);
}

bool isPublicIpv6(const QString &candidate)
{
    QHostAddress address;
    if (!address.setAddress(candidate) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    return !address.isLoopback() && !address.isLinkLocal() && address != QHostAddress(QHostAddress::AnyIPv6);
}

void redactIpv6(QString &text)
{
    QList<Span> spans;
    auto it = patterns().ipv6.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (isPublicIpv6(match.captured()))
            spans.append({match.capturedStart(), match.capturedLength()});
    }
    replaceSpans(text, spans, addressMarker);
}

// Which ASCII characters a text holds: a pattern whose every match needs a character the
// text lacks is not run at all. Replacements only remove text and add their marker, so the
// set of the text before them, joined with the markers', still holds everything that can be
// in the text after them.
class AsciiSet
{
public:
    explicit AsciiSet(QStringView text) { add(text); }

    void add(QStringView text)
    {
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            if (unit < 128)
                m_bits[unit >> 6] |= quint64(1) << (unit & 63);
        }
    }
    bool has(char c) const { return m_bits[uchar(c) >> 6] & (quint64(1) << (uchar(c) & 63)); }
    bool hasAnyDigit() const
    {
        constexpr quint64 digits = quint64(0x3FF) << '0';
        return m_bits[0] & digits;
    }

private:
    quint64 m_bits[2] = {0, 0};
};

// The unit lower-cased as the patterns' case-insensitive matching sees it: ASCII letters,
// and the two letters outside ASCII that match "s" and "k".
char16_t foldedForPatterns(char16_t unit)
{
    if (unit == 0x017F)
        return u's';
    if (unit == 0x212A)
        return u'k';
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit | 0x20) : unit;
}

// Whether the text holds the lower-case ASCII word in any case, without folding the text.
bool containsAsciiIgnoringCase(QStringView text, QLatin1String lowerWord)
{
    const qsizetype last = text.size() - lowerWord.size();
    for (qsizetype i = 0; i <= last; ++i) {
        qsizetype k = 0;
        while (k < lowerWord.size() && foldedForPatterns(text[i + k].unicode()) == char16_t(lowerWord[k].unicode()))
            ++k;
        if (k == lowerWord.size())
            return true;
    }
    return false;
}

// Whether some "://" follows one of the share-link schemes: a share link cannot match
// without, so most web addresses never reach the pattern.
bool mayHoldShareLink(QStringView text)
{
    static const char *const schemes[] = {"ss", "ssr", "vmess", "vless", "trojan", "hysteria", "hysteria2",
                                          "hy2", "tuic", "socks", "socks5"};
    // Each colon is found with the vectorised one-character search, then checked for "//".
    for (qsizetype at = text.indexOf(u':'); at >= 0; at = text.indexOf(u':', at + 1)) {
        if (!text.sliced(at + 1).startsWith(u"//"))
            continue;
        for (const char *scheme : schemes) {
            const qsizetype length = qsizetype(qstrlen(scheme));
            if (length > at)
                continue;
            qsizetype k = 0;
            while (k < length && foldedForPatterns(text[at - length + k].unicode()) == char16_t(scheme[k]))
                ++k;
            if (k == length)
                return true;
        }
    }
    return false;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Whether two colons stand at most four hex digits apart, which every IPv6 match needs.
bool mayHoldIpv6(QStringView text)
{
    for (qsizetype at = text.indexOf(u':'); at >= 0; at = text.indexOf(u':', at + 1)) {
        qsizetype next = at + 1;
        while (next < text.size() && next - at <= 5 && isHexDigit(text[next]))
            ++next;
        if (next < text.size() && next - at <= 5 && text[next] == u':')
            return true;
    }
    return false;
}

} // namespace

QString redactSensitiveText(const QString &text)
{
    return redactSensitiveText(text, sensitiveValueRegistry());
}

QString redactSensitiveText(const QString &text, const SensitiveValueRegistry &registry)
{
    // PCRE refuses subjects with unpaired surrogates (nothing would match, so nothing
    // would be redacted).
    QString result = registry.matcher()->redact(SensitiveValueMatcher::withPairedSurrogates(text), redactedMarker);
    // Each pattern runs only where the text holds what it needs to match.
    const RedactionPatterns &p = patterns();
    AsciiSet present(result);
    if (present.has(':') && present.has('/') && mayHoldShareLink(result)) {
        result.replace(p.shareLink, shareLinkMarker);
        present.add(shareLinkMarker);
    }
    if ((present.has('b') || present.has('B')) && containsAsciiIgnoringCase(result, QLatin1String("bearer"))) {
        result.replace(p.bearer, bearerMarker);
        present.add(bearerMarker);
    }
    if (present.has('J') && present.has('y') && result.contains(QLatin1String("eyJ"))) {
        result.replace(p.jwt, tokenMarker);
        present.add(tokenMarker);
    }
    if (present.has('=') || present.has(':')) {
        redactKeyValues(result);
        present.add(redactedMarker);
    }
    if (present.has('.') && present.hasAnyDigit()) {
        redactIpv4(result);
        present.add(addressMarker);
    }
    if (present.has(':') && mayHoldIpv6(result))
        redactIpv6(result);
    return result;
}
