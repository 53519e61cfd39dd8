// Resolution latency of the client's resolver against a local dnsmasq, for a cached and an
// uncached name, next to the floor: one bare UDP query and its answer with the same dnsmasq,
// measured in the same run. Prints the ratios at the end.
#include "dns/dnsMessage.h"
#include "dns/dnsResolver.h"
#include "testDnsmasq.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

const char kFloor[] = "bare UDP query and answer (floor)";
const char kUncached[] = "resolver lookup A+AAAA, uncached";
const char kCached[] = "resolver lookup A+AAAA, cached";
const QString kName = QStringLiteral("bench.test");

TestDnsmasq *dnsmasq = nullptr;
DnsResolver *resolver = nullptr;

bool lookupOnce()
{
    QEventLoop loop;
    bool ok = false;
    resolver->lookup(kName, &loop, [&](const DnsLookupResult &result) {
        ok = result.ok();
        loop.quit();
    });
    loop.exec();
    return ok;
}

void bareQuery(benchmark::State &state)
{
    QUdpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, dnsmasq->port());
    const QByteArray query = DnsMessage::buildQuery(0x4242, DnsMessage::normalizedName(kName), DnsMessage::TypeA);
    char buffer[DnsMessage::kMaxUdpSize];
    for (auto _ : state) {
        socket.write(query);
        if (!socket.waitForReadyRead(2000) || socket.read(buffer, sizeof buffer) <= 0) {
            state.SkipWithError("dnsmasq did not answer");
            break;
        }
    }
}

void uncachedLookup(benchmark::State &state)
{
    for (auto _ : state) {
        resolver->clearCache();
        if (!lookupOnce()) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}

void cachedLookup(benchmark::State &state)
{
    if (!lookupOnce()) {
        state.SkipWithError("lookup failed");
        return;
    }
    for (auto _ : state) {
        if (!lookupOnce()) {
            state.SkipWithError("lookup failed");
            break;
        }
    }
}

BENCHMARK(bareQuery)->Name(kFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(uncachedLookup)->Name(kUncached)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(cachedLookup)->Name(kCached)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's real time per iteration for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                microseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> microseconds;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir profile;
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        qputenv(variable, QFile::encodeName(profile.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("qumo"));
    QCoreApplication::setApplicationName(QStringLiteral("qumo"));
    QCoreApplication app(argc, argv);

    auto server = std::make_unique<TestDnsmasq>();
    if (!server->start({{kName, QHostAddress(QStringLiteral("127.0.0.1"))}, {kName, QHostAddress(QStringLiteral("::1"))}})) {
        std::fprintf(stderr, "cannot start dnsmasq: %s\n", qPrintable(server->errorString()));
        return 1;
    }
    dnsmasq = server.get();
    DnsResolverConfig config;
    config.servers = {DnsServer{QHostAddress::LocalHost, server->port()}};
    DnsResolver dnsResolver(config);
    resolver = &dnsResolver;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double floor = reporter.microseconds[kFloor];
    const double uncached = reporter.microseconds[kUncached];
    const double cached = reporter.microseconds[kCached];
    if (floor > 0 && uncached > 0 && cached > 0) {
        std::printf("\nfloor (one bare UDP query): %.1f us; uncached lookup (A and AAAA in parallel): %.1f us = %.2fx "
                    "the floor; cached lookup: %.1f us = %.2fx the floor\n",
                    floor, uncached, uncached / floor, cached, cached / floor);
    }
    return 0;
}
