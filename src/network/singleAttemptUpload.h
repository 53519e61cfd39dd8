#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Upload device for requests that must not reach the server twice. Qt rewinds an upload device
// (reset()) whenever it wants to send the body again; this one allows that exactly once, after a
// 307/308 redirect to a safe target, and refuses otherwise, so Qt fails the reply with
// ContentReSendError instead of silently repeating a non-idempotent request.
class SingleAttemptUpload : public QIODevice
{
public:
    explicit SingleAttemptUpload(const QByteArray &body);
    ~SingleAttemptUpload() override;

    bool isSequential() const override;
    qint64 pos() const override;
    bool reset() override;
    qint64 bytesAvailable() const override;

    // Runs on every new set of response headers of the reply that uploads this device.
    void checkReplay(QNetworkReply *reply);
    void withdrawReplay();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QByteArray body;
    qint64 position = 0;
    bool replayAllowed = false;
};

// Whether a redirect from currentUrl to the raw Location value may carry the body again: a target
// with a host, no user information, and https (or http when the request was already http).
bool isSafeReplayTarget(const QUrl &currentUrl, const QByteArray &location);

// Hands the request to Qt with the operation its method needs.
QNetworkReply *startReply(QNetworkAccessManager *manager, const QNetworkRequest &qtRequest, const QByteArray &method,
                          const QByteArray &body);
