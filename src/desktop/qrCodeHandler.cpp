#include "desktop/qrCodeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>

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
    // Added to a name without a suffix before the dialog asks whether to replace a file, so
    // the question is about the file that is written.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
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

    // Only a path the user confirmed is written: a ".png" added to the chosen name may name a
    // file the dialog did not ask about, and then the dialog asks again with that name.
    QString proposed = QDir(startFolder()).filePath(defaultFileName());
    QString path;
    for (;;) {
        const QString chosen =
            m_chooseSaveFile(QStringLiteral("QR Code"), proposed, QStringLiteral("PNG Images (*.png)"));
        if (chosen.isEmpty())
            return false;
        if (chosen.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            path = chosen;
            break;
        }
        path = chosen + QLatin1String(".png");
        if (!QFileInfo::exists(path))
            break;
        proposed = path;
    }

    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit()) {
        emit qrCodeSaved(path);
        return true;
    }
    file.cancelWriting();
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
