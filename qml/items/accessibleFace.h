#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtGui/qaccessible.h>
#include <QtQml/qqmlregistration.h>

class QQuickAccessibleAttached;

// What an item shows on the accessibility bus, held there: its role, its name, its description,
// and for a check box or radio button role that it is checkable and whether it is checked. Qt's
// controls give themselves their own role, name and checked state (a button is a push
// button, never checked; a popup is an unnamed dialog) when accessibility comes on, which
// is after the item's bindings ran and may be long after it was made; the face puts its
// own back whenever they change.
//   AccessibleFace { target: row; role: Accessible.RadioButton; name: row.text; checked: row.selected }
// An empty name (or description) leaves the item's own alone; role NoRole leaves its role alone.
class AccessibleFace : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)

public:
    explicit AccessibleFace(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    int role() const { return m_role; }
    void setRole(int role);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool checked() const { return m_checked; }
    void setChecked(bool checked);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void targetChanged();
    void roleChanged();
    void nameChanged();
    void descriptionChanged();
    void checkedChanged();

private:
    // A new value of one of the face's own properties: put on the item, then announced.
    template <typename T>
    void assign(T &field, const T &value, void (AccessibleFace::*changed)());
    bool checkable() const;
    void watch();
    void apply();

    QPointer<QQuickItem> m_target;
    QPointer<QQuickAccessibleAttached> m_attached;
    QList<QMetaObject::Connection> m_watching;
    int m_role = QAccessible::NoRole;
    QString m_name;
    QString m_description;
    bool m_checked = false;
    bool m_complete = false;
};
