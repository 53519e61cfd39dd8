#include "config/base64.h"

#include <array>

namespace {
constexpr std::array<int, 256> makeAlphabet(bool urlSafe)
{
    std::array<int, 256> values{};
    values.fill(-1);
    constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < digits.size(); ++i)
        values[static_cast<unsigned char>(digits[i])] = static_cast<int>(i);
    if (urlSafe) {
        values[static_cast<unsigned char>('-')] = 62;
        values[static_cast<unsigned char>('_')] = 63;
    }
    return values;
}
} // namespace

std::string decodeBase64(std::string_view input, Base64Padding padding, Base64Alphabet which)
{
    static constexpr std::array<int, 256> standard = makeAlphabet(false);
    static constexpr std::array<int, 256> eitherForm = makeAlphabet(true);
    const std::array<int, 256> &alphabet = which == Base64Alphabet::Standard ? standard : eitherForm;
    std::string output;
    output.reserve(input.size() * 3 / 4);
    unsigned int accumulator = 0;
    int bits = -8;
    const char *at = input.data();
    const char *const end = at + input.size();
    while (at != end) {
        // Four digits in a row at a group boundary (the usual case) give three bytes at once;
        // anything else takes the one-digit path below.
        if (bits == -8 && end - at >= 4) {
            const int a = alphabet[static_cast<unsigned char>(at[0])];
            const int b = alphabet[static_cast<unsigned char>(at[1])];
            const int c = alphabet[static_cast<unsigned char>(at[2])];
            const int d = alphabet[static_cast<unsigned char>(at[3])];
            if ((a | b | c | d) >= 0) {
                const char bytes[] = {static_cast<char>((a << 2) | (b >> 4)), static_cast<char>(((b & 0xF) << 4) | (c >> 2)),
                                      static_cast<char>(((c & 0x3) << 6) | d)};
                output.append(bytes, sizeof bytes);
                accumulator = static_cast<unsigned int>(d);
                at += 4;
                continue;
            }
        }
        const char c = *at++;
        if (c == '=' && padding == Base64Padding::EndsInput)
            break;
        const int value = alphabet[static_cast<unsigned char>(c)];
        if (value < 0)
            continue;
        // Only the low 14 bits can still reach the output; keeping the rest would overflow.
        accumulator = ((accumulator << 6) | static_cast<unsigned int>(value)) & 0x3FFFu;
        bits += 6;
        if (bits >= 0) {
            output.push_back(static_cast<char>((accumulator >> bits) & 0xFFu));
            bits -= 8;
        }
    }
    return output;
}
