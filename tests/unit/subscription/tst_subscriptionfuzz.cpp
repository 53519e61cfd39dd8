// The bounded stand-in for the libFuzzer target: mutated share links and random bytes from
// a fixed seed, so a crash reproduces.
#include <QRandomGenerator>
#include <QtTest>

#include "fuzzInput.h"
#include "testProfile.h"

namespace {
// Links already shaped for the parsers, so that mutants can reach code behind the scheme check
// that random bytes seldom reach.
const char *const kSeeds[] = {
    "ss://YWVzLTI1Ni1nY206c2VjcmV0@example.com:8388/?plugin=obfs-local%3Bobfs%3Dhttp#Node",
    "ss://YWVzLTI1Ni1nY206Pz8/az8+fkBzcnYuZXhhbXBsZS5uZXQ6ODQ0Mw==#Legacy",
    "vless://id@example.com:443?security=reality&sni=a.example&pbk=K&sid=1&fp=chrome&type=grpc&serviceName=s&alpn=h2,,x#V",
    "vless://id@[2001:db8::1]:443?type=ws&path=%2Fws&host=h&tfo=1#W",
    "hysteria2://pw@example.com:443?sni=s&insecure=1&obfs=salamander&obfs-password=o#H",
    "hy2://user:pw@example.com:8443#H2",
    "vmess://eyJhZGQiOiJleGFtcGxlLmNvbSJ9",
    "trojan://pw@example.com:443#T",
};
// Mostly separators of links and lists, together with a zero byte and bytes above ASCII.
const char kInteresting[] = ":/@?#=%&;,[]+-_.\r\n \t\0\x80\xff";

// Applies one to six random edits, each to the result of the one before: overwrite a byte, insert
// a separator, cut up to seven bytes, repeat up to fifteen, or insert a number below 200000, which
// can exceed the port range.
QByteArray mutate(QByteArray text, QRandomGenerator &random)
{
    const int steps = 1 + int(random.bounded(6));
    for (int i = 0; i < steps; ++i) {
        // The position stays inside the text, or is 0 once edits have emptied it; only overwriting
        // needs a byte to be there.
        const qsizetype at = text.isEmpty() ? 0 : qsizetype(random.bounded(quint32(text.size())));
        switch (random.bounded(5)) {
        case 0:
            if (!text.isEmpty())
                text[at] = char(random.bounded(256));
            break;
        case 1:
            // Subtracting one leaves out the terminating zero, while the zero inside the array can
            // still be drawn. A length from strlen would stop at that one.
            text.insert(at, kInteresting[random.bounded(quint32(sizeof kInteresting - 1))]);
            break;
        case 2:
            text.remove(at, qsizetype(random.bounded(8)));
            break;
        case 3:
            text.insert(at, text.mid(at, qsizetype(random.bounded(16))));
            break;
        default:
            text.insert(at, QByteArray::number(random.bounded(200000)));
            break;
        }
    }
    return text;
}
} // namespace

class TestSubscriptionFuzz : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    // There are no comparisons here: a round passes when fuzzSubscriptionInput() returns without a
    // crash or its fatal message.
    void mutatedLinks()
    {
        QRandomGenerator random(20261227);
        for (int round = 0; round < 400; ++round) {
            QByteArray body;
            const int links = 1 + int(random.bounded(4));
            for (int i = 0; i < links; ++i)
                body += mutate(kSeeds[random.bounded(quint32(std::size(kSeeds)))], random) + '\n';
            fuzzSubscriptionInput(body);
        }
    }

    void randomBytes()
    {
        QRandomGenerator random(7);
        for (int round = 0; round < 200; ++round) {
            // Lengths run from 0 to 299, so an empty input can occur. The buffer starts
            // uninitialised and the loop fills every byte.
            QByteArray bytes(qsizetype(random.bounded(300)), Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            fuzzSubscriptionInput(bytes);
        }
    }
};

QTEST_GUILESS_MAIN(TestSubscriptionFuzz)
#include "tst_subscriptionfuzz.moc"
