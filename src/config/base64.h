#pragma once

#include <string>
#include <string_view>

// What an equals sign means to the tolerant Base64 decoder.
enum class Base64Padding {
    EndsInput, // subscription bodies: nothing after the first "=" is decoded
    Skipped,   // share-link credentials: "=" is skipped like any other foreign byte
};

// Decodes the standard alphabet (A-Z, a-z, 0-9, "+", "/"), skipping every other byte
// (line breaks, blanks, the URL-safe "-" and "_"); left-over bits are dropped.
std::string decodeStandardBase64(std::string_view input, Base64Padding padding);
