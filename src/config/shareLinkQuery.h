#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>

// The query of a share link, read item by item where QUrlQuery would first split the whole
// query into a list of pairs and then recode each name asked for. value() gives what
// QUrlQuery(link).queryItemValue(name, QUrl::FullyDecoded) gives: the first item of that
// name, "&" between items, the first "=" ending the name, "+" kept as it is.
class ShareLinkQuery
{
public:
    explicit ShareLinkQuery(const QUrl &link);

    // `name` is a plain ASCII parameter name (letters, digits, "-", "_").
    QString value(QLatin1StringView name) const;

private:
    QString m_query; // fully encoded, so "&", "=" and "%" in it are delimiters or escapes
};
