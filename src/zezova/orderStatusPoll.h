#pragma once

#include <QObject>
#include <QString>

class AuthHandler;
class NetworkResult;

// The status of the order being paid: one request at a time, for whichever order, whose reply
// counts only while the order is still the one polled, the session unchanged and no cancel came
// in between.
class OrderStatusPoll : public QObject
{
    Q_OBJECT

public:
    explicit OrderStatusPoll(AuthHandler &auth, QObject *parent = nullptr);

    // Asks for the order's status; false (reported) when signed out or without an order number.
    bool fetch(const QString &orderNo);
    // The request in flight no longer counts.
    void cancel();

signals:
    void updated(QString orderNo, int status);
    void failed(QString orderNo, QString error);

private:
    void onReply(const QString &orderNo, quint64 sessionGeneration, const NetworkResult &result);

    AuthHandler &m_auth;
    bool m_inFlight = false;
    QString m_orderNo;
    // Numbers the requests, so a reply of a request sent before a cancel never counts.
    int m_serial = 0;
};
