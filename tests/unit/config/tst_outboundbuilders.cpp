#include <QJsonDocument>
#include <QtTest>

#include "config/protocol.h"
#include "logger/sensitiveValueRegistry.h"
#include "testProfile.h"

Q_DECLARE_METATYPE(Protocol)

namespace {
QString b64(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toBase64());
}

QString b64url(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toBase64(QByteArray::Base64UrlEncoding));
}

QString b64percent(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toBase64().toPercentEncoding());
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray normalised(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad expected JSON in test table: %s", json);
    return document.toJson(QJsonDocument::Compact);
}

// Runs a line as the subscription parser does: scheme cut off, whole line parsed tolerantly.
bool convert(const QString &line, QJsonArray &outbounds, QStringList &tags)
{
    const QString scheme = line.left(line.indexOf(QLatin1String("://")));
    return buildOutbound(QUrl(line, QUrl::TolerantMode), outbounds, tags, scheme, line);
}
} // namespace

class TestOutboundBuilders : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void shareLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("expected"); // empty: refused

        const QByteArray refused;

        // Shadowsocks, SIP002 form.
        QTest::newRow("ss sip002") << "ss://" + b64("aes-256-gcm:secret") + "@example.com:8388#Node%20A"
                                   << normalised(R"({"type":"shadowsocks","tag":"Node A","server":"example.com",
                                       "server_port":8388,"method":"aes-256-gcm","password":"secret"})");
        QTest::newRow("ss password keeps later colons")
            << "ss://" + b64("chacha20-ietf-poly1305:a:b:c") + "@10.0.0.1:443#P"
            << normalised(R"({"type":"shadowsocks","tag":"P","server":"10.0.0.1","server_port":443,
                              "method":"chacha20-ietf-poly1305","password":"a:b:c"})");
        QTest::newRow("ss padding inside user info is skipped")
            << "ss://" + b64("aes-128-gcm:pw") + "@example.com:8388#Pad"
            << normalised(R"({"type":"shadowsocks","tag":"Pad","server":"example.com","server_port":8388,
                              "method":"aes-128-gcm","password":"pw"})");
        QTest::newRow("ss plugin with options")
            << "ss://" + b64("aes-256-gcm:secret")
                   + "@example.com:8388/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dcdn.example.com#O"
            << normalised(R"({"type":"shadowsocks","tag":"O","server":"example.com","server_port":8388,
                              "method":"aes-256-gcm","password":"secret","plugin":"obfs-local",
                              "plugin_opts":"obfs=http;obfs-host=cdn.example.com"})");
        QTest::newRow("ss plugin without options")
            << "ss://" + b64("aes-256-gcm:secret") + "@example.com:8388/?plugin=v2ray-plugin#V"
            << normalised(R"({"type":"shadowsocks","tag":"V","server":"example.com","server_port":8388,
                              "method":"aes-256-gcm","password":"secret","plugin":"v2ray-plugin"})");
        // "+", "/" and "=" of the password's Base64 written URL-safe or percent-encoded.
        QTest::newRow("ss sip002 URL-safe user info")
            << "ss://" + b64url("aes-256-gcm:???k?>~") + "@example.com:8388#U"
            << normalised(R"({"type":"shadowsocks","tag":"U","server":"example.com","server_port":8388,
                              "method":"aes-256-gcm","password":"???k?>~"})");
        QTest::newRow("ss sip002 URL-safe user info without padding")
            << "ss://" + b64url("aes-256-gcm:???k?>~").remove('=') + "@example.com:8388#U"
            << normalised(R"({"type":"shadowsocks","tag":"U","server":"example.com","server_port":8388,
                              "method":"aes-256-gcm","password":"???k?>~"})");
        QTest::newRow("ss sip002 percent-encoded user info")
            << "ss://" + b64percent("aes-256-gcm:???k?>~") + "@example.com:8388#E"
            << normalised(R"({"type":"shadowsocks","tag":"E","server":"example.com","server_port":8388,
                              "method":"aes-256-gcm","password":"???k?>~"})");
        QTest::newRow("ss sip002 standard user info with plus")
            << "ss://" + b64("aes-256-gcm:p?>~?x") + "@example.com:8388#S"
            << normalised(R"({"type":"shadowsocks","tag":"S","server":"example.com","server_port":8388,
                              "method":"aes-256-gcm","password":"p?>~?x"})");
        QTest::newRow("ss user info without colon") << "ss://" + b64("aes-256-gcm") + "@example.com:8388#X" << refused;
        QTest::newRow("ss without port") << "ss://" + b64("aes-256-gcm:secret") + "@example.com#X" << refused;
        QTest::newRow("ss port 0") << "ss://" + b64("aes-256-gcm:secret") + "@example.com:0#X" << refused;
        QTest::newRow("ss empty password") << "ss://" + b64("aes-256-gcm:") + "@example.com:8388#X" << refused;

        // Shadowsocks, legacy form: case, "+", "/" and "=" of the Base64 must survive.
        QTest::newRow("ss legacy keeps letter case")
            << "ss://" + b64("aes-128-gcm:pw@Host.Example.com:443") + "#Legacy"
            << normalised(R"({"type":"shadowsocks","tag":"Legacy","server":"Host.Example.com","server_port":443,
                              "method":"aes-128-gcm","password":"pw"})");
        QTest::newRow("ss legacy splits at the last at sign")
            << "ss://" + b64("aes-256-gcm:p@ss@192.0.2.7:8388") + "#L2"
            << normalised(R"({"type":"shadowsocks","tag":"L2","server":"192.0.2.7","server_port":8388,
                              "method":"aes-256-gcm","password":"p@ss"})");
        QTest::newRow("ss legacy with plus and slash")
            << "ss://" + b64("aes-256-gcm:???k?>~@srv.example.net:8443") + "#L3"
            << normalised(R"({"type":"shadowsocks","tag":"L3","server":"srv.example.net","server_port":8443,
                              "method":"aes-256-gcm","password":"???k?>~"})");
        QTest::newRow("ss legacy percent-encoded padding")
            << "ss://" + b64("aes-256-gcm:a~b?c>d@srv.example.net:8443").replace("=", "%3D") + "#L4"
            << normalised(R"({"type":"shadowsocks","tag":"L4","server":"srv.example.net","server_port":8443,
                              "method":"aes-256-gcm","password":"a~b?c>d"})");
        QTest::newRow("ss legacy IPv6 server")
            << "ss://" + b64("aes-256-gcm:pw@2001:db8::1:8388") + "#L6"
            << normalised(R"({"type":"shadowsocks","tag":"L6","server":"2001:db8::1","server_port":8388,
                              "method":"aes-256-gcm","password":"pw"})");
        QTest::newRow("ss legacy with plugin")
            << "ss://" + b64("aes-256-gcm:pw@srv.example.net:8443") + "/?plugin=v2ray-plugin%3Bmode%3Dws#LP"
            << normalised(R"({"type":"shadowsocks","tag":"LP","server":"srv.example.net","server_port":8443,
                              "method":"aes-256-gcm","password":"pw","plugin":"v2ray-plugin","plugin_opts":"mode=ws"})");
        QTest::newRow("ss legacy ending in a slash with tag")
            << "ss://" + b64("aes-256-gcm:pw@srv.example.net:8443") + "/#LT"
            << normalised(R"({"type":"shadowsocks","tag":"LT","server":"srv.example.net","server_port":8443,
                              "method":"aes-256-gcm","password":"pw"})");
        QTest::newRow("ss legacy with plus and slash ending in a slash")
            << "ss://" + b64("aes-256-gcm:???k?>~@srv.example.net:8443") + "/#L5"
            << normalised(R"({"type":"shadowsocks","tag":"L5","server":"srv.example.net","server_port":8443,
                              "method":"aes-256-gcm","password":"???k?>~"})");
        QTest::newRow("ss unparsable URL with user info")
            << "ss://" + b64("aes-256-gcm:secret") + "@exa mple.com:8388#X" << refused;
        QTest::newRow("ss legacy port above 65535") << "ss://" + b64("aes-256-gcm:pw@example.com:70000") + "#X" << refused;
        QTest::newRow("ss legacy port 0") << "ss://" + b64("aes-256-gcm:pw@example.com:0") + "#X" << refused;
        QTest::newRow("ss legacy port not a number") << "ss://" + b64("aes-256-gcm:pw@example.com:http") + "#X" << refused;
        QTest::newRow("ss legacy without server part") << "ss://" + b64("aes-256-gcm:pw") + "#X" << refused;
        QTest::newRow("ss legacy not Base64") << "ss://not-base64-at-all#X" << refused;

        // The hysteria family always builds hysteria2 outbounds.
        QTest::newRow("hysteria2 with every option")
            << "hysteria2://letmein@example.com:443?sni=sni.example.com&insecure=1&obfs=salamander&obfs-password=op#H2"
            << normalised(R"({"type":"hysteria2","tag":"H2","server":"example.com","server_port":443,
                              "password":"letmein","tls":{"enabled":true,"server_name":"sni.example.com","insecure":true},
                              "obfs":{"type":"salamander","password":"op"}})");
        QTest::newRow("hy2 minimal") << "hy2://letmein@example.com:8443#Hy"
                                     << normalised(R"({"type":"hysteria2","tag":"Hy","server":"example.com",
                                         "server_port":8443,"password":"letmein","tls":{"enabled":true}})");
        QTest::newRow("hysteria insecure=true is not 1")
            << "hysteria://letmein@example.com:443?insecure=true&obfs=salamander#H"
            << normalised(R"({"type":"hysteria2","tag":"H","server":"example.com","server_port":443,
                              "password":"letmein","tls":{"enabled":true},"obfs":{"type":"salamander"}})");
        QTest::newRow("hysteria2 password is the whole user info")
            << "hysteria2://user:pa%20ss@example.com:443#U"
            << normalised(R"({"type":"hysteria2","tag":"U","server":"example.com","server_port":443,
                              "password":"user:pa ss","tls":{"enabled":true}})");
        QTest::newRow("hysteria2 without user info") << "hysteria2://example.com:443#X" << refused;
        QTest::newRow("hysteria2 without port") << "hysteria2://pw@example.com#X" << refused;
        QTest::newRow("hysteria2 without host") << "hysteria2://pw@:443#X" << refused;
        QTest::newRow("hysteria2 port 0") << "hysteria2://pw@example.com:0#X" << refused;

        // VLESS.
        QTest::newRow("vless reality gets uTLS chrome")
            << "vless://0b5d1c6a-1111-2222-3333-444455556666@example.com:443?security=reality&sni=www.example.org"
               "&pbk=PUBKEY&sid=ab12&flow=xtls-rprx-vision&type=tcp#R"
            << normalised(R"({"type":"vless","tag":"R","server":"example.com","server_port":443,
                              "uuid":"0b5d1c6a-1111-2222-3333-444455556666","flow":"xtls-rprx-vision",
                              "packet_encoding":"xudp","tls":{"enabled":true,"server_name":"www.example.org",
                              "utls":{"enabled":true,"fingerprint":"chrome"},
                              "reality":{"enabled":true,"public_key":"PUBKEY","short_id":"ab12"}}})");
        QTest::newRow("vless reality keeps its fingerprint")
            << "vless://id@example.com:443?security=reality&fp=firefox#F"
            << normalised(R"({"type":"vless","tag":"F","server":"example.com","server_port":443,"uuid":"id",
                              "packet_encoding":"xudp","tls":{"enabled":true,
                              "utls":{"enabled":true,"fingerprint":"firefox"},"reality":{"enabled":true}}})");
        QTest::newRow("vless tls keeps empty alpn pieces, no uTLS")
            << "vless://id@example.com:443?security=tls&sni=s.example.com&alpn=h2,,http/1.1#T"
            << normalised(R"({"type":"vless","tag":"T","server":"example.com","server_port":443,"uuid":"id",
                              "packet_encoding":"xudp","tls":{"enabled":true,"server_name":"s.example.com",
                              "alpn":["h2","","http/1.1"]}})");
        QTest::newRow("vless security none") << "vless://id@example.com:443?security=none#N"
                                             << normalised(R"({"type":"vless","tag":"N","server":"example.com",
                                                 "server_port":443,"uuid":"id","packet_encoding":"xudp"})");
        QTest::newRow("vless ws") << "vless://id@example.com:443?type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example.com#W"
                                  << normalised(R"({"type":"vless","tag":"W","server":"example.com","server_port":443,
                                      "uuid":"id","packet_encoding":"xudp","transport":{"type":"ws",
                                      "path":"/ws?ed=2048","headers":{"Host":"cdn.example.com"}}})");
        QTest::newRow("vless bare ws") << "vless://id@example.com:443?type=ws#W"
                                       << normalised(R"({"type":"vless","tag":"W","server":"example.com",
                                           "server_port":443,"uuid":"id","packet_encoding":"xudp",
                                           "transport":{"type":"ws"}})");
        QTest::newRow("vless grpc") << "vless://id@example.com:443?type=grpc&serviceName=svc#G"
                                    << normalised(R"({"type":"vless","tag":"G","server":"example.com",
                                        "server_port":443,"uuid":"id","packet_encoding":"xudp",
                                        "transport":{"type":"grpc","service_name":"svc"}})");
        QTest::newRow("vless http") << "vless://id@example.com:443?type=http&path=/p&host=h.example.com#H"
                                    << normalised(R"({"type":"vless","tag":"H","server":"example.com",
                                        "server_port":443,"uuid":"id","packet_encoding":"xudp",
                                        "transport":{"type":"http","path":"/p","host":["h.example.com"]}})");
        QTest::newRow("vless quic ignores path") << "vless://id@example.com:443?type=quic&path=/p#Q"
                                                 << normalised(R"({"type":"vless","tag":"Q","server":"example.com",
                                                     "server_port":443,"uuid":"id","packet_encoding":"xudp",
                                                     "transport":{"type":"quic"}})");
        QTest::newRow("vless httpupgrade") << "vless://id@example.com:443?type=httpupgrade&path=/u&host=h.example.com#U"
                                           << normalised(R"({"type":"vless","tag":"U","server":"example.com",
                                               "server_port":443,"uuid":"id","packet_encoding":"xudp",
                                               "transport":{"type":"httpupgrade","path":"/u","host":"h.example.com"}})");
        QTest::newRow("vless unknown transport, fast open")
            << "vless://id@example.com:443?type=kcp&tfo=1#K"
            << normalised(R"({"type":"vless","tag":"K","server":"example.com","server_port":443,"uuid":"id",
                              "packet_encoding":"xudp","tcp_fast_open":true})");
        QTest::newRow("vless upper-case scheme") << "VLESS://id@example.com:443#Up"
                                                 << normalised(R"({"type":"vless","tag":"Up","server":"example.com",
                                                     "server_port":443,"uuid":"id","packet_encoding":"xudp"})");
        QTest::newRow("vless decodes the user name") << "vless://a%2Bb@example.com:443#D"
                                                     << normalised(R"({"type":"vless","tag":"D","server":"example.com",
                                                         "server_port":443,"uuid":"a+b","packet_encoding":"xudp"})");
        QTest::newRow("vless without port") << "vless://id@example.com#X" << refused;
        QTest::newRow("vless port 0") << "vless://id@example.com:0#X" << refused;
        QTest::newRow("vless port above 65535") << "vless://id@example.com:65536#X" << refused;

        // Recognised but never built, and unknown schemes.
        QTest::newRow("vmess") << "vmess://" + b64(R"({"add":"example.com","port":"443"})") << refused;
        QTest::newRow("trojan") << "trojan://pw@example.com:443#T" << refused;
        QTest::newRow("tuic") << "tuic://id:pw@example.com:443#T" << refused;
        QTest::newRow("empty scheme") << "://id@example.com:443#E" << refused;
    }

    void shareLinks()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, expected);
        QJsonArray outbounds;
        QStringList tags;
        const bool built = convert(link, outbounds, tags);
        if (expected.isEmpty()) {
            QVERIFY(!built);
            QVERIFY(outbounds.isEmpty());
            QVERIFY(tags.isEmpty());
            return;
        }
        QVERIFY(built);
        QCOMPARE(outbounds.size(), 1);
        QCOMPARE(compact(outbounds.first().toObject()), expected);
        QCOMPARE(tags, QStringList{outbounds.first().toObject().value("tag").toString()});
    }

    // Appends to what the caller already holds, never replaces it.
    void buildersAppend()
    {
        QJsonArray outbounds{QJsonObject{{"tag", "existing"}}};
        QStringList tags{"existing"};
        QVERIFY(convert("hy2://pw@example.com:443#Second", outbounds, tags));
        QCOMPARE(outbounds.size(), 2);
        QCOMPARE(tags, (QStringList{"existing", "Second"}));
    }

    // A configuration built straight from the builders' output skips the registry's own walk
    // over it, so each builder registers exactly what that walk finds: nothing missed, nothing
    // more. Every row uses values of its own, so none was registered before it.
    void registersWhatTheWalkFinds_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("ss") << "ss://" + b64("aes-256-gcm:ss-pass-1") + "@ss-host-1.example.com:8388#T";
        QTest::newRow("ss legacy") << "ss://" + b64("aes-256-gcm:ss-pass-2@ss-host-2.example.net:8443") + "#T";
        QTest::newRow("hysteria with obfs") << "hy2://hy-pass-3@hy-host-3.example.com:443?obfs=salamander"
                                               "&obfs-password=hy-obfs-3&sni=sni-3.example.com#T";
        QTest::newRow("hysteria, obfs password alone")
            << "hysteria2://hy-pass-4@hy-host-4.example.com:443?obfs-password=hy-obfs-4#T";
        QTest::newRow("vless reality") << "vless://vl-uuid-5@vl-host-5.example.com:443?security=reality&pbk=pbk-5"
                                          "&sid=ab&sni=sni-5.example.com&type=ws&host=ws-5.example.com#T";
        QTest::newRow("vless without id") << "vless://@vl-host-6.example.com:443#T";
    }

    void registersWhatTheWalkFinds()
    {
        QFETCH(QString, link);
        const QStringList before = sensitiveValueRegistry().snapshot();
        QJsonArray outbounds;
        QStringList tags;
        QVERIFY(convert(link, outbounds, tags));
        QSet<QString> added;
        for (const QString &value : sensitiveValueRegistry().snapshot()) {
            if (!before.contains(value))
                added.insert(value);
        }
        SensitiveValueRegistry walk;
        walk.addFrom(outbounds);
        const QStringList found = walk.snapshot();
        QCOMPARE(added, QSet<QString>(found.cbegin(), found.cend()));
    }

    void generatedTags_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("ss") << "ss://" + b64("aes-256-gcm:secret") + "@example.com:8388" << "ss-";
        QTest::newRow("ss legacy ending in a slash") << "ss://" + b64("aes-256-gcm:pw@srv.example.net:8443") + "/"
                                                     << "ss-";
        QTest::newRow("hysteria2") << "hysteria2://pw@example.com:443" << "hysteria-";
        QTest::newRow("hy2") << "hy2://pw@example.com:443" << "hysteria-";
        QTest::newRow("vless") << "vless://id@example.com:443" << "vless-";
    }

    void generatedTags()
    {
        QFETCH(QString, link);
        QFETCH(QString, prefix);
        QJsonArray outbounds;
        QStringList tags;
        QVERIFY(convert(link, outbounds, tags));
        QVERIFY(convert(link, outbounds, tags));
        const QRegularExpression shape("^" + QRegularExpression::escape(prefix) + "(0|[1-9][0-9]*)$");
        for (const QString &tag : tags) {
            const QRegularExpressionMatch match = shape.match(tag);
            QVERIFY2(match.hasMatch(), qPrintable(tag));
            bool ok = false;
            match.captured(1).toULongLong(&ok);
            QVERIFY(ok && match.captured(1).toULongLong() <= 0xFFFFFFFFull);
        }
        QVERIFY(tags.at(0) != tags.at(1));
        QCOMPARE(outbounds.at(1).toObject().value("tag").toString(), tags.at(1));
    }

    // The builder checks the URL's own scheme, so dispatch and URL must agree.
    void schemeMustMatchBuilder()
    {
        QJsonArray outbounds;
        QStringList tags;
        const QString line = "hy2://pw@example.com:443#H";
        QVERIFY(!buildOutbound(QUrl(line), outbounds, tags, "vless", line));
        QVERIFY(!buildOutbound(QUrl(line), outbounds, tags, "ss", line));
        QVERIFY(buildOutbound(QUrl(line), outbounds, tags, "HYSTERIA2", line));
        QCOMPARE(outbounds.size(), 1);
    }

    void invalidUrlIsRefused()
    {
        QJsonArray outbounds;
        QStringList tags;
        const QUrl invalid("vless://id@exa mple.com:443", QUrl::StrictMode);
        QVERIFY(!invalid.isValid());
        QVERIFY(!buildVlessOutbound(invalid, outbounds, tags, QString()));
        QVERIFY(!buildHysteriaOutbound(invalid, outbounds, tags, QString()));
        QVERIFY(!buildShadowsocksOutbound(invalid, outbounds, tags, QString()));
        QVERIFY(outbounds.isEmpty());
    }

    void parseProtocol_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<Protocol>("protocol");
        QTest::newRow("vless") << "vless" << Protocol::Vless;
        QTest::newRow("VLESS") << "VLESS" << Protocol::Vless;
        QTest::newRow("Vless") << "Vless" << Protocol::Vless;
        QTest::newRow("vmess") << "vmess" << Protocol::Vmess;
        QTest::newRow("ss") << "ss" << Protocol::Shadowsocks;
        QTest::newRow("trojan") << "trojan" << Protocol::Trojan;
        QTest::newRow("hysteria") << "hysteria" << Protocol::Hysteria;
        QTest::newRow("hysteria2") << "hysteria2" << Protocol::Hysteria2;
        QTest::newRow("HY2") << "HY2" << Protocol::Hy2;
        QTest::newRow("tuic") << "tuic" << Protocol::Unknown;
        QTest::newRow("socks") << "socks" << Protocol::Unknown;
        QTest::newRow("empty") << "" << Protocol::Unknown;
    }

    void parseProtocol()
    {
        QFETCH(QString, scheme);
        QFETCH(Protocol, protocol);
        QCOMPARE(::parseProtocol(scheme), protocol);
    }

    void tables()
    {
        QCOMPARE(int(Protocol::Unknown), 7);
        QCOMPARE(protocolForScheme.size(), 8);
        QCOMPARE(outboundBuilders.size(), 8);
        QVERIFY(outboundBuilders.contains(Protocol::Unknown));
        QVERIFY(outboundBuilders.value(Protocol::Unknown, &buildVlessOutbound) == nullptr);
        for (const Protocol p : {Protocol::Hysteria, Protocol::Hysteria2, Protocol::Hy2})
            QVERIFY(outboundBuilders.value(p) == &buildHysteriaOutbound);
        const QStringList names{"Vless", "Vmess", "Shadowsocks", "Trojan", "Hysteria", "Hysteria2", "Hy2", "Unknown"};
        QCOMPARE(protocolDisplayNames.values(), names);
    }

    void normalizeTlsOptions_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain tls untouched") << normalised(R"({"enabled":true})") << normalised(R"({"enabled":true})");
        QTest::newRow("disabled tls untouched") << normalised(R"({"enabled":false,"reality":{"enabled":true}})")
                                                << normalised(R"({"enabled":false,"reality":{"enabled":true}})");
        QTest::newRow("reality disabled untouched") << normalised(R"({"enabled":true,"reality":{"enabled":false}})")
                                                    << normalised(R"({"enabled":true,"reality":{"enabled":false}})");
        QTest::newRow("blank fingerprint filled")
            << normalised(R"({"enabled":true,"reality":{"enabled":true},"utls":{"enabled":false,"fingerprint":"  "}})")
            << normalised(R"({"enabled":true,"reality":{"enabled":true},"utls":{"enabled":true,"fingerprint":"chrome"}})");
        QTest::newRow("fingerprint kept untrimmed")
            << normalised(R"({"enabled":true,"reality":{"enabled":true},"utls":{"fingerprint":" safari "}})")
            << normalised(R"({"enabled":true,"reality":{"enabled":true},"utls":{"enabled":true,"fingerprint":" safari "}})");
    }

    void normalizeTlsOptions()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QJsonObject tls = QJsonDocument::fromJson(input).object();
        ::normalizeTlsOptions(tls);
        QCOMPARE(compact(tls), expected);
    }
};

QTEST_GUILESS_MAIN(TestOutboundBuilders)
#include "tst_outboundbuilders.moc"
