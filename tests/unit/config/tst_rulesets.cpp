// Reads the bundled rule sets back in the engine's binary rule-set format, version 1,
// and checks that they hold exactly what the source lists in tools/rulesets/sources say.
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <zlib.h>

#include "testProfile.h"

namespace {

// Ends a key that stands for the subdomains of a suffix; expectedKeys() appends it and matches()
// looks for it after a dot.
constexpr char kPrefixLabel = '\r';

// A forward-only cursor over the inflated bytes. A read returns nullopt when too few bytes are
// left, and nullopt compares unequal to a number, so callers can test a read and its value in one
// comparison.
class Reader
{
public:
    explicit Reader(QByteArray data) : m_data(std::move(data)) {}
    bool atEnd() const { return m_pos == m_data.size(); }
    std::optional<quint8> byte()
    {
        if (m_pos >= m_data.size())
            return std::nullopt;
        return quint8(m_data.at(m_pos++));
    }
    // Takes seven bits per byte, lowest group first, until a byte has its top bit clear: 0xAC 0x02
    // gives 0x2C + (2 << 7) = 300. Ten bytes that all have the top bit set give nullopt.
    std::optional<quint64> uvarint()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const auto b = byte();
            if (!b)
                return std::nullopt;
            value |= quint64(*b & 0x7F) << shift;
            if (!(*b & 0x80))
                return value;
        }
        return std::nullopt;
    }
    std::optional<quint64> bigEndian64()
    {
        quint64 value = 0;
        for (int i = 0; i < 8; ++i) {
            const auto b = byte();
            if (!b)
                return std::nullopt;
            value = (value << 8) | *b;
        }
        return value;
    }
    std::optional<QByteArray> bytes(quint64 count)
    {
        // Compared as unsigned before the cast, so a huge count is refused instead of becoming a
        // negative length.
        if (count > quint64(m_data.size() - m_pos))
            return std::nullopt;
        const QByteArray out = m_data.mid(m_pos, qsizetype(count));
        m_pos += qsizetype(count);
        return out;
    }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

// Returns an empty array unless the input is one complete zlib stream with nothing after it.
QByteArray inflate(const QByteArray &compressed)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    char buffer[4096];
    int result = Z_OK;
    // Collects the output in pieces of up to 4096 bytes. On truncated input zlib can make no more
    // progress and reports an error, which ends the loop.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = ::inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return complete ? out : QByteArray();
}

// Bits count from the low end of each word: index 70 is bit 6 of word 1. An index past the last
// word reads as 0, so trailing zero words may be left out.
bool bit(const QList<quint64> &words, qsizetype index)
{
    return index >> 6 < words.size() && (words.at(index >> 6) >> (index & 63)) & 1;
}

// Walks the level-order trie: each node is a run of 0 bits (one per child label) ended by
// a 1 bit; the k-th 0 bit overall leads to node k+1.
QSet<QByteArray> trieKeys(const QList<quint64> &leaves, const QList<quint64> &bitmap, const QByteArray &labels)
{
    // First pass: give each node its labels and child numbers. Bits 0,0,1,1,1 with labels "ab"
    // give node 0 the children a (node 1) and b (node 2), both without children of their own.
    QList<QList<std::pair<char, qsizetype>>> children(1);
    qsizetype node = 0;
    qsizetype nextChild = 1;
    qsizetype labelIndex = 0;
    // Stops once every node found so far is closed, so padding bits in the last word are not taken
    // for children.
    for (qsizetype i = 0; i < bitmap.size() * 64 && node < children.size(); ++i) {
        if (bit(bitmap, i)) {
            ++node;
            continue;
        }
        if (labelIndex >= labels.size())
            return {};
        children[node].append({labels.at(labelIndex++), nextChild++});
        children.resize(std::max(children.size(), nextChild));
    }
    if (labelIndex != labels.size())
        return {};
    QSet<QByteArray> keys;
    // Second pass: collect the label path of each node marked in `leaves`. The key is passed by
    // value, so siblings do not see each other's labels. A child's number is above its parent's,
    // so the recursion ends.
    std::function<void(qsizetype, QByteArray)> walk = [&](qsizetype id, QByteArray key) {
        if (bit(leaves, id))
            keys.insert(key);
        for (const auto &[label, child] : children.at(id))
            walk(child, key + label);
    };
    walk(0, {});
    return keys;
}

