#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the user works the program with the keyboard: the last input of any of its windows
// was a key press rather than a pointer press or a touch. While it is, the control holding the
// focus shows its focus ring however the focus got there, also when the program moved it (a
// sheet that focuses its first control as it opens, a dialog's only control after Tab).
//   FocusRing { visible: control.activeFocus && KeyboardUse.active }
class KeyboardUse : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit KeyboardUse(QObject *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);

signals:
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_active = false;
};
