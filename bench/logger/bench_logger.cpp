// Throughput of one log record through the whole path (redact, seal, append to the
// file under the lock) against raw crypto_box_seal of the same payloads, measured in
// the same run; prints the ratio at the end.

#include "logger/encryptedLogStore.h"
#include "logger/logMessageHandler.h"
#include "logger/logPublicKey.h"
#include "logger/redaction.h"
#include "logger/sealedLogRecord.h"
#include "logger/sensitiveValueRegistry.h"

#include "../repeatedRuns.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// Each benchmark walks through these texts by index modulo the list size, so its rate covers 64
// different inputs instead of one repeated string.
constexpr int messageCount = 64;
constexpr int messageSize = 200;

// Filled once by prepareMessages before the benchmarks run. The loops take their index modulo the
// size, so an empty list would mean a division by zero.
std::vector<QString> &messages()
{
    static std::vector<QString> list;
    return list;
}

// Entry i holds the JSON form of message i, so raw sealing and the full path work on the same
// texts.
std::vector<QByteArray> &payloads()
{
    static std::vector<QByteArray> list;
    return list;
}

// Typical lines: request diagnostics with a host, a status, an address and a token
// that redaction has to find, padded to 200 bytes.
void prepareMessages()
{
    for (int i = 0; i < messageCount; ++i) {
        QString text = QStringLiteral("[Network][ApiClient]: GET https://edge%1.example.net/api/v1/user/info "
                                      "status=200 elapsed=%2ms peer=203.0.113.%3 token=tok%4 ")
                           .arg(i % 7)
                           .arg(40 + i)
                           .arg(i)
                           .arg(i * 7919);
        // The last argument also cuts longer texts, so every message has exactly 200 characters,
        // and as they are plain ASCII also 200 bytes in UTF-8.
        text = text.leftJustified(messageSize, QLatin1Char('.'), true);
        messages().push_back(text);
        // The JSON is built ahead of time, so rawSeal pays for sealing alone. It makes the sealed
        // payload longer than the 200 bytes of the message.
        const QJsonObject payload{{"version", 1},
                                  {"key_id", QString::fromLatin1(expectedLogKeyIdentifier())},
                                  {"source", "app"},
                                  {"message", text}};
        payloads().push_back(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }
    // Covers edge0 to edge6, the hosts that i % 7 can produce above, so each message contains a
    // registered value.
    for (int i = 0; i < 7; ++i)
        registerSensitiveValue(QStringLiteral("edge%1.example.net").arg(i));
    // None of the prepared messages contains this value.
    registerSensitiveValue(QStringLiteral("4f1c2a7e-93b5-4a3c-9d7e-1b2c3d4e5f60"));
}

void rawSeal(benchmark::State &state)
{
    const QByteArray &key = logPublicKeyRef();
    // Sealing writes the payload size plus crypto_box_SEALBYTES. The payloads wrap texts of equal
    // length in the same fields, so the first one's size serves for all, with 64 bytes to spare.
    std::vector<unsigned char> out(size_t(payloads().front().size()) + crypto_box_SEALBYTES + 64);
    size_t next = 0;
    for (auto _ : state) {
        const QByteArray &payload = payloads()[next++ % payloads().size()];
        crypto_box_seal(out.data(), reinterpret_cast<const unsigned char *>(payload.constData()),
                        static_cast<unsigned long long>(payload.size()),
                        reinterpret_cast<const unsigned char *>(key.constData()));
        benchmark::DoNotOptimize(out.data());
    }
    // This count becomes the items_per_second counter that RatioReporter collects; without it the
    // closing ratio has no rate for this benchmark.
    state.SetItemsProcessed(state.iterations());
}

void redactSealAppend(benchmark::State &state)
{
    size_t next = 0;
    for (auto _ : state)
        appendEncryptedLogRecord("app", messages()[next++ % messages().size()]);
    state.SetItemsProcessed(state.iterations());
    // Shows how many entries are still in the store's pending list when the loop ends, next to the
    // rate they belong to.
    state.counters["queued"] = double(encryptedLogStore().pending.size());
}

// The parts of the full path on their own, to show where its time goes.
void redactOnly(benchmark::State &state)
{
    size_t next = 0;
    for (auto _ : state) {
        const QString redacted = redactSensitiveText(messages()[next++ % messages().size()]);
        benchmark::DoNotOptimize(redacted.constData());
    }
    state.SetItemsProcessed(state.iterations());
}

// Builds the record without appending it, so main can subtract its time from the full path to get
// the file work.
void recordOnly(benchmark::State &state)
{
    size_t next = 0;
    for (auto _ : state) {
        const QByteArray line = makeEncryptedLogRecord(QStringLiteral("app"), messages()[next++ % messages().size()]);
        benchmark::DoNotOptimize(line.constData());
    }
    state.SetItemsProcessed(state.iterations());
}

// Redaction of texts a hostile reply could bring, short and 16 times longer: with a cost that
// grows linearly, the characters per second of the two stay alike.
QString hostileText(int kind, int length)
{
    // The order fixes the meaning of kind and must match the names in main's kinds array.
    static const QStringList units = {QStringLiteral("203.0.113.9 "), QStringLiteral("token=x "),
                                      QStringLiteral("ss://a@b:1 "), QStringLiteral("2001:db8::1 "),
                                      QStringLiteral("lorem ipsum ")};
    // One extra repeat makes up for the integer division, then the cut gives the exact length: for
    // the 12-character address unit and 4096, 341 + 1 repeats make 4104 characters, cut to 4096.
    return units.at(kind).repeated(length / units.at(kind).size() + 1).left(length);
}

void redactHostile(benchmark::State &state)
{
    const QString text = hostileText(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(redactSensitiveText(text));
    // Items are characters here, not records, so the rates of the two lengths can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * text.size());
}

// main looks the medians up by these exact names. After a change on one side only, the lookup
// gives 0 and the summary line is left out without an error.
BENCHMARK(rawSeal)->Name("crypto_box_seal/200-byte message payload");
BENCHMARK(redactSealAppend)->Name("redact+seal+append/200-byte message");
BENCHMARK(redactOnly)->Name("part: redact/200-byte message");
BENCHMARK(recordOnly)->Name("part: redact+seal+record line/200-byte message");
// Runs all ten pairs of kind and length. The argument names become part of the run name, such as
// redactHostile/kind:0/chars:4096, which main puts together again.
BENCHMARK(redactHostile)->ArgsProduct({{0, 1, 2, 3, 4}, {4096, 65536}})->ArgNames({"kind", "chars"});

// Keeps the median records per second of each benchmark for the closing ratio (the runs
// are repeated and interleaved, so a busy moment of the machine does not favour one side).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Only the median aggregate is kept. Google Benchmark computes it for repeated runs,
            // so with a single repetition the map stays empty and the closing figures are not
            // printed.
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end() && run.aggregate_name == "median")
                rates[run.run_name.str()] = rate->second.value;
        }
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir profile;
    // Has to be set before the log store picks its directory, so the records land in the temporary
    // profile, which is removed when main returns.
    qputenv("XDG_DATA_HOME", QFile::encodeName(profile.path()));
    if (sodium_init() < 0)
        return 1;
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(publicKey, secretKey);
    sodium_memzero(secretKey, sizeof secretKey); // the records are never read back here
    qputenv("QUMO_LOG_PUBLIC_KEY", QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64());

    QCoreApplication::setOrganizationName(QStringLiteral("qumo"));
    QCoreApplication::setApplicationName(QStringLiteral("qumo"));
    QCoreApplication app(argc, argv);
    installLogMessageHandler();
    // Without a key or a directory the full path could not be measured as sealing plus file work,
    // so the run ends here.
    if (!isLogSealingAvailable() || encryptedLogStore().directory.isEmpty()) {
        std::fprintf(stderr, "log sealing or the log directory is unavailable\n");
        return 1;
    }
    // Comes after the key is in the environment, because the payloads include the key identifier.
    prepareMessages();

    initializeRepeatedRuns(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    static const char *const kinds[] = {"addresses", "key-value pairs", "share links", "IPv6", "words"};
    for (int kind = 0; kind < 5; ++kind) {
        const std::string prefix = "redactHostile/kind:" + std::to_string(kind) + "/chars:";
        const double shortRate = reporter.rates[prefix + "4096"];
        const double longRate = reporter.rates[prefix + "65536"];
        // A missing name reads as 0 and is skipped. The quotient is near 1 when cost grows
        // linearly with length; a quadratic cost would bring it near 16.
        if (shortRate > 0 && longRate > 0)
            std::printf("redaction of %s: 16 times the text costs %.1f times as much per character\n", kinds[kind],
                        shortRate / longRate);
    }
    const double raw = reporter.rates["crypto_box_seal/200-byte message payload"];
    const double full = reporter.rates["redact+seal+append/200-byte message"];
    const double redact = reporter.rates["part: redact/200-byte message"];
    const double record = reporter.rates["part: redact+seal+record line/200-byte message"];
    if (raw > 0 && redact > 0 && record > 0 && full > 0) {
        // A rate turns into microseconds per record as 1e6 / rate: 50000 records/s are 20 us. If
        // the record line alone takes 15 us, 5 us remain for the file work.
        std::printf("\nper record: raw seal %.1f us, redaction %.1f us, record line %.1f us, full path %.1f us "
                    "(so the file work is %.1f us)",
                    1e6 / raw, 1e6 / redact, 1e6 / record, 1e6 / full, 1e6 / full - 1e6 / record);
    }
    if (raw > 0 && full > 0) {
        std::printf("\nredact+seal+append: %.0f records/s; raw crypto_box_seal: %.0f records/s; "
                    "full path runs at %.3f of raw sealing (%.1fx slower)\n",
                    full, raw, full / raw, raw / full);
    }
    return 0;
}