QStringList sourceList(const QString &tag)
{
    QFile file(qEnvironmentVariable("QUMO_SOURCE_DIR") + "/tools/rulesets/sources/" + tag + ".txt");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // Cuts the line at the first '#', so "a.cn # note" gives "a.cn" and a line with only a
        // comment gives nothing.
        const QString line = QString::fromUtf8(raw.left(raw.indexOf('#') < 0 ? raw.size() : raw.indexOf('#'))).trimmed();
        if (!line.isEmpty())
            entries.append(line);
    }
    return entries;
}

QByteArray reversed(const QString &text)
{
    QByteArray bytes = text.toLower().toUtf8();
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

QSet<QByteArray> expectedKeys(const QStringList &entries)
{
    QSet<QByteArray> keys;
    for (const QString &entry : entries) {
        if (entry.startsWith("full:")) {
            keys.insert(reversed(entry.mid(5)));
        } else {
            keys.insert(reversed(entry));
            // A plain entry covers the domain and its subdomains, hence two keys: baidu.com gives
            // "moc.udiab" and "moc.udiab." plus the label. A "full:" entry gives the first kind
            // alone.
            keys.insert(reversed("." + entry) + kPrefixLabel);
        }
    }
    return keys;
}

// Does the trie hold the domain as the engine matches it: exactly, or as a subdomain of a suffix?
bool matches(const QSet<QByteArray> &keys, const QString &domain)
{
    const QByteArray key = reversed(domain);
    if (keys.contains(key))
        return true;
    // Tries the key up to and including each dot. For "moc.udiab.www" these are "moc." and
    // "moc.udiab."; a name that merely ends in the same letters has no dot there and does not
    // match.
    for (qsizetype i = 1; i <= key.size(); ++i) {
        if (key.at(i - 1) == '.' && keys.contains(key.left(i) + kPrefixLabel))
            return true;
    }
    return false;
}

// Header, zlib stream, one default rule: returns the reader positioned after the item type.
std::optional<Reader> openRuleSet(const QString &tag, quint8 expectedItem)
{
    QFile file(":/rules/" + tag + ".srs");
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // The size is checked before at(3), which would be out of range for a file of only "SRS". The
    // zlib stream starts at offset 4.
    if (!data.startsWith("SRS") || data.size() < 5 || data.at(3) != 1)
        return std::nullopt;
    Reader reader(inflate(data.mid(4)));
    // The reads run left to right and consume the rule count, the rule type and the item type. If
    // inflating failed, the reader is empty and the first comparison refuses it.
    if (reader.uvarint() != 1u || reader.byte() != 0 || reader.byte() != expectedItem)
        return std::nullopt;
    return reader;
}

} // namespace

