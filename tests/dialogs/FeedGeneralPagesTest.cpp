/*
 * Works the sheet pages for a feed's caption, address, schedule, login, filters and description,
 * and for a folder's caption, through their widgets. The usual path is to prepare an item, open
 * the sheet, change controls, close it and read the item back; a refused value makes OK return 0
 * and leaves the sheet open. Some tests restart the controller, after which items are looked up
 * again by id. Others read the notices that reach the tree panel, so the panel is cleared just
 * before the change under test.
 */
#include "ItemPagesTestSupport.h"

#include "common/ScriptedHttpServer.h"
#include "dialogs/CChannelFiltersPage.h"
#include "dialogs/CChannelSettingsPage.h"
#include "dialogs/CChannelSynchSettingsPage.h"
#include "dialogs/CFolderGeneralSettingsPage.h"
#include "dialogs/CPodcastChannelInfoSettingsPage.h"
#include "feeds/ChannelDescription.h"
#include "framework/FrameworkConstants.h"
#include "items/ItemConstants.h"
#include "platform/ProfileStore.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QLabel>
#include <QUrl>

namespace {

// Catches what would be handed to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Reached by its slot name through QDesktopServices::setUrlHandler, so renaming it means
    // changing the string there too.
    void Open(const QUrl& url) { opened.append(url); }
};

using FeedPages = ItemPagesTest;

// The set of pages depends on the item's kind and on the iPod setting, which is read when a sheet
// opens: the same feed gets the iPod page the second time. The trash bin is left with the general
// page alone.
TEST_F(FeedPages, SheetOfEachKind_HoldsItsPagesInOrder)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/kinds.xml"));
    // Kept as an id, so the folder can be fetched from the controller when it is needed.
    const int folderID = AddFolderItem(QStringLiteral("Kinds"))->GetFocusableID();
    Open(channel);
    EXPECT_EQ(PageIDs(),
        (QList<unsigned> { IDD_CHANNEL_GENERAL, IDD_FEED_INFO, IDD_CHANNEL_SYNCH,
            IDD_CHANNEL_FILTERS, IDD_CHANNEL_DOWNLOAD, IDD_CHANNEL_ADVANCED }));
    EXPECT_EQ(Sheet()->m_sManagerCaption, channel->GetFocusableTitle());
    SetBool(Setting::IPodSupportActive, 1);
    Open(channel);
    EXPECT_TRUE(PageIDs().contains(IDD_CHANNEL_IPOD));
    Open(MainResourcesCtrl::GetBin_wID(folderID));
    EXPECT_EQ(PageIDs(),
        (QList<unsigned> { IDD_FOLDER_GENERAL, IDD_CHANNEL_DOWNLOAD, IDD_CHANNEL_ADVANCED }));
    SetBool(Setting::TrashBinActivity, 1);
    m_pProperties.reset();
    // The trash bin is looked up after a restart with its setting switched on; the sheet is
    // released first because the restart replaces the items.
    Restart();
    Open(MainResourcesCtrl::GetBin_wID(BIN_TRASH));
    EXPECT_EQ(PageIDs(), QList<unsigned> { IDD_FOLDER_GENERAL });
    // Without an item Open still returns an object, and it reports itself as not valid.
    EXPECT_FALSE(Open(nullptr)->IsValid());
}

// Apply depends on whether the page differs from what it loaded, not on whether a control was
// touched.
TEST_F(FeedPages, Filters_TickAndUntick_LeavesApplyDisabled)
{
    Open(AddChannelItem(QStringLiteral("http://127.0.0.1/filters.xml")));
    auto* page = Page<CChannelFiltersPage>();
    ASSERT_NE(page, nullptr);
    Click(page, IDC_FLT_NO_SWEEPER);
    EXPECT_TRUE(CanApply());
    Click(page, IDC_FLT_NO_SWEEPER);
    EXPECT_FALSE(CanApply());
}

