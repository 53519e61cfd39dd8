#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine {

// A small JSON value: enough to read the configuration and the knobs and to write reports.
// Objects keep their members in insertion order.
class Json
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Json() = default;
    Json(bool value) : m_type(Type::Bool), m_bool(value) {}
    Json(int value) : m_type(Type::Number), m_number(value) {}
    Json(long long value) : m_type(Type::Number), m_number(double(value)) {}
    Json(double value) : m_type(Type::Number), m_number(value) {}
    Json(const char *value) : m_type(Type::String), m_string(value) {}
    Json(std::string value) : m_type(Type::String), m_string(std::move(value)) {}

    static Json array();
    static Json object();
    // Parses a complete document; false (and a Null value) on any syntax error.
    static bool parse(const std::string &text, Json &out, std::string *error = nullptr);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    bool toBool(bool fallback = false) const { return isBool() ? m_bool : fallback; }
    double toNumber(double fallback = 0) const { return isNumber() ? m_number : fallback; }
    long long toInt(long long fallback = 0) const;
    const std::string &toString() const { return m_string; }
    std::string stringOr(const std::string &fallback) const { return isString() ? m_string : fallback; }

    // Array access.
    const std::vector<Json> &items() const { return m_items; }
    void push(Json value);

    // Object access; a missing member reads as Null.
    const Json &operator[](const std::string &key) const;
    bool has(const std::string &key) const;
    void set(const std::string &key, Json value);
    const std::vector<std::pair<std::string, Json>> &members() const { return m_members; }

    std::string dump() const;

private:
    void dumpTo(std::string &out) const;

    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<Json> m_items;
    std::vector<std::pair<std::string, Json>> m_members;
};

} // namespace engine
