#pragma once

#include "LumvioCtrlExport.h"

#include <QString>
#include <QUrl>

// Where the maker's web service lives and which of its pages an address is. The host is
// the profile value "ProductWebHost" of the application section (scheme, host and
// optional port, e.g. "https://www.lumvio.com"); while it is empty or unusable nothing
// is sent to the service and no address counts as one of its pages. The podcast
// directory has a host of its own, "DirectoryServiceHost" (the same form, empty by
// default), and a name shown in its pages, "DirectoryServiceName".
class LUMVIOCTRL_EXPORT MakerService {
public:
    enum Page : int {
        NoPage = 0,
        MessageListPage,
        // A file named by a message, anywhere under the message folder.
        MessageFilePage,
        RatingsPage,
        PostListingPage,
        // The episode and subscription links of the service's pages.
        PlayEpisodePage,
        AddEpisodeIntoPlaylistPage,
        DownloadEpisodePage,
        AddEpisodeIntoDownloadListPage,
        AddPodcastPage,
    };
    enum RunKind : int {
        UsualRun = 0,
        FirstRun,
        FirstRunAfterUpdate,
    };

    // Reads the profile values.
    MakerService();

    bool IsAvailable() const { return !m_uHost.isEmpty(); }
    // Scheme, host and port; empty when the service is not available.
    QString GetHostAddress() const;
    QString GetRatingsPass() const { return m_sRatingsPass; }

    // The message list, with the first-run marks the service counts installations by.
    QString GetMessageListAddress(RunKind run = UsualRun) const;
    // The ratings page up to and including the pass; the rating's own pieces follow.
    QString GetRatingsAddress() const;
    // The post listing of the given post ids.
    QString GetPostListingAddress(const QString& postIds) const;
    // The feedback page, which takes what the user typed: https only, plain http only on
    // the loopback address (a local test service); empty otherwise.
    QString GetFeedbackAddress() const;

    // The directory service: its scripts folder ("/scripts/" on its host, empty while no
    // host is set up) and its display name.
    bool IsDirectoryAvailable() const { return !m_uDirectoryHost.isEmpty(); }
    QString GetDirectoryScriptsAddress() const;
    QString GetDirectoryServiceName() const { return m_sDirectoryName; }
    // A script of the same scripts folder on the product web host; empty while that host
    // is not set up.
    QString GetProductScriptAddress(const QString& script) const;

    // Which page of the service the address is: same scheme, host and port as the
    // service, and the page's path (a message file: a file under the message folder).
    Page GetPage(const QString& address) const;

private:
    QString Address(const char* path) const;

    QUrl m_uHost;
    QString m_sRatingsPass;
    QUrl m_uDirectoryHost;
    QString m_sDirectoryName;
};