// The page owns 0x8000 and 0x10000 in the options. It has to set or clear these two and carry the
// others through, whatever the field held before.
TEST_F(FeedPages, Filters_ApplyWritesItsTwoBits_KeepsTheOthers)
{
    // Worked values: 0x4820 with 0x10000 added gives 0x14820, and 0x18400 without 0x8000 gives
    // 0x10400. A stored -1 is read as no bits, so one tick gives 0x8000 alone; 10 is kept as 0xA
    // and gives 0x1000A.
    const struct {
        const char* name;
        int stored;
        QList<int> clicks;
        int loadedBoxes; // 1114 << 0 | 1145 << 1
        int expected;
    } cases[] = {
        { "other bits kept", 0x4820, { IDC_FLT_EXCLUDE_TEXT_ONLY }, 0, 0x14820 },
        { "no bits stored", -1, { IDC_FLT_NO_SWEEPER }, 0, 0x8000 },
        { "record default", 10, { IDC_FLT_EXCLUDE_TEXT_ONLY }, 0, 0x1000A },
        { "clear one", 0x18400, { IDC_FLT_NO_SWEEPER }, 3, 0x10400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored number goes into the address to give each case a feed of its own, for example
        // 18464.xml for 0x4820.
        ChannelItem* channel
            = AddChannelItem(QStringLiteral("http://127.0.0.1/%1.xml").arg(c.stored));
        channel->SetValueInt(TREEITEM_OPTIONS, c.stored, 1);
        Open(channel);
        auto* page = Page<CChannelFiltersPage>();
        EXPECT_EQ(Checked(page, IDC_FLT_NO_SWEEPER), bool(c.loadedBoxes & 1));
        EXPECT_EQ(Checked(page, IDC_FLT_EXCLUDE_TEXT_ONLY), bool(c.loadedBoxes & 2));
        for (int id : c.clicks)
            Click(page, id);
        EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
        EXPECT_EQ(channel->GetFieldInt(TREEITEM_OPTIONS), c.expected);
    }
}

TEST_F(FeedPages, General_NewCaption_ShowsInTheTreeAtApply)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/caption.xml"));
    Open(channel);
    auto* page = Page<CChannelSettingsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Control<QLineEdit>(page, IDC_GEN_ADDRESS)->text(),
        QStringLiteral("http://127.0.0.1/caption.xml"));
    // Drops the notices from adding the feed and opening the sheet, so the count below can come
    // only from Apply.
    m_panel.Clear();
    Type(page, IDC_GEN_CAPTION, QStringLiteral("Renamed"));
    Apply();
    EXPECT_EQ(channel->GetFocusableTitle(), QStringLiteral("Renamed"));
    // The title changes at once, but the tree's notice arrives through the event loop, so it is
    // waited for.
    EXPECT_TRUE(PumpUntil([&] { return m_panel.Count(PVNM_NODE_UPDATED, channel) > 0; }));
    EXPECT_FALSE(CanApply());
    // Cancel after Apply keeps what was applied.
    Cancel();
    EXPECT_EQ(channel->GetFocusableTitle(), QStringLiteral("Renamed"));
}

