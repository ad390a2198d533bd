#pragma once

// Record kind numbers, field kind codes and field positions. Stored files and all three
// deliverables share these numbers: change none of them.

// Field kind codes of typed values and field tables.
enum FieldKind : int {
    FIELD_INT = 0,
    FIELD_DOUBLE = 1,
    FIELD_DATE = 2,
    FIELD_BOOL = 3,
    FIELD_STRING = 4,
    FIELD_LONG = 5,
};

// Edit style codes of a field declaration.
enum FieldEditStyle : int {
    EDITSTYLE_PLAIN = 0,
    EDITSTYLE_TEXT = 1,
    EDITSTYLE_LONGTEXT = 2,
    EDITSTYLE_NUMBER = 3,
    EDITSTYLE_DATE = 4,
    EDITSTYLE_HELPLINK = 5,
};

// Declared sizes that the field declarations fix by kind.
enum FieldSize : int {
    FIELDSIZE_BOOL = 1,
    FIELDSIZE_DOUBLE = 10,
    FIELDSIZE_DATE = 30,
};

// Task of a field in a field task list: read this field.
constexpr int FIELDTASK_READ = 2;

// Record kinds (relations). The base library declares 2 to 29; the controllers library
// declares the others into the same registry.
enum RelationId : int {
    RELATION_TREENODE = 2,
    RELATION_CHANNEL = 3,
    RELATION_RSSPOST = 4,
    RELATION_LINK = 8,
    RELATION_ATOMPOST = 11,
    RELATION_HELPSECTION = 16,
    RELATION_HELPTOPIC = 17,
    RELATION_FOLDER = 22,
    RELATION_TIP = 24,
    RELATION_SETTINGS = 28,
    RELATION_ACTIVITY = 29,
    RELATION_EPISODE = 50,
    RELATION_OUTLINE = 51,
    RELATION_PLAYLIST = 52,
    RELATION_ITUNESTRACK = 53,
    RELATION_TREEITEM = 54,
    RELATION_PLAYLISTENTRY = 56,
    RELATION_LASTACTIONS = 80,
};

// Positions every record kind but the link uses alike.
enum CommonField : int {
    FIELD_GUID = 0,
    FIELD_STATUS = 1,
    FIELD_RECEIVEDATE = 2,
    FIELD_PUBLICATIONDATE = 3,
};

// Download and feed-update activity (kind 29).
enum ActivityField : int {
    ACTIVITY_TITLE = 4,
    ACTIVITY_DESCRIPTION = 5,
    ACTIVITY_PERCENT = 6,
    ACTIVITY_BYTES = 7,
    ACTIVITY_TOTALSIZE = 8,
    ACTIVITY_STATUSTEXT = 9,
    ACTIVITY_TYPE = 10,
    ACTIVITY_SERVEDGUID = 11,
    ACTIVITY_OPTION = 12,
    ACTIVITY_SPEED = 13,
    ACTIVITY_SERVEDDBID = 14,
    ACTIVITY_SERVEDSLOT = 15,
    ACTIVITY_PLAYLISTNAME = 16,
    ACTIVITY_ADDRESS = 17,
    ACTIVITY_SORTKEY = 18,
    ACTIVITY_STATE = 19,
};

// Tree node of the older record files (kind 2). Positions without a role of their own
// here are carried over to the newer tree node by number.
enum TreeNodeField : int {
    TREENODE_PARENTID = 4,
    TREENODE_TYPE = 5,
    TREENODE_FIELD6 = 6,
    TREENODE_CAPTION = 7,
    TREENODE_FIELD8 = 8,
    TREENODE_FIELD9 = 9,
    TREENODE_FIELD10 = 10,
    TREENODE_FIELD11 = 11,
    TREENODE_FIELD12 = 12,
    TREENODE_FIELD13 = 13,
    TREENODE_FIELD14 = 14,
    TREENODE_FIELD15 = 15,
    TREENODE_FIELD16 = 16,
    TREENODE_FIELD17 = 17,
    TREENODE_FIELD18 = 18,
    TREENODE_FIELD19 = 19,
    TREENODE_FIELD20 = 20,
};

