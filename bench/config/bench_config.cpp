// Subscription bodies of 10, 1,000 and 10,000 share links: Base64 body to a finished,
// serialised engine configuration, per link, against plain Base64 decoding plus JSON
// serialisation of the same sizes in the same run; and a body of 100,000 refused lines against
// one of 100,000 links that convert. Prints the median time per link and the ratios.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <map>
#include <vector>

#include "config/configBuilder.h"
#include "subscription/subscription.h"

#include "../repeatedRuns.h"

namespace {

constexpr int kSizes[] = {10, 1000, 10000};

QByteArray shareLink(int i)
{
    const QByteArray n = QByteArray::number(i);
    switch (i % 3) {
    case 0:
        return "ss://" + ("aes-256-gcm:password-" + n).toBase64() + "@ss" + n + ".example.net:8388#SS%20" + n;
    case 1:
        return "vless://4f1c2a7e-93b5-4a3c-9d7e-" + n.rightJustified(12, '0') + "@vl" + n
               + ".example.net:443?security=reality&sni=www.example.com&pbk=K" + n + "&sid=ab&type=grpc&serviceName=g#VL%20"
               + n;
    default:
        return "hysteria2://secret-" + n + "@hy" + n + ".example.net:443?sni=hy.example.com&obfs=salamander&obfs-password=o"
               + n + "#HY%20" + n;
    }
}

const QByteArray &body(int links)
{
    static std::map<int, QByteArray> bodies;
    QByteArray &entry = bodies[links];
    if (entry.isEmpty()) {
        QByteArray text;
        for (int i = 0; i < links; ++i)
            text += shareLink(i) + "\r\n";
        entry = text.toBase64();
    }
    return entry;
}

// What the connection start hands to the engine for this body: the subscription store keeps
// the outbounds of the converted body, the start builds its document from them.
QByteArray buildDocument(const QByteArray &content)
{
    QJsonObject parsed;
    if (!configFromSubscriptionContent(content, &parsed))
        return {};
    const ProxyOutbounds proxies = extractProxyOutbounds(parsed);
    const QJsonObject config = buildConfig(proxies.outbounds, proxies.tags, "127.0.0.1:24601", "bench-secret",
                                           "proxy", true, proxies.tags.value(0), 1080,
                                           OutboundValues::AlreadyRegistered);
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

void pipeline(benchmark::State &state)
{
    const int links = int(state.range(0));
    const QByteArray &content = body(links);
    for (auto _ : state) {
        const QByteArray document = buildDocument(content);
        if (document.isEmpty()) {
            state.SkipWithError("the body did not convert");
            return;
        }
        benchmark::DoNotOptimize(document.constData());
    }
    state.SetItemsProcessed(state.iterations() * links);
}

// The floor: decode the same body and serialise a document of the same size.
void baseline(benchmark::State &state)
{
    const int links = int(state.range(0));
    const QByteArray &content = body(links);
    const QJsonDocument document = QJsonDocument::fromJson(buildDocument(content));
    for (auto _ : state) {
        const QByteArray decoded = QByteArray::fromBase64(content);
        benchmark::DoNotOptimize(decoded.constData());
        const QByteArray json = document.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(json.constData());
    }
    state.SetItemsProcessed(state.iterations() * links);
}

// A hostile body of refused lines against a body of as many links that all convert: a refused
// line must cost about what a converted one does (no log record of its own, no parse of a
// scheme nothing takes). Half name a scheme the client does not take, half a taken scheme with
// a port out of range.
constexpr int kHostileLines = 100000;

const QByteArray &refusedBody()
{
    static const QByteArray body = [] {
        QByteArray text;
        for (int i = 0; i < kHostileLines; ++i) {
            const QByteArray n = QByteArray::number(i);
            text += i % 2 ? "trojan://secret-" + n + "@tr" + n + ".example.net:443?sni=tr.example.com#TR%20" + n
                          : "ss://" + ("aes-256-gcm:password-" + n).toBase64() + "@ss" + n + ".example.net:99999#SS%20" + n;
            text += "\r\n";
        }
        return text.toBase64();
    }();
    return body;
}

void convertBody(benchmark::State &state, const QByteArray &content)
{
    for (auto _ : state) {
        QJsonObject parsed;
        benchmark::DoNotOptimize(configFromSubscriptionContent(content, &parsed));
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * kHostileLines);
}

void refusedLines(benchmark::State &state)
{
    convertBody(state, refusedBody());
}

void convertedLines(benchmark::State &state)
{
    convertBody(state, body(kHostileLines));
}

BENCHMARK(refusedLines)->Name("refused lines")->Unit(benchmark::kMillisecond);
BENCHMARK(convertedLines)->Name("converted lines")->Unit(benchmark::kMillisecond);

BENCHMARK(pipeline)->Name("parse+build+serialise")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(baseline)->Name("base64+serialise")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps the median time per link of each benchmark for the closing ratios (the runs are
// repeated and interleaved, so a busy moment of the machine does not favour one side).
class PerLinkReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end() && rate->second.value > 0 && run.aggregate_name == "median")
                nsPerLink[run.run_name.str()] = 1e9 / rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nsPerLink;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir profile;
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(profile.path()));
    // Records are sealed to a throw-away key; nothing here reads them back.
    if (sodium_init() < 0)
        return 1;
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(publicKey, secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    qputenv("QUMO_LOG_PUBLIC_KEY", QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64());
    QCoreApplication::setOrganizationName(QStringLiteral("qumo"));
    QCoreApplication::setApplicationName(QStringLiteral("qumo"));
    QCoreApplication app(argc, argv);

    initializeRepeatedRuns(argc, argv);
    PerLinkReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%8s %22s %18s %8s\n", "links", "parse+build ns/link", "baseline ns/link", "ratio");
    for (const int links : kSizes) {
        const std::string suffix = "/" + std::to_string(links);
        const double full = reporter.nsPerLink["parse+build+serialise" + suffix];
        const double floor = reporter.nsPerLink["base64+serialise" + suffix];
        if (full <= 0 || floor <= 0)
            continue;
        std::printf("%8d %22.0f %18.0f %7.1fx\n", links, full, floor, full / floor);
    }
    const double refused = reporter.nsPerLink["refused lines"];
    const double converted = reporter.nsPerLink["converted lines"];
    if (refused > 0 && converted > 0)
        std::printf("%d refused lines: %.0f ns/line, %d converted links: %.0f ns/link, ratio %.2f\n", kHostileLines,
                    refused, kHostileLines, converted, refused / converted);
    const double largest = reporter.nsPerLink["parse+build+serialise/10000"];
    const double middle = reporter.nsPerLink["parse+build+serialise/1000"];
    if (largest > 0 && middle > 0)
        std::printf("per-link cost at 10,000 links is %.2f of that at 1,000 (1.00 = linear growth)\n", largest / middle);
    return 0;
}
