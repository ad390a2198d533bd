// The post view below the episode list, in the real web engine, over the real list and
// the subscriptions controller's store: it follows the record it shows as the store
// changes it (a finished download) and lets it go when the record goes (the toolbar's
// Delete).

#include "HomeTestSupport.h"

#include "controller/ControllerCommands.h"
#include "controls/HtmlEngineBrowser.h"
#include "home/PostContentPanel.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/PostCtrl.h"
#include "tabs/CLumvioEpisodeListCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QWidget>

namespace {

constexpr int LoadWaitMs = 60000;
constexpr int ChangeWaitMs = 10000;

} // namespace

class PostViewLiveTest : public HomePageTest {
protected:
    void SetUp() override
    {
        HomePageTest::SetUp();
        StartController();
        m_owner.resize(700, 700);
        m_pList = new CLumvioEpisodeListCtrl(&m_owner);
        m_pList->setGeometry(0, 0, 700, 300);
        m_pPost = new PostContentPanel;
        ASSERT_TRUE(
            m_pPost->Create(QRect(0, 300, 700, 400), &m_owner, PostContentPanel::IDC_POST_PANEL));
        m_pList->AddChildPanel(m_pPost);
        m_owner.show();
    }
    void TearDown() override
    {
        delete m_pList;
        delete m_pPost;
        HomePageTest::TearDown();
    }

    // The list shows the channel's store, as a click on the channel in the tree has it.
    void ShowChannel()
    {
        PANELVIEWMESSAGE message;
        message.m_nResourceCtrlID = m_pChannel->GetPostCtrl(0)->GetResourceControllerID();
        m_pList->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&message));
    }
    // What the post view shows, as the user reads it ("" until a page is there).
    QString Shown()
    {
        HtmlEngineBrowser* browser = m_pPost->GetEngineBrowser();
        if (!browser)
            return {};
        QString text;
        bool done = false;
        browser->RunScript(QStringLiteral("document.body ? document.body.innerText : ''"),
            [&](const QVariant& value) {
                text = value.toString();
                done = true;
            });
        PumpUntil([&] { return done; }, LoadWaitMs);
        return text;
    }
    bool Shows(const QString& text, int wait = ChangeWaitMs)
    {
        return PumpUntil([&] { return !m_pPost->IsNavigating() && Shown().contains(text); }, wait);
    }

    QWidget m_owner;
    CLumvioEpisodeListCtrl* m_pList = nullptr;
    PostContentPanel* m_pPost = nullptr;
};

TEST_F(PostViewLiveTest, FollowsItsRecord_ThroughAFinishedDownloadAndADelete)
{
    // Both are being downloaded.
    StoredEpisode(QStringLiteral("Focused Episode"),
        QStringLiteral("http://127.0.0.1:9/focused.mp3"), QStringLiteral("About the focused one"),
        FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_DOWNLOADING);
    StoredEpisode(QStringLiteral("Other Episode"), QStringLiteral("http://127.0.0.1:9/other.mp3"),
        QStringLiteral("About the other one"),
        FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_DOWNLOADING);
    ShowChannel();
    ASSERT_TRUE(PumpUntil([&] { return m_pList->GetRowCount() == 2; }, ChangeWaitMs));
    Focusable* focused = m_pList->GetFocusedFocusable();
    ASSERT_NE(focused, nullptr);
    const QString title = focused->GetFieldString(PODCAST_TITLE, 0);
    ASSERT_TRUE(Shows(title, LoadWaitMs)) << Shown().toStdString();
    ASSERT_TRUE(Shows(QStringLiteral("Not Downloaded Yet"))) << Shown().toStdString();

    // The download finishes, as the download road marks it: the view says so at once.
    const QString file = m_dir.filePath(QStringLiteral("Downloads/Home Feed/focused.mp3"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write("ID3");
    }
    focused->SetValueStr(PODCAST_SAVEDFILE, file, 1);
    PostCtrl::UpdateFocusables(focused, nullptr, FOCUSABLE_STATUS_DOWNLOADED,
        FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING | FOCUSABLE_STATUS_STOPPED);
    EXPECT_TRUE(PumpUntil(
        [&] {
            const QString shown = Shown();
            return shown.contains(title) && !shown.contains(QLatin1String("Not Downloaded Yet"))
                && shown.contains(QLatin1String("Saved File"));
        },
        ChangeWaitMs))
        << Shown().toStdString() << "status " << focused->GetFocusableStatus() << " saved "
        << focused->GetFieldString(PODCAST_SAVEDFILE, 0).toStdString();

    // The toolbar's Delete on the focused episode: its details leave the view.
    PANELVIEWMESSAGE remove;
    remove.m_nCommand = CMD_SUBS_DELETE_RECORDS;
    remove.m_aSelection.append(focused);
    GlobalResourceCtrl::InterpretGUICommand(&remove, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_pList->GetRowCount() == 1; }, ChangeWaitMs));
    EXPECT_TRUE(PumpUntil(
        [&] { return !Shown().contains(title) && !m_pPost->IsNavigating(); }, ChangeWaitMs))
        << Shown().toStdString();
    EXPECT_NE(m_pList->GetFocusedFocusable(), focused);
}

// The web engine chosen for the view but failing to start (here a module that does not
// load; a display without OpenGL does the same): the view shows its pages in the text
// engine, the hint first and then the focused episode.
class PostViewTextEngineTest : public PostViewLiveTest {
protected:
    void SetUp() override
    {
        const QString broken = m_module.filePath(QStringLiteral("libLumvioWeb.so"));
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library");
        file.close();
        HtmlEngine::SetModulePath(broken);
        PostViewLiveTest::SetUp();
    }
    void TearDown() override
    {
        PostViewLiveTest::TearDown();
        HtmlEngine::SetModulePath(QString());
    }
    QString ShownText() const
    {
        const QTextBrowser* text = m_pPost->GetTextBrowser();
        return text ? text->toPlainText() : QString();
    }

    QTemporaryDir m_module;
};

TEST_F(PostViewTextEngineTest, EngineFailsToStart_HintThenTheFocusedEpisodeInTheTextEngine)
{
    EXPECT_TRUE(PumpUntil(
        [&] { return ShownText().contains(QLatin1String("Focus on an episode to see more")); },
        LoadWaitMs))
        << ShownText().toStdString();
    EXPECT_EQ(m_pPost->GetEngineBrowser(), nullptr);
    StoredEpisode(QStringLiteral("Text Engine Episode"),
        QStringLiteral("http://127.0.0.1:9/text.mp3"), QStringLiteral("Shown without the engine"));
    ShowChannel();
    ASSERT_TRUE(PumpUntil([&] { return m_pList->GetRowCount() == 1; }, ChangeWaitMs));
    EXPECT_TRUE(PumpUntil(
        [&] {
            return ShownText().contains(QLatin1String("Text Engine Episode"))
                && ShownText().contains(QLatin1String("Shown without the engine"));
        },
        ChangeWaitMs))
        << ShownText().toStdString();
}
