/*
 * Checks the text redaction: which values and patterns are replaced, by which marker, and what has
 * to stay readable. Table rows compare the whole result; the fuzz test cannot know it and asks
 * survives() whether a registered value is still legible once the markers are cut out. Tests pass
 * a SensitiveValueRegistry of their own with the text, and one also fills the process-wide
 * registry behind the one-argument call. survives() repeats the length and word rules that the
 * table pins, so a change to those rules has to be made in both places.
 */
#include "logger/redaction.h"
#include "logger/sensitiveValueRegistry.h"

#include "testProfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// The bare marker has to come last: cut first, it would turn "Bearer [redacted]" into a loose
// "Bearer", and a registered value found in that word would look like a leak. A marker missing
// from this list has the same effect.
const QStringList markers = {QStringLiteral("[redacted VPN URI]"), QStringLiteral("[redacted address]"),
                             QStringLiteral("[redacted token]"), QStringLiteral("Bearer [redacted]"),
                             QStringLiteral("[redacted]")};

// The text with every marker cut out, so a value can only be found in what was left.
// A marker may stand where a word went on, so for whole-word checks it counts as one.
QString withoutMarkers(QString text, QChar standIn = QChar(1))
{
    for (const QString &marker : markers)
        text.replace(marker, standIn);
    return text;
}

// True when the value can still be read in the redacted text. Unpaired surrogates are
// compared as U+FFFD, the form they are stored in.
bool survives(QString value, const QString &redacted)
{
    // Steps over a valid high and low pair as one character and changes a lone half to U+FFFD.
    // Both the value and the text go through it, so they are compared in the same form.
    auto paired = [](QString text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (text.at(i).isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
        return text;
    };
    value = paired(value);
    // From four characters on, a value counts wherever it stands, even inside a word. Shorter ones
    // count only as whole words, so abc in xabc is no leak.
    if (value.size() >= 4)
        return paired(withoutMarkers(redacted)).contains(value, Qt::CaseInsensitive);
    // U+3007 belongs to the Unicode number class, so \p{N} treats a marker as part of a word. A
    // short value touching a marker is therefore not reported here; the table rows below cover
    // those cases.
    const QString rest = paired(withoutMarkers(redacted, QChar(0x3007)));
    // The lookarounds demand that no letter, digit or underscore touches the value: abc is found
    // in abc-def but not in abc1. The value is escaped because it may hold characters such as a
    // dot or brackets.
    const QRegularExpression word(QStringLiteral("(?<![\\p{L}\\p{N}_])%1(?![\\p{L}\\p{N}_])")
                                      .arg(QRegularExpression::escape(value)),
                                  QRegularExpression::CaseInsensitiveOption
                                      | QRegularExpression::UseUnicodePropertiesOption);
    return word.match(rest).hasMatch();
}

} // namespace

class TestRedaction : public QObject
{
    Q_OBJECT
    QUMO_TEST_INIT_MAIN

private slots:
    void redactsByTable_data();
    void redactsByTable();
    void registersConfigurationMembers();
    void ignoresEmptyValues();
    void valueAddedAfterARecordIsRedacted();
    void fuzzedTextNeverKeepsARegisteredValue();
};

