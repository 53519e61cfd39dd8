#pragma once

#include <QString>

// The two claims the client reads from a session token (a JSON Web Token that is never verified
// here): the expiry and the account id. Decoding never fails; what cannot be read stays empty.
struct TokenClaims
{
    explicit TokenClaims(const QString &token);

    // Seconds since the Unix epoch; 0 when absent or unreadable.
    qint64 exp = 0;
    // Canonical decimal text; empty when absent, unreadable or not positive.
    QString userId;
};
