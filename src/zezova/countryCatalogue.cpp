#include "zezova/countryCatalogue.h"

#include <QHash>
#include <QStringList>

namespace {

struct Country
{
    const char *code;
    const char *english;
    const char *chinese;
};

// Ordered by region: North America, Asia and the Middle East, Europe, the rest.
constexpr Country countries[] = {
    {"US", "United States", "美国"},
    {"CA", "Canada", "加拿大"},
    {"MX", "Mexico", "墨西哥"},

    {"CN", "China", "中国"},
    {"HK", "Hong Kong", "香港"},
    {"MO", "Macao", "澳门"},
    {"TW", "Taiwan", "台湾"},
    {"JP", "Japan", "日本"},
    {"KR", "South Korea", "韩国"},
    {"KP", "North Korea", "朝鲜"},
    {"SG", "Singapore", "新加坡"},
    {"MY", "Malaysia", "马来西亚"},
    {"TH", "Thailand", "泰国"},
    {"VN", "Vietnam", "越南"},
    {"ID", "Indonesia", "印度尼西亚"},
    {"PH", "Philippines", "菲律宾"},
    {"KH", "Cambodia", "柬埔寨"},
    {"LA", "Laos", "老挝"},
    {"MM", "Myanmar", "缅甸"},
    {"IN", "India", "印度"},
    {"PK", "Pakistan", "巴基斯坦"},
    {"BD", "Bangladesh", "孟加拉国"},
    {"IL", "Israel", "以色列"},
    {"AE", "UAE", "阿联酋"},
    {"SA", "Saudi Arabia", "沙特阿拉伯"},
    {"TR", "Turkey", "土耳其"},

    {"GB", "United Kingdom", "英国"},
    {"DE", "Germany", "德国"},
    {"FR", "France", "法国"},
    {"IT", "Italy", "意大利"},
    {"ES", "Spain", "西班牙"},
    {"PT", "Portugal", "葡萄牙"},
    {"NL", "Netherlands", "荷兰"},
    {"BE", "Belgium", "比利时"},
    {"CH", "Switzerland", "瑞士"},
    {"AT", "Austria", "奥地利"},
    {"SE", "Sweden", "瑞典"},
    {"NO", "Norway", "挪威"},
    {"DK", "Denmark", "丹麦"},
    {"FI", "Finland", "芬兰"},
    {"IS", "Iceland", "冰岛"},
    {"IE", "Ireland", "爱尔兰"},
    {"PL", "Poland", "波兰"},
    {"CZ", "Czechia", "捷克"},
    {"HU", "Hungary", "匈牙利"},
    {"GR", "Greece", "希腊"},
    {"RO", "Romania", "罗马尼亚"},
    {"UA", "Ukraine", "乌克兰"},
    {"RU", "Russia", "俄罗斯"},

    {"BR", "Brazil", "巴西"},
    {"AR", "Argentina", "阿根廷"},
    {"CL", "Chile", "智利"},
    {"ZA", "South Africa", "南非"},
    {"EG", "Egypt", "埃及"},
    {"AU", "Australia", "澳大利亚"},
    {"NZ", "New Zealand", "新西兰"},
};

constexpr int northAmericaEnd = 3;
constexpr int asiaEnd = northAmericaEnd + 23;
constexpr int europeEnd = asiaEnd + 23;

QStringList codesBetween(int begin, int end)
{
    QStringList codes;
    for (int i = begin; i < end; ++i)
        codes << QString::fromLatin1(countries[i].code);
    return codes;
}

// Code (upper case) -> one of the names.
QHash<QString, QString> namesByCode(const char *Country::*name)
{
    QHash<QString, QString> out;
    for (const Country &country : countries)
        out.insert(QString::fromLatin1(country.code), QString::fromUtf8(country.*name));
    return out;
}

const QHash<QString, QString> &englishNames()
{
    static const QHash<QString, QString> table = namesByCode(&Country::english);
    return table;
}

const QHash<QString, QString> &chineseNames()
{
    static const QHash<QString, QString> table = namesByCode(&Country::chinese);
    return table;
}

const QHash<QString, QString> &codesByChineseName()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> out;
        for (const Country &country : countries)
            out.insert(QString::fromUtf8(country.chinese), QString::fromLatin1(country.code));
        // Two more spellings that tags use.
        out.insert(QStringLiteral("沙特"), QStringLiteral("SA"));
        out.insert(QStringLiteral("印尼"), QStringLiteral("ID"));
        return out;
    }();
    return table;
}

const QStringList &northAmerica()
{
    static const QStringList list = codesBetween(0, northAmericaEnd);
    return list;
}

const QStringList &asia()
{
    static const QStringList list = codesBetween(northAmericaEnd, asiaEnd);
    return list;
}

const QStringList &europe()
{
    static const QStringList list = codesBetween(asiaEnd, europeEnd);
    return list;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

QString normalizeClusterCode(const QString &cluster)
{
    const QString trimmed = cluster.trimmed();
    if (trimmed.size() == 2 && isAsciiLetter(trimmed.at(0)) && isAsciiLetter(trimmed.at(1)))
        return trimmed.toLower();
    return countryCodeForChineseName(trimmed).toLower();
}

int clusterRegionRank(const QString &cluster)
{
    const QString code = normalizeClusterCode(cluster).toUpper();
    if (code.isEmpty())
        return 3;
    if (northAmerica().contains(code))
        return 0;
    if (asia().contains(code))
        return 1;
    if (europe().contains(code))
        return 2;
    return 3;
}

QString englishCountryName(const QString &code)
{
    return englishNames().value(code.trimmed().toUpper());
}

QString countryCodeForChineseName(const QString &name)
{
    return codesByChineseName().value(name.trimmed());
}

QString chineseCountryName(const QString &code)
{
    return chineseNames().value(code.trimmed().toUpper());
}

QStringList catalogueCountryCodes()
{
    return codesBetween(0, int(std::size(countries)));
}
