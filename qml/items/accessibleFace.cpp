#include "accessibleFace.h"

#include <QtQuick/private/qquickaccessibleattached_p.h>

AccessibleFace::AccessibleFace(QObject *parent)
    : QObject(parent)
{
}

void AccessibleFace::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    m_target = target;
    watch();
    emit targetChanged();
}

template <typename T>
void AccessibleFace::assign(T &field, const T &value, void (AccessibleFace::*changed)())
{
    if (field == value)
        return;
    field = value;
    apply();
    emit (this->*changed)();
}

void AccessibleFace::setRole(int role)
{
    assign(m_role, role, &AccessibleFace::roleChanged);
}

void AccessibleFace::setName(const QString &name)
{
    assign(m_name, name, &AccessibleFace::nameChanged);
}

void AccessibleFace::setDescription(const QString &description)
{
    assign(m_description, description, &AccessibleFace::descriptionChanged);
}

void AccessibleFace::setChecked(bool checked)
{
    assign(m_checked, checked, &AccessibleFace::checkedChanged);
}

void AccessibleFace::componentComplete()
{
    m_complete = true;
    watch();
}

bool AccessibleFace::checkable() const
{
    return m_role == QAccessible::CheckBox || m_role == QAccessible::RadioButton;
}

void AccessibleFace::watch()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    m_attached = nullptr;
    if (!m_complete || !m_target)
        return;
    m_attached = qobject_cast<QQuickAccessibleAttached *>(
        qmlAttachedPropertiesObject<QQuickAccessibleAttached>(m_target.data(), true));
    if (!m_attached)
        return;
    // Whoever changes them, the face's values come back.
    m_watching = {
        connect(m_attached, &QQuickAccessibleAttached::roleChanged, this, &AccessibleFace::apply),
        connect(m_attached, &QQuickAccessibleAttached::nameChanged, this, &AccessibleFace::apply),
        connect(m_attached, &QQuickAccessibleAttached::descriptionChanged, this, &AccessibleFace::apply),
        connect(m_attached, &QQuickAccessibleAttached::checkableChanged, this, &AccessibleFace::apply),
        connect(m_attached, &QQuickAccessibleAttached::checkedChanged, this, &AccessibleFace::apply),
    };
    apply();
}

void AccessibleFace::apply()
{
    if (!m_attached)
        return;
    // Each setter below signals only a change, so putting a value back ends here.
    if (m_role != QAccessible::NoRole && m_attached->role() != m_role)
        m_attached->setRole(static_cast<QAccessible::Role>(m_role));
    if (!m_name.isEmpty() && m_attached->name() != m_name)
        m_attached->setName(m_name);
    if (!m_description.isEmpty() && m_attached->description() != m_description)
        m_attached->setDescription(m_description);
    if (!checkable())
        return;
    if (!m_attached->checkable())
        m_attached->set_checkable(true);
    if (m_attached->checked() != m_checked)
        m_attached->set_checked(m_checked);
}
