#pragma once

#include <QString>

// The account object's own texts for the session's failures.
namespace AuthTexts {

inline const QString verificationUnavailable =
    QStringLiteral("Session verification temporarily unavailable. Please try again.");
inline const QString authenticationExpired = QStringLiteral("Authentication expired, please log in again");

} // namespace AuthTexts
