#include "foundation/jsonText.h"

#include <QChar>

namespace {

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    const char escape[] = {'\\', 'u', hexDigit(unit >> 12), hexDigit((unit >> 8) & 0xF), hexDigit((unit >> 4) & 0xF),
                           hexDigit(unit & 0xF)};
    out.append(escape, sizeof escape);
}

} // namespace

void appendJsonString(QByteArray &out, QStringView text)
{
    out.append('"');
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    while (at != end) {
        const char16_t unit = *at++;
        if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
            // A run of plain ASCII goes in at once.
            const char16_t *runEnd = at;
            while (runEnd != end && *runEnd >= 0x20 && *runEnd < 0x80 && *runEnd != u'"' && *runEnd != u'\\')
                ++runEnd;
            const qsizetype from = out.size();
            out.resize(from + (runEnd - at) + 1);
            char *write = out.data() + from;
            *write++ = char(unit);
            while (at != runEnd)
                *write++ = char(*at++);
        } else if (unit < 0x80) {
            switch (unit) {
            case u'"': out.append("\\\"", 2); break;
            case u'\\': out.append("\\\\", 2); break;
            case u'\b': out.append("\\b", 2); break;
            case u'\f': out.append("\\f", 2); break;
            case u'\n': out.append("\\n", 2); break;
            case u'\r': out.append("\\r", 2); break;
            case u'\t': out.append("\\t", 2); break;
            default: appendUnicodeEscape(out, unit); break;
            }
        } else if (unit < 0x800) {
            out.append(char(0xC0 | (unit >> 6)));
            out.append(char(0x80 | (unit & 0x3F)));
        } else if (!QChar::isSurrogate(unit)) {
            out.append(char(0xE0 | (unit >> 12)));
            out.append(char(0x80 | ((unit >> 6) & 0x3F)));
            out.append(char(0x80 | (unit & 0x3F)));
        } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
            const char32_t point = QChar::surrogateToUcs4(unit, *at++);
            out.append(char(0xF0 | (point >> 18)));
            out.append(char(0x80 | ((point >> 12) & 0x3F)));
            out.append(char(0x80 | ((point >> 6) & 0x3F)));
            out.append(char(0x80 | (point & 0x3F)));
        } else {
            appendUnicodeEscape(out, unit);
        }
    }
    out.append('"');
}
