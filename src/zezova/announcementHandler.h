#pragma once

#include "api/announcement.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

class AuthHandler;
class NetworkError;

// The panel's announcements, published to the QML as "announcement": the popup list, fetched
// by itself on a later event-loop pass after every sign-in and session restore, and the page
// list (every shown announcement, pinned ones first), fetched on request and kept per account
// until the login state changes. Each list keeps at most the page size it asked for, however
// long the reply. A reply that comes back after the session changed is dropped,
// so one account never sees or caches another's announcements.
class AnnouncementHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int popupAnnouncementCount READ popupAnnouncementCount NOTIFY popupAnnouncementsChanged)
    Q_PROPERTY(int pageAnnouncementCount READ pageAnnouncementCount NOTIFY pageAnnouncementsChanged)
    Q_PROPERTY(bool hasFetchedPageAnnouncements READ hasFetchedPageAnnouncements NOTIFY pageAnnouncementsChanged)

public:
    static AnnouncementHandler &instance();
    // The client uses instance(), bound to AuthHandler::instance(); tests bind their own.
    explicit AnnouncementHandler(AuthHandler &auth, QObject *parent = nullptr);
    ~AnnouncementHandler() override;

    bool isLoading() const { return m_isLoading; }
    int popupAnnouncementCount() const { return int(popupAnnouncements.size()); }
    int pageAnnouncementCount() const { return int(pageAnnouncements.size()); }
    bool hasFetchedPageAnnouncements() const;

    // The popup fetch that follows a sign-in: silent, at most one outstanding per session token.
    void fetchPopupAnnouncementsAsync(int page, int size);

public slots:
    // Blocking fetches; false with operationFailed when they fail (none when one already runs).
    bool fetchPopupAnnouncements(int page = 1, int size = 10);
    bool fetchPageAnnouncements(int page = 1, int size = 50);
    // True at once when the page list was fetched for the signed-in account.
    bool ensurePageAnnouncements(int page = 1, int size = 50);
    QVariantMap getPopupAnnouncement(int index) const;
    QVariantMap getPageAnnouncement(int index) const;

signals:
    void isLoadingChanged();
    void popupAnnouncementsChanged();
    void pageAnnouncementsChanged();
    void operationFailed(QString error);

private:
    bool fetchAnnouncements(int page, int size, bool popup, std::vector<API::Announcement> &target);
    bool sortPageAnnouncements();
    void clearOnLogout();
    void handleAuthExpired(const NetworkError &error);
    void setLoading(bool loading);
    // The session a request was sent in is still the signed-in one.
    bool isSameSession(const QString &token, quint64 generation) const;

    AuthHandler &auth;
    bool m_isLoading = false;
    std::vector<API::Announcement> popupAnnouncements;
    std::vector<API::Announcement> pageAnnouncements;
    bool popupFetchInFlight = false;
    QString popupFetchToken;
    bool pageAnnouncementsFetched = false;
    QString pageAnnouncementsEmail;
};
