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

// Whether the text beside an occurrence lets a whole-word value stand there: the text's end,
// a character that is no part of a word, or a character that is replaced anyway.
bool standsApart(const QString &text, qsizetype beside, const std::vector<bool> &replaced)
{
    return beside < 0 || beside >= text.size() || !isWordCharacter(text.at(beside)) || replaced[std::size_t(beside)];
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

// A marker ends a word as a space does: a short value left beside one would read as a word
// of its own once the text next to it is gone ("xy" of "xylongsecret" with "longsecret"
// replaced). Each held-back occurrence whose neighbours are replaced or stand apart is
// replaced too, until no more changes, so a value between two others follows them.
void SensitiveValueMatcher::acceptBesideMarkers(const QString &text, std::vector<std::pair<qsizetype, qsizetype>> &heldBack,
                                                std::vector<qsizetype> &furthestEnd)
{
    std::vector<bool> replaced(std::size_t(text.size()), false);
    qsizetype reach = -1;
    for (qsizetype p = 0; p < text.size(); ++p) {
        reach = std::max(reach, furthestEnd[std::size_t(p)]);
        replaced[std::size_t(p)] = p <= reach;
    }
    for (bool changed = !heldBack.empty(); changed;) {
        changed = false;
        std::erase_if(heldBack, [&](const std::pair<qsizetype, qsizetype> &occurrence) {
            const auto [start, end] = occurrence;
            if (!standsApart(text, start - 1, replaced) || !standsApart(text, end + 1, replaced))
                return false;
            furthestEnd[std::size_t(start)] = std::max(furthestEnd[std::size_t(start)], end);
            for (qsizetype p = start; p <= end; ++p)
                replaced[std::size_t(p)] = true;
            changed = true;
            return true;
        });
    }
}

QString SensitiveValueMatcher::redact(const QString &text, const QString &marker) const
{
    if (isEmpty() || text.isEmpty())
        return text;

    // For each start position, the furthest end of an occurrence starting there (-1: none).
    std::vector<qsizetype> furthestEnd;
    const qsizetype size = text.size();
    const auto accept = [&](qsizetype start, qsizetype end) {
        if (furthestEnd.empty())
            furthestEnd.assign(std::size_t(size), -1);
        furthestEnd[std::size_t(start)] = std::max(furthestEnd[std::size_t(start)], end);
    };
    // Whole-word occurrences with a letter, digit or underscore beside them, kept back until
    // the text beside them turns out to be replaced as well.
    std::vector<std::pair<qsizetype, qsizetype>> heldBack;
    int state = 0;
    for (qsizetype i = 0; i < size; ++i) {
        state = step(state, folded(text.at(i).unicode()));
        for (int out = m_nodes[std::size_t(state)].output; out >= 0;
             out = m_nodes[std::size_t(m_nodes[std::size_t(out)].fail)].output) {
            const Node &match = m_nodes[std::size_t(out)];
            const qsizetype start = i - match.length + 1;
            if (match.wholeWord
                && ((start > 0 && isWordCharacter(text.at(start - 1))) || (i + 1 < size && isWordCharacter(text.at(i + 1))))) {
                heldBack.emplace_back(start, i);
                continue;
            }
            accept(start, i);
        }
    }
    if (furthestEnd.empty())
        return text;
    acceptBesideMarkers(text, heldBack, furthestEnd);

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
