#include "network/singleAttemptUpload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstring>

SingleAttemptUpload::SingleAttemptUpload(const QByteArray &bytes)
    : body(bytes)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SingleAttemptUpload::~SingleAttemptUpload() = default;

bool SingleAttemptUpload::isSequential() const
{
    return true;
}

qint64 SingleAttemptUpload::pos() const
{
    return 0;
}

bool SingleAttemptUpload::reset()
{
    if (!replayAllowed)
        return false;
    replayAllowed = false;
    position = 0;
    return true;
}

qint64 SingleAttemptUpload::bytesAvailable() const
{
    return body.size() - position + QIODevice::bytesAvailable();
}

void SingleAttemptUpload::checkReplay(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    replayAllowed = (status == 307 || status == 308) && isSafeReplayTarget(reply->url(), reply->rawHeader("Location"));
}

void SingleAttemptUpload::withdrawReplay()
{
    replayAllowed = false;
}

qint64 SingleAttemptUpload::readData(char *data, qint64 maxSize)
{
    if (maxSize == 0)
        return 0;
    const qint64 remaining = body.size() - position;
    qint64 count = maxSize;
    if (maxSize >= remaining) {
        if (remaining == 0)
            return -1;
        count = remaining;
    }
    std::memcpy(data, body.constData() + position, size_t(count));
    position += count;
    return count;
}

qint64 SingleAttemptUpload::writeData(const char *, qint64)
{
    return -1;
}

bool isSafeReplayTarget(const QUrl &currentUrl, const QByteArray &location)
{
    if (location.isEmpty())
        return false;
    const QUrl target = currentUrl.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    if (!target.isValid() || target.host(QUrl::FullyDecoded).isEmpty() || !target.userInfo().isEmpty())
        return false;
    const QString scheme = target.scheme();
    return scheme == QLatin1String("https")
           || (currentUrl.scheme() == QLatin1String("http") && scheme == QLatin1String("http"));
}

QNetworkReply *startReply(QNetworkAccessManager *manager, const QNetworkRequest &qtRequest, const QByteArray &method,
                          const QByteArray &body)
{
    if (method == "GET")
        return body.isEmpty() ? manager->get(qtRequest) : manager->sendCustomRequest(qtRequest, "GET", body);
    if (method == "PUT")
        return manager->put(qtRequest, body);
    if (method == "HEAD")
        return manager->sendCustomRequest(qtRequest, "HEAD", body);

    // Without a buffered copy Qt has to come back to the device for any resend, which is what
    // lets the device decide.
    QNetworkRequest request(qtRequest);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
    auto *device = new SingleAttemptUpload(body);
    QNetworkReply *reply =
        method == "POST" ? manager->post(request, device) : manager->sendCustomRequest(request, method, device);
    device->setParent(reply);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, device, [device, reply] { device->checkReplay(reply); });
    QObject::connect(reply, &QNetworkReply::redirected, device, [device] { device->withdrawReplay(); });
    return reply;
}
