#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <qrcodegen.hpp>

#include "desktop/qrCodeHandler.h"
#include "testProfile.h"

namespace {
QImage imageFromDataUrl(const QString &url)
{
    const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!url.startsWith(prefix))
        return {};
    return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
}
} // namespace

class TestQrCodeHandler : public QObject
{
    Q_OBJECT
public:
    QUMO_TEST_INIT_MAIN

private slots:
    void rendersModulesWithQuietZone_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modules");
        QTest::newRow("version 1") << "qumo" << 21;
        QTest::newRow("version 2") << "https://www.qumo.example/" << 25;
        QTest::newRow("utf-8 text") << QStringLiteral("快速连接 Qumo VPN 官网地址") << 29;
    }

    void rendersModulesWithQuietZone()
    {
        QFETCH(QString, text);
        QFETCH(int, modules);
        QrCodeHandler handler;
        handler.setText(text);

        const QImage image = handler.image();
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(12 * modules + 96, 12 * modules + 96));

        // The same symbol as the library makes from the UTF-8 bytes at medium correction.
        const auto code = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        QCOMPARE(code.getSize(), modules);
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        for (int y = 0; y < modules; ++y) {
            for (int x = 0; x < modules; ++x) {
                const QRgb expected = code.getModule(x, y) ? black : white;
                const int left = 48 + 12 * x;
                const int top = 48 + 12 * y;
                if (image.pixel(left, top) != expected || image.pixel(left + 11, top + 11) != expected)
                    QFAIL(qPrintable(QStringLiteral("module %1,%2 drawn wrong").arg(x).arg(y)));
            }
        }
        // The finder pattern puts the first dark module at (48, 48); the margin is white.
        QCOMPARE(image.pixel(48, 48), black);
        for (int i = 0; i < image.width(); i += 7) {
            QCOMPARE(image.pixel(i, 47), white);
            QCOMPARE(image.pixel(47, i), white);
            QCOMPARE(image.pixel(i, image.height() - 48), white);
            QCOMPARE(image.pixel(image.width() - 48, i), white);
        }

        const QImage decoded = imageFromDataUrl(handler.imageDataUrl());
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image);
    }

    void textIsTrimmedAndRepeatsAreSilent()
    {
        QrCodeHandler handler;
        QSignalSpy textChanged(&handler, &QrCodeHandler::textChanged);
        QSignalSpy imageChanged(&handler, &QrCodeHandler::imageChanged);
        QStringList order;
        connect(&handler, &QrCodeHandler::textChanged, this, [&] { order << "text"; });
        connect(&handler, &QrCodeHandler::imageChanged, this, [&] { order << "image"; });

        handler.setText(QStringLiteral("  https://qumo.example  "));
        QCOMPARE(handler.text(), QStringLiteral("https://qumo.example"));
        QCOMPARE(order, (QStringList{"text", "image"}));
        handler.setText(QStringLiteral("https://qumo.example"));
        handler.setText(QStringLiteral("\thttps://qumo.example\n"));
        QCOMPARE(textChanged.count(), 1);

        handler.setText(QString());
        QCOMPARE(textChanged.count(), 2);
        QCOMPARE(imageChanged.count(), 2);
        QVERIFY(handler.image().isNull());
        QVERIFY(handler.imageDataUrl().isEmpty());
    }

    void tooLongTextFailsWithEncoderMessage()
    {
        QrCodeHandler handler;
        handler.setText(QStringLiteral("short"));
        QSignalSpy failed(&handler, &QrCodeHandler::operationFailed);
        QSignalSpy imageChanged(&handler, &QrCodeHandler::imageChanged);
        const QString tooLong(3000, QLatin1Char('x'));
        QString encoderMessage;
        try {
            qrcodegen::QrCode::encodeText(tooLong.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        } catch (const std::exception &error) {
            encoderMessage = QString::fromUtf8(error.what());
        }
        QVERIFY(!encoderMessage.isEmpty());
        handler.setText(tooLong);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), encoderMessage);
        QCOMPARE(imageChanged.count(), 1);
        QVERIFY(handler.image().isNull());
        QVERIFY(handler.imageDataUrl().isEmpty());
        QCOMPARE(handler.text().size(), 3000);

        // Saving now has nothing to save.
        QVERIFY(!handler.saveQrCode());
        QCOMPARE(failed.last().at(0).toString(), QStringLiteral("QR code is unavailable"));
    }

    void savesWithPngExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "code" << "code.png";
        QTest::newRow("upper-case extension") << "code.PNG" << "code.PNG";
        QTest::newRow("other extension") << "code.jpg" << "code.jpg.png";
        QTest::newRow("blank in name") << "my code.png" << "my code.png";
    }

    void savesWithPngExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QStringList asked;
        handler.setSaveFileChooser([&](const QString &caption, const QString &proposed, const QString &filter) {
            asked = {caption, proposed, filter};
            return dir.filePath(chosen);
        });
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QSignalSpy failed(&handler, &QrCodeHandler::operationFailed);

        QVERIFY(handler.saveQrCode());

        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QCOMPARE(asked, (QStringList{"QR Code", QDir(pictures).filePath("Qumo VPN.png"), "PNG Images (*.png)"}));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toString(), dir.filePath(written));
        QCOMPARE(QImage(dir.filePath(written), "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    }

    void cancelledDialogSavesNothing()
    {
        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        handler.setSaveFileChooser([](const QString &, const QString &, const QString &) { return QString(); });
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QSignalSpy failed(&handler, &QrCodeHandler::operationFailed);
        QVERIFY(!handler.saveQrCode());
        QCOMPARE(saved.count() + failed.count(), 0);
    }

    void unwritableTargetReportsFailure()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("keep");
        blocker.close();

        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        handler.setSaveFileChooser(
            [&](const QString &, const QString &, const QString &) { return blocker.fileName() + "/code.png"; });
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QSignalSpy failed(&handler, &QrCodeHandler::operationFailed);
        QVERIFY(!handler.saveQrCode());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Failed to save QR code"));
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("keep"));
    }

    void instanceIsOneObject()
    {
        QCOMPARE(&QrCodeHandler::instance(), &QrCodeHandler::instance());
        QVERIFY(QrCodeHandler::instance().text().isEmpty());
    }
};

QTEST_MAIN(TestQrCodeHandler)
#include "tst_qrcodehandler.moc"