void TestRedaction::redactsByTable_data()
{
    QTest::addColumn<QStringList>("registered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QStringList abc{QStringLiteral("abc")};
    QTest::newRow("short value after a letter") << abc << "xabc" << "xabc";
    QTest::newRow("short value before a digit") << abc << "abc1" << "abc1";
    QTest::newRow("short value before an underscore") << abc << "abc_x" << "abc_x";
    QTest::newRow("short value beside a non-Latin letter") << abc << "абвabc" << "абвabc";
    QTest::newRow("short value before a hyphen") << abc << "abc-def" << "[redacted]-def";
    QTest::newRow("short value in another case") << abc << "ABC" << "[redacted]";
    QTest::newRow("long value inside a word") << QStringList{"abcd"} << "xabcdx" << "x[redacted]x";
    QTest::newRow("long value in another case") << QStringList{"abcd"} << "ABCD" << "[redacted]";
    // Both values match at the start; taking the shorter one first would leave -value readable.
    QTest::newRow("longer value first") << QStringList{"secret", "secret-value"} << "secret-value"
                                        << "[redacted]";
    QTest::newRow("value with a dot, literal") << QStringList{"a.b"} << "a.b" << "[redacted]";
    QTest::newRow("value with a dot, no wildcard") << QStringList{"a.b"} << "axb" << "axb";
    // In the text, abcd covers positions 1 to 4 and bcdef 2 to 6. Together they become one marker
    // for 1 to 6, and g stays.
    QTest::newRow("overlapping values, one marker") << QStringList{"bcdef", "abcd"} << "<abcdefg>"
                                                    << "<[redacted]g>";
    QTest::newRow("adjacent values, two markers") << QStringList{"abcd", "efgh"} << "abcdefgh"
                                                  << "[redacted][redacted]";
    QTest::newRow("short value inside a long one") << QStringList{"node-1.example", "ex"} << "node-1.example ex"
                                                   << "[redacted] [redacted]";
    // A marker ends a word: a short value beside a replaced one goes too, a short value that
    // only runs on into an ordinary word stays.
    const QStringList longAndShort{QStringLiteral("longsecret"), QStringLiteral("xy")};
    QTest::newRow("short value before a long one") << longAndShort << "xylongsecret" << "[redacted][redacted]";
    QTest::newRow("short value after a long one") << longAndShort << "id=longsecretxy;" << "id=[redacted][redacted];";
    QTest::newRow("short value between two long ones") << longAndShort << "longsecretxylongsecret"
                                                       << "[redacted][redacted][redacted]";
    // The marker ends the word on the right, but the a on the left still makes xy part of one.
    QTest::newRow("short value beside a long one, word on its far side") << longAndShort << "axylongsecret"
                                                                        << "axy[redacted]";
    QTest::newRow("short value inside a word beside nothing replaced") << longAndShort << "xylophone longsecret"
                                                                       << "xylophone [redacted]";
    QTest::newRow("short values beside each other only") << QStringList{"xy", "ab"} << "xyab" << "xyab";
    QTest::newRow("value with regex characters") << QStringList{"p(a)s$s"} << "pw p(a)s$s!" << "pw [redacted]!";

    QTest::newRow("share link") << QStringList() << "VLESS://uuid@host.example:443?sni=x#name next"
                                << "[redacted VPN URI] next";
    // Some schemes begin with another (ss and ssr, hysteria and hysteria2, socks and socks5), so
    // each has to match right up to its colon. The closing angle bracket ends the link and stays.
    for (const char *scheme : {"ss", "ssr", "vmess", "trojan", "hysteria", "hysteria2", "hy2", "tuic", "socks",
                               "socks5"}) {
        QTest::addRow("share link %s", scheme)
            << QStringList() << QStringLiteral("link=<%1://abc@h:1>").arg(QLatin1String(scheme))
            << "link=<[redacted VPN URI]>";
    }
    QTest::newRow("web address kept") << QStringList() << "GET https://example.com/a?b=c" << "GET https://example.com/a?b=c";
    QTest::newRow("share link after a web address") << QStringList() << "see https://x.example/ then Trojan://p@h:1"
                                                    << "see https://x.example/ then [redacted VPN URI]";
    QTest::newRow("bearer in capitals") << QStringList() << "BEARER abc" << "Bearer [redacted]";
    // Two markers: the word Bearer is replaced as the value after Authorization, and the token
    // behind it gets its own.
    QTest::newRow("bearer header") << QStringList() << "Authorization: Bearer abc.DEF-123"
                                   << "Authorization: [redacted] [redacted]";
    QTest::newRow("bearer alone") << QStringList() << "sent bearer tok_123, done"
                                  << "sent Bearer [redacted], done";
    QTest::newRow("three-part token") << QStringList() << "jwt eyJhbGciOi.eyJzdWIi.c2lnbmF0dXJl end"
                                      << "jwt [redacted token] end";
    QTest::newRow("json password") << QStringList() << R"({"user":"u","password":"hunter2"})"
                                   << R"({"user":"u","password":"[redacted]"})";
    // The value runs past the escaped quote to the closing one; ending at the first quote would
    // leave b in the output.
    QTest::newRow("json with escaped quote") << QStringList() << R"({"token": "a\"b"})"
                                             << R"({"token": "[redacted]"})";
    QTest::newRow("single-quoted value") << QStringList() << "secret='s p a c e'" << "secret='[redacted]'";
    QTest::newRow("query parameters") << QStringList() << "?access_token=abc&x=1&refresh-token=def"
                                      << "?access_token=[redacted]&x=1&refresh-token=[redacted]";
    // This marker contains a space. Ending the value there would leave "token]" behind, so the
    // whole marker is taken as the value.
    QTest::newRow("existing token marker") << QStringList() << "password=[redacted token]"
                                           << "password=[redacted]";
    QTest::newRow("empty quoted value") << QStringList() << R"(password="")" << R"(password="[redacted]")";
    QTest::newRow("key inside a word") << QStringList() << "mytoken=abc" << "mytoken=abc";

    for (const char *address : {"10.1.2.3", "127.0.0.1", "0.0.0.0", "172.16.5.4", "172.31.255.255",
                                "192.168.1.1", "169.254.1.1"}) {
        QTest::addRow("private %s", address) << QStringList() << QString::fromLatin1(address)
                                             << QString::fromLatin1(address);
    }
    for (const char *address : {"172.32.0.1", "100.64.0.1", "8.8.8.8", "1.2.3.4", "999.1.1.1"})
        QTest::addRow("public %s", address) << QStringList() << QString::fromLatin1(address)
                                            << "[redacted address]";
    QTest::newRow("addresses in a sentence") << QStringList() << "from 8.8.8.8 via 10.0.0.1 to 1.1.1.1."
                                             << "from [redacted address] via 10.0.0.1 to [redacted address].";
    // Colons alone do not make an address: times, MAC addresses and C++ scopes stay, as do
    // loopback and link-local.
    for (const char *text : {"::1", "fe80::1", ":: ", "12:30:45", "aa:bb:cc:dd:ee:ff", "call f::g()"})
        QTest::addRow("kept %s", text) << QStringList() << QString::fromLatin1(text) << QString::fromLatin1(text);
    QTest::newRow("address after other colons") << QStringList() << "[Net]: at 12:30 via 2001:db8:0:1::2 ok"
                                                << "[Net]: at 12:30 via [redacted address] ok";
    for (const char *address : {"2001:db8::1", "fd00::1"})
        QTest::addRow("public %s", address) << QStringList() << QString::fromLatin1(address)
                                            << "[redacted address]";

    // QRegularExpression does not match a subject with invalid UTF-16, so the lone surrogate has
    // to become U+FFFD before the patterns run; otherwise the password, the value and the address
    // would stay.
    QTest::newRow("unpaired surrogate does not switch patterns off")
        << QStringList{"ab"} << QStringLiteral("password=abc ab 8.8.8.8 ") + QChar(char16_t(0xD800))
        << QStringLiteral("password=[redacted] [redacted] [redacted address] ") + QChar::ReplacementCharacter;
    QTest::newRow("nothing sensitive") << QStringList{"zzzz"} << "[Main]: started in 12 ms"
                                       << "[Main]: started in 12 ms";
}

