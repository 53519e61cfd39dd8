#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <utility>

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

private:
    QTemporaryDir home;

    QString homeFolder(const QString &name) const { return home.filePath(name); }
    // The folders as the desktop names them, in a home of the test's own.
    void placeFolders(bool pictures, bool downloads)
    {
        for (const auto &[name, wanted] : {std::pair{QStringLiteral("Pictures"), pictures},
                                           std::pair{QStringLiteral("Downloads"), downloads}}) {
            QDir folder(homeFolder(name));
            if (wanted)
                QVERIFY(folder.mkpath(QStringLiteral(".")));
            else
                QVERIFY(folder.removeRecursively());
        }
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The dialog answers with the names in `dir` in turn ("" cancels) and notes what it proposed.
    static void answerInTurn(QrCodeHandler &handler, const QTemporaryDir &dir, const QStringList &answers,
                             QStringList &proposals)
    {
        handler.setSaveFileChooser([&dir, answers, &proposals](const QString &, const QString &proposed, const QString &) {
            proposals << proposed;
            const QString answer = answers.value(proposals.size() - 1);
            return answer.isEmpty() ? QString() : dir.filePath(answer);
        });
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        QFile dirs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        dirs.close();
        placeFolders(true, true);
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), homeFolder("Pictures"));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), homeFolder("Downloads"));
    }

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

    // The dialog opens in Pictures, else in Downloads, else in the home folder: the first that exists.
    void dialogStartsInFirstFolderThatExists_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<QString>("folder"); // under the home folder
        QTest::newRow("both") << true << true << "Pictures";
        QTest::newRow("no Pictures") << false << true << "Downloads";
        QTest::newRow("neither") << false << false << "";
        QTest::newRow("only Pictures") << true << false << "Pictures";
    }
    void dialogStartsInFirstFolderThatExists()
    {
        QFETCH(bool, pictures);
        QFETCH(bool, downloads);
        QFETCH(QString, folder);
        placeFolders(pictures, downloads);
        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QString proposed;
        handler.setSaveFileChooser([&](const QString &, const QString &path, const QString &) {
            proposed = path;
            return QString();
        });
        QVERIFY(!handler.saveQrCode());
        placeFolders(true, true);
        QCOMPARE(proposed, QDir(homeFolder(folder)).filePath("Qumo VPN.png"));
    }

    // A name chosen without ".png" whose ".png" file exists: that file is replaced only once
    // the dialog, asked again with the full name, confirms it.
    void existingFileIsReplacedOnlyWhenConfirmed_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QStringList>("answers"); // the dialog's answers in turn; "" cancels
        QTest::addColumn<QString>("written");     // "" for nothing
        QTest::newRow("typed without suffix, then cancelled") << "keep.png" << QStringList{"keep", ""} << "";
        QTest::newRow("typed without suffix, then confirmed")
            << "keep.png" << QStringList{"keep", "keep.png"} << "keep.png";
        QTest::newRow("renamed on the second question")
            << "keep.png" << QStringList{"keep", "other.png"} << "other.png";
        QTest::newRow("other suffix, then cancelled") << "code.jpg.png" << QStringList{"code.jpg", ""} << "";
        QTest::newRow("full name confirmed at once") << "keep.png" << QStringList{"keep.png"} << "keep.png";
        QTest::newRow("no such file") << "keep.png" << QStringList{"new"} << "new.png";
    }
    void existingFileIsReplacedOnlyWhenConfirmed()
    {
        QFETCH(QString, existing);
        QFETCH(QStringList, answers);
        QFETCH(QString, written);
        QTemporaryDir dir;
        writeFile(dir.filePath(existing), "the user's own picture");
        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QStringList proposals;
        answerInTurn(handler, dir, answers, proposals);
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QCOMPARE(handler.saveQrCode(), !written.isEmpty());
        QCOMPARE(proposals.size(), answers.size());
        // Asked again, the dialog proposes the name that would be written.
        if (answers.size() > 1)
            QCOMPARE(proposals.at(1), dir.filePath(answers.first() + ".png"));
        QCOMPARE(saved.size(), written.isEmpty() ? 0 : 1);
        if (written != existing)
            QCOMPARE(readFile(dir.filePath(existing)), QByteArray("the user's own picture"));
        if (!written.isEmpty()) {
            QCOMPARE(saved.first().first().toString(), dir.filePath(written));
            QCOMPARE(QImage(dir.filePath(written), "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        }
    }

    // A name that is a symbolic link: asked about as an existing file (the dialog asks about a
    // link to a file; about a dangling one, whose target the dialog does not see, the handler
    // asks), and when written the link itself is replaced by the picture; its target, outside
    // the chosen folder, is never written.
    void symlinkIsReplacedNeverWrittenThrough_data()
    {
        QTest::addColumn<bool>("dangling");       // the link's target is missing, else a file
        QTest::addColumn<QStringList>("answers");  // the dialog's answers in turn; "" cancels
        QTest::addColumn<QList<bool>>("replies");  // the handler's questions answered in turn
        QTest::addColumn<bool>("written");
        QTest::newRow("dangling, full name, replace confirmed")
            << true << QStringList{"code.png"} << QList<bool>{true} << true;
        QTest::newRow("dangling, full name, refused, then cancelled")
            << true << QStringList{"code.png", ""} << QList<bool>{false} << false;
        QTest::newRow("dangling, typed without suffix, confirmed")
            << true << QStringList{"code", "code.png"} << QList<bool>{true} << true;
        QTest::newRow("dangling, typed without suffix, then cancelled")
            << true << QStringList{"code", ""} << QList<bool>{} << false;
        QTest::newRow("to a file, full name confirmed in the dialog")
            << false << QStringList{"code.png"} << QList<bool>{} << true;
        QTest::newRow("to a file, typed without suffix, confirmed in the dialog")
            << false << QStringList{"code", "code.png"} << QList<bool>{} << true;
    }
    void symlinkIsReplacedNeverWrittenThrough()
    {
        QFETCH(bool, dangling);
        QFETCH(QStringList, answers);
        QFETCH(QList<bool>, replies);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QTemporaryDir outside;
        const QString target = outside.filePath("elsewhere.png");
        if (!dangling)
            writeFile(target, "a file outside the folder");
        const QString link = dir.filePath("code.png");
        QVERIFY(QFile::link(target, link));

        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QStringList proposals;
        answerInTurn(handler, dir, answers, proposals);
        QStringList questions;
        handler.setReplaceConfirmer([&](const QString &path) {
            questions << path;
            return replies.value(questions.size() - 1);
        });
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QCOMPARE(handler.saveQrCode(), written);

        QCOMPARE(proposals.size(), answers.size());
        if (answers.size() > 1) // asked again with the name that is taken
            QCOMPARE(proposals.at(1), link);
        QCOMPARE(questions, QStringList(replies.size(), link));
        if (dangling)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(readFile(target), QByteArray("a file outside the folder"));
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 dangling ? QStringList() : QStringList{"elsewhere.png"});
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"code.png"});
        const QFileInfo info(link);
        QCOMPARE(info.isSymLink(), !written);
        QCOMPARE(saved.size(), written ? 1 : 0);
        if (written) {
            QCOMPARE(saved.first().first().toString(), link);
            QVERIFY(info.isFile());
            QCOMPARE(QImage(link, "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        } else {
            QCOMPARE(info.symLinkTarget(), target);
        }
    }

    // A new file gets the permissions any new file gets here; a replaced file keeps its own.
    void savedFileHasTheUsualPermissions()
    {
        const auto modeOf = [](const QString &path) {
            return QFileInfo(path).permissions()
                   & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                      | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        };
        QTemporaryDir dir;
        const QString plain = dir.filePath("plain.txt");
        writeFile(plain, "made the usual way");
        const QString kept = dir.filePath("kept.png");
        writeFile(kept, "the user's own picture");
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));

        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QString answer = kept;
        handler.setSaveFileChooser([&](const QString &, const QString &, const QString &) { return answer; });
        QVERIFY(handler.saveQrCode());
        QCOMPARE(modeOf(kept), QFile::ReadOwner | QFile::WriteOwner);
        answer = dir.filePath("new.png");
        QVERIFY(handler.saveQrCode());
        QCOMPARE(modeOf(answer), modeOf(plain));
    }

    // The save dialog itself: a name typed without ".png" gets it before the dialog asks whether
    // to replace a file, so the question names the file that would be replaced.
    void dialogAsksAboutTheFileItWrites_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replace refused") << false;
        QTest::newRow("replace confirmed") << true;
    }
    void dialogAsksAboutTheFileItWrites()
    {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString kept = dir.filePath("keep.png");
        writeFile(kept, "the user's own picture");
        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QString question;
        bool typed = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                question = box->text();
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                if (!typed) {
                    typed = true;
                    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(dir.filePath("keep"));
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                } else if (!question.isEmpty()) {
                    dialog->reject(); // still open after the refusal
                }
            }
        });
        driver.start(20);
        QCOMPARE(handler.saveQrCode(), replace);
        driver.stop();
        QVERIFY2(question.contains(QStringLiteral("keep.png")), qPrintable(question));
        QCOMPARE(saved.size(), replace ? 1 : 0);
        if (replace)
            QCOMPARE(QImage(kept, "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        else
            QCOMPARE(readFile(kept), QByteArray("the user's own picture"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.png"});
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
