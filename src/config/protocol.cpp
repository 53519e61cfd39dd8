/*
 * Looks up a link's scheme in the tables of config/protocol.h and calls the builder found there.
 */
#include "config/protocol.h"

Protocol parseProtocol(const QString &scheme)
{
    return protocolForScheme.value(scheme.toLower(), Protocol::Unknown);
}

bool hasOutboundBuilder(const QString &scheme)
{
    return outboundBuilders.value(parseProtocol(scheme), nullptr) != nullptr;
}

bool buildOutbound(const QUrl &link, QJsonArray &outbounds, QStringList &tags, const QString &scheme,
                   const QString &linkText)
{
    const OutboundBuilder builder = outboundBuilders.value(parseProtocol(scheme), nullptr);
    // A null builder, as for Unknown, gives false before any call is made.
    return builder && builder(link, outbounds, tags, linkText);
}
