/*
 * Pushes one input through the subscription parsers and drops what they return: a run passes if
 * nothing crashes and the outbound and tag lists stay equally long.
 */
#include "fuzzInput.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include "config/protocol.h"
#include "subscription/subscription.h"

void fuzzSubscriptionInput(const QByteArray &data)
{
    QJsonObject config;
    configFromSubscriptionContent(data, &config);
    configFromSubscriptionContent(data.toBase64(), &config);
    extractProxyOutbounds(config);
    decodeBase64(data.toStdString());

    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype separator = line.indexOf(QLatin1String("://"));
        const QString rest = separator < 0 ? line : line.mid(separator + 3);
        QJsonArray outbounds;
        QStringList tags;
        if (separator >= 0)
            buildOutbound(QUrl(line, QUrl::TolerantMode), outbounds, tags, line.left(separator), line);
        for (auto it = protocolForScheme.cbegin(); it != protocolForScheme.cend(); ++it) {
            const QString text = it.key() + QLatin1String("://") + rest;
            buildOutbound(QUrl(text, QUrl::TolerantMode), outbounds, tags, it.key(), text);
        }
        // Both lists gather the results of every builder call for this line.
        if (outbounds.size() != tags.size())
            qFatal("builders appended %lld outbounds but %lld tags", qlonglong(outbounds.size()), qlonglong(tags.size()));
    }
}