// An address is completed, taken as typed or refused. The feed's own address in other letter case
// is not a duplicate, and the typed spelling is stored. A refusal also holds back the valid
// caption typed on the same page.
TEST_F(FeedPages, General_Address_WebOnly_SchemeAdded_DuplicateRefused)
{
    AddChannelItem(QStringLiteral("http://127.0.0.1/other.xml"));
    const QString own = QStringLiteral("http://127.0.0.1/own.xml");
    const struct {
        const char* name;
        QString typed;
        QString stored; // empty: refused
        QString message;
    } cases[] = {
        { "www gets http", QStringLiteral("www.example.org/feed"),
            QStringLiteral("http://www.example.org/feed"), {} },
        { "own in other case", QStringLiteral("HTTP://127.0.0.1/OWN.xml"),
            QStringLiteral("HTTP://127.0.0.1/OWN.xml"), {} },
        { "script", QStringLiteral("javascript:x"), {},
            QStringLiteral("'javascript:x' is not valid address to monitor.") },
        { "empty", QString(), {}, QStringLiteral("'' is not valid address to monitor.") },
        { "duplicate", QStringLiteral("http://127.0.0.1/other.xml"), {},
            QStringLiteral("There is already existing feed with given address!") },
    };
    ChannelItem* channel = AddChannelItem(own);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channel->SetChannelFeedAddress(own);
        NewBoxes();
        Open(channel);
        auto* page = Page<CChannelSettingsPage>();
        // The case name is part of the caption, so one stored by an earlier accepted case cannot
        // be mistaken for this one.
        Type(page, IDC_GEN_CAPTION, QStringLiteral("Caption of %1").arg(c.name));
        Type(page, IDC_GEN_ADDRESS, c.typed);
        const int result = OK();
        if (c.stored.isEmpty()) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(IsOpen());
            EXPECT_EQ(BoxTexts(), QStringList { c.message });
            EXPECT_EQ(channel->GetChannelFeedAddress(), own);
            EXPECT_NE(channel->GetFocusableTitle(), QStringLiteral("Caption of %1").arg(c.name));
        } else {
            EXPECT_EQ(result, SETTINGS_RESULT_APPLIED);
            EXPECT_EQ(BoxTexts(), QStringList());
            EXPECT_EQ(channel->GetChannelFeedAddress(), c.stored);
            // A lookup by the new address has to find this feed, not only the field on the item.
            EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist(c.stored), channel);
        }
    }
}

TEST_F(FeedPages, General_DirectoryListing_OnlyWithAService_EndsTheSheetFirst)
{
    const QString hostKey = QStringLiteral("DirectoryServiceHost");
    const QString section = QLatin1String(PROFILE_APP_SECTION);
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/listed.xml"));
    Open(channel);
    auto* page = Page<CChannelSettingsPage>();
    // isHidden tells whether the button itself was hidden; isVisible would also be false for a
    // button on a page that is not in front.
    EXPECT_TRUE(Control<QPushButton>(page, IDC_GEN_DIRECTORY)->isHidden());

    // The host is read when a sheet opens, so the sheet has to be opened again before the button
    // appears.
    ProfileStore::WriteProfileString(section, hostKey, QStringLiteral("http://dir.example"));
    // A page that refuses keeps the sheet open, and nothing is asked of the directory.
    Open(channel);
    page = Page<CChannelSettingsPage>();
    auto* button = Control<QPushButton>(page, IDC_GEN_DIRECTORY);
    EXPECT_FALSE(button->isHidden());
    Type(page, IDC_GEN_ADDRESS, QStringLiteral("javascript:x"));
    button->click();
    EXPECT_TRUE(IsOpen());
    EXPECT_TRUE(m_calls.m_aRecords.isEmpty());

    // Otherwise the sheet ends as its OK does, then the listing is asked for the item
    // itself, not the sheet's copy.
    Open(channel);
    page = Page<CChannelSettingsPage>();
    Type(page, IDC_GEN_CAPTION, QStringLiteral("Listed"));
    Control<QPushButton>(page, IDC_GEN_DIRECTORY)->click();
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(m_calls.m_aLog,
        QStringList { QStringLiteral("record %1").arg(CMD_FRAME_DIRECTORY_LISTING) });
    EXPECT_EQ(m_calls.m_aRecords, QList<Focusable*> { channel });
    // The button closed the sheet without a call to OK(), so its result is passed on here before
    // the new caption is checked.
    m_pProperties->Finish(Sheet()->result());
    EXPECT_EQ(channel->GetFocusableTitle(), QStringLiteral("Listed"));
    // Removed again, since a host left in the profile would make the button appear for later
    // sheets.
    ProfileStore::DeleteEntry(section, hostKey);
}

