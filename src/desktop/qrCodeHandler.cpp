#include "desktop/qrCodeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qrcodegen.hpp>

#include "buildInfo.h"

namespace {
constexpr int kModulePixels = 12;
constexpr int kQuietZonePixels = 4 * kModulePixels;

QString nativeSaveFileName(const QString &caption, const QString &proposed, const QString &filter)
{
    const QFileInfo start(proposed);
    QFileDialog dialog(nullptr, caption, start.path(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The dialog's own replace question is in the toolkit's language, not the user's: the
    // handler asks it, about the name that is written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool nativeReplaceQuestion(const QString &, const QrCodeHandler::ReplaceQuestion &question)
{
    QMessageBox box(QMessageBox::Question, question.title, question.text, QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(question.replace);
    box.button(QMessageBox::No)->setText(question.cancel);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Something is at the name: a file, a folder, or a link, also one whose target is missing
// (QFileInfo::exists follows links and sees no file behind a dangling one).
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Writes the bytes to a new file beside `path` and renames it onto `path`. The rename replaces
// the directory entry itself: a link there is replaced, never written through, and a reader
// sees the old file or the whole new one. A regular file that is replaced keeps its
// permission bits; a new file gets the usual ones (0666 less the umask).
bool replaceEntry(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat old {};
    const bool keepMode = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const QFileInfo info(path);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        temporary = QFile::encodeName(info.dir().filePath(
            QStringLiteral(".%1.%2.tmp").arg(info.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                  QLatin1Char('0'))));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // Only the permission bits: a set-user-ID, set-group-ID or sticky bit of the file that is
    // replaced never comes over to a picture.
    bool ok = !keepMode || ::fchmod(fd, old.st_mode & 0777) == 0;
    for (qsizetype written = 0; ok && written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

// Pictures, else Downloads, else the home folder: the first that exists.
QString startFolder()
{
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::PicturesLocation, QStandardPaths::DownloadLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}
} // namespace

QrCodeHandler::QrCodeHandler(QObject *parent)
    : QObject(parent)
    , m_chooseSaveFile(nativeSaveFileName)
    , m_confirmReplace(nativeReplaceQuestion)
    , m_title(QStringLiteral("QR Code"))
    , m_replaceQuestion{m_title, QStringLiteral("%1 already exists.\nDo you want to replace it?"),
                        QStringLiteral("Replace"), QStringLiteral("Cancel")}
{
}

QrCodeHandler::~QrCodeHandler() = default;

QrCodeHandler &QrCodeHandler::instance()
{
    static QrCodeHandler handler;
    return handler;
}

void QrCodeHandler::setSaveFileChooser(SaveFileChooser chooser)
{
    m_chooseSaveFile = chooser ? std::move(chooser) : SaveFileChooser(nativeSaveFileName);
}

void QrCodeHandler::setReplaceConfirmer(ReplaceConfirmer confirmer)
{
    m_confirmReplace = confirmer ? std::move(confirmer) : ReplaceConfirmer(nativeReplaceQuestion);
}

void QrCodeHandler::setTexts(const QVariantMap &texts)
{
    const auto take = [&texts](const char *key, QString &text) {
        const QString given = texts.value(QLatin1String(key)).toString();
        if (!given.isEmpty())
            text = given;
    };
    take("title", m_title);
    m_replaceQuestion.title = m_title;
    take("replaceQuestion", m_replaceQuestion.text);
    take("replace", m_replaceQuestion.replace);
    take("cancel", m_replaceQuestion.cancel);
}

void QrCodeHandler::setText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;

    m_text = trimmed;
    m_image = QImage();
    m_imageDataUrl.clear();
    if (!m_text.isEmpty()) {
        try {
            m_image = renderImage(m_text);
            const QByteArray png = pngBytes();
            if (!png.isEmpty())
                m_imageDataUrl = QStringLiteral("data:image/png;base64,%1").arg(QString::fromLatin1(png.toBase64()));
        } catch (const std::exception &error) {
            m_image = QImage();
            m_imageDataUrl.clear();
            emit operationFailed(QString::fromUtf8(error.what()));
        }
    }
    emit textChanged();
    emit imageChanged();
}

bool QrCodeHandler::saveQrCode()
{
    if (m_image.isNull()) {
        emit operationFailed(QStringLiteral("QR code is unavailable"));
        return false;
    }
    const QByteArray png = pngBytes();
    if (png.isEmpty()) {
        emit operationFailed(QStringLiteral("Failed to encode QR code image"));
        return false;
    }

    // Only a path the user confirmed is written: the question names the file that would be
    // replaced, also when a ".png" was added to the chosen name, and is asked about whatever
    // is at the name (a file, a folder, a link, also one whose target is missing). Refused,
    // the dialog comes back with that name.
    QString proposed = QDir(startFolder()).filePath(defaultFileName());
    QString path;
    for (;;) {
        const QString chosen = m_chooseSaveFile(m_title, proposed, QStringLiteral("PNG Images (*.png)"));
        if (chosen.isEmpty())
            return false;
        path = chosen.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? chosen : chosen + QLatin1String(".png");
        proposed = path;
        if (!nameTaken(path))
            break;
        ReplaceQuestion question = m_replaceQuestion;
        question.text = question.text.arg(QFileInfo(path).fileName());
        if (m_confirmReplace(path, question))
            break;
    }

    // Written by replacing the name itself, so a link at the name is replaced, not followed.
    if (replaceEntry(path, png)) {
        emit qrCodeSaved(path);
        return true;
    }
    emit operationFailed(QStringLiteral("Failed to save QR code"));
    return false;
}

QImage QrCodeHandler::renderImage(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int size = code.getSize();
    const int side = kModulePixels * size + 2 * kQuietZonePixels;

    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (code.getModule(x, y))
                painter.drawRect(kQuietZonePixels + kModulePixels * x, kQuietZonePixels + kModulePixels * y,
                                 kModulePixels, kModulePixels);
        }
    }
    return image;
}

QByteArray QrCodeHandler::pngBytes() const
{
    if (m_image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !m_image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QString QrCodeHandler::defaultFileName()
{
    return QString::fromUtf8(BuildInfo::displayName) + QLatin1String(".png");
}
