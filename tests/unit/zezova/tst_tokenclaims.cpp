#include <QJsonDocument>
#include <QtTest>

#include "testProfile.h"
#include "zezova/authReply.h"
#include "zezova/tokenClaims.h"

namespace {

QString withPayload(const QByteArray &payload)
{
    return QStringLiteral("h.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".s");
}

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class TestTokenClaims : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void claims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("exp");
        QTest::addColumn<QString>("userId");

        QTest::newRow("numbers") << withPayload(R"({"exp":1.9e9,"UserId":42})") << qint64(1900000000) << "42";
        QTest::newRow("strings, leading zeros") << withPayload(R"({"exp":"1900000000","UserId":"0042"})")
                                                << qint64(1900000000) << "42";
        QTest::newRow("exp not a whole number text") << withPayload(R"({"exp":"19e8","UserId":1})") << qint64(0)
                                                     << "1";
        QTest::newRow("fraction cut toward zero") << withPayload(R"({"exp":1700000000.9})") << qint64(1700000000)
                                                  << QString();
        QTest::newRow("negative fraction") << withPayload(R"({"exp":-5.7})") << qint64(-5) << QString();
        QTest::newRow("exp of another type") << withPayload(R"({"exp":true})") << qint64(0) << QString();
        QTest::newRow("large integer exact") << withPayload(R"({"exp":9007199254740993})")
                                             << qint64(9007199254740993LL) << QString();
        QTest::newRow("id zero") << withPayload(R"({"UserId":0})") << qint64(0) << QString();
        QTest::newRow("id negative") << withPayload(R"({"UserId":-3})") << qint64(0) << QString();
        QTest::newRow("lower-case key") << withPayload(R"({"userId":5})") << qint64(0) << QString();
        QTest::newRow("nested, first key wins")
            << withPayload(R"({"a":{"UserId" : "7"},"UserId":8})") << qint64(0) << "7";
        QTest::newRow("id beyond a double") << withPayload(R"({"UserId":9007199254740993})") << qint64(0)
                                            << "9007199254740993";
        QTest::newRow("id beyond 64 bits") << withPayload(R"({"UserId":99999999999999999999})") << qint64(0)
                                           << QString();
        QTest::newRow("no dot") << QStringLiteral("abc") << qint64(0) << QString();
        QTest::newRow("empty payload") << QStringLiteral("a..b") << qint64(0) << QString();
        QTest::newRow("payload not an object") << withPayload("[1,2]") << qint64(0) << QString();
        // Lengths 4n+2 and 4n+3 decode once padded.
        QTest::newRow("length 4n+2") << withPayload(R"({"UserId":12})") << qint64(0) << "12";
        QTest::newRow("length 4n+3") << withPayload(R"({"UserId":123})") << qint64(0) << "123";
        QTest::newRow("characters outside the alphabet skipped")
            << withPayload(R"({"UserId":3})").insert(4, QStringLiteral("!")) << qint64(0) << "3";
    }

    void claims()
    {
        QFETCH(QString, token);
        QFETCH(qint64, exp);
        QFETCH(QString, userId);
        const TokenClaims claims(token);
        QCOMPARE(claims.exp, exp);
        QCOMPARE(claims.userId, userId);
    }

    void paddingLengths()
    {
        // The two rows above really leave out two and one padding characters.
        QCOMPARE(withPayload(R"({"UserId":12})").split('.').at(1).size() % 4, 2);
        QCOMPARE(withPayload(R"({"UserId":123})").split('.').at(1).size() % 4, 3);
    }

    void replies_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("rejected");

        QTest::newRow("success without code") << object(R"({"msg":"success"})") << -1 << true << false;
        QTest::newRow("success with 200") << object(R"({"code":200,"msg":"success"})") << 200 << true << false;
        QTest::newRow("code 0") << object(R"({"code":0,"msg":"success"})") << 0 << false << false;
        QTest::newRow("code as text") << object(R"({"code":"200","msg":"success"})") << -1 << false << false;
        QTest::newRow("capital Success") << object(R"({"msg":"Success"})") << -1 << false << false;
        QTest::newRow("code with fraction") << object(R"({"code":200.5,"msg":"success"})") << -1 << false << false;
        QTest::newRow("code beyond 32 bits") << object(R"({"code":4294967496,"msg":"success"})") << -1 << false
                                             << false;
        QTest::newRow("40003, any message") << object(R"({"code":40003,"msg":"fine"})") << 40003 << false << true;
        QTest::newRow("40002") << object(R"({"code":40002})") << 40002 << false << true;
        QTest::newRow("40005") << object(R"({"code":40005})") << 40005 << false << true;
        QTest::newRow("40006") << object(R"({"code":40006})") << 40006 << false << false;
        QTest::newRow("unauthorized in capitals, blanks")
            << object(R"({"msg":"  UNAUTHORIZED \t"})") << -1 << false << true;
        QTest::newRow("sign in first, U+9646") << object(R"({"msg":"请先登陆"})") << -1 << false << true;
        QTest::newRow("sign in first, U+5F55") << object(R"({"msg":"请先登录"})") << -1 << false << true;
        QTest::newRow("token expired") << object(R"({"msg":"Token Expired"})") << -1 << false << true;
        QTest::newRow("code 500 decides") << object(R"({"code":500,"msg":"unauthorized"})") << 500 << false
                                          << false;
        QTest::newRow("code as text 40002") << object(R"({"code":"40002","msg":"unauthorized"})") << -1 << false
                                            << false;
        QTest::newRow("phrase among other words") << object(R"({"msg":"you are unauthorized here"})") << -1
                                                  << false << false;
    }

    void replies()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, code);
        QFETCH(bool, success);
        QFETCH(bool, rejected);
        QCOMPARE(AuthReply::backendErrorCode(reply), code);
        QCOMPARE(AuthReply::isApiSuccess(reply), success);
        QCOMPARE(AuthReply::isAuthRejectedResponse(reply), rejected);
    }
};

QTEST_GUILESS_MAIN(TestTokenClaims)
#include "tst_tokenclaims.moc"