// An empty cycle means the feed is updated by hand. The page then offers 15 as a disabled
// suggestion, and nothing is stored until the box is ticked. The limit itself is allowed: 10 is
// refused, 15 is accepted.
TEST_F(FeedPages, Synch_ManualFeed_Shows15Disabled_TickStores15_Below15Refused)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/synch.xml"));
    channel->SetValueStr(TREEITEM_SYNCCYCLE, QString(), 1);
    Open(channel);
    auto* page = Page<CChannelSynchSettingsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Checked(page, IDC_SYN_AUTO));
    EXPECT_EQ(Control<QLineEdit>(page, IDC_SYN_MINUTES)->text(), QStringLiteral("15"));
    EXPECT_FALSE(Control<QLineEdit>(page, IDC_SYN_MINUTES)->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(page, IDC_SYN_PASSWORD)->echoMode(), QLineEdit::Password);
    // Enables the minutes field, which has to happen before text can be typed into it.
    Click(page, IDC_SYN_AUTO);
    Type(page, IDC_SYN_MINUTES, QStringLiteral("10"));
    EXPECT_EQ(OK(), 0);
    EXPECT_EQ(BoxTexts(),
        QStringList { QStringLiteral(
            "Lumvio is not allowed to automatically synchronize less than every 15 minutes.") });
    // The refusal left the sheet open, so the value is corrected on the same page.
    Type(page, IDC_SYN_MINUTES, QStringLiteral("15"));
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_SYNCCYCLE, 0), QStringLiteral("15"));
}

// The login has to survive a restart without its password lying readable in a file of the user
// folder, and unticking the box has to remove both name and password.
TEST_F(FeedPages, Synch_Login_SealedInStore_ReadAfterRestart_RemovedByUnticking)
{
    const QString password = QStringLiteral("Pa55-word-Z");
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/login.xml"));
    const int id = channel->GetFocusableID();
    Open(channel);
    auto* page = Page<CChannelSynchSettingsPage>();
    Click(page, IDC_SYN_AUTH);
    Type(page, IDC_SYN_USER, QStringLiteral("anna"));
    Type(page, IDC_SYN_PASSWORD, password);
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetChannelPassword(), password);
    m_pProperties.reset();

    Restart();
    // Runs after the restart and goes through subfolders too, so it does not depend on which file
    // holds the login.
    QDirIterator files(UserFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray bytes = FileBytes(files.next());
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << qPrintable(files.filePath());
        // The same text as UTF-16, which a plain UTF-8 search would miss: 11 characters make 22
        // bytes in memory order.
        EXPECT_FALSE(bytes.contains(
            QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)))
            << qPrintable(files.filePath());
    }
    auto* again = dynamic_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetChannelUserName(), QStringLiteral("anna"));
    EXPECT_EQ(again->GetChannelPassword(), password);

    Open(again);
    page = Page<CChannelSynchSettingsPage>();
    EXPECT_TRUE(Checked(page, IDC_SYN_AUTH));
    EXPECT_EQ(Control<QLineEdit>(page, IDC_SYN_USER)->text(), QStringLiteral("anna"));
    Click(page, IDC_SYN_AUTH);
    EXPECT_FALSE(Control<QLineEdit>(page, IDC_SYN_USER)->isEnabled());
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(again->GetChannelUserName(), QString());
    EXPECT_EQ(again->GetChannelPassword(), QString());
}

// The status bit makes the login read only: the name is still shown, but the fields and the box
// that would clear them are disabled.
TEST_F(FeedPages, Synch_BloglinesChannel_ShowsCredentialsButCannotChangeThem)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/bloglines.xml"));
    channel->SetChannelAuthentication(QStringLiteral("bl"), QStringLiteral("pw"));
    channel->ReSetFocusableStatus(CHANNEL_STATUS_BLOGLINES, 0);
    Open(channel);
    auto* page = Page<CChannelSynchSettingsPage>();
    EXPECT_EQ(Control<QLineEdit>(page, IDC_SYN_USER)->text(), QStringLiteral("bl"));
    EXPECT_FALSE(Control<QLineEdit>(page, IDC_SYN_USER)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(page, IDC_SYN_PASSWORD)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(page, IDC_SYN_AUTH)->isEnabled());
}

