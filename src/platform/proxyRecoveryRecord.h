#pragma once

#include "platform/gnomeProxyFields.h"

#include <QByteArray>
#include <QString>

// The recovery record: the user's settings before this program changed them and the settings it
// set, as compact JSON {"version":1,"previous":{...},"owned":{...}}. Each snapshot holds the four
// fields earlier versions read (ProxySettings) and, under "fields", every value exactly
// (GnomeProxyFields::toJson). A snapshot without "fields" was left by an earlier version and is
// read from its four fields when they can be read exactly.
struct ProxyRecoveryRecord
{
    GnomeProxyFields previous;
    GnomeProxyFields owned;

    QByteArray toText() const;
    // False with the reason when the text is no valid record or one that cannot be read exactly.
    static bool fromText(const QByteArray &text, ProxyRecoveryRecord &out, QString &reason);
};
