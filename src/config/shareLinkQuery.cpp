#include "config/shareLinkQuery.h"

ShareLinkQuery::ShareLinkQuery(const QUrl &link) : m_query(link.query(QUrl::FullyEncoded)) {}

QString ShareLinkQuery::value(QLatin1StringView name) const
{
    const QStringView query(m_query);
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype end = query.indexOf(QLatin1Char('&'), start);
        if (end < 0)
            end = query.size();
        const QStringView item = query.mid(start, end - start);
        if (item.startsWith(name) && (item.size() == name.size() || item.at(name.size()) == QLatin1Char('='))) {
            const QStringView encoded = item.mid(qMin(item.size(), name.size() + 1));
            if (!encoded.contains(QLatin1Char('%')))
                return encoded.toString();
            return QUrl::fromPercentEncoding(encoded.toLatin1());
        }
        start = end + 1;
    }
    return {};
}
