#include "quickItemHost.h"

#include "qmlWarningGuard.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

QQuickItem *findInTree(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findInTree(child, name))
            return found;
    }
    return nullptr;
}

QObject *createFrom(QQmlEngine &engine, const QByteArray &declaration, QString &error)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport appclient\n" + declaration + "\n",
                      QUrl(QStringLiteral("qrc:/tests/QuickItemHost.qml")));
    QObject *created = component.create();
    if (!created)
        error = component.errorString();
    return created;
}

} // namespace

void QuickItemHost::publishSettingsFile(const QString &settingsPath)
{
    context()->setContextProperty(
        QStringLiteral("appInfo"),
        QVariantMap{{QStringLiteral("settingsFilePath"), settingsPath},
                    {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath)}});
}

QuickItemHost::QuickItemHost(const QString &importPath)
    : m_engine(std::make_unique<QQmlEngine>())
{
    // The module's views warn nowhere: a QML warning fails the test it appears in.
    QmlWarningGuard::watch(m_engine.get());
    m_engine->addImportPath(importPath);
}

QuickItemHost::~QuickItemHost()
{
    m_item.reset();
    m_window.reset();
    m_engine.reset();
}

QQmlContext *QuickItemHost::context() const
{
    return m_engine->rootContext();
}

QQuickWindow *QuickItemHost::createWindow(const QByteArray &declaration)
{
    m_item.reset();
    m_window.reset();
    m_error.clear();
    QObject *created = createFrom(*m_engine, declaration, m_error);
    m_window.reset(qobject_cast<QQuickWindow *>(created));
    if (!m_window) {
        delete created;
        if (m_error.isEmpty())
            m_error = QStringLiteral("the root is no window");
        return nullptr;
    }
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_error = QStringLiteral("the window was not exposed");
        return nullptr;
    }
    return m_window.get();
}

QQuickItem *QuickItemHost::create(const QByteArray &declaration, const QSize &size)
{
    m_item.reset();
    m_error.clear();
    QObject *created = createFrom(*m_engine, declaration, m_error);
    m_item.reset(qobject_cast<QQuickItem *>(created));
    if (!m_item) {
        delete created;
        if (m_error.isEmpty())
            m_error = QStringLiteral("the root is no item");
        return nullptr;
    }
    if (!m_window)
        m_window = std::make_unique<QQuickWindow>();
    m_window->resize(size);
    m_item->setSize(QSizeF(size));
    m_item->setParentItem(m_window->contentItem());
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_error = QStringLiteral("the window was not exposed");
        return nullptr;
    }
    return m_item.get();
}

QVariant QuickItemHost::evaluate(const QString &expression, QQuickItem *scope) const
{
    QObject *target = scope ? scope : m_item.get();
    QQmlExpression evaluation(qmlContext(target), target, expression);
    const QVariant value = evaluation.evaluate();
    if (evaluation.hasError())
        QTest::qFail(qPrintable(evaluation.error().toString()), __FILE__, __LINE__);
    return value;
}

QQuickItem *QuickItemHost::find(const QString &name, QQuickItem *scope) const
{
    if (!scope)
        scope = m_item ? m_item.get() : (m_window ? m_window->contentItem() : nullptr);
    return findInTree(scope, name);
}

void QuickItemHost::click(QQuickItem *target, const char *what)
{
    QVERIFY2(target, what);
    QTRY_VERIFY2(target->isVisible() && target->width() > 0, what);
    QTest::qWait(20);
    const QPoint centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre);
}

void QuickItemHost::click(const char *name, QQuickItem *scope)
{
    click(find(QLatin1String(name), scope), name);
}

void QuickItemHost::typeInto(QQuickItem *field, const QString &text, const char *what)
{
    click(field, what);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(field->hasActiveFocus(), what);
    for (const QChar character : text)
        QTest::keyClick(m_window.get(), character.toLatin1());
}
