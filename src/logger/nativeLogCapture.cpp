#include "logger/nativeLogCapture.h"

#include "buildInfo.h"
#include "logger/baseStream.h"
#include "logger/encryptedLogStore.h"
#include "logger/logger.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int pipeBufferSize = 65536;
constexpr size_t largestRead = 4096;
constexpr int emptyPollMs = 20; // only without a wake descriptor
constexpr qsizetype longestLine = 65536;
constexpr auto drainWait = std::chrono::seconds(2);
constexpr auto drainPollInterval = std::chrono::milliseconds(1);

const char oversizeNote[] = "[Logging]: oversized or unavailable native record omitted";
const char fatalMarker[] = "[FatalDiagnostic]";

std::atomic<int> captureState{0};
std::atomic<Capture *> stdoutCapture{nullptr};
std::atomic<Capture *> stderrCapture{nullptr};
constinit std::atomic<bool> fatalSeen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from signal handlers");

QString recordLine(const char *tag, const QString &text)
{
    // The text is concatenated, not substituted, so "%1" in captured output stays as it is.
    return logLinePrefix() + QStringLiteral(" [") + QLatin1String(tag) + QStringLiteral("]: ") + text;
}

void storeCapturedLine(Capture *capture, const QByteArray &bytes, bool oversize)
{
    try {
        const QString text = oversize ? QString::fromLatin1(oversizeNote) : QString::fromUtf8(bytes);
        appendEncryptedLogRecord(capture->name, recordLine(capture->name, text));
        if (bytes.contains(fatalMarker))
            fatalSeen.store(true);
    } catch (...) {
    }
}

// Appends one newline-free piece of a line; a line that would pass the limit, or whose buffer
// cannot grow, turns into the oversize note.
void appendToLine(QByteArray &line, bool &oversize, const char *data, qsizetype size)
{
    if (oversize || size == 0)
        return;
    if (line.size() + size > longestLine) {
        line = QByteArray();
        oversize = true;
        return;
    }
    try {
        line.append(data, size);
    } catch (...) {
        line = QByteArray();
        oversize = true;
    }
}

// Nothing reads the pipe any more: writers to the standard descriptor go to the null device
// from now on instead of filling the pipe and blocking, or raising SIGPIPE.
void releaseTarget(Capture *capture)
{
    const int target = capture->targetFd.load();
    if (target < 0)
        return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup2(null, target);
    ::close(null);
}

