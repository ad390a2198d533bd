/*
 * Runs four small dialogs modally and checks what they leave behind. A script operates the
 * controls while the dialog is open, and the chosen commands, items, preferences and files are
 * read once it has closed. The fixture creates episodes with files on disk and holds one
 * reservation on each, which lets TearDown notice a dialog that kept or gave back too many. Some
 * answers are stored as preferences, so a later dialog in the same test can depend on an earlier
 * one.
 */
#include "controller/ControllerTestSupport.h"

#include "controller/ControllerCommands.h"
#include "controls/ColumnItem.h"
#include "controls/FocusableTreeListCtrl.h"
#include "controls/ModalRun.h"
#include "controls/RowItem.h"
#include "controls/TreeListCtrlConstants.h"
#include "dialogs/CDeletionConfirmationDlg.h"
#include "dialogs/CDragNDropMediaDlg.h"
#include "dialogs/CNewDownloadDlg.h"
#include "dialogs/CPodcastSubscribtionDlg.h"
#include "items/ChannelItem.h"
#include "items/PodcastItem.h"
#include "platform/ControlId.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// The cast is unchecked, so W must be the type of the control with that id.
template <typename W> W* Control(QWidget& dialog, int id)
{
    return static_cast<W*>(ControlId::FindControl(&dialog, id));
}

} // namespace

// Supplies episodes for the deletion tests and checks their reservations when each test ends.
class SmallDialogsTest : public ControllerTest {
protected:
    // An episode whose downloaded file is real.
    PodcastItem* Episode(const QString& title, const QString& file, qint64 size)
    {
        // The size is whatever the caller states and is unrelated to the five bytes written to
        // disk, so a test can show 2 MB without creating such a file.
        auto* episode = new PodcastItem;
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(
            PODCAST_ENCLOSURE, QStringLiteral("http://h.example/") + QFileInfo(file).fileName(), 1);
        episode->SetValueLong(PODCAST_FILESIZE, size, 1);
        if (!file.isEmpty()) {
            // The folder has to exist before the file can be written into it.
            QDir().mkpath(QFileInfo(file).path());
            WriteFileBytes(file, "media");
            episode->SetValueStr(PODCAST_SAVEDFILE, file, 1);
        }
        episode->SetFullyLoaded(1);
        // This reservation belongs to the test and keeps the episode alive after a dialog has
        // released its own. TearDown gives it back.
        episode->Reserve();
        m_aEpisodes.append(episode);
        return episode;
    }
    void TearDown() override
    {
        for (PodcastItem* episode : std::as_const(m_aEpisodes)) {
            // The dialogs gave back exactly what they took: the test's reservation is the
            // last one.
            int deleted = 0;
            // Release reports through its argument whether the episode was deleted. A dialog that
            // kept a reservation would leave the value at 0.
            episode->Release(&deleted);
            EXPECT_EQ(deleted, 1);
        }
        // The base fixture is taken down last, after the episodes are gone.
        ControllerTest::TearDown();
    }
    QString Downloads(const QString& name) const
    {
        // Files under this folder count as downloads that may be deleted, in contrast to the
        // "Elsewhere" path used below.
        return m_dir.path() + QStringLiteral("/Downloads/Show/") + name;
    }
    QList<PodcastItem*> m_aEpisodes;
};

// Checks the clipboard parser on its own first, then that the buttons follow the text in the edit.
TEST_F(SmallDialogsTest, NewDownload_ClipboardCasesAndButtons)
{
    struct Case {
        const char* clipboard;
        const char* address;
    };
    for (const Case& c : { Case { " www.host.example/a.mp3 ", "http://www.host.example/a.mp3" },
             Case { "https://host.example/a.mp3", "https://host.example/a.mp3" },
             Case { "HTTP://host.example/a.mp3", "" }, Case { "words", "" } })
        EXPECT_EQ(CNewDownloadDlg::AddressFromClipboardText(QString::fromUtf8(c.clipboard)),
            QString::fromUtf8(c.address))
            << c.clipboard;

    // A refused address leaves the edit empty, so both buttons start disabled and the "x" typed
    // below is the whole text.
    QGuiApplication::clipboard()->setText(QStringLiteral("HTTP://host.example/a.mp3"));
    CNewDownloadDlg dialog;
    EXPECT_EQ(RunModal<CNewDownloadDlg>(dialog,
                  [](CNewDownloadDlg& d) {
                      EXPECT_FALSE(d.m_ctrlDownloadNowButton->isEnabled());
                      EXPECT_FALSE(d.m_ctrlAddToListButton->isEnabled());
                      // One character is enough to enable both buttons; the text does not have to
                      // look like an address.
                      QTest::keyClicks(Control<QLineEdit>(d, CNewDownloadDlg::IDC_ADDRESS), "x");
                      EXPECT_TRUE(d.m_ctrlDownloadNowButton->isEnabled());
                      EXPECT_TRUE(d.m_ctrlAddToListButton->isEnabled());
                      d.m_ctrlDownloadNowButton->click();
                  }),
        IDOK);
    EXPECT_EQ(dialog.m_sDownloadAddress, "x");
    EXPECT_EQ(dialog.GetCommand(), CMD_SUBS_DOWNLOAD);
}

