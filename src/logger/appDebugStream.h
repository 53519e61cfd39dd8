#pragma once

#include "logger/baseStream.h"

// Same line format as Logger; kept as its own type for the call sites that use it.
class AppDebugStream : public BaseStream
{
public:
    AppDebugStream(std::source_location location = std::source_location::current())
        : BaseStream(location)
    {
    }
};