// A feed's description comes from outside, so its markup must neither be rendered nor cause a
// request, and its homepage opens only as a web link.
TEST_F(FeedPages, Info_HtmlDescriptionShowsAsText_LoadsNothing_HomepageOpensOnlyAsWebLink)
{
    ScriptedHttpServer server;
    ASSERT_TRUE(server.Start());
    UrlCatcher catcher;
    // The schemes that must not open are caught as well, so a wrong call is counted here and does
    // not reach the desktop.
    for (const char* scheme : { "http", "https", "javascript", "file" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Open");
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/info.xml"));
    ChannelDescription* description = channel->GetChannelDescription();
    ASSERT_NE(description, nullptr);
    description->SetValueStr(CHANNEL_TITLE, QStringLiteral("Info Cast"), 1);
    // The image points to the local server, which would record a request if the page tried to load
    // it.
    description->SetValueStr(CHANNEL_DESC,
        QStringLiteral("<p>Hello <img src=\"%1\"> &amp; <a href=\"file:///etc\">bye</a></p>")
            .arg(server.Url(QStringLiteral("/pixel.png"))),
        1);
    for (const QString& homepage :
        { QStringLiteral("http://127.0.0.1/home"), QStringLiteral("javascript:alert(1)") }) {
        SCOPED_TRACE(qPrintable(homepage));
        catcher.opened.clear();
        description->SetValueStr(CHANNEL_LINK, homepage, 1);
        Open(channel);
        auto* page = Page<CPodcastChannelInfoSettingsPage>();
        ASSERT_NE(page, nullptr);
        auto* text = Control<QLabel>(page, IDC_INFO_DESCRIPTION);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        // Tags are dropped and &amp; becomes an ampersand. The two spaces are those that stood
        // before and after the image tag.
        EXPECT_EQ(text->text(), QStringLiteral("Hello  & bye"));
        EXPECT_EQ(
            Control<QLabel>(page, IDC_INFO_CONTACT)->text(), QStringLiteral("- Not Available -"));
        // Rendering the page gives anything that loads on painting a chance to run before the
        // server's requests are checked.
        page->grab();
        QTest::mouseClick(Control<QLabel>(page, IDC_INFO_HOMEPAGE), Qt::LeftButton);
        const bool web = homepage.startsWith(QStringLiteral("http"));
        // An assertion that stops the test, because the first element is read next.
        ASSERT_EQ(catcher.opened.size(), web ? 1 : 0);
        if (web) {
            EXPECT_EQ(catcher.opened[0], QUrl(homepage));
        }
    }
    EXPECT_TRUE(server.Requests().isEmpty());
    for (const char* scheme : { "http", "https", "javascript", "file" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

// Without a description object the four texts are empty; a description that merely lacks a contact
// shows a placeholder there instead.
TEST_F(FeedPages, Info_NoDescription_FourEmptyTexts)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/nodesc.xml"));
    channel->SetChannelDescription(nullptr);
    Open(channel);
    auto* page = Page<CPodcastChannelInfoSettingsPage>();
    for (int id : { IDC_INFO_TITLE, IDC_INFO_HOMEPAGE, IDC_INFO_CONTACT, IDC_INFO_DESCRIPTION })
        EXPECT_EQ(Control<QLabel>(page, id)->text(), QString()) << id;
}

// Unlike a feed's address, a folder's caption may be empty: the second OK is accepted and stores
// the empty text.
TEST_F(FeedPages, FolderGeneral_Rename_ShowsInTree_EmptyAccepted)
{
    BinItem* folder = AddFolderItem(QStringLiteral("Before"));
    Open(folder);
    auto* page = Page<CFolderGeneralSettingsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(
        Control<QLabel>(page, IDC_FOLDER_CAPTION_LABEL)->text(), QStringLiteral("&Caption :"));
    // Cleared so that the update counted below comes from the rename and not from creating the
    // folder.
    m_panel.Clear();
    Type(page, IDC_FOLDER_CAPTION, QStringLiteral("After"));
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(folder->GetFieldString(TREEITEM_CAPTION, 0), QStringLiteral("After"));
    // The notice to the tree arrives through the event loop, after OK has returned.
    EXPECT_TRUE(PumpUntil([&] { return m_panel.Count(PVNM_NODE_UPDATED, folder) > 0; }));
    Open(folder);
    Type(Page<CFolderGeneralSettingsPage>(), IDC_FOLDER_CAPTION, QString());
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(folder->GetFieldString(TREEITEM_CAPTION, 0), QString());
}

} // namespace

#include "FeedGeneralPagesTest.moc"
