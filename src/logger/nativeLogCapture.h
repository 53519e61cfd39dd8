#pragma once

#include <atomic>
#include <cstdint>

// One capture channel: a pipe whose read end a detached reader thread cuts into lines and
// stores as encrypted records of the source `name`. Allocated once, never freed: the reader
// uses it for the rest of the process's life.
struct Capture
{
    const char *name; // "stdout", "stderr" or "app": channel name and record source
    int readFd; // owned by the reader, closed by it when it ends
    int writeFd; // -1 after a failed redirection
    // Rings the reader out of its wait on an empty pipe so it acknowledges a drain request;
    // -1 when it could not be made, and the reader then looks again every 20 ms.
    int wakeFd;
    // The standard descriptor (1 or 2) redirected into the pipe, -1 for none. When the reader
    // ends it points this descriptor at the null device, so writers neither block on a pipe
    // nobody reads nor die of SIGPIPE.
    std::atomic<int> targetFd{-1};
    std::atomic<std::uint64_t> drainRequested{0};
    std::atomic<std::uint64_t> drainSeen{0}; // written by the reader only
    std::atomic<bool> running{true}; // written by the reader only
};

// Redirects descriptors 1 and 2 (and the C streams on them) into capture pipes, so that
// what the program, Qt, libraries and inheriting child processes print ends up in
// "stdout.log.enc" and "stderr.log.enc". Runs once per process; later calls return at once.
void redirectStdioToLogFile();
// 0: redirectStdioToLogFile has not run; 1: it ran, a stream is not captured; 2: both are.
int nativeLogCaptureState();
// Writes the encrypted store's queue (flushPendingRecords).
void flushEncryptedLogs();
// Waits until both standard streams' pipes have been read empty after the call, or 2 s.
// A line still without its newline stays with the reader. Never throws.
void drainStdioCaptures();
// A channel with its pipe and reader thread; null when the pipe or thread cannot be made.
Capture *startCapture(const char *name);

// The standard streams' channels; null until set up or when setting up failed.
Capture *stdoutCaptureChannel();
Capture *stderrCaptureChannel();

// Set (never cleared) once any channel stored a line containing "[FatalDiagnostic]".
// Async-signal-safe.
bool fatalRecordSeen();
