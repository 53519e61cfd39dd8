#pragma once

#include <QtQuick/private/qaccessiblequickitem_p.h>

class QQuickText;

// The accessible face of a text item (every StaticText of the module, a label or a heading).
// Qt's own item names a text by what it shows but leaves its text interface empty (no
// characters), and reports every static text as focusable, though a text never takes the
// keys. This one gives the shown text, as plain text, through the text interface, and is
// focusable only when the item itself takes the focus on Tab.
class LabelAccessible : public QAccessibleQuickItem
{
public:
    explicit LabelAccessible(QQuickText *label);

    QAccessible::State state() const override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    using QAccessibleQuickItem::text;

    // Made for every accessible text item in place of Qt's own item; installed once for the
    // process when the module's library loads.
    static QAccessibleInterface *create(const QString &className, QObject *object);

protected:
    void *interface_cast(QAccessible::InterfaceType type) override;

private:
    QString plainText() const;
};