// Folder (kind 22).
enum FolderField : int {
    FOLDER_PARENTID = 4,
    FOLDER_CAPTION = 5,
    FOLDER_UNREADCOUNT = 6,
    FOLDER_TYPE = 7,
};

// Channel description of a feed (kind 3); positions 2 and 3 are not declared.
enum ChannelField : int {
    CHANNEL_TITLE = 4,
    CHANNEL_DESC = 5,
    CHANNEL_LINK = 6,
    CHANNEL_FEEDADDRESS = 7,
    CHANNEL_REGDATE = 8,
    CHANNEL_MANAGINGDIRECTOR = 9,
    CHANNEL_PUBDATE = 10,
    CHANNEL_WEBMASTER = 11,
    CHANNEL_PUBLISHER = 12,
    CHANNEL_CREATOR = 13,
    CHANNEL_GENERATORAGENT = 14,
    CHANNEL_ERRORREPORTSTO = 15,
    CHANNEL_LANGUAGE = 16,
    CHANNEL_LASTBUILDDATE = 17,
    CHANNEL_IDENTITYCACHE = 18,
    CHANNEL_FIELD19 = 19,
    CHANNEL_TOTALRETRIEVEDPOSTCOUNT = 20,
    CHANNEL_READLOAD = 21,
    CHANNEL_FIRSTPUBDATE = 22,
    CHANNEL_FIELD23 = 23,
    CHANNEL_SKIPHOURSANDDAYS = 24,
    CHANNEL_TTL = 25,
};

// Posts: kind 4 (RSS) and kind 11 (Atom) share positions 0 to 15.
enum PostField : int {
    POST_TITLE = 4,
    POST_AUTHORS = 5,
    POST_CATEGORIES = 6,
    POST_DESC = 7,
    POST_SOURCECHANNEL = 8,
    POST_FIELD9 = 9,
    POST_LINK = 10,
    POST_ENCODEDCONTENT = 11,
    POST_COMMENTLINK = 12,
    POST_TRACKBACK = 13,
    POST_LOCALPUBDATE = 14,
    POST_ENCLOSURE = 15,
    RSSPOST_TAGS = 16,
    ATOMPOST_ISSUED = 16,
    ATOMPOST_MODIFIED = 17,
    ATOMPOST_CONTRIBUTOR = 18,
    ATOMPOST_TAGS = 19,
};

// Link to another record (kind 8); it keeps its own integers at 1 to 3.
enum LinkField : int {
    LINK_TARGETDBID = 1,
    LINK_TARGETSLOT = 2,
    LINK_FIELD3 = 3,
};

// Help section (kind 16); position 2 is not declared.
enum HelpSectionField : int {
    HELPSECTION_LASTMODIFIED = 3,
    HELPSECTION_TITLE = 4,
    HELPSECTION_PARENT = 5,
    HELPSECTION_CONTENT = 6,
    HELPSECTION_RELATED = 7,
    HELPSECTION_TAGS = 8,
};

// Help topic (kind 17); position 2 is not declared.
enum HelpTopicField : int {
    HELPTOPIC_LASTMODIFIED = 3,
    HELPTOPIC_TITLE = 4,
    HELPTOPIC_CONTENT = 5,
    HELPTOPIC_PARENT = 6,
    HELPTOPIC_NOTES = 7,
    HELPTOPIC_RELATED = 8,
    HELPTOPIC_FIELD9 = 9,
    HELPTOPIC_TAGS = 10,
    HELPTOPIC_EXAMPLE = 11,
    HELPTOPIC_FIELD12 = 12,
    HELPTOPIC_SHORTDESC = 13,
};

// Tip (kind 24); positions 2 and 3 are not declared.
enum TipField : int {
    TIP_TITLE = 4,
    TIP_CONTENT = 5,
    TIP_POINTEDHELPGUID = 6,
};

