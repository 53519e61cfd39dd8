#pragma once

#include <cstddef>
#include <cstdint>

// When the process dies of a fault signal or of std::terminate, one line naming the kind,
// a code, the thread and the time is stored in the application log ("log.txt.enc") through
// the "app" capture channel:
//   [2026-01-31T08:15:02.045Z pid=4312] [FatalDiagnostic]: kind=unhandled_exception
//   windowsCode=0xC0000005 thread=7720 memoryDump=disabled
// The code keeps the Windows exception codes that the service's log readers know; each
// signal maps to one fixed code:
//   SIGSEGV 0xC0000005 (access violation)      SIGBUS 0xC0000006 (in-page error)
//   SIGILL  0xC000001D (illegal instruction)   SIGFPE 0xC0000094 (integer divide by zero)
// std::terminate writes kind "cpp_terminate" with code 0.

// Installs the signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, on an alternate stack,
// chained to the handlers in force before) and the terminate handler; once per process.
// Never throws. Without an "app" channel nothing is installed and the failure is logged.
void installFatalDiagnostics();

// The code a fault signal's line carries (0 for any other signal).
std::uint32_t fatalDiagnosticCode(int signalNumber);

struct FatalLineTime
{
    int year, month, day, hour, minute, second, millisecond;
};

// The UTC calendar time of a moment given as seconds since 1970 and milliseconds.
FatalLineTime fatalLineTimeFromUnix(std::int64_t seconds, int millisecond);

inline constexpr std::size_t fatalLineCapacity = 384;

// Formats the line (leading and trailing newline included) into buffer, with no allocation,
// lock or library call; returns its length. Bytes beyond the capacity are dropped.
std::size_t formatFatalDiagnosticLine(char (&buffer)[fatalLineCapacity], const FatalLineTime &time, long pid,
                                      const char *kind, std::uint32_t code, long thread);
