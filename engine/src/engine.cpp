/*
 * Runs one engine lifecycle at a time: start validates a configuration, binds its listeners and
 * launches a thread that polls them, accepts clients and fires timed faults, and stop winds this
 * down through teardown. Accepted clients are served on worker threads, which call back to record
 * connections or answer control requests. State, configuration, connections and counters are
 * shared under m_mutex, the worker list and client descriptors under m_workerMutex. Where locks
 * nest, the order is m_lifecycle, m_mutex, m_workerMutex. Blocked threads are brought to an end by
 * m_cancel, the wake pipe and socket shutdowns.
 */
#include "engine.h"

#include "controlServer.h"
#include "engineLog.h"
#include "mixedInbound.h"
#include "net.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine {

namespace {

// Wall-clock time, used for the timestamps that appear in reports and control answers.
long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Steady time for delays and timers, so that an adjustment of the system clock neither fires them
// early nor holds them back.
long long monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Json stringList(const std::vector<std::string> &list)
{
    Json a = Json::array();
    for (const auto &s : list)
        a.push(Json(s));
    return a;
}

Json message(const std::string &text)
{
    Json o = Json::object();
    o.set("message", Json(text));
    return o;
}

// Decodes "%41" to "A". An escape that is cut short or has a non-hex digit, such as "%4" or "%zz",
// is kept literally instead of being rejected.
std::string percentDecode(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const std::string hex = s.substr(i + 1, 2);
            if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                out += char(std::strtol(hex.c_str(), nullptr, 16));
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Faults from the environment, overlaid by what singbox_dev_configure set.
Json mergedFaultObject(const Json &configured)
{
    Json merged = Json::object();
    if (const char *env = std::getenv("QUMO_ENGINE_FAULTS"); env && *env) {
        Json parsed;
        if (Json::parse(env, parsed) && parsed.isObject())
            merged = parsed;
        else
            logLine("WARN", "QUMO_ENGINE_FAULTS is not a JSON object; ignored");
    }
    // The overlay works on top-level members only: a nested value set through configure goes in
    // whole and is not merged with the one from the environment.
    for (const auto &m : configured.members())
        merged.set(m.first, m.second);
    return merged;
}

// Sleeps in slices of at most 20 ms, so a cancel is noticed within about one slice and teardown
// does not have to wait out a long injected delay.
void sleepUnlessCancelled(int ms, const std::atomic<bool> &cancel)
{
    const long long until = monotonicMs() + ms;
    while (!cancel.load() && monotonicMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(20, until - monotonicMs())));
}

const char *stateName(int state)
{
    // The order must match the numeric values of Engine::State, because the state is used directly
    // as the index.
    static const char *names[] = {"stopped", "starting", "running", "stopping", "failed"};
    return state >= 0 && state <= 4 ? names[state] : "unknown";
}

} // namespace

Engine &Engine::instance()
{
    // Built on first use, with initialisation that is thread-safe by the language; its destructor
    // runs at unload or exit.
    static Engine engine;
    return engine;
}

Engine::~Engine()
{
    // A still-running engine is stopped at unload or process exit.
    std::lock_guard lifecycle(m_lifecycle);
    teardown();
}

Faults Engine::currentFaults() const
{
    return Faults::from(mergedFaultObject(m_configured));
}

