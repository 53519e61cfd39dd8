#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QProcess;

// Hands a web link to the desktop's browser and reports when that did not work, and puts a
// link on the clipboard for the user to open by hand ("linkLauncher" in the QML, behind
// LinkOpener, which checks the scheme).
//
// The link goes to xdg-open when it is on PATH, run as a child so its exit is seen: one that
// cannot be started, or that ends with a failure within the hand-off window, found no browser.
// xdg-open hands the link on within that window; a browser it starts runs on as a program of
// its own. An opener still running when its window ends is ended, so one that hangs holds no
// child and no descriptor past it. Only a few openers are pending at once: a link whose opener
// is still pending is answered by that opener, and a link past the bound is not handed over
// (open() says so, and the caller offers it to copy). Without xdg-open, Qt's own search
// ($BROWSER, a portal) is used, and whether it started something is all that is known.
class LinkLauncher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHandoffWindowMs = 10000;
    static constexpr int kMaxPendingOpeners = 4;

    explicit LinkLauncher(QObject *parent = nullptr);

    static LinkLauncher &instance();

    // False when no opener could be started, also when too many are pending; failed() follows
    // when a started one fails.
    Q_INVOKABLE bool open(const QString &url);
    // Puts the text on the system clipboard.
    Q_INVOKABLE void copy(const QString &text);

    // The openers started and not yet ended or past their window.
    int pendingOpeners() const { return int(m_pending.size()); }
    // A shorter hand-off window (tests).
    void setHandoffWindow(int milliseconds) { m_handoffWindowMs = milliseconds; }

signals:
    // A link whose opener failed after open() had started it.
    void failed(const QString &url);

private:
    QProcess *startOpener(const QString &opener, const QString &url);

    QHash<QString, QProcess *> m_pending;
    int m_handoffWindowMs = kHandoffWindowMs;
};
