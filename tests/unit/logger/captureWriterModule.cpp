// A library loaded into the capture helper at run time, standing for the engine library:
// it writes to the standard descriptors on its own, through the system call and through C stdio.

#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) void captureWriterWrite()
{
    const char line[] = "module write(2) line\n";
    (void)!::write(STDOUT_FILENO, line, std::strlen(line));
    std::fputs("module stdio line\n", stderr);
}