TEST_F(SmallDialogsTest, DroppedMedia_AndPlayOnlyWithThePlaylistAndThenPlays)
{
    CDragNDropMediaDlg dialog;
    RunModal<CDragNDropMediaDlg>(dialog, [](CDragNDropMediaDlg& d) {
        // The check box belongs to the playlist choice, so it must stay disabled at the start and
        // after "play now".
        EXPECT_FALSE(d.m_ctrlAndPlayCheck->isEnabled());
        Control<QRadioButton>(d, CDragNDropMediaDlg::IDC_PLAY_NOW)->click();
        EXPECT_FALSE(d.m_ctrlAndPlayCheck->isEnabled());
        Control<QRadioButton>(d, CDragNDropMediaDlg::IDC_ADD_TO_PLAYLIST)->click();
        EXPECT_TRUE(d.m_ctrlAndPlayCheck->isEnabled());
        d.m_ctrlAndPlayCheck->click();
        Control<QPushButton>(d, IDOK)->click();
    });
    EXPECT_EQ(dialog.m_nDropAction, CDragNDropMediaDlg::ACTION_ADD_TO_PLAYLIST);
    // The order matters: the media has to be in the playlist before the command to play it.
    EXPECT_EQ(dialog.GetCommands(), (QList<int> { CMD_PLAYLIST_ADD, CMD_PLAYLIST_PLAY }));
}

// Offers two channels and then one, because the auto-subscribe box can only be answered when a
// single channel is offered.
TEST_F(SmallDialogsTest, SubscriptionOffer_ShowsAddressesAndLeavesTheAnswerOfSeveralAlone)
{
    // Starts from 1 so that both outcomes show: the first dialog must leave it alone and the
    // second must turn it to 0.
    SetBool(Setting::AutoSubscribe, 1);
    // The channels live on the stack and the dialog works with pointers to them, so they are
    // declared before it and outlive it.
    ChannelItem withAddress(nullptr, RELATION_TREEITEM);
    withAddress.SetTreeItemCaption(QStringLiteral("Show"));
    withAddress.SetChannelFeedAddress(QStringLiteral("http://a.example/f.xml"));
    ChannelItem withoutAddress(nullptr, RELATION_TREEITEM);
    withoutAddress.SetTreeItemCaption(QStringLiteral("Nothing"));
    CPodcastSubscribtionDlg dialog;
    dialog.m_aOfferedItems = { &withAddress, &withoutAddress };
    EXPECT_EQ(RunModal<CPodcastSubscribtionDlg>(dialog,
                  [](CPodcastSubscribtionDlg& d) {
                      const auto& rows = d.m_ctrlPodcastList->m_aRows;
                      ASSERT_EQ(rows.size(), 2);
                      EXPECT_EQ(rows[0]->GetColumnText(1), "http://a.example/f.xml");
                      EXPECT_TRUE(rows[0]->GetColumn(0)->m_bChecked);
                      // A channel without an address cannot be subscribed to, so its row is
                      // unchecked and locked.
                      EXPECT_FALSE(rows[1]->GetColumn(0)->m_bChecked);
                      EXPECT_TRUE(rows[1]->GetColumn(0)->m_bCheckDisabled);
                      // With two channels offered the box is disabled but still shows the stored
                      // setting.
                      EXPECT_FALSE(d.m_ctrlAutoSubscribeCheck->isEnabled());
                      EXPECT_TRUE(d.m_ctrlAutoSubscribeCheck->isChecked());
                      // Unchecking the one row disables "Add".
                      rows[0]->CheckColumnBox(0, 0, 0);
                      // Setting the box in code is followed by the row message, which tells the
                      // dialog to look at its rows again. It is posted, so the button changes only
                      // when the loop handles it, and PumpUntil waits for that.
                      PostWindowMessage(&d, WM_TREELIST_ROWACTION);
                      ASSERT_TRUE(PumpUntil([&d] { return !d.m_ctrlOKButton->isEnabled(); }));
                      rows[0]->CheckColumnBox(0, 1, 0);
                      PostWindowMessage(&d, WM_TREELIST_ROWACTION);
                      ASSERT_TRUE(PumpUntil([&d] { return d.m_ctrlOKButton->isEnabled(); }));
                      d.m_ctrlOKButton->click();
                  }),
        IDOK);
    // Only the checked channel is returned, as the same pointer that was offered.
    EXPECT_EQ(dialog.m_aChosenItems, QList<ChannelItem*> { &withAddress });
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSubscribe), 1);

    CPodcastSubscribtionDlg single;
    single.m_aOfferedItems = { &withAddress };
    RunModal<CPodcastSubscribtionDlg>(single, [](CPodcastSubscribtionDlg& d) {
        EXPECT_TRUE(d.m_ctrlAutoSubscribeCheck->isEnabled());
        // The box starts checked from the stored 1, so one click clears it and OK stores 0.
        d.m_ctrlAutoSubscribeCheck->click();
        d.m_ctrlOKButton->click();
    });
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::AutoSubscribe), 0);
}

