#pragma once

#include <QString>
#include <QStringList>

// The fixed catalogue of the countries and regions that route clusters name, either by a
// two-letter code or by a Chinese name.

// The lower-case two-letter code of a cluster (any two ASCII letters, or a catalogued Chinese
// name); "" otherwise.
QString normalizeClusterCode(const QString &cluster);
// 0 North America, 1 Asia and the Middle East, 2 Europe, 3 anything else.
int clusterRegionRank(const QString &cluster);
QString englishCountryName(const QString &code);
QString countryCodeForChineseName(const QString &name);
QString chineseCountryName(const QString &code);
// Every catalogued code, upper case, in catalogue order.
QStringList catalogueCountryCodes();
