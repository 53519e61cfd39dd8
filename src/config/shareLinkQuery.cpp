/*
 * Indexes a link's encoded query once as offsets into m_query, so value() decodes only the value
 * it returns.
 */
#include "config/shareLinkQuery.h"

ShareLinkQuery::ShareLinkQuery(const QUrl &link) : m_query(link.query(QUrl::FullyEncoded))
{
    const QStringView query(m_query);
    qsizetype start = 0;
    while (start < query.size()) {
        qsizetype end = query.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            end = query.size();
        const QStringView item = query.mid(start, end - start);
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const qsizetype nameSize = equals < 0 ? item.size() : equals;
        // "sni=a.b&x" gives the items {0, 3, 3} and {8, 1, 0}; a name without "=" has an empty
        // value.
        m_items.append({start, nameSize, equals < 0 ? 0 : item.size() - equals - 1});
        start = end + 1;
    }
}

QString ShareLinkQuery::value(QLatin1StringView name) const
{
    const QStringView query(m_query);
    for (const Item &item : m_items) {
        if (item.nameSize != name.size() || query.mid(item.start, item.nameSize) != name)
            continue;
        // For a last item without "=" this start lies past the end, where mid() gives an empty
        // view.
        const QStringView encoded = query.mid(item.start + item.nameSize + 1, item.valueSize);
        if (!encoded.contains(QLatin1Char('%')))
            return encoded.toString();
        return QUrl::fromPercentEncoding(encoded.toLatin1());
    }
    return {};
}
