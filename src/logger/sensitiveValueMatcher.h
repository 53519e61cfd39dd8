#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

// Finds every registered value in a text in one pass, whatever the number of values
// (an Aho-Corasick automaton over case-folded UTF-16 code units), and replaces each run
// of overlapping occurrences with a marker. Matching ignores case. Values shorter than
// four characters count only as whole words, so "abc" never eats into "abc1" or "xabc";
// a replaced value beside one ends its word as a space would.
// Immutable once built, so one instance can serve several threads.
class SensitiveValueMatcher
{
public:
    explicit SensitiveValueMatcher(const QStringList &values);

    bool isEmpty() const { return m_nodes.size() <= 1; }
    // Expects text whose surrogates are paired (see withPairedSurrogates).
    QString redact(const QString &text, const QString &marker) const;

    // Unpaired UTF-16 surrogates become U+FFFD, as they would on the way to UTF-8 anyway.
    // Values and texts go through it alike, so a value still matches its own occurrence.
    static QString withPairedSurrogates(const QString &text);

private:
    struct Edge
    {
        char16_t unit;
        int target;
    };
    struct Node
    {
        std::vector<Edge> edges; // sorted by unit
        int fail = 0;
        // The nearest node on the fail chain (this one included) that ends a value, or -1.
        int output = -1;
        // Length of the value ending here (0: none), and whether it must stand as a word.
        int length = 0;
        bool wholeWord = false;
    };

    int child(int node, char16_t unit) const;
    int step(int node, char16_t unit) const;
    void insert(const QString &foldedValue, bool wholeWord);
    void link();
    static void acceptBesideMarkers(const QString &text, std::vector<std::pair<qsizetype, qsizetype>> &heldBack,
                                    std::vector<qsizetype> &furthestEnd);

    std::vector<Node> m_nodes;
    // Where the root goes on each ASCII unit: most of a text never leaves the root.
    std::array<int, 128> m_rootAscii{};
};
