#pragma once

#include "controlAccessible.h"

class QQuickTextInput;

// The accessible face of a text input (every TextField of the module). While the input
// masks its text (a password field with its eye closed), its text interface and its value
// give only what is drawn, the mask characters, never the typed text; an unmasked input
// reads as any other control. Qt gives only the mask itself from 6.7.1 on; before, its value and
// text interface read the typed text. What the input's text events carry is rewritten apart
// (MaskedTextEvents). A password edit, which Qt leaves unnamed, is named by the label it shows
// (its placeholder text) as any other field.
class MaskedTextAccessible : public ControlAccessible
{
public:
    explicit MaskedTextAccessible(QQuickTextInput *input);

    using ControlAccessible::text;
    QString text(QAccessible::Text type) const override;
    // Labelled by the item its `accessibleLabel` property names, when it has one.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;

    // Made for every accessible text input in place of Qt's own item; installed once for
    // the process when the module's library loads.
    static QAccessibleInterface *create(const QString &className, QObject *object);
};
