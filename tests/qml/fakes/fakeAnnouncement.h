#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

// Stands in for `announcement`: tests replace the pop-up list through `popups`.
class FakeAnnouncement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList popups READ popups WRITE setPopups NOTIFY popupAnnouncementsChanged)
    Q_PROPERTY(int popupAnnouncementCount READ popupAnnouncementCount NOTIFY popupAnnouncementsChanged)

public:
    using QObject::QObject;

    QVariantList popups() const { return m_popups; }
    void setPopups(const QVariantList &popups)
    {
        m_popups = popups;
        emit popupAnnouncementsChanged();
    }
    int popupAnnouncementCount() const { return int(m_popups.size()); }

public slots:
    QVariantMap getPopupAnnouncement(int index) const
    {
        return index >= 0 && index < m_popups.size() ? m_popups.at(index).toMap() : QVariantMap();
    }

signals:
    void popupAnnouncementsChanged();

private:
    QVariantList m_popups;
};
