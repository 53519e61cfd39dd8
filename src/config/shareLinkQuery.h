#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QUrl>
#include <QVarLengthArray>

// The query of a share link, split once into its items, where QUrlQuery would split it into
// decoded pairs and then recode each name asked for. value() gives what
// QUrlQuery(link).queryItemValue(name, QUrl::FullyDecoded) gives: the first item of that
// name, "&" between items, the first "=" ending the name, "+" kept as it is.
class ShareLinkQuery
{
public:
    explicit ShareLinkQuery(const QUrl &link);

    // `name` is a plain ASCII parameter name (letters, digits, "-", "_").
    QString value(QLatin1StringView name) const;

private:
    struct Item
    {
        qsizetype start;     // of the name
        qsizetype nameSize;
        qsizetype valueSize; // the value, still encoded, follows the name and its "="
    };

    QString m_query; // fully encoded, so "&", "=" and "%" in it are delimiters or escapes
    QVarLengthArray<Item, 16> m_items;
};
