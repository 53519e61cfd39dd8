#include "authTestSupport.h"

#include "devPanelFixture.h"
#include "foundation/appSettings.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMetaMethod>

namespace AuthTestSupport {

qint64 inOneDay()
{
    return QDateTime::currentSecsSinceEpoch() + 86400;
}

QString token(qint64 userId, qint64 exp, const QString &session)
{
    const QJsonObject payload{{"UserId", userId}, {"SessionId", session}, {"exp", exp}};
    return QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.")
        + QString::fromLatin1(QJsonDocument(payload).toJson(QJsonDocument::Compact).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".c2lnbmF0dXJl");
}

QJsonObject tokenReply(const QString &token)
{
    return QJsonObject{{"code", 200}, {"msg", "success"}, {"data", QJsonObject{{"token", token}}}};
}

QJsonObject json(const QJsonObject &body, int status)
{
    return QJsonObject{{"status", status}, {"json", body}};
}

QJsonObject delayed(QJsonObject answer, int ms)
{
    answer.insert("delayMs", ms);
    return answer;
}

namespace {
QJsonObject document(const QJsonObject &routes)
{
    return QJsonObject{{"remoteConfig", QJsonObject{{"api_domains", "${HOST}"}}}, {"routes", routes}};
}
} // namespace

std::unique_ptr<DevPanelServer> startPanel()
{
    std::unique_ptr<DevPanelServer> panel = DevPanelFixture::startInProcess(document({}));
    if (panel)
        qputenv("QUMO_CONFIG_DOMAINS", panel->host().toUtf8());
    return panel;
}

void setRoutes(DevPanelServer &panel, const QJsonObject &routes)
{
    Scenario fresh;
    fresh.setHost(panel.host());
    fresh.setDocument(document(routes));
    panel.scenario() = fresh;
}

QList<QJsonObject> requestsTo(const DevPanelServer &panel, const QString &path, qsizetype from)
{
    QList<QJsonObject> out;
    const QList<QJsonObject> log = panel.requestLog();
    for (qsizetype i = from; i < log.size(); ++i) {
        if (log.at(i).value("path").toString() == path)
            out << log.at(i);
    }
    return out;
}

QString header(const QJsonObject &request, const QString &name)
{
    return DevPanelServer::requestHeader(request, name);
}

QJsonObject sentBody(const QJsonObject &request)
{
    return QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object();
}

bool AuthFixture::startPanel()
{
    panel = AuthTestSupport::startPanel();
    return bool(panel);
}

void AuthFixture::reset(const QJsonObject &routes)
{
    appSettings().clear();
    secrets->clear();
    setRoutes(*panel, routes);
    auth = newRun();
}

std::unique_ptr<AuthHandler> AuthFixture::newRun() const
{
    return std::make_unique<AuthHandler>(std::make_unique<MemoryCredentialStore>(secrets));
}

QString AuthTestCase::signIn(AuthHandler &handler, qint64 id, const QString &email, const QString &password)
{
    const QString issued = token(id, inOneDay(), email);
    setRoutes(*panel, {{"POST " + loginPath, json(tokenReply(issued))}});
    if (!handler.login(email, password))
        return QString();
    return issued;
}

} // namespace AuthTestSupport

SignalOrder::SignalOrder(QObject *source)
{
    const QMetaObject *meta = source->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            connect(source, meta->method(i), this, slot);
    }
}

void SignalOrder::record()
{
    names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
}