// Everything that can fail works on local variables, and the members are replaced in one step at
// the end. A refused start therefore keeps the configuration, faults and state of the previous
// run.
Engine::Reply Engine::start(const char *configJson)
{
    std::lock_guard lifecycle(m_lifecycle);
    const std::string text = configJson ? configJson : "";
    Faults faults;
    {
        std::lock_guard lock(m_mutex);
        ++m_startCalls;
        m_startTimes.push(Json(nowMs()));
        Json parsed;
        // Text that does not parse is kept as a JSON string, so the report still shows what the
        // caller passed.
        m_lastConfig = Json::parse(text, parsed) ? parsed : Json(text);
        faults = Faults::from(mergedFaultObject(m_configured));
        // This check comes before teardown, which would otherwise end the run that is in progress.
        // The report is still written because the call has already been counted.
        if (m_state == Starting || m_state == Running || m_state == Stopping) {
            writeReportLocked();
            return {false, "sing-box is already running"};
        }
    }
    // The previous run may have failed or stopped by itself, leaving a finished but unjoined
    // thread and an open wake pipe. Both must be gone before m_thread and m_wake are assigned
    // again.
    teardown();

    // Takes m_mutex itself, so it must be called without that lock held.
    auto refuse = [this](Reply reply) {
        std::lock_guard lock(m_mutex);
        writeReportLocked();
        if (!reply.null)
            logLine("ERROR", reply.text);
        return reply;
    };
    // The "null" fault gives a reply with the null flag set and no text, and it is the one refusal
    // that is not logged.
    if (faults.start == "null")
        return refuse({true, {}});
    // The prefix is six characters long, so "error:busy" is answered with "busy".
    if (faults.start.rfind("error:", 0) == 0)
        return refuse({false, faults.start.substr(6)});

    EngineConfig config;
    std::string error;
    if (!EngineConfig::read(text, faults.checkRuleFiles, config, error))
        return refuse({false, error});

    // Until they move into m_listeners these descriptors belong to this function, so each early
    // return below has to go through closeAll.
    std::vector<Listener> listeners;
    auto closeAll = [&listeners] {
        for (auto &l : listeners)
            ::close(l.fd);
    };
    for (const MixedInbound &m : config.mixed) {
        const int fd = net::listenTcp(m.listen, m.port, error);
        if (fd < 0) {
            closeAll();
            return refuse({false, "start inbound/mixed[" + m.tag + "]: " + error});
        }
        // The address takes its port from net::localPort and not from m.port, since a valid
        // configuration may give 0 there.
        listeners.push_back({fd, m.tag, "mixed", net::joinHostPort(m.listen, net::localPort(fd))});
    }
    if (!config.controller.empty()) {
        net::HostPort hp;
        // The result needs no check: EngineConfig::read has already refused a controller that does
        // not split.
        net::splitHostPort(config.controller, hp);
        const int fd = net::listenTcp(hp.host, hp.port, error);
        if (fd < 0) {
            closeAll();
            return refuse({false, "start clash-api: " + error});
        }
        listeners.push_back({fd, "clash-api", "clash-api", net::joinHostPort(hp.host, net::localPort(fd))});
    }
    // The pipe comes last among the steps that can fail, so no refusal has to close it.
    // Non-blocking mode keeps the wake write in teardown from stalling.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeAll();
        return refuse({false, "start: cannot create wake pipe"});
    }
    if (config.tunIgnored)
        logLine("WARN", "inbound/tun ignored: the development engine forwards directly");

    // Held until start returns. The new engine thread begins by taking this mutex, so it cannot
    // see a half-installed run.
    std::lock_guard lock(m_mutex);
    m_faults = faults;
    m_config = std::move(config);
    m_listeners = std::move(listeners);
    m_connections.clear();
    m_failText.clear();
    m_stoppingPollsLeft = 0;
    m_stopFaultsUsed = 0;
    m_selectorFaultsUsed = 0;
    // The teardown above left this true; without the reset the new thread would leave its loop at
    // once.
    m_cancel = false;
    // The listeners are bound and listening, so without a readiness delay the engine is running as
    // soon as start returns; a delay (or a stuck start) leaves it starting for the engine thread.
    // A failure or stop due at once still comes from the engine thread, out of starting.
    const bool readyAtOnce =
        faults.readyDelayMs <= 0 && !faults.stuckStarting && faults.failAfterMs != 0 && faults.stoppedAfterMs != 0;
    m_state = readyAtOnce ? Running : Starting;
    // The start time is passed in so that fault delays count from here and not from the moment the
    // thread is first scheduled.
    m_thread = std::thread(&Engine::run, this, monotonicMs(), readyAtOnce);
    for (const auto &l : m_listeners)
        logLine("INFO", l.type + "[" + l.tag + "] listening on " + l.address);
    if (readyAtOnce)
        logLine("INFO", "sing-box started");
    writeReportLocked();
    return {false, {}};
}