// Deleting a file needs both a checked row and a path inside the download folders. The three
// episodes are one that meets both conditions, one unchecked and one outside.
TEST_F(SmallDialogsTest, Deletion_DeletesCheckedFilesInsideTheDownloadFoldersOnly)
{
    const QString outside = m_dir.filePath(QStringLiteral("Elsewhere/keep.mp3"));
    // The ampersand must appear in the row as written, and 2 * 1024 * 1024 bytes must read "2.0
    // MBs".
    PodcastItem* checked = Episode(QStringLiteral("A & B"), Downloads("a.mp3"), 2 * 1024 * 1024);
    // Size 0 gives an empty size text rather than a zero, and the mp4 ending selects the video
    // image.
    PodcastItem* unchecked = Episode(QStringLiteral("Kept"), Downloads("b.mp4"), 0);
    PodcastItem* foreign = Episode(QStringLiteral("Foreign"), outside, 4096);
    CDeletionConfirmationDlg dialog;
    dialog.SetEpisodes({ checked, unchecked, foreign });
    EXPECT_EQ(RunModal<CDeletionConfirmationDlg>(dialog,
                  [](CDeletionConfirmationDlg& d) {
                      const auto& rows = d.m_ctrlEpisodeList->m_aRows;
                      ASSERT_EQ(rows.size(), 3);
                      EXPECT_EQ(rows[0]->GetColumnText(0), "A & B");
                      EXPECT_EQ(rows[0]->GetColumnText(1), "2.0 MBs");
                      EXPECT_EQ(rows[1]->GetColumnText(1), "");
                      EXPECT_EQ(
                          rows[1]->GetColumn(0)->m_nImage, CDeletionConfirmationDlg::IMAGE_VIDEO);
                      EXPECT_FALSE(d.m_ctrlRememberCombo->isEnabled());
                      // Rows keep the order given to SetEpisodes, so row 1 is the episode named
                      // "Kept".
                      rows[1]->CheckColumnBox(0, 0, 0);
                      Control<QCheckBox>(d, CDeletionConfirmationDlg::IDC_DO_NOT_ASK)->click();
                      EXPECT_TRUE(d.m_ctrlRememberCombo->isEnabled());
                      // The combo is usable only after "do not ask" is checked. Its entry 1 is the
                      // one stored as CONFIRM_ALWAYS_DELETE.
                      d.m_ctrlRememberCombo->setCurrentIndex(1);
                      Control<QPushButton>(d, IDOK)->click();
                  }),
        IDOK);
    EXPECT_FALSE(QFile::exists(Downloads("a.mp3")));
    EXPECT_TRUE(QFile::exists(Downloads("b.mp4")));
    // This row stayed checked, so only its location outside the download folders saves the file.
    EXPECT_TRUE(QFile::exists(outside));
    // The saved path is cleared for all three episodes, including the two whose files remain on
    // disk.
    for (PodcastItem* episode : { checked, unchecked, foreign })
        EXPECT_TRUE(episode->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty());
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::AutoConfirmedDeleteFiles),
        CDeletionConfirmationDlg::CONFIRM_ALWAYS_DELETE);

    // Remembered: the next deletion deletes without asking.
    PodcastItem* next = Episode(QStringLiteral("Next"), Downloads("c.mp3"), 1);
    CDeletionConfirmationDlg again;
    again.SetEpisodes({ next });
    // No script is needed because no window opens. IDCANCEL is returned although the file is
    // deleted, so a caller cannot tell from the result what happened.
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_FALSE(QFile::exists(Downloads("c.mp3")));
}

// Cancelling and the stored "never delete" answer must both leave the file alone while the episode
// still forgets it.
TEST_F(SmallDialogsTest, Deletion_NeverDeleteAndCancelKeepEveryFile)
{
    PodcastItem* first = Episode(QStringLiteral("First"), Downloads("a.mp3"), 1);
    {
        // The scope destroys this dialog before the preference changes and the second one is
        // built.
        CDeletionConfirmationDlg dialog;
        dialog.SetEpisodes({ first });
        RunModal<CDeletionConfirmationDlg>(dialog, [](CDeletionConfirmationDlg& d) { d.reject(); });
    }
    EXPECT_TRUE(QFile::exists(Downloads("a.mp3")));
    // Cancel refuses the deletion of the file, not the removal of the path from the episode.
    EXPECT_TRUE(first->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty());

    // Set directly instead of through the dialog's combo, so this part tests only how a stored
    // answer is applied.
    Preferences::SetCurrentPreferencesIntValue(
        Setting::AutoConfirmedDeleteFiles, CDeletionConfirmationDlg::CONFIRM_NEVER_DELETE);
    PodcastItem* second = Episode(QStringLiteral("Second"), Downloads("b.mp3"), 1);
    CDeletionConfirmationDlg dialog;
    dialog.SetEpisodes({ second });
    // The result is the same as for a remembered "always delete"; the file on disk is what tells
    // the two apart.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(QFile::exists(Downloads("b.mp3")));
    EXPECT_TRUE(second->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty());
}
