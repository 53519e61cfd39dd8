#pragma once

#include <QObject>
#include <QString>

// Hands a web link to the desktop's browser and reports when that did not work, and puts a
// link on the clipboard for the user to open by hand ("linkLauncher" in the QML, behind
// LinkOpener, which checks the scheme).
//
// The link goes to xdg-open when it is on PATH, run as a child so its exit is seen: one that
// cannot be started, or that ends with a failure within the hand-off window, found no browser.
// xdg-open may itself stay on as the browser, so what it does after that window is the
// browser's business, not a failed hand-off. Without xdg-open, Qt's own search ($BROWSER, a
// portal) is used, and whether it started something is all that is known.
class LinkLauncher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHandoffWindowMs = 10000;

    explicit LinkLauncher(QObject *parent = nullptr);

    static LinkLauncher &instance();

    // False when no opener could be started; failed() follows when a started one fails.
    Q_INVOKABLE bool open(const QString &url);
    // Puts the text on the system clipboard.
    Q_INVOKABLE void copy(const QString &text);

signals:
    // A link whose opener failed after open() had started it.
    void failed(const QString &url);
};