// Episode (kind 50, "podcast"): positions 4 to 16 are those of the RSS post it is made
// from.
enum EpisodeField : int {
    PODCAST_TITLE = 4,
    PODCAST_AUTHOR = 5,
    PODCAST_CATEGORY = 6,
    PODCAST_DESC = 7,
    PODCAST_SOURCECHANNEL = 8,
    PODCAST_FIELD9 = 9,
    PODCAST_LINK = 10,
    PODCAST_ENCODEDCONTENT = 11,
    PODCAST_COMMENTLINK = 12,
    PODCAST_TRACKBACK = 13,
    PODCAST_LOCALPUBDATE = 14,
    PODCAST_ENCLOSURE = 15,
    PODCAST_TAGS = 16,
    PODCAST_FILESIZE = 17,
    PODCAST_FILETYPE = 18,
    PODCAST_DOWNLOADSIZE = 19,
    PODCAST_DURATION = 20,
    PODCAST_SAVEDFILE = 21,
    PODCAST_RATING = 22,
    PODCAST_POSTGUID = 23,
};

// Outline of a dynamic OPML list (kind 51); position 3 is not declared.
enum OutlineField : int {
    OUTLINE_TEXT = 4,
    OUTLINE_TYPE = 5,
    OUTLINE_CONTENT = 6,
    OUTLINE_LANGUAGE = 7,
    OUTLINE_XMLURL = 8,
    OUTLINE_HTMLURL = 9,
};

// Playlist of the music library (kind 52); positions 2 and 3 are not declared.
enum PlaylistField : int {
    PLAYLIST_TITLE = 4,
    PLAYLIST_PLAYLISTID = 5,
    PLAYLIST_INDEX = 6,
    PLAYLIST_SMART = 7,
    PLAYLIST_FIELD8 = 8,
};

// Track of a music-library playlist (kind 53); positions 3 and 9 are not declared.
enum ITunesTrackField : int {
    ITUNESTRACK_TITLE = 4,
    ITUNESTRACK_ARTIST = 5,
    ITUNESTRACK_COMMENTS = 6,
    ITUNESTRACK_GENRE = 7,
    ITUNESTRACK_DURATION = 8,
    ITUNESTRACK_RATING = 10,
    ITUNESTRACK_PLAYCOUNT = 11,
    ITUNESTRACK_LASTPLAYED = 12,
    ITUNESTRACK_SAMPLERATE = 13,
    ITUNESTRACK_BITRATE = 14,
    ITUNESTRACK_KIND = 15,
    ITUNESTRACK_TYPE = 16,
    ITUNESTRACK_COMPOSER = 17,
    ITUNESTRACK_ALBUM = 18,
    ITUNESTRACK_PLAYLISTID = 19,
    ITUNESTRACK_SMART = 20,
};

// Node of the subscription tree (kind 54): bins, channels, dynamic OPML lists.
enum TreeItemField : int {
    TREEITEM_PARENTID = 4,
    TREEITEM_TYPE = 5,
    TREEITEM_FIELD6 = 6,
    TREEITEM_CAPTION = 7,
    TREEITEM_DOWNLOADPATH = 8,
    TREEITEM_UNREADCOUNT = 9,
    TREEITEM_FILTERS = 10,
    TREEITEM_FEEDADDRESS = 11,
    TREEITEM_SYNCCYCLE = 12,
    TREEITEM_OPTIONS = 13,
    TREEITEM_LASTMODIFIED = 14,
    TREEITEM_MP3RULES = 15,
    TREEITEM_DOWNLOADDIR = 16,
    TREEITEM_LASTCHECK = 17,
    TREEITEM_ITUNESPLAYLIST = 18,
    TREEITEM_COMMAND = 19,
    TREEITEM_BLOGLINESID = 20,
    TREEITEM_FIELD21 = 21,
    TREEITEM_FIELD22 = 22,
    TREEITEM_FIELD23 = 23,
    TREEITEM_FIELD24 = 24,
    TREEITEM_FIELD25 = 25,
};

