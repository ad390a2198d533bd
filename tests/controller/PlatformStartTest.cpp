#include "ControllerTestSupport.h"

#include "controller/ControllerCommands.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "framework/LumUserResourcesCtrl.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

namespace {

// The controllers library loaded by the user platform as the program loads it, in a data
// folder of its own. A stand-in with a lower id than the download controller's takes the
// downloads handed on, so no transfer starts.
class PlatformStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_sOldHome = qgetenv("LUMVIO_HOME");
        qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
        m_pBoxes = std::make_unique<ScriptedMessageBox>();
        // Under a free id offered before every controller the library starts (the search
        // controller among them), so the real download controller never sees the request.
        m_pDownloads = new CommandRecorder(1, { CMD_COM_QUEUE_REQUEST });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pDownloads);
        GlobalResourceCtrl::RegisterPanel(&m_panel, RCID_SUBSCRIPTIONS, 0);
        m_pPlatform
            = new LumUserResourcesCtrl(RELATION_SETTINGS, QStringLiteral("LumvioUser"), QString());
        m_pPlatform->AddDLLValidFileName(QStringLiteral("libLumvioCtrl.so"));
    }

    void TearDown() override
    {
        if (m_pPlatform) {
            if (LumUserResourcesCtrl::IsUserPlatformStarted())
                m_pPlatform->LogoffActiveUser();
            m_pPlatform->CloseResourceCtrl();
        }
        GlobalResourceCtrl::DeRegisterPanel(&m_panel, RCID_SUBSCRIPTIONS);
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDownloads);
        // The feed requests it took carry the reference their completion would give back.
        for (const CommandRecorder::Command& command : m_pDownloads->Commands()) {
            if (command.m_nCode == CMD_COM_QUEUE_REQUEST && command.m_nAttached
                && command.m_nRequestKind == REQUEST_KIND_FEED)
                reinterpret_cast<ComRequest*>(command.m_nAttached)->Release();
        }
        m_pDownloads->Release();
        if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
            registry->ClearDBRegisteries();
            delete registry;
        }
        m_pBoxes.reset();
        QCoreApplication::processEvents();
        qputenv("LUMVIO_HOME", m_sOldHome);
    }

    QString UserFolder() const { return m_dir.path() + QStringLiteral("/LumvioUser"); }

    QTemporaryDir m_dir;
    QByteArray m_sOldHome;
    std::unique_ptr<ScriptedMessageBox> m_pBoxes;
    CommandRecorder* m_pDownloads = nullptr;
    RecordingPanel m_panel;
    LumUserResourcesCtrl* m_pPlatform = nullptr;
};

TEST_F(PlatformStartTest, LibraryStartsTheControllerOnce_LogoffSavesClosesAndEndsItsThread)
{
    ASSERT_EQ(m_pPlatform->StartUserPlatform(0), 1);
    ASSERT_TRUE(PumpUntil([this] { return m_panel.Count(PVNM_FILL) > 0; }));
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(RCID_SUBSCRIPTIONS), controller);
    EXPECT_NE(controller->GetQThread(), QThread::currentThread());
    EXPECT_EQ(controller->GetRunningPath(), UserFolder());
    MainResourcesCtrl::Start();
    EXPECT_EQ(MainResourcesCtrl::GetInstance(), controller);
    EXPECT_EQ(m_panel.Count(PVNM_FILL), 1);

    // A new download is handed on with the reference its sender took; none is added.
    auto* request = new ComRequest;
    controller->PostThreadMessage(WM_NEW_DOWNLOAD, 0, reinterpret_cast<LPARAM>(request));
    ASSERT_TRUE(PumpUntil([this] { return !m_pDownloads->Commands().isEmpty(); }));
    EXPECT_EQ(m_pDownloads->Commands()[0].m_nAttached, reinterpret_cast<quintptr>(request));
    EXPECT_EQ(request->m_nRefCount, 1);
    request->Release();

    // A change no one saved yet is written when the user logs off.
    auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
    channel->SetChannelFeedAddress(QStringLiteral("http://a.example/feed"));
    ASSERT_EQ(controller->AddTreeItem(channel), 1);
    channel->SetTreeItemCaption(QStringLiteral("Renamed"));
    const QString guid = channel->GetGUID();
    QPointer<QThread> thread = controller->GetQThread();
    EXPECT_EQ(m_pPlatform->LogoffActiveUser(), 1);
    EXPECT_TRUE(PumpUntil([&thread] { return thread.isNull(); }));
    EXPECT_EQ(MainResourcesCtrl::GetInstance(), nullptr);
    m_pPlatform->CloseResourceCtrl();
    m_pPlatform = nullptr;

    // The change is in the store and in its last good copy.
    for (const char* name : { "Channels.54.kdb", "Channels.54.LastGood.kdb" }) {
        QFile file(UserFolder() + u'/' + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.contains(guid.toUtf8())) << name;
        EXPECT_TRUE(bytes.contains("Renamed")) << name;
    }
}

} // namespace
