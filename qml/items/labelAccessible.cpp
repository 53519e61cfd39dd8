#include "labelAccessible.h"

#include "accessibleFactories.h"

#include <QTextDocumentFragment>
#include <QtQuick/private/qquicktext_p.h>

LabelAccessible::LabelAccessible(QQuickText *label)
    : QAccessibleQuickItem(label)
{
}

QAccessible::State LabelAccessible::state() const
{
    QAccessible::State state = QAccessibleQuickItem::state();
    state.focusable = item()->activeFocusOnTab();
    return state;
}

QString LabelAccessible::plainText() const
{
    const auto *label = qobject_cast<const QQuickText *>(item());
    if (!label)
        return QString();
    const QString text = label->text();
    switch (label->textFormat()) {
    case QQuickText::PlainText:
        return text;
    case QQuickText::AutoText:
        if (!Qt::mightBeRichText(text))
            return text;
        break;
    default:
        break;
    }
    return QTextDocumentFragment::fromHtml(text).toPlainText();
}

QString LabelAccessible::text(int startOffset, int endOffset) const
{
    const QString text = plainText();
    startOffset = qBound(0, startOffset, int(text.size()));
    endOffset = endOffset < 0 ? int(text.size()) : qBound(startOffset, endOffset, int(text.size()));
    return text.mid(startOffset, endOffset - startOffset);
}

int LabelAccessible::characterCount() const
{
    return int(plainText().size());
}

void *LabelAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleQuickItem::interface_cast(type);
}

QAccessibleInterface *LabelAccessible::create(const QString &className, QObject *object)
{
    // Asked class by class from the most derived one, so this answers before Qt's factory for
    // QQuickItem does.
    if (className != QLatin1String("QQuickText"))
        return nullptr;
    return accessibleFaceFor<LabelAccessible, QQuickText>(object);
}
