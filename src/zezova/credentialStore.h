#pragma once

#include <QString>

// Where the session's secrets (the password and the token) are kept between runs, apart from the
// settings file. Calls may wait in a nested event loop; none of them throws.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The secret stored under key; empty when there is none or the store cannot be reached.
    virtual QString read(const QString &key) = 0;
    // False when the store cannot be reached; the caller then keeps the secret for this run only.
    virtual bool write(const QString &key, const QString &secret) = 0;
    // Removing a key that holds nothing succeeds.
    virtual bool remove(const QString &key) = 0;
};
