#pragma once

#include "engineConfig.h"
#include "faults.h"
#include "json.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// The development engine: one process-wide instance behind the C exports. Listeners are
// bound synchronously in start(); one engine thread accepts and runs the timers, and every
// accepted connection gets its own worker thread.
class Engine
{
public:
    enum State { Stopped = 0, Starting = 1, Running = 2, Stopping = 3, Failed = 4 };

    struct Reply
    {
        bool null = false;
        std::string text;
    };

    struct ControlAnswer
    {
        int status = 200;
        std::string body;
        bool reset = false; // drop the connection without an answer
    };

    static Engine &instance();
    ~Engine();

    Reply start(const char *configJson);
    Reply stop();
    int status(char *buf, int size);
    std::string report();
    bool configure(const char *json);

    // For the connection workers.
    const std::atomic<bool> &cancelled() const { return m_cancel; }
    void trackFd(int fd);
    void untrackFd(int fd);
    // Records a connection through the route's current selector member; returns its id.
    long long beginConnection(const std::string &inbound, const std::string &protocol, const std::string &host,
                              int port);
    void endConnection(long long id);
    ControlAnswer control(const std::string &method, const std::string &target, const std::string &authorization,
                          const std::string &body);

private:
    Engine() = default;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct Connection
    {
        long long id = 0;
        std::string inbound;
        std::string protocol;
        std::string host;
        int port = 0;
        std::vector<std::string> chain;
        long long startMs = 0;
        bool open = true;
    };
    struct Listener
    {
        int fd = -1;
        std::string tag;
        std::string type; // "mixed" or "clash-api"
        std::string address;
    };

    void run(long long startedMs, bool alreadyRunning);
    void spawnWorker(const Listener &listener, int fd);
    void reapWorkers(bool all);
    void teardown();
    void setFailed(const std::string &text);
    void writeReportLocked();
    Json snapshotLocked() const;
    Faults currentFaults() const;
    Selector *findSelector(const std::string &tag);

    std::mutex m_lifecycle; // serialises start and stop
    mutable std::mutex m_mutex;
    int m_state = Stopped;
    std::string m_failText;
    int m_stoppingPollsLeft = 0;
    int m_stopFaultsUsed = 0;
    int m_selectorFaultsUsed = 0;
    Faults m_faults;
    Json m_configured = Json::object();
    EngineConfig m_config;
    Json m_lastConfig;
    std::vector<Listener> m_listeners;
    std::atomic<bool> m_cancel{false};
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::vector<Worker> m_workers;
    std::mutex m_workerMutex;
    std::set<int> m_fds;
    std::vector<Connection> m_connections;
    long long m_nextConnection = 1;

    int m_startCalls = 0;
    int m_stopCalls = 0;
    int m_statusCalls = 0;
    Json m_startTimes = Json::array();
    Json m_stopTimes = Json::array();
    long long m_lastStatusMs = 0;
    Json m_selectorRequests = Json::array();
};

} // namespace engine
