#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A monochrome picture (an SVG icon from the resources) drawn in one tint colour: the
// picture's coverage, coloured on the CPU once per source, size and tint, and shown as an
// ordinary texture that shares the scene graph's atlas with the other small images. It
// needs no offscreen layer and no shader of its own, so an icon costs a few kilobytes.
// The picture is fitted into the item, keeping its aspect ratio, and centred.
class TintedIcon : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The size the picture is rasterised at (like Image.sourceSize: fitted, aspect kept).
    Q_PROPERTY(QSize sourceSize READ sourceSize WRITE setSourceSize NOTIFY sourceSizeChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)

public:
    explicit TintedIcon(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QSize sourceSize() const { return m_sourceSize; }
    void setSourceSize(const QSize &size);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    // The picture's coverage at `size` (fitted, aspect kept); null when it cannot be read.
    static QImage coverage(const QString &path, const QSize &size);
    // `coverage` in `tint`, composed as a colour overlay composes it: the picture's own colour
    // mixed with the tint by the tint's alpha, at the picture's alpha.
    static QImage tinted(const QImage &coverage, const QColor &tint);

signals:
    void sourceChanged();
    void sourceSizeChanged();
    void tintChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    void invalidate(bool coverageChanged);

    QUrl m_source;
    QSize m_sourceSize;
    QColor m_tint = Qt::black;
    // Shared with the coverage cache; the tinted copy lives only until its texture is made.
    QImage m_coverage;
    bool m_coverageDirty = true;
    bool m_textureDirty = true;
};
