#pragma once

#include <QByteArray>

// One fuzz input through every entry that reads outside text: the subscription body
// parser (as received and Base64-encoded), the body decoder, and each line of the input
// handed to the share-link dispatch under its own scheme and under each known scheme.
void fuzzSubscriptionInput(const QByteArray &data);
