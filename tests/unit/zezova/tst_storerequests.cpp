#include <QtTest>

#include "zezova/storeOrderRequests.h"
#include "zezova/storePaymentMethods.h"

// The store's pure rules as tables: payment-method names and pictures, the checkout's return
// address and which links may be opened.
class TestStoreRequests : public QObject
{
    Q_OBJECT

private slots:
    void paymentMethodNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");

        const QString both = R"({"en-US":"WeChat Pay","zh-CN":"微信支付"})";
        QTest::newRow("English") << both << "en" << "WeChat Pay";
        QTest::newRow("Simplified Chinese") << both << "zh" << "微信支付";
        QTest::newRow("Traditional Chinese takes zh-CN") << both << "zh-Hant" << "微信支付";
        QTest::newRow("no zh-CN: en-US") << R"({"en-US":"Card","ja":"カード"})" << "zh" << "Card";
        QTest::newRow("single other key") << R"({"ja":"カード"})" << "en" << "カード";
        QTest::newRow("first key in key order") << R"({"fr":"Carte","de":"Karte"})" << "en" << "Karte";
        QTest::newRow("value not a string") << R"({"en-US":5})" << "en" << "";
        QTest::newRow("empty object shows unchanged") << "{}" << "en" << "{}";
        QTest::newRow("array shows unchanged") << R"(["a"])" << "en" << R"(["a"])";
        QTest::newRow("plain text") << "Alipay" << "zh" << "Alipay";
        QTest::newRow("broken JSON") << R"({"en-US":)" << "en" << R"({"en-US":)";
    }

    void paymentMethodNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        QCOMPARE(StorePaymentMethods::displayName(name, language), shown);
    }

    void paymentMethodPictures_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("url");

        QTest::newRow("known picture") << "https://cdn.example.com/img/wechat_pay.png" << "qrc:/payment/wechat_pay.png";
        QTest::newRow("with a query") << "https://cdn.example.com/alipay.png?v=3#x" << "qrc:/payment/alipay.png";
        QTest::newRow("bare file name, blanks around") << "  usdt.png " << "qrc:/payment/usdt.png";
        QTest::newRow("encoded file name") << "https://cdn.example.com/%75sdt.png" << "qrc:/payment/usdt.png";
        QTest::newRow("unknown picture") << "https://cdn.example.com/paypal.png" << "";
        QTest::newRow("no file name") << "https://cdn.example.com/" << "";
        QTest::newRow("parent folder") << "https://cdn.example.com/a/.." << "";
        QTest::newRow("empty") << "" << "";
    }

    void paymentMethodPictures()
    {
        QFETCH(QString, icon);
        QFETCH(QString, url);
        QCOMPARE(StorePaymentMethods::iconUrl(icon), url);
        if (!url.isEmpty())
            QVERIFY(!QImage(url.mid(3)).isNull()); // the picture itself loads
    }

    void checkoutReturnAddress_data()
    {
        QTest::addColumn<QString>("updateUrl");
        QTest::addColumn<QString>("address");

        const QString fallback = "https://panel.example.com/return";
        QTest::newRow("query, fragment and slash removed")
            << "https://example.com/download/?channel=1#top" << "https://example.com/download";
        QTest::newRow("several trailing slashes") << " https://example.com/// " << "https://example.com";
        QTest::newRow("port and path kept") << "http://example.com:8080/a/b" << "http://example.com:8080/a/b";
        QTest::newRow("no scheme") << "example.com/download" << fallback;
        QTest::newRow("no host") << "file:///tmp/x" << fallback;
        QTest::newRow("empty") << "" << fallback;
    }

    void checkoutReturnAddress()
    {
        QFETCH(QString, updateUrl);
        QFETCH(QString, address);
        QCOMPARE(StoreOrderRequests::checkoutReturnUrl(updateUrl, "https://panel.example.com/return"), address);
    }

    void webLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("web");

        QTest::newRow("https") << "https://pay.example.com/x?y=1" << true;
        QTest::newRow("http in capitals") << "HTTP://pay.example.com" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("app link") << "alipays://platformapi/startapp" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "/pay/1" << false;
    }

    void webLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, web);
        QCOMPARE(StoreOrderRequests::isWebLink(link), web);
    }
};

QTEST_GUILESS_MAIN(TestStoreRequests)
#include "tst_storerequests.moc"