void TestRedaction::redactsByTable()
{
    QFETCH(QStringList, registered);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    SensitiveValueRegistry registry;
    for (const QString &value : registered)
        registry.add(value);
    QCOMPARE(redactSensitiveText(text, registry), expected);
}

void TestRedaction::registersConfigurationMembers()
{
    // Member names match in any case, through nested objects and arrays. The number 7 under secret
    // is not a string and is skipped, as are type, server_port and short_id. That leaves five
    // values.
    const QJsonDocument outbound = QJsonDocument::fromJson(R"({
        "type": "vless", "Server": "node.example", "server_port": 443, "uuid": "u-1",
        "tls": {"enabled": true, "reality": {"private_key": "pk-1", "short_id": "keep-me"}},
        "users": [{"password": "pw-1"}, {"secret": 7}],
        "transport": [[{"TOKEN": "tk-1"}]]
    })");
    SensitiveValueRegistry registry;
    registry.addFrom(outbound.object());
    registry.addFrom(QJsonValue(QStringLiteral("bare strings are not members")));
    QStringList values = registry.snapshot();
    values.sort();
    QCOMPARE(values, (QStringList{"node.example", "pk-1", "pw-1", "tk-1", "u-1"}));

    // The process-wide registry behind the one-argument form.
    registerSensitiveValues(outbound.object());
    QCOMPARE(redactSensitiveText(QStringLiteral("to node.example as pk-1 (keep-me)")),
             QStringLiteral("to [redacted] as [redacted] (keep-me)"));
}

void TestRedaction::ignoresEmptyValues()
{
    SensitiveValueRegistry registry;
    // An empty value would match at every position and scatter markers through the text.
    registry.add(QString());
    registry.addFrom(QJsonDocument::fromJson(R"({"password": ""})").object());
    QVERIFY(registry.snapshot().isEmpty());
    QCOMPARE(redactSensitiveText(QStringLiteral("a b"), registry), QStringLiteral("a b"));
}

