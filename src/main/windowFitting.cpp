#include "main/windowFitting.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSizeF>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include <algorithm>

namespace {
const char kContentSizeProperty[] = "desktopAvailableContentSize";

int placedEdge(int current, int low, int high)
{
    return high > low ? std::clamp(current, low, high) : low;
}

void watchScreen(QScreen *screen, QWindow *window, QTimer *refit)
{
    const auto restartIfCurrent = [screen, window, refit] {
        if (window->screen() == screen)
            refit->start();
    };
    QObject::connect(screen, &QScreen::availableGeometryChanged, refit, restartIfCurrent);
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, refit, restartIfCurrent);
}
} // namespace

namespace WindowFitting {

QSize contentSize(const QRect &workArea, const QMargins &frame)
{
    return QSize(std::max(1, workArea.width() - frame.left() - frame.right()),
                 std::max(1, workArea.height() - frame.top() - frame.bottom()));
}

QSize clampedSize(const QSize &current, const QSize &content)
{
    return QSize(std::min(current.width(), content.width()), std::min(current.height(), content.height()));
}

QPoint framePosition(const QRect &workArea, const QRect &frameGeometry)
{
    const int maxLeft = workArea.left() + workArea.width() - frameGeometry.width();
    const int maxTop = workArea.top() + workArea.height() - frameGeometry.height();
    return QPoint(placedEdge(frameGeometry.left(), workArea.left(), maxLeft),
                  placedEdge(frameGeometry.top(), workArea.top(), maxTop));
}

} // namespace WindowFitting

void fitWindowToAvailableGeometry(QWindow *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect workArea = screen->availableGeometry();
    if (!workArea.isValid())
        return;
    const QMargins frame = window->frameMargins();
    const QSize content = WindowFitting::contentSize(workArea, frame);

    const QSizeF published = window->property(kContentSizeProperty).toSizeF();
    if (published != QSizeF(content))
        window->setProperty(kContentSizeProperty, QSizeF(content));

    if (window->visibility() != QWindow::Windowed)
        return;
    const QSize fitted = WindowFitting::clampedSize(window->size(), content);
    if (fitted != window->size())
        window->resize(fitted);
    const QRect frameGeometry = window->frameGeometry();
    const QPoint position = WindowFitting::framePosition(workArea, frameGeometry);
    if (position != frameGeometry.topLeft())
        window->setFramePosition(position);
}

void installWindowFitting(QWindow *window)
{
    auto *refit = new QTimer(window);
    refit->setSingleShot(true);
    QObject::connect(refit, &QTimer::timeout, refit, [window] { fitWindowToAvailableGeometry(window); });

    const auto restart = [refit] { refit->start(); };
    QObject::connect(window, &QWindow::widthChanged, refit, restart);
    QObject::connect(window, &QWindow::heightChanged, refit, restart);
    QObject::connect(window, &QWindow::visibilityChanged, refit, restart);
    QObject::connect(window, &QWindow::screenChanged, refit, restart);

    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        watchScreen(screen, window, refit);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, refit,
                     [window, refit](QScreen *screen) { watchScreen(screen, window, refit); });

    fitWindowToAvailableGeometry(window);
    refit->start();
}
