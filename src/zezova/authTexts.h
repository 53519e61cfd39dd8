#pragma once

#include <QString>

#include "network/reportedText.h"

// The account object's own texts for the session's failures.
namespace AuthTexts {

inline const QString verificationUnavailable =
    QUMO_REPORTED_TEXT("Session verification temporarily unavailable. Please try again.");
inline const QString authenticationExpired = QUMO_REPORTED_TEXT("Authentication expired, please log in again");

} // namespace AuthTexts
