#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

// A desktop on which no browser opens, for as long as the object lives: either an xdg-open,
// first on PATH, that writes down each link it is given and then fails as xdg-open does when it
// finds no browser (exit 3), or no xdg-open on PATH at all. BROWSER and DEFAULT_BROWSER are
// unset meanwhile, so Qt finds no other browser either.
class BrowserlessDesktop
{
public:
    enum Opener { FailingOpener, NoOpener };

    explicit BrowserlessDesktop(Opener opener);
    ~BrowserlessDesktop();
    BrowserlessDesktop(const BrowserlessDesktop &) = delete;
    BrowserlessDesktop &operator=(const BrowserlessDesktop &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The links the failing xdg-open was given, in order.
    QStringList openedLinks() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    QByteArray m_browser;
    QByteArray m_defaultBrowser;
};
