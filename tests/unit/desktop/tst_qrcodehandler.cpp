/*
 * Drives QrCodeHandler from text to image to saved file, and checks pixels, signals, file contents
 * and permissions. Most save tests replace the file dialog and the replace question with callbacks
 * that give prepared answers and record what they were asked; one test lets the real dialogs open
 * and operates them from a timer. The tests share a temporary home folder, set up once before they
 * run, in which the Pictures and Downloads folders must exist between tests. Files are otherwise
 * written to temporary folders made by each test.
 */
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

#include <sys/stat.h>

#include <qrcodegen.hpp>

#include "desktop/qrCodeHandler.h"
#include "testProfile.h"

namespace {
// Gives a null image when the prefix is missing or the payload is not a PNG, so a comparison with
// a real image then fails.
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
    // Stands in for the user's home folder for the whole run and is deleted with the test object.
    QTemporaryDir home;

    QString homeFolder(const QString &name) const { return home.filePath(name); }
    // The folders as the desktop names them, in a home of the test's own.
    void placeFolders(bool pictures, bool downloads)
    {
        // Brings both folders to the wanted state whatever it was before: mkpath() accepts a
        // folder that exists, and removeRecursively() one that does not. A failed QVERIFY here
        // records the failure but returns only from this helper, not from the calling test.
        for (const auto &[name, wanted] : {std::pair{QStringLiteral("Pictures"), pictures},
                                           std::pair{QStringLiteral("Downloads"), downloads}}) {
            QDir folder(homeFolder(name));
            if (wanted)
                QVERIFY(folder.mkpath(QStringLiteral(".")));
            else
                QVERIFY(folder.removeRecursively());
        }
    }
    // The file is closed, and so flushed, when the function returns; callers can read it or change
    // its mode straight away.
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
        // `answers` is copied, but `dir` and `proposals` are held by reference and must outlive
        // the handler's last save. The proposal is added first, so the list's size minus one is
        // the index of the current answer. Past the end of the list value() gives "", which
        // cancels, so an unexpected extra dialog cannot loop forever.
        handler.setSaveFileChooser([&dir, answers, &proposals](const QString &, const QString &proposed, const QString &) {
            proposals << proposed;
            const QString answer = answers.value(proposals.size() - 1);
            return answer.isEmpty() ? QString() : dir.filePath(answer);
        });
    }
    // A missing file reads as empty, so comparing with non-empty contents also proves that the
    // file exists.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // Must come before the QStandardPaths calls below, which work out the folders from HOME
        // and from user-dirs.dirs.
        qputenv("HOME", QFile::encodeName(home.path()));
        QFile dirs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs");
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        dirs.close();
        placeFolders(true, true);
        // Confirms that the redirection took effect; otherwise the folder tests would look at
        // folders other than the ones placeFolders() makes and removes.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), homeFolder("Pictures"));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), homeFolder("Downloads"));
    }

    // A QR symbol of version v has 17 + 4v modules a side, so versions 1, 2 and 3 give 21, 25 and
    // 29.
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
        // Each module is 12 pixels wide, with a margin of 4 modules (48 pixels) on each side: 21
        // modules give 252 + 96 = 348 pixels.
        QCOMPARE(image.size(), QSize(12 * modules + 96, 12 * modules + 96));

        // The same symbol as the library makes from the UTF-8 bytes at medium correction.
        const auto code = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        // Makes sure the row really yields the size it names before that size is used as the loop
        // bound.
        QCOMPARE(code.getSize(), modules);
        const QRgb black = qRgb(0, 0, 0);
        const QRgb white = qRgb(255, 255, 255);
        for (int y = 0; y < modules; ++y) {
            for (int x = 0; x < modules; ++x) {
                const QRgb expected = code.getModule(x, y) ? black : white;
                const int left = 48 + 12 * x;
                const int top = 48 + 12 * y;
                // Checks two opposite corners of each 12-pixel square, which catches a wrong scale
                // or offset without reading every pixel. Module (1, 0) covers x from 60 to 71 and
                // y from 48 to 59.
                if (image.pixel(left, top) != expected || image.pixel(left + 11, top + 11) != expected)
                    QFAIL(qPrintable(QStringLiteral("module %1,%2 drawn wrong").arg(x).arg(y)));
            }
        }
        // The finder pattern puts the first dark module at (48, 48); the margin is white.
        QCOMPARE(image.pixel(48, 48), black);
        // Samples the margin lines that touch the symbol, where an offset of one pixel would show.
        // With 21 modules the symbol covers 48 to 299, so 47 and 348 - 48 = 300 must be white.
        for (int i = 0; i < image.width(); i += 7) {
            QCOMPARE(image.pixel(i, 47), white);
            QCOMPARE(image.pixel(47, i), white);
            QCOMPARE(image.pixel(i, image.height() - 48), white);
            QCOMPARE(image.pixel(image.width() - 48, i), white);
        }

        // PNG is lossless, so the decoded pixels must be identical. The conversion is needed
        // because the decoder may choose another pixel format, and images of different formats do
        // not compare equal.
        const QImage decoded = imageFromDataUrl(handler.imageDataUrl());
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image);
    }

    void textIsTrimmedAndRepeatsAreSilent()
    {
        QrCodeHandler handler;
        QSignalSpy textChanged(&handler, &QrCodeHandler::textChanged);
        QSignalSpy imageChanged(&handler, &QrCodeHandler::imageChanged);
        // Two separate spies cannot tell which signal came first; this shared list can.
        QStringList order;
        connect(&handler, &QrCodeHandler::textChanged, this, [&] { order << "text"; });
        connect(&handler, &QrCodeHandler::imageChanged, this, [&] { order << "image"; });

        handler.setText(QStringLiteral("  https://qumo.example  "));
        QCOMPARE(handler.text(), QStringLiteral("https://qumo.example"));
        QCOMPARE(order, (QStringList{"text", "image"}));
        handler.setText(QStringLiteral("https://qumo.example"));
        // Both calls trim to the text already set, so neither may emit anything.
        handler.setText(QStringLiteral("\thttps://qumo.example\n"));
        QCOMPARE(textChanged.count(), 1);

        // Clearing is a change like any other: one more signal of each kind. The image count of 2
        // also shows that the repeats above emitted no image signal.
        handler.setText(QString());
        QCOMPARE(textChanged.count(), 2);
        QCOMPARE(imageChanged.count(), 2);
        QVERIFY(handler.image().isNull());
        QVERIFY(handler.imageDataUrl().isEmpty());
    }

    void tooLongTextFailsWithEncoderMessage()
    {
        QrCodeHandler handler;
        // Starts from a text that works, so the failure below has an image to remove; that removal
        // is the one imageChanged expected.
        handler.setText(QStringLiteral("short"));
        QSignalSpy failed(&handler, &QrCodeHandler::operationFailed);
        QSignalSpy imageChanged(&handler, &QrCodeHandler::imageChanged);
        // The largest QR symbol holds 2331 bytes at medium correction, so 3000 cannot fit.
        const QString tooLong(3000, QLatin1Char('x'));
        QString encoderMessage;
        // Takes the expected message from the library itself, so the test does not depend on its
        // wording. The check after the block fails if nothing was thrown.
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
        // The text is kept although no image could be made from it.
        QCOMPARE(handler.text().size(), 3000);

        // Saving now has nothing to save.
        QVERIFY(!handler.saveQrCode());
        // Reads the last signal, because the first one recorded is still the encoder's message.
        QCOMPARE(failed.last().at(0).toString(), QStringLiteral("QR code is unavailable"));
    }

    void savesWithPngExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "code" << "code.png";
        QTest::newRow("upper-case extension") << "code.PNG" << "code.PNG";
        // Another suffix is kept and ".png" is added after it, while ".PNG" already counts as the
        // right suffix.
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
        // Records the three arguments for the check below and answers with a full path, as the
        // real dialog would.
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
        // Reading the file back shows that a whole PNG was written, not just that a file of that
        // name exists.
        QCOMPARE(QImage(dir.filePath(written), "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        // The listing must hold this one name, so no file without the suffix was left beside it.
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
        // An empty name makes homeFolder() return the home folder itself.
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
            // Cancels, because only the proposed path matters here; saveQrCode() therefore returns
            // false.
            return QString();
        });
        QVERIFY(!handler.saveQrCode());
        // Put back before the comparison: a failing QCOMPARE leaves the test at once, and later
        // tests need both folders.
        placeFolders(true, true);
        QCOMPARE(proposed, QDir(homeFolder(folder)).filePath("Qumo VPN.png"));
    }

    // A name that is taken, whether typed with ".png" or without: the file that would be
    // replaced is asked about by name, and replaced only once that is confirmed; refused, the
    // dialog comes back with that name.
    void existingFileIsReplacedOnlyWhenConfirmed_data()
    {
        // One question is expected for each reply, and one dialog for each answer. "keep" and
        // "code.jpg" clash only once ".png" has been added, so these rows show that the check is
        // made on the final name.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QStringList>("answers"); // the dialog's answers in turn; "" cancels
        QTest::addColumn<QList<bool>>("replies"); // the replace questions answered in turn
        QTest::addColumn<QString>("written");     // "" for nothing
        QTest::newRow("typed without suffix, refused, then cancelled")
            << "keep.png" << QStringList{"keep", ""} << QList<bool>{false} << "";
        QTest::newRow("typed without suffix, confirmed") << "keep.png" << QStringList{"keep"} << QList<bool>{true}
                                                         << "keep.png";
        QTest::newRow("refused, then another name")
            << "keep.png" << QStringList{"keep.png", "other.png"} << QList<bool>{false} << "other.png";
        QTest::newRow("other suffix, refused, then cancelled")
            << "code.jpg.png" << QStringList{"code.jpg", ""} << QList<bool>{false} << "";
        QTest::newRow("full name confirmed") << "keep.png" << QStringList{"keep.png"} << QList<bool>{true}
                                             << "keep.png";
        QTest::newRow("no such file") << "keep.png" << QStringList{"new"} << QList<bool>{} << "new.png";
    }
    void existingFileIsReplacedOnlyWhenConfirmed()
    {
        QFETCH(QString, existing);
        QFETCH(QStringList, answers);
        QFETCH(QList<bool>, replies);
        QFETCH(QString, written);
        QTemporaryDir dir;
        // The content is not an image, so it is easy to tell whether the file was replaced.
        writeFile(dir.filePath(existing), "the user's own picture");
        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QStringList proposals;
        answerInTurn(handler, dir, answers, proposals);
        QStringList questions;
        QStringList texts;
        // Works like answerInTurn(): the question is recorded first and then picks its reply. A
        // question too many gets false, a refusal.
        handler.setReplaceConfirmer([&](const QString &path, const QrCodeHandler::ReplaceQuestion &question) {
            questions << path;
            texts << question.text;
            return replies.value(questions.size() - 1);
        });
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QCOMPARE(handler.saveQrCode(), !written.isEmpty());
        // Each prepared answer must have been used exactly once, which rules out a missing dialog
        // as well as an extra one.
        QCOMPARE(proposals.size(), answers.size());
        // The question carries the full path, while its text shows the file name alone.
        QCOMPARE(questions, QStringList(replies.size(), dir.filePath(existing)));
        QCOMPARE(texts, QStringList(replies.size(), existing + " already exists.\nDo you want to replace it?"));
        // Asked again, the dialog proposes the name that was refused.
        if (answers.size() > 1)
            QCOMPARE(proposals.at(1), dir.filePath(existing));
        QCOMPARE(saved.size(), written.isEmpty() ? 0 : 1);
        // Covers both a cancelled save and a save under another name; in either case the first
        // file must be unchanged.
        if (written != existing)
            QCOMPARE(readFile(dir.filePath(existing)), QByteArray("the user's own picture"));
        if (!written.isEmpty()) {
            QCOMPARE(saved.first().first().toString(), dir.filePath(written));
            QCOMPARE(QImage(dir.filePath(written), "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        }
    }

    // A name that is a symbolic link, to a file or dangling: asked about as a taken name, and
    // when written the link itself is replaced by the picture; its target, outside the chosen
    // folder, is never written.
    void symlinkIsReplacedNeverWrittenThrough_data()
    {
        // The refusing rows cancel the second dialog, so they end with nothing written.
        QTest::addColumn<bool>("dangling");       // the link's target is missing, else a file
        QTest::addColumn<QStringList>("answers");  // the dialog's answers in turn; "" cancels
        QTest::addColumn<QList<bool>>("replies");  // the handler's questions answered in turn
        QTest::addColumn<bool>("written");
        QTest::newRow("dangling, full name, replace confirmed")
            << true << QStringList{"code.png"} << QList<bool>{true} << true;
        QTest::newRow("dangling, full name, refused, then cancelled")
            << true << QStringList{"code.png", ""} << QList<bool>{false} << false;
        QTest::newRow("dangling, typed without suffix, confirmed")
            << true << QStringList{"code"} << QList<bool>{true} << true;
        QTest::newRow("dangling, typed without suffix, refused, then cancelled")
            << true << QStringList{"code", ""} << QList<bool>{false} << false;
        QTest::newRow("to a file, full name confirmed") << false << QStringList{"code.png"} << QList<bool>{true} << true;
        QTest::newRow("to a file, typed without suffix, refused, then cancelled")
            << false << QStringList{"code", ""} << QList<bool>{false} << false;
    }
    void symlinkIsReplacedNeverWrittenThrough()
    {
        QFETCH(bool, dangling);
        QFETCH(QStringList, answers);
        QFETCH(QList<bool>, replies);
        QFETCH(bool, written);
        QTemporaryDir dir;
        // A second folder, so that a write through the link would show up there and not beside the
        // link.
        QTemporaryDir outside;
        const QString target = outside.filePath("elsewhere.png");
        if (!dangling)
            writeFile(target, "a file outside the folder");
        const QString link = dir.filePath("code.png");
        // Creating a symbolic link does not need the target to exist, which is how the dangling
        // rows are made.
        QVERIFY(QFile::link(target, link));

        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        QStringList proposals;
        answerInTurn(handler, dir, answers, proposals);
        QStringList questions;
        handler.setReplaceConfirmer([&](const QString &path, const QrCodeHandler::ReplaceQuestion &) {
            questions << path;
            return replies.value(questions.size() - 1);
        });
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QCOMPARE(handler.saveQrCode(), written);

        QCOMPARE(proposals.size(), answers.size());
        if (answers.size() > 1) // asked again with the name that is taken
            QCOMPARE(proposals.at(1), link);
        QCOMPARE(questions, QStringList(replies.size(), link));
        // Opening a dangling link for writing would create its target, so the target must still be
        // missing afterwards.
        if (dangling)
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(readFile(target), QByteArray("a file outside the folder"));
        // QDir::System includes dangling links and QDir::Hidden includes dot files, so the two
        // listings would also show a temporary file left behind in either folder.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 dangling ? QStringList() : QStringList{"elsewhere.png"});
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{"code.png"});
        const QFileInfo info(link);
        // After a save the name must be an ordinary file; after a refusal it must still be the
        // link. isFile() alone would not settle this, as it follows links.
        QCOMPARE(info.isSymLink(), !written);
        QCOMPARE(saved.size(), written ? 1 : 0);
        if (written) {
            QCOMPARE(saved.first().first().toString(), link);
            QVERIFY(info.isFile());
            QCOMPARE(QImage(link, "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        } else {
            // The refused link must also still point to the same place.
            QCOMPARE(info.symLinkTarget(), target);
        }
    }

    // A new file gets the permissions any new file gets here; a replaced file keeps its own
    // permission bits, and only those: never a set-user-ID, set-group-ID or sticky bit.
    void savedFileHasTheUsualPermissions_data()
    {
        // Octal modes: 07755 has all three special bits set and must come out as 0755, and 04700
        // must come out as 0700.
        QTest::addColumn<uint>("before"); // the replaced file's mode
        QTest::addColumn<uint>("after");
        QTest::newRow("owner only") << 0600u << 0600u;
        QTest::newRow("set-user-ID, set-group-ID and sticky") << 07755u << 0755u;
        QTest::newRow("set-user-ID alone") << 04700u << 0700u;
    }
    void savedFileHasTheUsualPermissions()
    {
        QFETCH(uint, before);
        QFETCH(uint, after);
        // The mask keeps the permission and special bits and drops the file type. A file that
        // cannot be examined gives "none", which matches no mode.
        const auto modeOf = [](const QString &path) {
            struct stat info {};
            // In octal, as a failure reads best.
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? QString::number(info.st_mode & 07777, 8)
                                                                           : QStringLiteral("none");
        };
        QTemporaryDir dir;
        const QString plain = dir.filePath("plain.txt");
        // Gives the mode a new file gets under the current umask, to compare with the saved new
        // file at the end.
        writeFile(plain, "made the usual way");
        const QString kept = dir.filePath("kept.png");
        writeFile(kept, "the user's own picture");
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), mode_t(before)), 0);
        // chmod() may succeed and still drop the set-group-ID bit, so the starting mode is read
        // back before it is relied on.
        QCOMPARE(modeOf(kept), QString::number(before, 8));

        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        // The chooser holds this by reference, so assigning a new path below redirects the next
        // save without setting another chooser.
        QString answer = kept;
        handler.setSaveFileChooser([&](const QString &, const QString &, const QString &) { return answer; });
        handler.setReplaceConfirmer([](const QString &, const QrCodeHandler::ReplaceQuestion &) { return true; });
        QVERIFY(handler.saveQrCode());
        // The start of the PNG signature shows that the content was replaced, so the mode checked
        // next is that of the new file.
        QCOMPARE(readFile(kept).left(4), QByteArray("\x89PNG"));
        QCOMPARE(modeOf(kept), QString::number(after, 8));
        answer = dir.filePath("new.png");
        QVERIFY(handler.saveQrCode());
        // Compared with the plain file and not with a fixed mode, so the test passes under any
        // umask.
        QCOMPARE(modeOf(answer), modeOf(plain));
    }

    // The save dialog itself and the handler's question: a name typed without ".png" gets it
    // before the question, so the question names the file that would be replaced, and it is
    // asked with the texts the client gave, in the user's language (the dialog's own question,
    // in the toolkit's language, is never asked).
    void dialogAsksAboutTheFileItWrites_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QVariantMap>("texts");
        QTest::addColumn<QStringList>("asked"); // title, question, replace button, cancel button
        // With an empty map the handler has to use these English texts.
        const QStringList english{"QR Code", "keep.png already exists.\nDo you want to replace it?", "Replace",
                                  "Cancel"};
        QTest::newRow("replace refused") << false << QVariantMap() << english;
        QTest::newRow("replace confirmed") << true << QVariantMap() << english;
        // %1 is where the file name goes. The title is used for both the save dialog and the
        // question.
        const QVariantMap chinese{{"title", QStringLiteral("二维码")},
                                  {"replaceQuestion", QStringLiteral("%1 已存在。\n要替换它吗？")},
                                  {"replace", QStringLiteral("替换")},
                                  {"cancel", QStringLiteral("取消")}};
        QTest::newRow("in Chinese, confirmed")
            << true << chinese
            << QStringList{QStringLiteral("二维码"), QStringLiteral("keep.png 已存在。\n要替换它吗？"), QStringLiteral("替换"),
                           QStringLiteral("取消")};
    }
    void dialogAsksAboutTheFileItWrites()
    {
        QFETCH(bool, replace);
        QFETCH(QVariantMap, texts);
        QFETCH(QStringList, asked);
        QTemporaryDir dir;
        const QString kept = dir.filePath("keep.png");
        writeFile(kept, "the user's own picture");
        QrCodeHandler handler;
        handler.setText(QStringLiteral("https://qumo.example"));
        handler.setTexts(texts);
        QSignalSpy saved(&handler, &QrCodeHandler::qrCodeSaved);
        QStringList questions; // each question as title, text, replace button, cancel button
        QString caption;
        // Separates the dialog's first appearance, when the name is typed, from its return after a
        // refusal.
        bool typed = false;
        // saveQrCode() does not return while its dialogs are open, but their event loops still run
        // timers, so this one can operate them from inside the call.
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            // Gives the innermost modal window: the question while it is open, otherwise the file
            // dialog. Ticks that find neither do nothing.
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                // Recorded before the click, which closes the box.
                questions << box->windowTitle() << box->text() << box->button(QMessageBox::Yes)->text()
                          << box->button(QMessageBox::No)->text();
                box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                if (!typed) {
                    typed = true;
                    caption = dialog->windowTitle();
                    // "fileNameEdit" is the object name of the name field in Qt's own file dialog.
                    // The typed path has no suffix, yet the question must name keep.png.
                    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(dir.filePath("keep"));
                    // Queued, so that whatever accept() opens runs its event loop after this
                    // callback has returned and not inside it.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                } else if (!questions.isEmpty()) {
                    dialog->reject(); // still open after the refusal
                }
            }
        });
        driver.start(20);
        QCOMPARE(handler.saveQrCode(), replace);
        driver.stop();
        // The list holds four strings per question, so equality also proves that exactly one
        // question was asked.
        QCOMPARE(questions, asked);
        QCOMPARE(caption, asked.first());
        QCOMPARE(saved.size(), replace ? 1 : 0);
        if (replace)
            QCOMPARE(QImage(kept, "PNG").convertToFormat(QImage::Format_RGB32), handler.image());
        else
            QCOMPARE(readFile(kept), QByteArray("the user's own picture"));
        // No file named "keep" may appear beside keep.png.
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
        // A cancelled save is neither a success nor a failure. Counts cannot be negative, so a sum
        // of 0 means both are 0.
        QCOMPARE(saved.count() + failed.count(), 0);
    }

    void unwritableTargetReportsFailure()
    {
        QTemporaryDir dir;
        // An ordinary file used as if it were a folder makes the save fail for every user, even
        // root, which a read-only folder would not.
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
        // The failed save must not have touched the file that stood in its way.
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("keep"));
    }

    void instanceIsOneObject()
    {
        QCOMPARE(&QrCodeHandler::instance(), &QrCodeHandler::instance());
        // The other tests set texts on handlers of their own, so the shared instance is still
        // empty in whatever order they run.
        QVERIFY(QrCodeHandler::instance().text().isEmpty());
    }
};

// The save dialog and the question are widgets, so this test needs a full application object and
// not the GUI-less main.
QTEST_MAIN(TestQrCodeHandler)
#include "tst_qrcodehandler.moc"
