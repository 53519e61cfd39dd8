#include "logger/sensitiveValueMatcher.h"

#include <algorithm>
#include <deque>

namespace {

constexpr int kWholeWordBelow = 4;

char16_t folded(char16_t unit)
{
    // Most log text is ASCII, whose case folding is plain lower-casing.
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    return QChar(unit).toCaseFolded().unicode();
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

SensitiveValueMatcher::SensitiveValueMatcher(const QStringList &values)
{
    m_nodes.emplace_back();
    for (const QString &value : values) {
        if (value.isEmpty())
            continue;
        QString key = withPairedSurrogates(value);
        for (QChar &c : key)
            c = QChar(folded(c.unicode()));
        insert(key, value.size() < kWholeWordBelow);
    }
    link();
}

QString SensitiveValueMatcher::withPairedSurrogates(const QString &text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

int SensitiveValueMatcher::child(int node, char16_t unit) const
{
    const std::vector<Edge> &edges = m_nodes[std::size_t(node)].edges;
    const auto it = std::lower_bound(edges.begin(), edges.end(), unit,
                                     [](const Edge &edge, char16_t wanted) { return edge.unit < wanted; });
    return it != edges.end() && it->unit == unit ? it->target : -1;
}

int SensitiveValueMatcher::step(int node, char16_t unit) const
{
    if (node == 0 && unit < m_rootAscii.size())
        return m_rootAscii[unit];
    for (;;) {
        const int next = child(node, unit);
        if (next >= 0)
            return next;
        if (node == 0)
            return 0;
        node = m_nodes[std::size_t(node)].fail;
        if (node == 0 && unit < m_rootAscii.size())
            return m_rootAscii[unit];
    }
}

void SensitiveValueMatcher::insert(const QString &foldedValue, bool wholeWord)
{
    int node = 0;
    for (const QChar c : foldedValue) {
        const char16_t unit = c.unicode();
        int next = child(node, unit);
        if (next < 0) {
            next = int(m_nodes.size());
            m_nodes.emplace_back();
            std::vector<Edge> &edges = m_nodes[std::size_t(node)].edges;
            const auto at = std::lower_bound(edges.begin(), edges.end(), unit,
                                             [](const Edge &edge, char16_t wanted) { return edge.unit < wanted; });
            edges.insert(at, Edge{unit, next});
        }
        node = next;
    }
    m_nodes[std::size_t(node)].length = int(foldedValue.size());
    m_nodes[std::size_t(node)].wholeWord = wholeWord;
}

void SensitiveValueMatcher::link()
{
    for (char16_t unit = 0; unit < m_rootAscii.size(); ++unit)
        m_rootAscii[unit] = std::max(child(0, unit), 0);
    std::deque<int> queue;
    for (const Edge &edge : m_nodes[0].edges) {
        m_nodes[std::size_t(edge.target)].fail = 0;
        queue.push_back(edge.target);
    }
    m_nodes[0].output = -1;
    for (const Edge &edge : m_nodes[0].edges) {
        Node &first = m_nodes[std::size_t(edge.target)];
        first.output = first.length > 0 ? edge.target : -1;
    }
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        for (const Edge &edge : m_nodes[std::size_t(node)].edges) {
            const int fail = step(m_nodes[std::size_t(node)].fail, edge.unit);
            Node &target = m_nodes[std::size_t(edge.target)];
            target.fail = fail == edge.target ? 0 : fail;
            target.output = target.length > 0 ? edge.target : m_nodes[std::size_t(target.fail)].output;
            queue.push_back(edge.target);
        }
    }
}

QString SensitiveValueMatcher::redact(const QString &text, const QString &marker) const
{
    if (isEmpty() || text.isEmpty())
        return text;

    // For each start position, the furthest end of an occurrence starting there (-1: none).
    std::vector<qsizetype> furthestEnd;
    int state = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        state = step(state, folded(text.at(i).unicode()));
        for (int out = m_nodes[std::size_t(state)].output; out >= 0;
             out = m_nodes[std::size_t(m_nodes[std::size_t(out)].fail)].output) {
            const Node &match = m_nodes[std::size_t(out)];
            const qsizetype start = i - match.length + 1;
            if (match.wholeWord
                && ((start > 0 && isWordCharacter(text.at(start - 1))) || (i + 1 < size && isWordCharacter(text.at(i + 1)))))
                continue;
            if (furthestEnd.empty())
                furthestEnd.assign(std::size_t(size), -1);
            furthestEnd[std::size_t(start)] = std::max(furthestEnd[std::size_t(start)], i);
        }
    }
    if (furthestEnd.empty())
        return text;

    // Overlapping occurrences form one run, replaced by one marker; text between runs stays.
    QString result;
    result.reserve(size);
    qsizetype copyFrom = 0;
    for (qsizetype p = 0; p < size; ++p) {
        qsizetype runEnd = furthestEnd[std::size_t(p)];
        if (runEnd < 0)
            continue;
        for (qsizetype q = p + 1; q <= runEnd; ++q)
            runEnd = std::max(runEnd, furthestEnd[std::size_t(q)]);
        result.append(QStringView(text).mid(copyFrom, p - copyFrom));
        result.append(marker);
        copyFrom = runEnd + 1;
        p = runEnd;
    }
    result.append(QStringView(text).mid(copyFrom));
    return result;
}
