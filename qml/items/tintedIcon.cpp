#include "tintedIcon.h"

#include <QCache>
#include <QImageReader>
#include <QQmlContext>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <memory>

namespace {
// Coverage images by file and size, shared by every icon of the process (GUI thread only):
// the same few icons appear in many places, each read and rasterised once.
constexpr qsizetype kCoverageCacheBytes = 1024 * 1024;

QCache<QString, QImage> &coverageCache()
{
    static QCache<QString, QImage> cache(kCoverageCacheBytes);
    return cache;
}

QSize fittedSize(const QSize &natural, const QSize &requested)
{
    if (natural.isEmpty())
        return requested.isEmpty() ? QSize() : requested;
    if (requested.width() > 0 && requested.height() > 0)
        return natural.scaled(requested, Qt::KeepAspectRatio);
    if (requested.width() > 0)
        return QSize(requested.width(), qMax(1, qRound(qreal(natural.height()) * requested.width() / natural.width())));
    if (requested.height() > 0)
        return QSize(qMax(1, qRound(qreal(natural.width()) * requested.height() / natural.height())), requested.height());
    return natural;
}

// The node owns its texture: it is replaced when the tint or the picture changes and goes
// with the node when the scene graph drops it.
class TintedIconNode : public QSGSimpleTextureNode
{
public:
    void replaceTexture(QSGTexture *texture)
    {
        setTexture(texture);
        m_texture.reset(texture);
    }

private:
    std::unique_ptr<QSGTexture> m_texture;
};
} // namespace

TintedIcon::TintedIcon(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void TintedIcon::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    invalidate(true);
    emit sourceChanged();
}

void TintedIcon::setSourceSize(const QSize &size)
{
    if (size == m_sourceSize)
        return;
    m_sourceSize = size;
    invalidate(true);
    emit sourceSizeChanged();
}

void TintedIcon::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    invalidate(false);
    emit tintChanged();
}

void TintedIcon::invalidate(bool coverageChanged)
{
    m_coverageDirty = m_coverageDirty || coverageChanged;
    m_textureDirty = true;
    if (isComponentComplete())
        polish();
}

void TintedIcon::componentComplete()
{
    QQuickItem::componentComplete();
    polish();
}

void TintedIcon::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void TintedIcon::updatePolish()
{
    if (m_coverageDirty) {
        m_coverageDirty = false;
        QUrl url = m_source;
        if (const QQmlContext *context = qmlContext(this))
            url = context->resolvedUrl(m_source);
        m_coverage = m_source.isEmpty() ? QImage() : coverage(QQmlFile::urlToLocalFileOrQrc(url), m_sourceSize);
    }
    m_textureDirty = true;
    update();
}

QSGNode *TintedIcon::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<TintedIconNode *>(oldNode);
    if (m_coverage.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        m_textureDirty = true;
        return nullptr;
    }
    if (!node) {
        node = new TintedIconNode;
        node->setFiltering(QSGTexture::Linear);
        m_textureDirty = true;
    }
    if (m_textureDirty) {
        // The GUI thread is blocked while the scene graph syncs, so the coverage and the tint
        // are read here safely. Each icon has a texture of its own rather than a place in the
        // scene graph's atlas: the atlas is allocated whole, at the window's size rounded up to
        // powers of two (2 MiB at 400x900), for the few small icons a page shows.
        node->replaceTexture(window()->createTextureFromImage(tinted(m_coverage, m_tint)));
        m_textureDirty = false;
    }
    const QSizeF painted = QSizeF(m_coverage.size()).scaled(size(), Qt::KeepAspectRatio);
    node->setRect(QRectF((width() - painted.width()) / 2, (height() - painted.height()) / 2, painted.width(),
                         painted.height()));
    return node;
}

QImage TintedIcon::coverage(const QString &path, const QSize &size)
{
    if (path.isEmpty())
        return {};
    const QString key = path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height());
    if (const QImage *cached = coverageCache().object(key))
        return *cached;

    QImageReader reader(path);
    const QSize target = fittedSize(reader.size(), size);
    if (target.isValid())
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    coverageCache().insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    return image;
}

QImage TintedIcon::tinted(const QImage &coverage, const QColor &tint)
{
    if (coverage.isNull())
        return {};
    const QRgb overlay = tint.rgba();
    const int overlayAlpha = qAlpha(overlay);
    QImage out(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < coverage.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < coverage.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            if (alpha == 0) {
                line[x] = 0;
                continue;
            }
            const QRgb own = qUnpremultiply(in[x]);
            const auto mix = [overlayAlpha](int picture, int tinted) {
                return (picture * (255 - overlayAlpha) + tinted * overlayAlpha + 127) / 255;
            };
            line[x] = qPremultiply(qRgba(mix(qRed(own), qRed(overlay)), mix(qGreen(own), qGreen(overlay)),
                                         mix(qBlue(own), qBlue(overlay)), alpha));
        }
    }
    return out;
}
