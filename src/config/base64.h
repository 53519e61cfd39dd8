#pragma once

#include <string>
#include <string_view>

// What an equals sign means to the tolerant Base64 decoder.
enum class Base64Padding {
    EndsInput, // subscription bodies: nothing after the first "=" is decoded
    Skipped,   // share-link credentials: "=" is skipped like any other foreign byte
};

// Which alphabet the decoder reads.
enum class Base64Alphabet {
    Standard,           // A-Z, a-z, 0-9, "+", "/"; the URL-safe "-" and "_" are skipped
    StandardOrUrlSafe,  // the same, with "-" read as "+" and "_" as "/"
};

// Decodes the chosen alphabet, skipping every other byte (line breaks, blanks and so on);
// left-over bits are dropped.
std::string decodeBase64(std::string_view input, Base64Padding padding,
                         Base64Alphabet alphabet = Base64Alphabet::Standard);
