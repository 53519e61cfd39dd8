#include "desktop/qrCodeHandler.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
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
    return QFileDialog::getSaveFileName(nullptr, caption, proposed, filter);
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

    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString proposed = QDir(folder).filePath(defaultFileName());

    QString path = m_chooseSaveFile(QStringLiteral("QR Code"), proposed, QStringLiteral("PNG Images (*.png)"));
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path += QLatin1String(".png");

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