// Waits until the pipe has bytes or has ended, or a drain request rings the wake descriptor.
// Returns false when the pipe has hung up without data.
bool waitForPipe(Capture *capture)
{
    pollfd events[2] = {{capture->readFd, POLLIN, 0}, {capture->wakeFd, POLLIN, 0}};
    const bool canWake = capture->wakeFd >= 0;
    const int ready = ::poll(events, canWake ? 2 : 1, canWake ? -1 : emptyPollMs);
    if (ready <= 0)
        return true;
    if (canWake && (events[1].revents & POLLIN)) {
        std::uint64_t rings = 0;
        [[maybe_unused]] const ssize_t cleared = ::read(capture->wakeFd, &rings, sizeof rings);
    }
    // Hang-up without data: every write end is closed, the pipe has ended.
    return !((events[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(events[0].revents & POLLIN));
}

// Never blocks in a read: it asks how much is waiting and reads only that, so it can
// acknowledge drain requests while the pipe is empty. While the pipe stays empty the thread
// sleeps until bytes arrive or a drain request wakes it.
void captureThreadMain(Capture *capture)
{
    QByteArray line;
    bool oversize = false;
    char buffer[largestRead];
    for (;;) {
        const std::uint64_t snapshot = capture->drainRequested.load();
        int waiting = 0;
        if (::ioctl(capture->readFd, FIONREAD, &waiting) != 0)
            break;
        if (waiting <= 0) {
            capture->drainSeen.store(snapshot);
            if (!waitForPipe(capture))
                break;
            continue;
        }
        const ssize_t got = ::read(capture->readFd, buffer, std::min(size_t(waiting), largestRead));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const char *cursor = buffer;
        const char *end = buffer + got;
        while (cursor < end) {
            const char *newline = static_cast<const char *>(std::memchr(cursor, '\n', size_t(end - cursor)));
            const char *pieceEnd = newline ? newline : end;
            appendToLine(line, oversize, cursor, pieceEnd - cursor);
            if (!newline)
                break;
            storeCapturedLine(capture, line, oversize);
            line = QByteArray();
            oversize = false;
            cursor = newline + 1;
        }
    }
    if (!line.isEmpty() || oversize)
        storeCapturedLine(capture, line, oversize);
    releaseTarget(capture);
    capture->running.store(false);
    ::close(capture->readFd);
}

// Points `stream` and its descriptor `fd` at a new capture channel; null when the stream is
// not captured (it then writes to the null device, or stays as it was if even that failed).
Capture *redirectStream(FILE *stream, int fd, const char *name)
{
    if (!std::freopen("/dev/null", "w", stream))
        return nullptr;
    Capture *capture = startCapture(name);
    if (!capture)
        return nullptr;
    const int streamFd = ::fileno(stream);
    if (::dup2(capture->writeFd, fd) < 0 || (streamFd != fd && ::dup2(capture->writeFd, streamFd) < 0)) {
        ::close(capture->writeFd);
        capture->writeFd = -1;
        return nullptr;
    }
    capture->targetFd.store(fd);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return capture;
}

void waitForCaptureDrain(const Capture *capture, std::uint64_t target,
                         std::chrono::steady_clock::time_point deadline)
{
    if (!capture)
        return;
    while (capture->running.load() && capture->drainSeen.load() < target) {
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(drainPollInterval);
    }
}

std::uint64_t requestDrain(Capture *capture)
{
    if (!capture)
        return 0;
    const std::uint64_t target = capture->drainRequested.fetch_add(1) + 1;
    if (capture->wakeFd >= 0) {
        const std::uint64_t ring = 1;
        [[maybe_unused]] const ssize_t written = ::write(capture->wakeFd, &ring, sizeof ring);
    }
    return target;
}

void flushLogsOnQuit()
{
    drainStdioCaptures();
    flushPendingRecords();
}

} // namespace

Capture *startCapture(const char *name)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;
    ::fcntl(fds[1], F_SETPIPE_SZ, pipeBufferSize); // the default on Linux; kept when refused
    auto *capture = new (std::nothrow) Capture;
    if (!capture) {
        ::close(fds[0]);
        ::close(fds[1]);
        return nullptr;
    }
    capture->name = name;
    capture->readFd = fds[0];
    capture->writeFd = fds[1];
    capture->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        std::thread(captureThreadMain, capture).detach();
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (capture->wakeFd >= 0)
            ::close(capture->wakeFd);
        delete capture;
        return nullptr;
    }
    return capture;
}

void redirectStdioToLogFile()
{
    int expected = 0;
    if (!captureState.compare_exchange_strong(expected, 1))
        return;
    Capture *out = redirectStream(stdout, STDOUT_FILENO, "stdout");
    stdoutCapture.store(out);
    Capture *err = redirectStream(stderr, STDERR_FILENO, "stderr");
    stderrCapture.store(err);
    if (out && err)
        captureState.store(2);

    const QString session = QStringLiteral("app=") + QLatin1String(BuildInfo::displayName)
        + QStringLiteral(" version=") + QLatin1String(BuildInfo::version);
    for (const char *name : {"stdout", "stderr"})
        appendEncryptedLogRecord(name, recordLine("StdioSession", session));
    Logger() << "[Logging]: native encrypted capture ready=" << (captureState.load() == 2 ? 1 : 0);

    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &flushLogsOnQuit, Qt::DirectConnection);
}

int nativeLogCaptureState()
{
    return captureState.load();
}

void flushEncryptedLogs()
{
    flushPendingRecords();
}

void drainStdioCaptures()
{
    const auto deadline = std::chrono::steady_clock::now() + drainWait;
    Capture *out = stdoutCapture.load();
    Capture *err = stderrCapture.load();
    const std::uint64_t outTarget = requestDrain(out);
    const std::uint64_t errTarget = requestDrain(err);
    waitForCaptureDrain(out, outTarget, deadline);
    waitForCaptureDrain(err, errTarget, deadline);
}

Capture *stdoutCaptureChannel()
{
    return stdoutCapture.load();
}

Capture *stderrCaptureChannel()
{
    return stderrCapture.load();
}

bool fatalRecordSeen()
{
    return fatalSeen.load();
}
