// The other process of the capture and fatal-diagnostic tests: it redirects its own
// standard descriptors (which a test process cannot do to itself) or crashes on purpose.
//   capture_helper lines <module path>   every kind of output, then quits through the event loop
//   capture_helper deadreader            the stdout reader ends; the writer goes on
//   capture_helper nocapture             no descriptor left for pipes
//   capture_helper crash <kind> [<marker file>]
// The log directory comes from XDG_DATA_HOME, the key from QUMO_LOG_PUBLIC_KEY. Results the
// test checks are logged to the application log.

#include "logger/encryptedLogStore.h"
#include "logger/fatalDiagnostics.h"
#include "logger/logMessageHandler.h"
#include "logger/logger.h"
#include "logger/nativeLogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

void writeAll(int fd, const std::string &text)
{
    const char *data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0)
            std::exit(3);
        data += written;
        left -= size_t(written);
    }
}

long threadId()
{
    return long(::syscall(SYS_gettid));
}

qsizetype fileLineCount(const QString &fileName)
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + '/' + fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
}

int lines(QCoreApplication &app, const char *modulePath)
{
    redirectStdioToLogFile();
    redirectStdioToLogFile();
    Logger() << "[CaptureHelper]: state=" << nativeLogCaptureState();

    std::printf("stdio line\n");
    std::fprintf(stderr, "stderr stdio line\n");
    writeAll(STDOUT_FILENO, "write(2) line\n");
    writeAll(STDERR_FILENO, "write(2) error line\n");
    writeAll(STDOUT_FILENO, std::string(65536, 'a') + '\n');
    writeAll(STDOUT_FILENO, std::string(65537, 'b') + '\n');
    writeAll(STDOUT_FILENO, "after the oversized line\n");
    writeAll(STDOUT_FILENO, "before an empty line\n\n");
    writeAll(STDOUT_FILENO, "carriage return\r\n");
    writeAll(STDOUT_FILENO, "%1 placeholders stay\n");

    void *module = ::dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    auto *moduleWrite = module ? reinterpret_cast<void (*)()>(::dlsym(module, "captureWriterWrite")) : nullptr;
    if (!moduleWrite)
        return 4;
    moduleWrite();
    if (std::system("echo child stdout; echo child stderr >&2") != 0)
        return 5;

    drainStdioCaptures();
    Logger() << "[CaptureHelper]: fatal-seen-before=" << fatalRecordSeen();
    writeAll(STDOUT_FILENO, "[FatalDiagnostic]: mentioned on stdout\n");
    drainStdioCaptures();
    Logger() << "[CaptureHelper]: fatal-seen-after=" << fatalRecordSeen();

    writeAll(STDOUT_FILENO, "partial ");
    drainStdioCaptures();
    flushEncryptedLogs();
    Logger() << "[CaptureHelper]: stdout-lines-after-partial=" << fileLineCount("stdout.log.enc");
    writeAll(STDOUT_FILENO, "completed\n");

    // Quitting drains and flushes; nothing else writes the last line.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

int deadReader()
{
    redirectStdioToLogFile();
    std::printf("before the reader ends\n");
    drainStdioCaptures();

    // Swap the pipe's only read end for the null device: the reader's next look, which a
    // drain request wakes it for, fails.
    Capture *out = stdoutCaptureChannel();
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(null, out->readFd);
    ::close(null);
    drainStdioCaptures();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out->running.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Logger() << "[CaptureHelper]: reader-running=" << out->running.load();

    // Far more than a pipe holds: with a blocking pipe nobody reads, this would never return.
    const std::string chunk(65536, 'x');
    size_t written = 0;
    for (int i = 0; i < 16; ++i) {
        const ssize_t got = ::write(STDOUT_FILENO, chunk.data(), chunk.size());
        if (got > 0)
            written += size_t(got);
    }
    std::printf("after the reader ended\n");
    drainStdioCaptures();
    Logger() << "[CaptureHelper]: written-after-reader=" << written;
    std::fprintf(stderr, "stderr still captured\n");
    drainStdioCaptures();
    flushEncryptedLogs();
    return 0;
}

int noCapture()
{
    // Every descriptor from the lowest free one up is refused, so no pipe can be made.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(probe);
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(probe);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    redirectStdioToLogFile();
    installFatalDiagnostics();
    installFatalDiagnostics();
    ::setrlimit(RLIMIT_NOFILE, &saved);

    struct sigaction segv = {};
    ::sigaction(SIGSEGV, nullptr, &segv);
    Logger() << "[CaptureHelper]: state=" << nativeLogCaptureState()
             << " segv-default=" << (segv.sa_handler == SIG_DFL);
    flushEncryptedLogs();
    return 0;
}

const char *markerPath = nullptr;

void previousSegvHandler(int, siginfo_t *, void *)
{
    const int fd = ::open(markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, "previous handler ran\n", 21);
        ::close(fd);
    }
    ::signal(SIGSEGV, SIG_DFL); // the fault comes back and ends the process
}

void nullWrite()
{
    volatile int *pointer = nullptr;
    *pointer = 1;
}

// Recurses until the stack runs out (long before the depth could reach its end).
int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth == std::numeric_limits<int>::max())
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

int crash(const std::string &kind)
{
    if (kind == "segv-thread" || kind == "segv-raise") {
        std::thread worker([&kind] {
            Logger() << "[CaptureHelper]: crashing-thread=" << threadId();
            if (kind == "segv-raise")
                std::raise(SIGSEGV);
            else
                nullWrite();
        });
        worker.join();
    } else if (kind == "fpe") {
        volatile int dividend = 1; // a constant dividend lets the compiler drop the division
        volatile int zero = 0;
        volatile int result = dividend / zero;
        (void)result;
    } else if (kind == "ill") {
        __builtin_trap();
    } else if (kind == "bus") {
        const QByteArray path = QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                                                  + "/capture-helper-empty");
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        auto *mapped = static_cast<volatile char *>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (mapped == MAP_FAILED)
            return 6;
        return mapped[0];
    } else if (kind == "stack-overflow") {
        return recurse(0);
    } else if (kind == "terminate-twice") {
        std::atomic<bool> go{false};
        auto terminate = [&go] {
            while (!go.load()) {
            }
            std::terminate();
        };
        std::thread first(terminate);
        std::thread second(terminate);
        go.store(true);
        first.join();
        second.join();
    }
    return 7;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("qumo"));
    QCoreApplication::setApplicationName(QStringLiteral("qumo"));
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "crash") {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (argc > 3) {
            markerPath = argv[3];
            struct sigaction previous = {};
            previous.sa_sigaction = previousSegvHandler;
            previous.sa_flags = SA_SIGINFO;
            ::sigaction(SIGSEGV, &previous, nullptr);
        }
        // As at start-up: the hooks come before the application object.
        installLogMessageHandler();
        installFatalDiagnostics();
        installFatalDiagnostics();
    }
    QCoreApplication app(argc, argv);
    if (mode == "nocapture")
        return noCapture();
    installLogMessageHandler();
    if (mode == "lines" && argc == 3)
        return lines(app, argv[2]);
    if (mode == "deadreader")
        return deadReader();
    if (mode == "crash" && argc >= 3)
        return crash(argv[2]);
    return 2;
}
