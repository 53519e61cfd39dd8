#include "browserlessDesktop.h"

#include <QDir>
#include <QFile>

namespace {
QByteArray swapEnvironment(const char *name, const QByteArray &value, bool set)
{
    const QByteArray old = qgetenv(name);
    if (set)
        qputenv(name, value);
    else
        qunsetenv(name);
    return old;
}
} // namespace

BrowserlessDesktop::BrowserlessDesktop(Opener opener)
{
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QByteArray path = QFile::encodeName(bin);
    if (opener == FailingOpener) {
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-open"));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened-links\"\n"
                         "echo 'xdg-open: no method available for opening' >&2\nexit 3\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        path += ':' + qgetenv("PATH");
    } else {
        // Only a folder without programs: nothing on PATH can open a link.
        QDir().mkpath(bin);
    }
    m_path = swapEnvironment("PATH", path, true);
    m_browser = swapEnvironment("BROWSER", {}, false);
    m_defaultBrowser = swapEnvironment("DEFAULT_BROWSER", {}, false);
}

BrowserlessDesktop::~BrowserlessDesktop()
{
    qputenv("PATH", m_path);
    swapEnvironment("BROWSER", m_browser, !m_browser.isEmpty());
    swapEnvironment("DEFAULT_BROWSER", m_defaultBrowser, !m_defaultBrowser.isEmpty());
}

QStringList BrowserlessDesktop::openedLinks() const
{
    QFile file(m_dir.filePath(QStringLiteral("opened-links")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
