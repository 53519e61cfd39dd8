#pragma once

#include "logger/appDebugStream.h"
#include "logger/baseStream.h"

// The usual log stream: `Logger() << "[Tag][Op]: " << value;` writes one line.
class Logger : public BaseStream
{
public:
    Logger(std::source_location location = std::source_location::current())
        : BaseStream(location)
    {
    }
};