// The settings (kind 28): one row per setting, in ascending position order, with its
// kind, declared size, default text and name. The name is both the constant in
// namespace Setting and the setting's value name. Positions 0 to 3 are not declared.
// clang-format off
#define LUMVIO_SETTINGS_SCHEMA(X) \
    X(4, FIELD_STRING, 100, "", Username) \
    X(8, FIELD_BOOL, 1, "0", WelcomeDone) \
    X(26, FIELD_BOOL, 1, "1", EnableNotifier) \
    X(42, FIELD_STRING, 100, "", NotifFile) \
    X(85, FIELD_INT, 10, "0", LastDBID) \
    X(200, FIELD_STRING, 100, "", ProxyServer) \
    X(201, FIELD_INT, 10, "8080", ProxyPort) \
    X(202, FIELD_STRING, 20, "", ProxyUsername) \
    X(203, FIELD_STRING, 20, "", ProxyPassword) \
    X(204, FIELD_BOOL, 1, "0", MinimizeIntoSystemTray) \
    X(205, FIELD_BOOL, 1, "0", RunAtWindowsStartUp) \
    X(210, FIELD_INT, 10, "0", LastUsedMode) \
    X(211, FIELD_BOOL, 1, "0", TrashBinActivity) \
    X(212, FIELD_INT, 10, "2", SimDownloadLimit) \
    X(213, FIELD_INT, 10, "2", SimSynchLimit) \
    X(214, FIELD_INT, 10, "0", DownloadBandwidthLimit) \
    X(215, FIELD_STRING, 30, "", ScheduleInterval) \
    X(216, FIELD_BOOL, 1, "1", RunTasksAtStartup) \
    X(218, FIELD_BOOL, 1, "0", ShowSettingsIconOnCaption) \
    X(219, FIELD_INT, 10, "3", StartUpVisualMode) \
    X(220, FIELD_BOOL, 1, "0", MinimizeAtClose) \
    X(221, FIELD_INT, 10, "-1", DownloadAtStartUp) \
    X(222, FIELD_STRING, 100, "", AutoExportDir) \
    X(223, FIELD_BOOL, 1, "0", AutoStartNewDownload) \
    X(224, FIELD_BOOL, 1, "0", AddIntoPlaylistAtDownloadFinish) \
    X(225, FIELD_INT, 10, "5", ButtonsAtHover) \
    X(227, FIELD_INT, 10, "120", PlayerHeight) \
    X(228, FIELD_INT, 10, "170", ListingHeight) \
    X(229, FIELD_BOOL, 1, "0", AutoAddIntoDownloadList) \
    X(230, FIELD_BOOL, 1, "0", AutoAddIntoPlaylist) \
    X(231, FIELD_BOOL, 1, "0", AutoCleanPlaylist) \
    X(232, FIELD_INT, 10, "280", PopupNotifierHeight) \
    X(233, FIELD_BOOL, 1, "0", SearchInTrashbin) \
    X(234, FIELD_BOOL, 1, "1", AutoSynch) \
    X(235, FIELD_BOOL, 1, "1", AutoSynchAtStartup) \
    X(236, FIELD_BOOL, 1, "0", LoopPlaylist) \
    X(237, FIELD_BOOL, 1, "0", AutoSubscribe) \
    X(238, FIELD_INT, 10, "0", LastPlenvorEpisodeCount) \
    X(239, FIELD_DATE, 30, "", LastPlenvorSearch) \
    X(240, FIELD_BOOL, 1, "0", ShufflePlaylist) \
    X(241, FIELD_INT, 10, "0", ListOrderFactor) \
    X(242, FIELD_BOOL, 1, "0", ListOrderDirection) \
    X(243, FIELD_BOOL, 1, "0", AutoExtractDuration) \
    X(244, FIELD_INT, 10, "3", SearchType) \
    X(245, FIELD_BOOL, 1, "0", SearchExp) \
    X(246, FIELD_BOOL, 1, "0", PlayPanelVisible) \
    X(247, FIELD_BOOL, 1, "0", VideoPanelVisible) \
    X(248, FIELD_BOOL, 1, "1", VideoPanelDocked) \
    X(249, FIELD_INT, 10, "0", LastPlenvorPodcastCount) \
    X(250, FIELD_INT, 10, "0", PlenvorSearchLanguage) \
    X(251, FIELD_INT, 10, "228", LeftPanelWidth) \
    X(252, FIELD_INT, 10, "100", VolumeLevel) \
    X(253, FIELD_INT, 10, "160", ListWidthWVideo) \
    X(254, FIELD_STRING, 100, "", DownloadBase) \
    X(255, FIELD_STRING, 100, "", LastReconfiguredVersion) \
    X(256, FIELD_BOOL, 1, "1", FirstRun) \
    X(257, FIELD_STRING, 100, "", GlobalCommandAtDownloadFinish) \
    X(258, FIELD_BOOL, 1, "1", PlayFirstAddedInPlaylist) \
    X(259, FIELD_INT, 10, "0", LastSearchType) \
    X(260, FIELD_BOOL, 1, "0", DeskbarIntroduced) \
    X(261, FIELD_BOOL, 1, "0", HTShowOnlyEpisodes) \
    X(263, FIELD_BOOL, 1, "0", HTRemoveReadPostsAtMinimization) \
    X(264, FIELD_INT, 10, "0", SweeperParams) \
    X(265, FIELD_INT, 10, "2", SweeperTimeRange) \
    X(266, FIELD_INT, 10, "7", SweeperTimeAmount) \
    X(267, FIELD_BOOL, 1, "0", KeepDownloadsInBaseFolder) \
    X(268, FIELD_BOOL, 1, "1", DownloadedEpsBinEnabled) \
    X(269, FIELD_BOOL, 1, "1", RatedEpsBinEnabled) \
    X(270, FIELD_STRING, 100, "", CommandsToApplyAtNewEp) \
    X(271, FIELD_STRING, 100, "", CommandsToApplyAtDownloadEp) \
    X(278, FIELD_STRING, 100, "", GlobalCommandAtNew) \
    X(279, FIELD_INT, 10, "230", PopupNotifierWidth) \
    X(280, FIELD_STRING, 100, "", TorrentRunTemplate) \
    X(281, FIELD_INT, 10, "1", TaskTabListingFilter) \
    X(282, FIELD_STRING, 100, "", NotifSoundAtStartUp) \
    X(283, FIELD_STRING, 100, "", NotifSoundAtDownload) \
    X(284, FIELD_STRING, 100, "", NotifSoundAtNewEpisode) \
    X(285, FIELD_BOOL, 1, "0", IPodSupportActive) \
    X(286, FIELD_BOOL, 1, "0", IPodUpdateAfterEveryAction) \
    X(287, FIELD_BOOL, 1, "0", IPodCreatePlaylistForEachPodcast) \
    X(288, FIELD_BOOL, 1, "0", SilentPopup) \
    X(289, FIELD_BOOL, 1, "0", DownloadLatestEpisodeOnlyAtDetection) \
    X(290, FIELD_BOOL, 1, "0", AddLatestEpisodeToDownloadListAtDetection) \
    X(291, FIELD_BOOL, 1, "0", AddLatestEpisodeToPlaylistAtDetection) \
    X(292, FIELD_INT, 10, "1", HTPostCountToShow) \
    X(293, FIELD_INT, 10, "0", SweeperFileSizeLimit) \
    X(294, FIELD_INT, 10, "0", AutoConfirmedDeleteFiles) \
    X(295, FIELD_STRING, 100, "", BloglinesLogin) \
    X(296, FIELD_STRING, 100, "", BloglinesPassword) \
    X(297, FIELD_BOOL, 1, "0", AutoReplaceFileNameWithPostTitle) \
    X(298, FIELD_INT, 7, "20", HighlightsSize) \
    X(299, FIELD_BOOL, 1, "1", HighlightsInGroups) \
    X(300, FIELD_DOUBLE, 10, "0.500000", PostListViewSizeRatio) \
    X(301, FIELD_INT, 7, "0", HTMaxPostCountForEachFeed) \
    X(302, FIELD_BOOL, 1, "0", HTRemoveReadPostsAtVisualSwitch) \
    X(303, FIELD_INT, 7, "0", HTShowPostNoEarlierThan) \
    X(304, FIELD_INT, 7, "-1", StartUpTab) \
    X(305, FIELD_STRING, 100, "", DailyRetrievalStatistics) \
    X(306, FIELD_STRING, 100, "", DailyReadStatistics) \
    X(307, FIELD_STRING, 100, "", DailyPlayStatistics) \
    X(308, FIELD_STRING, 100, "", DailyDownloadStatistics) \
    X(309, FIELD_STRING, 100, "", DailyRateStatistics) \
    X(310, FIELD_LONG, 7, "0", TotalRetrievedCount) \
    X(311, FIELD_LONG, 7, "0", TotalReadCount) \
    X(312, FIELD_LONG, 7, "0", TotalPlayCount) \
    X(313, FIELD_LONG, 7, "0", TotalDownloadCount) \
    X(314, FIELD_LONG, 7, "0", TotalRateCount) \
    X(315, FIELD_DATE, 30, "", InstallationDate) \
    X(316, FIELD_BOOL, 1, "0", NotClearPlaylistAtPlay) \
    X(317, FIELD_INT, 7, "0", Stat_UPC) \
    X(318, FIELD_INT, 7, "0", Stat_UAC) \
    X(319, FIELD_INT, 7, "0", Stat_UVC) \
    X(320, FIELD_STRING, 30, "", LumvioMessangerLastModDate) \
    X(321, FIELD_BOOL, 1, "1", UseXSLOnFly) \
    X(322, FIELD_INT, 7, "2", DMPTransparencyState) \
    X(323, FIELD_BOOL, 1, "1", DMPAlwaysOnTop) \
    X(324, FIELD_INT, 7, "125", DMPTransparencyLevel) \
    X(325, FIELD_INT, 7, "0", DMPContentFilter) \
    X(326, FIELD_BOOL, 1, "0", HTAlwaysOnTop) \
    X(327, FIELD_BOOL, 1, "0", HTRemoveReadItemsImmediately) \
    X(328, FIELD_INT, 7, "1000", HTAutoMarkAsReadTimer) \
    X(329, FIELD_INT, 7, "0", DownloadSpeedLimit) \
    X(330, FIELD_BOOL, 1, "0", HidePlayingInfo) \
    X(331, FIELD_BOOL, 1, "1", ShowLeftTimeInDeskBar) \
    X(332, FIELD_INT, 7, "20", FreeSpaceThreshold) \
    /* The disk whose free space is watched; any path on its mount names it, and "/" */ \
    /* stands for the system disk. */ \
    X(333, FIELD_STRING, 10, "/", FreeSpaceCheckHardDrive) \
    X(334, FIELD_STRING, 10, "", FullViewModeTabOrderIndex) \
    X(335, FIELD_BOOL, 1, "0", AutoRemovePlayedInPlaylist) \
    X(336, FIELD_BOOL, 1, "0", PlayAddedWhenPlayerIsStopped) \
    X(337, FIELD_BOOL, 1, "1", DeleteEmptyDownloadFolders) \
    X(338, FIELD_STRING, 100, "", IncompleteDownloadPath) \
    X(339, FIELD_BOOL, 1, "0", DisableAutoOrderInDownloadTab) \
    X(340, FIELD_BOOL, 1, "0", OperateInPortableMode) \
    X(341, FIELD_BOOL, 1, "0", ShowVideoNotifMsg)
// clang-format on

// Setting numbers: Setting::ProxyPort is 201.
namespace Setting {
enum : int {
#define LUMVIO_SETTING_ID(position, kind, size, defaultText, name) name = position,
    LUMVIO_SETTINGS_SCHEMA(LUMVIO_SETTING_ID)
#undef LUMVIO_SETTING_ID
};
}
