#pragma once

#include <QString>

#include <source_location>
#include <sstream>
#include <string>

// One log statement: collects the inserted text and, when destroyed at the end of
// the statement, stores it as one line of the "app" log. Never throws, never prints.
class BaseStream
{
public:
    explicit BaseStream(std::source_location location = std::source_location::current());
    BaseStream(const BaseStream &) = delete;
    BaseStream &operator=(const BaseStream &) = delete;
    virtual ~BaseStream();

    template<typename T>
    BaseStream &operator<<(const T &value)
    {
        m_text << value;
        return *this;
    }
    BaseStream &operator<<(const QString &value);

    // The collected text as bytes (UTF-8 by convention).
    std::string text() const { return m_text.str(); }
    const std::source_location &location() const { return m_location; }

private:
    std::ostringstream m_text;
    std::source_location m_location;
};

// "[<UTC time with ms> pid=<pid>]", taken at the moment of the call.
QString logLinePrefix();
// "<prefix> [<file>:<line>] [<function>]: <text>"
QString formatStreamLine(const BaseStream &stream);

// Set on a thread while it forms and stores a log line; anything logged on that
// thread meanwhile is dropped, so logging can never recurse into itself.
bool &loggingInProgress();
