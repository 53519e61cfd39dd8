#include "logger/fatalDiagnostics.h"

#include "logger/logger.h"
#include "logger/nativeLogCapture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

// Everything reached from the handlers below runs while the process is failing: it allocates
// nothing, takes no lock and calls only async-signal-safe functions.

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int signalCount = sizeof fatalSignals / sizeof fatalSignals[0];
constexpr int maxRecordPolls = 500;
constexpr std::size_t alternateStackSize = 64 * 1024;

std::atomic<int> fatalPipeFd{-1};
std::atomic<Capture *> fatalChannel{nullptr};
std::atomic<int> fatalEventWritten{0};
struct sigaction previousActions[signalCount];
std::once_flag installOnce;
alignas(16) char alternateStack[alternateStackSize];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Capture *>::is_always_lock_free,
              "read from signal handlers");

class LineWriter
{
public:
    explicit LineWriter(char (&buffer)[fatalLineCapacity])
        : m_buffer(buffer)
    {
    }

    void text(const char *value)
    {
        for (; *value; ++value)
            put(*value);
    }
    void decimal(unsigned long value, int minDigits)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value && count < int(sizeof digits));
        while (count < minDigits && count < int(sizeof digits))
            digits[count++] = '0';
        while (count > 0)
            put(digits[--count]);
    }
    void hex(std::uint32_t value, int digits)
    {
        static constexpr char hexDigits[] = "0123456789ABCDEF";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            put(hexDigits[(value >> shift) & 0xF]);
    }
    std::size_t length() const { return m_length; }

private:
    void put(char c)
    {
        if (m_length < fatalLineCapacity)
            m_buffer[m_length++] = c;
    }

    char (&m_buffer)[fatalLineCapacity];
    std::size_t m_length = 0;
};

FatalLineTime utcNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return fatalLineTimeFromUnix(now.tv_sec, int(now.tv_nsec / 1000000));
}

long currentThreadId()
{
    return long(::syscall(SYS_gettid));
}

void sleepOneMillisecond()
{
    timespec interval{0, 1000000};
    while (::nanosleep(&interval, &interval) != 0 && errno == EINTR) {
    }
}

// The reader thread of the "app" channel stores the line; the process must not end before.
bool waitForFatalRecord()
{
    for (int poll = 0; poll < maxRecordPolls; ++poll) {
        if (fatalRecordSeen())
            return true;
        sleepOneMillisecond();
    }
    return fatalRecordSeen();
}

bool writeFatalDiagnostic(const char *kind, std::uint32_t code)
{
    char buffer[fatalLineCapacity] = {};
    const std::size_t length = formatFatalDiagnosticLine(buffer, utcNow(), long(::getpid()), kind, code,
                                                         currentThreadId());
    const Capture *channel = fatalChannel.load();
    // With its reader gone the pipe has no read end, and a write would raise SIGPIPE.
    if (!channel || !channel->running.load())
        return false;
    const ssize_t written = ::write(fatalPipeFd.load(), buffer, length); // one write: below PIPE_BUF
    (void)written;
    return waitForFatalRecord();
}

// The first fatal event writes the line; any later one (another thread failing at the same
// time) writes nothing but still gives the first line its chance to be stored before the
// process ends.
void recordFatalEvent(const char *kind, std::uint32_t code)
{
    if (fatalPipeFd.load() < 0)
        return;
    int expected = 0;
    if (fatalEventWritten.compare_exchange_strong(expected, 1))
        writeFatalDiagnostic(kind, code);
    else
        waitForFatalRecord();
}

int signalIndex(int signalNumber)
{
    for (int i = 0; i < signalCount; ++i) {
        if (fatalSignals[i] == signalNumber)
            return i;
    }
    return -1;
}

void fatalSignalHandler(int signalNumber, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    recordFatalEvent("unhandled_exception", fatalDiagnosticCode(signalNumber));
    // Hand the signal on to what was in force before. A fault raised by an instruction comes
    // back when the handler returns, so the previous handler sees the genuine fault; a signal
    // sent by a process or by raise() is sent again (it stays pending until we return).
    const int index = signalIndex(signalNumber);
    if (index >= 0)
        ::sigaction(signalNumber, &previousActions[index], nullptr);
    if (!info || info->si_code <= 0)
        ::raise(signalNumber);
    errno = savedErrno;
}

[[noreturn]] void fatalTerminateHandler()
{
    recordFatalEvent("cpp_terminate", 0);
    std::abort();
}

// Stack overflows can only be reported from a stack of their own. The alternate stack is per
// thread: the installing thread (the GUI thread) gets this one unless it already has one.
void installAlternateStack()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);
}

void install()
{
    Capture *channel = startCapture("app");
    if (!channel) {
        const int error = errno;
        Logger() << "[FatalDiagnostic]: installation=failed windowsCode=" << error;
        return;
    }
    // The crash writer must never block, whatever state the reader is in.
    const int flags = ::fcntl(channel->writeFd, F_GETFL);
    if (flags >= 0)
        ::fcntl(channel->writeFd, F_SETFL, flags | O_NONBLOCK);
    fatalChannel.store(channel);
    fatalPipeFd.store(channel->writeFd);

    installAlternateStack();
    for (int i = 0; i < signalCount; ++i) {
        ::sigaction(fatalSignals[i], nullptr, &previousActions[i]);
        struct sigaction action = {};
        action.sa_sigaction = fatalSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigaction(fatalSignals[i], &action, nullptr);
    }
    std::set_terminate(fatalTerminateHandler);
    Logger() << "[FatalDiagnostic]: installed metadata_only=1 pre_main_failures=unavailable "
                "forced_termination=unavailable native_runtime_handlers=not_guaranteed";
}

} // namespace

void installFatalDiagnostics()
{
    try {
        std::call_once(installOnce, install);
    } catch (...) {
    }
}

std::uint32_t fatalDiagnosticCode(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return 0xC0000005u;
    case SIGBUS:
        return 0xC0000006u;
    case SIGILL:
        return 0xC000001Du;
    case SIGFPE:
        return 0xC0000094u;
    default:
        return 0;
    }
}

FatalLineTime fatalLineTimeFromUnix(std::int64_t seconds, int millisecond)
{
    // Days to the civil date in the proleptic Gregorian calendar, with integers only.
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60),
            millisecond};
}

std::size_t formatFatalDiagnosticLine(char (&buffer)[fatalLineCapacity], const FatalLineTime &time, long pid,
                                      const char *kind, std::uint32_t code, long thread)
{
    const struct
    {
        int value;
        int digits;
        const char *after;
    } dateFields[] = {{time.year, 4, "-"},   {time.month, 2, "-"},  {time.day, 2, "T"},
                      {time.hour, 2, ":"},   {time.minute, 2, ":"}, {time.second, 2, "."},
                      {time.millisecond, 3, "Z pid="}};
    LineWriter line(buffer);
    line.text("\n[");
    for (const auto &field : dateFields) {
        line.decimal(static_cast<unsigned long>(field.value), field.digits);
        line.text(field.after);
    }
    line.decimal(static_cast<unsigned long>(pid), 1);
    line.text("] [FatalDiagnostic]: kind=");
    line.text(kind);
    line.text(" windowsCode=0x");
    line.hex(code, 8);
    line.text(" thread=");
    line.decimal(static_cast<unsigned long>(thread), 1);
    line.text(" memoryDump=disabled\n");
    return line.length();
}
