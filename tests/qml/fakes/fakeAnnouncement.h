/*
 * Holds the announcement lists that QML binds to and plays out a page fetch from fields the test
 * sets beforehand. Fetch and ensure log their call before anything else, so refused and failed
 * attempts can be counted too. Everything happens within the call: when it returns, the state has
 * changed and the signals have been emitted.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Stands in for `announcement`. Tests replace the pop-up list through `popups` and the
// page list through `pageAnnouncements`. A page fetch answers at once, before it returns,
// as the real blocking fetch does: with `fetchError` unset it installs `replyAnnouncements`
// and marks the list fetched; set, it reports that text through operationFailed. With
// `refuseFetches` a fetch returns false without a signal (one already in flight).
class FakeAnnouncement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList popups READ popups WRITE setPopups NOTIFY popupAnnouncementsChanged)
    Q_PROPERTY(int popupAnnouncementCount READ popupAnnouncementCount NOTIFY popupAnnouncementsChanged)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QVariantList pageAnnouncements MEMBER m_page NOTIFY pageAnnouncementsChanged)
    Q_PROPERTY(int pageAnnouncementCount READ pageAnnouncementCount NOTIFY pageAnnouncementsChanged)
    Q_PROPERTY(bool hasFetchedPageAnnouncements MEMBER m_fetched NOTIFY pageAnnouncementsChanged)
    Q_PROPERTY(QVariantList replyAnnouncements MEMBER m_reply NOTIFY callsChanged)
    Q_PROPERTY(QVariant fetchError MEMBER m_fetchError NOTIFY callsChanged)
    Q_PROPERTY(bool refuseFetches MEMBER m_refuseFetches NOTIFY callsChanged)
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)

public:
    using QObject::QObject;

    QVariantList popups() const { return m_popups; }
    // Signals even when the list is unchanged; the one signal also refreshes the count.
    void setPopups(const QVariantList &popups)
    {
        m_popups = popups;
        emit popupAnnouncementsChanged();
    }
    int popupAnnouncementCount() const { return int(m_popups.size()); }
    int pageAnnouncementCount() const { return int(m_page.size()); }

public slots:
    QVariantMap getPopupAnnouncement(int index) const
    {
        // An index out of range gives an empty map instead of tripping at(): with two pop-ups,
        // both -1 and 2 do.
        return index >= 0 && index < m_popups.size() ? m_popups.at(index).toMap() : QVariantMap();
    }
    QVariantMap getPageAnnouncement(int index) const
    {
        return index >= 0 && index < m_page.size() ? m_page.at(index).toMap() : QVariantMap();
    }

    bool fetchPageAnnouncements(int page = 1, int size = 50)
    {
        // With the default arguments this logs "fetch:1:50".
        record(QStringLiteral("fetch:%1:%2").arg(page).arg(size));
        // Comes before the loading flag is touched, so a refusal leaves no trace but the log
        // entry.
        if (m_refuseFetches)
            return false;
        setLoading(true);
        // A value never set is invalid, and a null assigned from QML is valid but null; both mean
        // success.
        if (m_fetchError.isValid() && !m_fetchError.isNull()) {
            // Loading ends before the error is reported, so a handler sees an idle object. The
            // previous list and the fetched flag stay as they were.
            setLoading(false);
            emit operationFailed(m_fetchError.toString());
            return false;
        }
        m_page = m_reply;
        // List and flag are set before loading ends, so handlers of either signal below already
        // see the new content.
        m_fetched = true;
        setLoading(false);
        emit pageAnnouncementsChanged();
        return true;
    }
    bool ensurePageAnnouncements(int page = 1, int size = 50)
    {
        record(QStringLiteral("ensure:%1:%2").arg(page).arg(size));
        // The first call logs two entries, "ensure:1:50" and "fetch:1:50"; after a successful
        // fetch only the first is added. A failed fetch leaves the flag unset, so the next call
        // tries again. Once fetched, page and size no longer matter.
        return m_fetched ? true : fetchPageAnnouncements(page, size);
    }

signals:
    void isLoadingChanged();
    void popupAnnouncementsChanged();
    void pageAnnouncementsChanged();
    void operationFailed(const QString &error);
    void callsChanged();

private:
    void record(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }
    void setLoading(bool loading)
    {
        // Signals only real changes, as a binding would expect.
        if (m_isLoading == loading)
            return;
        m_isLoading = loading;
        emit isLoadingChanged();
    }

    QVariantList m_popups;
    bool m_isLoading = false;
    QVariantList m_page;
    // Can also be written through its property, so a test can begin with a list that counts as
    // fetched.
    bool m_fetched = false;
    QVariantList m_reply;
    QVariant m_fetchError;
    bool m_refuseFetches = false;
    QStringList m_calls;
};
