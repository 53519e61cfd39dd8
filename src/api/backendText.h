#pragma once

#include <QString>

namespace API {

// Texts from the backend (messages, errors) are cut to this before anything reads them: no real
// message comes near it, and every later step (normalising, redacting, logging, laying out on
// screen) then costs little whatever a reply holds.
inline constexpr qsizetype backendTextLimit = 1024;

// text when it fits in limit characters; else its start, ending in " [truncated]", limit
// characters in all. A surrogate pair is never split.
QString cutText(const QString &text, qsizetype limit = backendTextLimit);

} // namespace API