// Body of the engine thread. Each pass sleeps in poll until a client arrives, a timer is due or
// teardown writes to the wake pipe, then handles timers before new clients. It is the one place
// that spawns workers, so none can appear once this thread is joined.
void Engine::run(long long startedMs, bool alreadyRunning)
{
    Faults faults;
    {
        std::lock_guard lock(m_mutex);
        faults = m_faults;
    }
    // A stuck start marks readiness as already handled, so the state never leaves starting on its
    // own. For the two timers below a negative delay means disabled.
    bool readyDone = faults.stuckStarting || alreadyRunning;
    bool failDone = faults.failAfterMs < 0;
    bool stopDone = faults.stoppedAfterMs < 0;

    while (!m_cancel.load()) {
        const long long elapsed = monotonicMs() - startedMs;
        // The cap of one second also means finished workers are joined at least that often while
        // the engine is idle.
        long long timeout = 1000;
        // Shortens the wait to the nearest pending timer. With 200 ms elapsed and readiness due at
        // 500, the timeout becomes 300; an overdue timer gives 0 instead of a negative value,
        // which poll would take as waiting forever.
        auto due = [&](bool done, long long at) {
            if (!done)
                timeout = std::min(timeout, std::max<long long>(0, at - elapsed));
        };
        due(readyDone, faults.readyDelayMs);
        due(failDone, faults.failAfterMs);
        due(stopDone, faults.stoppedAfterMs);

        std::vector<pollfd> fds;
        std::vector<Listener> listeners;
        {
            std::lock_guard lock(m_mutex);
            listeners = m_listeners;
        }
        // The wake pipe takes slot 0, so fds[i] belongs to listeners[i - 1] in the accept loop
        // below.
        fds.push_back({m_wake[0], POLLIN, 0});
        for (const auto &l : listeners)
            fds.push_back({l.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), int(timeout));
        // A cancel that arrived during the poll takes precedence over timers that came due in the
        // same pass.
        if (m_cancel.load())
            break;

        const long long now = monotonicMs() - startedMs;
        // A failure or stop due at the same time as readiness comes first.
        if (!failDone && now >= faults.failAfterMs) {
            failDone = true;
            setFailed(faults.failText);
            break;
        }
        // Stopping by itself leaves the thread unjoined; the next start or the destructor joins
        // it.
        if (!stopDone && now >= faults.stoppedAfterMs) {
            stopDone = true;
            // The break leaves this scope and so releases the mutex, which is taken again right
            // after the loop.
            std::lock_guard lock(m_mutex);
            m_state = Stopped;
            m_cancel = true;
            logLine("INFO", "sing-box stopped by itself");
            writeReportLocked();
            break;
        }
        if (!readyDone && now >= faults.readyDelayMs) {
            readyDone = true;
            std::lock_guard lock(m_mutex);
            // stop may have moved the state to stopping since the cancel check, and that must not
            // be overwritten with running.
            if (m_state == Starting) {
                m_state = Running;
                logLine("INFO", "sing-box started");
                writeReportLocked();
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            // The listener stays in the poll set after a failed accept, so the next pass simply
            // tries again.
            const int client = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                spawnWorker(listeners[i - 1], client);
        }
        reapWorkers(false);
    }
    // Whatever ended the loop, the ports are released and the workers told to finish.
    std::lock_guard lock(m_mutex);
    for (auto &l : m_listeners)
        ::close(l.fd);
    // Clearing the list under the same lock as the closes keeps teardown from closing these
    // descriptor numbers again, when they might already belong to something else.
    m_listeners.clear();
    m_cancel = true;
    // Nested inside m_mutex. Code that holds m_workerMutex must not go on to take m_mutex, or the
    // two could deadlock.
    std::lock_guard workers(m_workerMutex);
    // Shutdown wakes a worker blocked on its socket but leaves the descriptor open, because the
    // worker closes it itself.
    for (int fd : m_fds)
        ::shutdown(fd, SHUT_RDWR);
}

// Records a failure whose text later status calls copy to the caller. It locks m_mutex, so the
// caller must not hold it; the caller is also the one that leaves the loop.
void Engine::setFailed(const std::string &text)
{
    std::lock_guard lock(m_mutex);
    m_state = Failed;
    m_failText = text;
    m_cancel = true;
    logLine("ERROR", text);
    writeReportLocked();
}

// Takes ownership of fd and hands it to a new thread, which closes it when the request or
// connection has been served.
void Engine::spawnWorker(const Listener &listener, int fd)
{
    // Shared between the thread and its list entry, since the entry is moved about while the
    // thread runs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Tracked before the thread exists, so a cancel can reach the socket from the worker's first
    // moment.
    trackFd(fd);
    // The listener is captured by copy because the engine thread rebuilds its own list on each
    // pass.
    std::thread t([this, listener, fd, done] {
        if (listener.type == "mixed")
            serveMixed(*this, fd, listener.tag);
        else
            serveControl(*this, fd);
        // Untracking has to come before the close: a closed number can be reused at once, and a
        // shutdown sweep would then hit an unrelated descriptor. The done flag is set last, so
        // joining a worker that shows it hardly waits.
        untrackFd(fd);
        ::close(fd);
        done->store(true);
    });
    std::lock_guard lock(m_workerMutex);
    m_workers.push_back({std::move(t), done});
}

// With all false it joins only workers that have set their done flag; with true it waits for each
// of them, so their sockets should have been shut down first.
void Engine::reapWorkers(bool all)
{
    // Entries are moved out under the lock and joined after it is released. A worker that is still
    // finishing needs m_workerMutex in untrackFd, so joining while holding it would deadlock.
    std::vector<Worker> finished;
    {
        std::lock_guard lock(m_workerMutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (all || it->done->load()) {
                finished.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &w : finished)
        if (w.thread.joinable())
            w.thread.join();
}

// Ends a run and releases what it held. Callers hold m_lifecycle but not m_mutex, which the engine
// thread and the workers need in order to finish. Calling it with nothing running is harmless: the
// descriptors are -1 and there is no thread to join.
void Engine::teardown()
{
    // Set before the wake byte is written, so the engine thread finds it true when poll returns.
    m_cancel = true;
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(m_wake[1], &byte, 1);
    }
    // The engine thread is joined before the workers, because until then it could still accept a
    // client and add another one.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(m_workerMutex);
        // The engine thread made the same sweep as it left; this one catches descriptors tracked
        // since then.
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    reapWorkers(true);
    std::lock_guard lock(m_mutex);
    for (auto &l : m_listeners)
        ::close(l.fd);
    m_listeners.clear();
    for (int &fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        // Marks the end as closed, so that a repeated teardown neither writes to nor closes a
        // reused number.
        fd = -1;
    }
    // Connections stay listed for the report until the next successful start clears them.
    for (auto &c : m_connections)
        c.open = false;
}

Engine::Reply Engine::stop()
{
    std::lock_guard lifecycle(m_lifecycle);
    Faults faults;
    {
        std::lock_guard lock(m_mutex);
        ++m_stopCalls;
        m_stopTimes.push(Json(nowMs()));
        // Also covers an engine that stopped by itself. Nothing is torn down, and the call counts
        // as a success.
        if (m_state == Stopped) {
            writeReportLocked();
            return {false, {}};
        }
        faults = m_faults;
        // A negative stopCount repeats the fault without limit. With a count of 2 the first two
        // calls are refused and the third really stops; the tally goes back to zero on the next
        // successful start. A refused stop leaves the state as it was.
        if (!faults.stop.empty() && (faults.stopCount < 0 || m_stopFaultsUsed < faults.stopCount)) {
            ++m_stopFaultsUsed;
            writeReportLocked();
            if (faults.stop == "null")
                return {true, {}};
            return {false, faults.stop.rfind("error:", 0) == 0 ? faults.stop.substr(6) : faults.stop};
        }
        // Shows the stop as in progress to status callers while teardown runs, which has to happen
        // with m_mutex released.
        m_state = Stopping;
        writeReportLocked();
    }
    teardown();
    std::lock_guard lock(m_mutex);
    m_state = Stopped;
    // The engine really is stopped now, yet status goes on answering stopping for this many polls.
    // With 2, the third poll is the first to say stopped.
    m_stoppingPollsLeft = faults.stoppingPolls;
    logLine("INFO", "sing-box stopped");
    writeReportLocked();
    return {false, {}};
}

// Returns the state number and, for a failed engine, copies the failure text into buf. Injected
// faults are checked first, and while one of them decides the answer the count of stopping polls
// is not used up.
int Engine::status(char *buf, int size)
{
    std::lock_guard lock(m_mutex);
    ++m_statusCalls;
    m_lastStatusMs = nowMs();
    int result = m_state;
    if (m_faults.hasStatusValue) {
        result = m_faults.statusValue;
    } else if (m_faults.statusFillFull) {
        // Fills the whole buffer and leaves no terminator, so a caller that relies on one is put
        // to the test.
        if (buf && size > 0)
            std::memset(buf, 'x', size_t(size));
        result = Failed;
    } else if (m_state == Stopped && m_stoppingPollsLeft > 0) {
        --m_stoppingPollsLeft;
        result = Stopping;
    } else if (m_state == Failed && buf && size > 0) {
        // One byte is kept for the terminator: a size of 8 takes at most 7 characters, and a size
        // of 1 yields an empty string.
        const size_t n = std::min(m_failText.size(), size_t(size - 1));
        std::memcpy(buf, m_failText.data(), n);
        buf[n] = '\0';
    }
    writeReportLocked();
    return result;
}

// Replaces the earlier configured faults as a whole; invalid input leaves them untouched. The
// report shows the new values at once, but behaviour follows m_faults, which changes only with the
// next successful start.
bool Engine::configure(const char *json)
{
    Json parsed;
    if (!json || !Json::parse(json, parsed) || !parsed.isObject())
        return false;
    std::lock_guard lock(m_mutex);
    m_configured = parsed;
    writeReportLocked();
    return true;
}

// Registers a descriptor to be shut down on cancel. Ownership does not move: whoever opened it
// still has to untrack it and then close it.
void Engine::trackFd(int fd)
{
    std::lock_guard lock(m_workerMutex);
    m_fds.insert(fd);
}

void Engine::untrackFd(int fd)
{
    std::lock_guard lock(m_workerMutex);
    m_fds.erase(fd);
}

// The caller must hold m_mutex and drop the pointer when releasing it, since it points into
// m_config, which start replaces.
Selector *Engine::findSelector(const std::string &tag)
{
    for (auto &s : m_config.selectors)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

long long Engine::beginConnection(const std::string &inbound, const std::string &protocol, const std::string &host,
                                  int port)
{
    std::lock_guard lock(m_mutex);
    Connection c;
    c.id = m_nextConnection++;
    c.inbound = inbound;
    c.protocol = protocol;
    c.host = host;
    c.port = port;
    c.startMs = nowMs();
    // The chain runs from the chosen member to the selector: a final selector "proxy" set to "a"
    // gives {"a", "proxy"}. It is fixed here, so a later selection affects new connections only,
    // and a member that is itself a selector is not followed further.
    if (const Selector *s = findSelector(m_config.finalTag))
        c.chain = {s->now, s->tag};
    else
        c.chain = {m_config.finalTag.empty() ? std::string("direct") : m_config.finalTag};
    m_connections.push_back(c);
    logLine("INFO", "inbound/" + protocol + "[" + inbound + "] connection to " + net::joinHostPort(host, port)
                        + " via " + c.chain.front());
    writeReportLocked();
    return c.id;
}

// Marks the entry closed but keeps it, so the report still lists it. An unknown id changes no
// entry.
void Engine::endConnection(long long id)
{
    std::lock_guard lock(m_mutex);
    for (auto &c : m_connections)
        if (c.id == id)
            c.open = false;
    writeReportLocked();
}

// Answers one control request. The work is split into two locked stretches so that an injected
// delay can pass between them without blocking status, stop or other workers.
Engine::ControlAnswer Engine::control(const std::string &method, const std::string &target,
                                      const std::string &authorization, const std::string &body)
{
    // Drops the query: "/proxies/a?x=1" becomes "/proxies/a". Without a question mark, find
    // returns npos and the whole target is kept.
    const std::string path = target.substr(0, target.find('?'));
    static const std::string proxies = "/proxies/";
    const bool selectorPut = method == "PUT" && path.rfind(proxies, 0) == 0;
    int delayMs = 0;
    {
        std::lock_guard lock(m_mutex);
        // An empty secret turns the check off; otherwise the header must match exactly. Refused
        // selector updates are recorded too, so the report shows attempts made with a wrong
        // secret.
        if (!m_config.secret.empty() && authorization != "Bearer " + m_config.secret) {
            if (selectorPut) {
                Json entry = Json::object();
                entry.set("path", Json(target));
                entry.set("authorization", Json(authorization));
                entry.set("body", Json(body));
                entry.set("status", Json(401));
                m_selectorRequests.push(entry);
                writeReportLocked();
            }
            return {401, message("Unauthorized").dump()};
        }
        if (selectorPut)
            delayMs = m_faults.selectorDelayMs;
    }
    if (delayMs > 0)
        sleepUnlessCancelled(delayMs, m_cancel);

    std::lock_guard lock(m_mutex);
    if (method == "GET" && path == "/version") {
        Json v = Json::object();
        v.set("version", Json("dev-engine"));
        v.set("premium", Json(false));
        v.set("meta", Json(true));
        return {200, v.dump()};
    }
    if (method == "GET" && path == "/connections") {
        Json list = Json::array();
        for (const auto &c : m_connections) {
            // Closed entries remain in m_connections for the report but are left out of this
            // answer.
            if (!c.open)
                continue;
            Json meta = Json::object();
            meta.set("network", Json("tcp"));
            meta.set("type", Json(c.protocol == "socks5" ? "SOCKS5" : "HTTP"));
            meta.set("host", Json(c.host));
            meta.set("destinationPort", Json(std::to_string(c.port)));
            meta.set("inboundName", Json(c.inbound));
            Json item = Json::object();
            item.set("id", Json(std::to_string(c.id)));
            item.set("metadata", meta);
            item.set("chains", stringList(c.chain));
            item.set("rule", Json("final"));
            item.set("start", Json(c.startMs));
            list.push(item);
        }
        Json answer = Json::object();
        answer.set("downloadTotal", Json(0));
        answer.set("uploadTotal", Json(0));
        answer.set("connections", list);
        return {200, answer.dump()};
    }
    if (path.rfind(proxies, 0) != 0 || path.size() == proxies.size())
        return {404, message("Resource not found").dump()};

    // Decoded only after the prefix is cut off, so "my%20proxy" is looked up as "my proxy".
    const std::string name = percentDecode(path.substr(proxies.size()));
    Selector *selector = findSelector(name);
    if (method == "GET") {
        if (!selector)
            return {404, message("Resource not found").dump()};
        Json p = Json::object();
        p.set("type", Json("Selector"));
        p.set("name", Json(selector->tag));
        p.set("now", Json(selector->now));
        p.set("all", stringList(selector->members));
        return {200, p.dump()};
    }
    if (method != "PUT")
        return {405, message("Method not allowed").dump()};

    // Only PUT gets this far. Injected faults are tried before the selector and the body are
    // looked at, so they also apply to unknown names, and they leave the selection unchanged.
    ControlAnswer answer;
    if (m_faults.selectorReset) {
        answer.reset = true;
        // No HTTP status is sent on a reset; 0 is what marks it in the recorded request.
        answer.status = 0;
    } else if (m_faults.selectorStatus > 0
               && (m_faults.selectorCount < 0 || m_selectorFaultsUsed < m_faults.selectorCount)) {
        ++m_selectorFaultsUsed;
        answer = {m_faults.selectorStatus, message("injected selector fault").dump(), false};
    } else if (!selector) {
        answer = {404, message("Resource not found").dump(), false};
    } else {
        Json parsed;
        if (!Json::parse(body, parsed) || !parsed.isObject() || !parsed["name"].isString()) {
            answer = {400, message("Body invalid").dump(), false};
        } else {
            const std::string member = parsed["name"].toString();
            bool known = false;
            for (const auto &m : selector->members)
                known = known || m == member;
            if (!known) {
                answer = {400, message("Selector update error: not found").dump(), false};
            } else {
                // Written only after the membership check, which keeps the current choice one of
                // the selector's own members.
                selector->now = member;
                answer = {204, {}, false};
                logLine("INFO", "outbound/selector[" + selector->tag + "] selected " + member);
            }
        }
    }
    // Recorded once the outcome is known, so accepted, refused and injected answers all appear
    // with their status.
    Json entry = Json::object();
    entry.set("path", Json(target));
    entry.set("authorization", Json(authorization));
    entry.set("body", Json(body));
    entry.set("status", Json(answer.status));
    entry.set("time_ms", Json(nowMs()));
    m_selectorRequests.push(entry);
    writeReportLocked();
    return answer;
}

// Builds the whole report from the members, so the caller must hold m_mutex for the parts to agree
// with one another.
Json Engine::snapshotLocked() const
{
    Json r = Json::object();
    r.set("state", Json(m_state));
    r.set("state_name", Json(stateName(m_state)));
    r.set("start_calls", Json(m_startCalls));
    r.set("stop_calls", Json(m_stopCalls));
    r.set("status_calls", Json(m_statusCalls));
    r.set("start_times_ms", m_startTimes);
    r.set("stop_times_ms", m_stopTimes);
    r.set("last_status_ms", Json(m_lastStatusMs));
    r.set("last_config", m_lastConfig);
    r.set("selector_requests", m_selectorRequests);
    Json selectors = Json::object();
    for (const auto &s : m_config.selectors) {
        Json o = Json::object();
        o.set("now", Json(s.now));
        o.set("all", stringList(s.members));
        selectors.set(s.tag, o);
    }
    r.set("selectors", selectors);
    Json connections = Json::array();
    for (const auto &c : m_connections) {
        Json o = Json::object();
        o.set("id", Json(c.id));
        o.set("inbound", Json(c.inbound));
        o.set("protocol", Json(c.protocol));
        o.set("destination", Json(net::joinHostPort(c.host, c.port)));
        o.set("chain", stringList(c.chain));
        o.set("open", Json(c.open));
        connections.push(o);
    }
    r.set("connections", connections);
    Json listening = Json::array();
    for (const auto &l : m_listeners) {
        Json o = Json::object();
        o.set("tag", Json(l.tag));
        o.set("type", Json(l.type));
        o.set("address", Json(l.address));
        listening.push(o);
    }
    r.set("listening", listening);
    r.set("tun_ignored", Json(m_config.tunIgnored));
    // These are the faults as configured now, which can differ from those the current run took at
    // its start.
    r.set("faults", mergedFaultObject(m_configured));
    return r;
}

std::string Engine::report()
{
    std::lock_guard lock(m_mutex);
    return snapshotLocked().dump();
}

// Called with m_mutex held, which also keeps two threads from writing the one temporary file
// together. Failures are silent, so a report that cannot be written never disturbs the engine.
void Engine::writeReportLocked()
{
    const char *path = std::getenv("QUMO_ENGINE_REPORT");
    if (!path || !*path)
        return;
    // The report holds the control secret and the last configuration: owner-only, replaced atomically.
    const std::string text = snapshotLocked().dump() + "\n";
    const std::string temp = std::string(path) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    size_t written = 0;
    // A write may take only part of the text, so the loop continues from where the last one ended.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // Only a complete file takes the place of the old report; a partial one is removed and the
    // previous report stays.
    const bool ok = written == text.size();
    ::close(fd);
    if (ok)
        ::rename(temp.c_str(), path);
    else
        ::unlink(temp.c_str());
}

} // namespace engine