// The registry matches all its values at once; a value registered after a record has been
// redacted must take part in the next one.
void TestRedaction::valueAddedAfterARecordIsRedacted()
{
    SensitiveValueRegistry registry;
    registry.add(QStringLiteral("first-secret"));
    QCOMPARE(redactSensitiveText(QStringLiteral("first-secret second-secret"), registry),
             QStringLiteral("[redacted] second-secret"));
    registry.add(QStringLiteral("second-secret"));
    QCOMPARE(redactSensitiveText(QStringLiteral("first-secret second-secret"), registry),
             QStringLiteral("[redacted] [redacted]"));
    registry.add(QStringLiteral("first-secret"));
    QCOMPARE(redactSensitiveText(QStringLiteral("FIRST-SECRET"), registry), QStringLiteral("[redacted]"));
}

void TestRedaction::fuzzedTextNeverKeepsARegisteredValue()
{
    // Seeded so that a failure can be reproduced.
    QRandomGenerator random(20260304);
    // Mixes word characters with separators, quotes and brackets that matter to the patterns. The
    // emoji takes two UTF-16 units and at() picks single units, so it also yields lone halves.
    const QString alphabet = QStringLiteral("abcAB12_-.:=/\"' \t\n[]{}%&;,@#éßЖ中\U0001F600");
    auto pick = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            const int kind = random.bounded(40);
            if (kind == 0)
                text += QChar(char16_t(0xD800 + random.bounded(0x800))); // lone surrogate
            else
                text += alphabet.at(random.bounded(alphabet.size()));
        }
        return text;
    };

    for (int round = 0; round < 200; ++round) {
        SensitiveValueRegistry registry;
        QStringList values;
        for (int i = 0; i < 6; ++i) {
            // One to ten units. About one time in three the tail of the previous value is put in
            // front: after ab12, a cut at 2 turns c_ into 12c_, so the end of one value is the
            // start of the next.
            QString value = pick(1 + random.bounded(10));
            // Overlapping values: prefixes and suffixes of one another.
            if (!values.isEmpty() && random.bounded(3) == 0)
                value = values.last().mid(random.bounded(values.last().size())) + value;
            if (withoutMarkers(value) != value || value.trimmed().isEmpty())
                continue;
            values.append(value);
            registry.add(value);
        }
        QString text;
        for (int part = 0; part < 12; ++part) {
            // The parts are a registered value, text that sets off the password and link patterns,
            // a run of up to 1999 equal units, or plain noise. Joined without separators, they can
            // put values directly beside markers.
            switch (random.bounded(4)) {
            case 0:
                text += values.isEmpty() ? QString() : values.at(random.bounded(values.size()));
                break;
            case 1:
                text += QStringLiteral(" password=") + pick(8) + QStringLiteral(" vmess://") + pick(6);
                break;
            case 2:
                text += QString(random.bounded(2000), alphabet.at(random.bounded(alphabet.size())));
                break;
            default:
                text += pick(30);
            }
        }
        const QString redacted = redactSensitiveText(text, registry);
        for (const QString &value : values) {
            if (survives(value, redacted))
                QFAIL(qPrintable(QStringLiteral("round %1 kept a registered value of length %2")
                                     .arg(round)
                                     .arg(value.size())));
        }
    }

    // Long adversarial runs end without a crash and keep nothing registered.
    SensitiveValueRegistry registry;
    registry.add(QStringLiteral("ab"));
    registry.add(QStringLiteral("abab"));
    // Long repeats of what the patterns search for: colons, backslashes, a quoted value that never
    // closes, lone surrogates, unfinished dotted numbers and overlapping values. In the two runs
    // that contain ab, a pattern that gave up on such input would leave it readable.
    for (const QString &run : {QString(100000, QLatin1Char(':')), QString(100000, QLatin1Char('\\')),
                               QStringLiteral("password=\"") + QString(100000, QLatin1Char('\\')),
                               QString(50000, QChar(char16_t(0xDC00))) + QStringLiteral(" ab "),
                               QStringLiteral("1.").repeated(50000), QStringLiteral("ab").repeated(50000)}) {
        const QString redacted = redactSensitiveText(run, registry);
        QVERIFY(!survives(QStringLiteral("ab"), redacted));
        QVERIFY(!survives(QStringLiteral("abab"), redacted));
    }
}

QTEST_GUILESS_MAIN(TestRedaction)
#include "tst_redaction.moc"
