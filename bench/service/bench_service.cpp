// The controller's connect path against the engine's own start: per iteration, the time from
// ToggleConnection() to isConnected (preparation, engine start, readiness polling, the selector
// PUT, the system-proxy store) and the time the engine alone needs from its start call to
// reporting "running", both with the same configuration. Run it with QUMO_SOURCE_DIR set to the
// source tree (for the development panel's sample scenario and test CA script).

#include "serviceFixture.h"

#include "config/appConfig.h"
#include "service/desktopNativeApi.h"
#include "service/service.h"
#include "testProfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

double engineStartToRunningMs(const QByteArray &config)
{
    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> started = desktopNativeApi().callStart(config);
    if (!started || !started->isEmpty())
        return -1;
    QString error;
    while (nativeLifecycleState(error) != 2 && timer.elapsed() < 10000)
        QThread::usleep(200);
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    desktopNativeApi().callStop();
    return elapsed;
}

void BM_ToggleToConnected(benchmark::State &state)
{
    service svc(ServiceFixture::signedInAuth(), ServiceFixture::fetchedSubscriptions());
    double toggleTotal = 0;
    double engineTotal = 0;
    for (auto _ : state) {
        if (!svc.selectSubscription(ServiceFixture::subscriptionUrl())) {
            state.SkipWithError("selection refused");
            return;
        }
        QElapsedTimer timer;
        timer.start();
        svc.ToggleConnection();
        if (!QTest::qWaitFor([&] { return svc.isConnectedState() || !svc.connectionTransitionActive(); }, 20000)
            || !svc.isConnectedState()) {
            state.SkipWithError("did not connect");
            return;
        }
        const double toggleMs = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(toggleMs / 1000);
        toggleTotal += toggleMs;
        svc.ToggleConnection();
        if (!QTest::qWaitFor([&] { return !svc.isConnectedState() && !svc.connectionTransitionActive(); }, 20000)) {
            state.SkipWithError("did not disconnect");
            return;
        }

        // The engine alone, with the configuration the controller would hand it now.
        svc.selectSubscription(ServiceFixture::subscriptionUrl());
        svc.beginConnectionAttempt(0);
        const double engineMs =
            engineStartToRunningMs(QJsonDocument(svc.preparedConfiguration()).toJson(QJsonDocument::Compact));
        if (engineMs < 0) {
            state.SkipWithError("engine did not start");
            return;
        }
        engineTotal += engineMs;
        svc.forceDisconnect(QStringLiteral("bench"));
        if (!QTest::qWaitFor([&] { return !svc.connectionTransitionActive(); }, 20000)) {
            state.SkipWithError("did not finish the disconnect");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["toggle_ms"] = toggleTotal / n;
    state.counters["engine_start_to_running_ms"] = engineTotal / n;
    state.counters["toggle_over_engine"] = engineTotal > 0 ? toggleTotal / engineTotal : 0;
}
BENCHMARK(BM_ToggleToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    TestProfile::isolate();
    QCoreApplication app(argc, argv);
    TestProfile::useApplicationNames();
    if (qEnvironmentVariableIsEmpty("QUMO_SOURCE_DIR"))
        qputenv("QUMO_SOURCE_DIR", QUMO_BENCH_SOURCE_DIR);
    if (!ServiceFixture::setUp() || !ServiceFixture::fetchedSubscriptions().hasFetchedNodes()) {
        std::fprintf(stderr, "development panel or sample account unavailable\n");
        return 1;
    }
    AppConfig::instance().setTunEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ServiceFixture::resetEngineAndProxy();
    return 0;
}