class TestRuleSets : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void geosite_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("inside");
        QTest::addColumn<QString>("outside");
        QTest::newRow("geosite-cn") << "geosite-cn" << "www.baidu.com" << "www.google.com";
        QTest::newRow("geosite-geolocation-cn") << "geosite-geolocation-cn" << "dns.alidns.com" << "alidns.com";
        QTest::newRow("geosite-geolocation-!cn") << "geosite-geolocation-!cn" << "www.youtube.com" << "notyoutube.com";
    }

    void geosite()
    {
        QFETCH(QString, tag);
        QFETCH(QString, inside);
        QFETCH(QString, outside);
        std::optional<Reader> reader = openRuleSet(tag, 2);
        QVERIFY(reader);
        QCOMPARE(reader->byte(), quint8(1)); // matcher version
        QList<quint64> leaves, bitmap;
        // Both arrays are stored the same way, leaves first: a varint count, then big-endian
        // words. The bound makes a corrupt count fail at once.
        for (QList<quint64> *words : {&leaves, &bitmap}) {
            const auto count = reader->uvarint();
            QVERIFY(count && *count < 100000);
            for (quint64 i = 0; i < *count; ++i) {
                const auto word = reader->bigEndian64();
                QVERIFY(word);
                words->append(*word);
            }
        }
        const auto labelCount = reader->uvarint();
        QVERIFY(labelCount);
        const auto labels = reader->bytes(*labelCount);
        QVERIFY(labels);
        QCOMPARE(reader->byte(), quint8(0xFF)); // end of rule items
        QCOMPARE(reader->byte(), quint8(0));    // not inverted
        QVERIFY(reader->atEnd());

        const QSet<QByteArray> keys = trieKeys(leaves, bitmap, *labels);
        const QStringList entries = sourceList(tag);
        QVERIFY(!entries.isEmpty());
        QCOMPARE(keys, expectedKeys(entries));
        QVERIFY(matches(keys, inside));
        QVERIFY(!matches(keys, outside));
    }

    void geoip()
    {
        std::optional<Reader> reader = openRuleSet("geoip-cn", 6);
        QVERIFY(reader);
        QCOMPARE(reader->byte(), quint8(1)); // IP set version
        // The range count is a fixed eight bytes, not a varint as in geosite().
        const auto count = reader->bigEndian64();
        QVERIFY(count && *count > 0 && *count < 100000);
        QList<std::pair<QByteArray, QByteArray>> ranges;
        for (quint64 i = 0; i < *count; ++i) {
            QByteArray ends[2];
            for (QByteArray &end : ends) {
                const auto length = reader->uvarint();
                QVERIFY(length == 4u || length == 16u);
                end = reader->bytes(*length).value_or(QByteArray());
                QCOMPARE(end.size(), qsizetype(*length));
            }
            QCOMPARE(ends[0].size(), ends[1].size());
            // Both ends have the same length and the most significant byte first, so byte order is
            // numeric order.
            QVERIFY(ends[0] <= ends[1]);
            ranges.append({ends[0], ends[1]});
        }
        QCOMPARE(reader->byte(), quint8(0xFF));
        QCOMPARE(reader->byte(), quint8(0));
        QVERIFY(reader->atEnd());

        // Sorted (IPv4 first), disjoint, and covering every listed block.
        for (qsizetype i = 1; i < ranges.size(); ++i) {
            const auto &previous = ranges.at(i - 1);
            const auto &current = ranges.at(i);
            QVERIFY(previous.first.size() < current.first.size()
                    || (previous.first.size() == current.first.size() && previous.second < current.first));
        }
        const QStringList entries = sourceList("geoip-cn");
        QVERIFY(!entries.isEmpty());
        for (const QString &entry : entries) {
            const auto [network, length] = QHostAddress::parseSubnet(entry);
            QVERIFY2(!network.isNull(), qPrintable(entry));
            QByteArray first = network.protocol() == QAbstractSocket::IPv4Protocol
                                   ? QByteArray(4, 0)
                                   : QByteArray(reinterpret_cast<const char *>(network.toIPv6Address().c), 16);
            if (network.protocol() == QAbstractSocket::IPv4Protocol)
                qToBigEndian(network.toIPv4Address(), first.data());
            QByteArray last = first;
            for (int b = length; b < first.size() * 8; ++b)
                last[b / 8] = char(quint8(last.at(b / 8)) | (0x80 >> (b % 8)));
            // One range must contain the whole block, but it may span several blocks. The size
            // check keeps IPv4 and IPv6 apart.
            const bool covered = std::any_of(ranges.cbegin(), ranges.cend(), [&](const auto &range) {
                return range.first.size() == first.size() && range.first <= first && last <= range.second;
            });
            QVERIFY2(covered, qPrintable(entry));
        }
    }
};

QTEST_GUILESS_MAIN(TestRuleSets)
#include "tst_rulesets.moc"
