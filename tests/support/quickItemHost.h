#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariant>

#include <memory>

class QQmlContext;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// One item of the module `appclient` in a window of its own, for tests that click and type
// into the real views. Dropping the host deletes the item, then the window, then the engine.
// Making one installs the QML warning guard (qmlWarningGuard.h).
class QuickItemHost
{
public:
    // The engine imports the module from importPath.
    explicit QuickItemHost(const QString &importPath);
    ~QuickItemHost();

    QQmlEngine &engine() const { return *m_engine; }
    QQmlContext *context() const;
    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *item() const { return m_item.get(); }
    // Publishes `appInfo` with nothing but the settings file, for views that read no more of it.
    void publishSettingsFile(const QString &settingsPath);

    // Creates `declaration` (QML text after the imports of QtQuick and the module) in place of
    // the last item, sized `size` in a window of that size, shown and exposed. Null on failure,
    // with the reason in errorString().
    QQuickItem *create(const QByteArray &declaration, const QSize &size);
    QString errorString() const { return m_error; }
    // Creates `declaration` whose root is a window of its own (the module's Main), shown and
    // exposed, in place of the last item and window. Null on failure, as create().
    QQuickWindow *createWindow(const QByteArray &declaration);

    // The item named `name` below `scope` (the created item, or the created window's content,
    // unless given). Loaders and list
    // delegates have only a visual parent, so the search walks the item tree.
    QQuickItem *find(const QString &name, QQuickItem *scope = nullptr) const;

    // The value of a JavaScript expression in the context of `scope` (the created item unless
    // given), such as "Translations.currentLanguage = \"zh\""; an error fails the test function.
    QVariant evaluate(const QString &expression, QQuickItem *scope = nullptr) const;

    // Clicks the centre of `target` once it is shown; `what` names it in a failure.
    void click(QQuickItem *target, const char *what);
    void click(const char *name, QQuickItem *scope = nullptr);
    // Clicks `field`, then types `text` into it key by key.
    void typeInto(QQuickItem *field, const QString &text, const char *what);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_item;
    QString m_error;
};
