#include "controller/ControllerTestSupport.h"

#include "common/ScriptedHttpServer.h"
#include "common/TestCertificate.h"

#include "controls/ControlsConstants.h"
#include "controls/FocusableTreeListCtrl.h"
#include "controls/ModalRun.h"
#include "controls/WizardManager.h"
#include "dialogs/CWizardLocateOPMLFile.h"
#include "dialogs/CWizardNewFeedFromBloglines.h"
#include "dialogs/CWizardPodcastSelection.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/HttpSession.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/ControlId.h"
#include "platform/ProfileStore.h"
#include "utilities/Utility.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One list serves both kinds of import. Its bloglinessubid is present in the plain OPML import
// too, which shows that the attribute alone does not make a channel a Bloglines one.
const QString OneFeedList
    = QStringLiteral("<opml><body><outline text=\"One\" xmlUrl=\"http://one.example/f.xml\" "
                     "bloglinessubid=\"4711\"/></body></opml>");

// The cast is unchecked, so the ID must belong to a push button.
QPushButton* Button(QWidget& wizard, int id)
{
    return static_cast<QPushButton*>(ControlId::FindControl(&wizard, id));
}

// The label is used without a null check, so the ID must exist on the given page.
QString Status(QWidget& page, int id)
{
    return static_cast<QLabel*>(ControlId::FindControl(&page, id))->text();
}

// The Bloglines import as the launcher builds it: the login page, then the selection.
struct BloglinesWizard {
    BloglinesWizard()
    {
        // The selection page takes its list from the page it is linked to, so the link is set
        // before the wizard runs. Pages appear in the order in which they are added.
        selection.m_pBloglinesPage = &bloglines;
        wizard.AddPage(&bloglines, CWizardNewFeedFromBloglines::IDD);
        wizard.AddPage(&selection, CWizardPodcastSelection::IDD);
    }
    // Types the login "reader" and the password "s3cret" as a user would.
    void TypeLogin()
    {
        QTest::keyClicks(static_cast<QLineEdit*>(ControlId::FindControl(
                             &bloglines, CWizardNewFeedFromBloglines::IDC_LOGIN)),
            QStringLiteral("reader"));
        QTest::keyClicks(static_cast<QLineEdit*>(ControlId::FindControl(
                             &bloglines, CWizardNewFeedFromBloglines::IDC_PASSWORD)),
            QStringLiteral("s3cret"));
    }

    CWizardNewFeedFromBloglines bloglines;
    CWizardPodcastSelection selection;
    // Declared last so that it is destroyed first, while the pages it was given still exist.
    WizardManager wizard;
};

} // namespace

// The pages' fetches go to the download stand-in, which the test answers as the engine
// would: the status and text in the request, the completion posted to its window.
class ImportFetchTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        StartController();
    }
    // Returns the fetches sent so far in order, answered ones included, so a repeated fetch shows
    // up as a further entry. The pointers carry no reference of their own: a test that looks at a
    // request after its answer was handled must call Reserve first.
    QList<ComRequest*> Fetches() const
    {
        QList<ComRequest*> fetches;
        for (const auto& command : m_pDownloads->Commands(CMD_COM_QUEUE_REQUEST)) {
            if (command.m_nRequestKind == REQUEST_KIND_FETCH)
                fetches.append(reinterpret_cast<ComRequest*>(command.m_nAttached));
        }
        return fetches;
    }
    static void Answer(ComRequest* request, int status, const QString& text)
    {
        // Status and text have to be in place before the completion is posted, because the page
        // reads them when it arrives.
        request->m_nStatus = status;
        request->m_sResponse = text;
        request->SendDownloadDone();
    }
};

TEST_F(ImportFetchTest, SelectedOPMLItem_IsFetchedAtOpenAndListed)
{
    OPMLItem source(nullptr, RELATION_TREEITEM);
    source.SetChannelFeedAddress(QStringLiteral("www.lists.example/top.opml"));
    CWizardLocateOPMLFile locate;
    locate.m_pSourceOPMLItem = &source;
    CWizardPodcastSelection selection;
    selection.m_pLocatePage = &locate;
    WizardManager wizard;
    wizard.AddPage(&locate, CWizardLocateOPMLFile::IDD);
    wizard.AddPage(&selection, CWizardPodcastSelection::IDD);
    EXPECT_EQ(RunModal<WizardManager>(wizard,
                  [&](WizardManager& w) {
                      // No button was clicked: a given source item starts the fetch as the wizard
                      // opens. A failing ASSERT in here leaves just the lambda, not the whole
                      // test.
                      ASSERT_EQ(Fetches().size(), 1);
                      ComRequest* request = Fetches()[0];
                      EXPECT_EQ(request->m_sURL, "http://www.lists.example/top.opml");
                      EXPECT_FALSE(Button(w, ID_WIZARD_NEXT)->isEnabled());
                      EXPECT_EQ(Status(locate, CWizardLocateOPMLFile::IDC_STATUS),
                          "Retrieving OPML file from given address...");
                      Answer(request, 200, OneFeedList);
                      // A good answer moves the wizard on by itself, without a click on Next.
                      ASSERT_TRUE(PumpUntil([&] { return w.GetActivePage() == &selection; }));
                      EXPECT_EQ(selection.m_ctrlPodcastList->GetRowCount(), 1);
                      // Back and forth again without a change: a fetched list is rebuilt
                      // and its text kept, so no second fetch.
                      Button(w, ID_WIZARD_BACK)->click();
                      Button(w, ID_WIZARD_NEXT)->click();
                      EXPECT_EQ(w.GetActivePage(), &selection);
                      EXPECT_EQ(Fetches().size(), 1);
                      Button(w, ID_WIZARD_FINISH)->click();
                  }),
        WIZARD_RESULT_FINISHED);
    ASSERT_EQ(selection.m_aNewChannels.size(), 1);
    // The list came from an OPML address, so the channel must not be marked as a Bloglines one,
    // whatever its attributes say.
    EXPECT_EQ(selection.m_aNewChannels[0]->GetFocusableStatus() & CHANNEL_STATUS_BLOGLINES, 0);
    // After Finish the new channels belong to the caller, which here has to delete them.
    qDeleteAll(selection.m_aNewChannels);
}

TEST_F(ImportFetchTest, FailedFetch_StaysWithNextEnabledAndAChangedAddressFetchesAgain)
{
    CWizardLocateOPMLFile locate;
    CWizardPodcastSelection selection;
    selection.m_pLocatePage = &locate;
    WizardManager wizard;
    wizard.AddPage(&locate, CWizardLocateOPMLFile::IDD);
    wizard.AddPage(&selection, CWizardPodcastSelection::IDD);
    RunModal<WizardManager>(wizard, [&](WizardManager& w) {
        auto* edit = static_cast<QLineEdit*>(
            ControlId::FindControl(&locate, CWizardLocateOPMLFile::IDC_LOCATION));
        // The scheme is typed in capitals to show that such an address is accepted as it stands.
        QTest::keyClicks(edit, QStringLiteral("HTTPS://a.example/list.opml"));
        Button(w, ID_WIZARD_NEXT)->click();
        ASSERT_EQ(Fetches().size(), 1);
        // The address is locked while its fetch is out, so the answer cannot be taken for that of
        // another address.
        EXPECT_FALSE(edit->isEnabled());
        Answer(Fetches()[0], 404, QString());
        ASSERT_TRUE(PumpUntil([&] { return edit->isEnabled(); }));
        EXPECT_EQ(Status(locate, CWizardLocateOPMLFile::IDC_STATUS),
            "Failed to retrieve OPML file from given address");
        EXPECT_TRUE(Button(w, ID_WIZARD_NEXT)->isEnabled());
        EXPECT_EQ(w.GetActivePage(), &locate);

        // The failed address is unchanged, yet Next fetches again, because a failure leaves no
        // text to reuse.
        Button(w, ID_WIZARD_NEXT)->click();
        ASSERT_EQ(Fetches().size(), 2);
        Answer(Fetches()[1], 200, OneFeedList);
        ASSERT_TRUE(PumpUntil([&] { return w.GetActivePage() == &selection; }));
        // A text held for one address is not the list of another.
        Button(w, ID_WIZARD_BACK)->click();
        // Selecting everything first makes the typed text replace the old address instead of
        // extending it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("http://b.example/other.opml"));
        Button(w, ID_WIZARD_NEXT)->click();
        ASSERT_EQ(Fetches().size(), 3);
        EXPECT_EQ(Fetches()[2]->m_sURL, "http://b.example/other.opml");
        // The wizard waits for the new list instead of showing the feeds of the old address.
        EXPECT_EQ(w.GetActivePage(), &locate);
        // Closing now leaves the third request unanswered, for the check after the run.
        w.reject();
    });
    // The fetch still out is answered after the wizard closed: the answer changes nothing.
    ComRequest* late = Fetches()[2];
    // The extra reference keeps the request alive while its counter is read below.
    late->Reserve();
    Answer(late, 200, OneFeedList);
    // One of the two references left is the test's own. Reaching 2 shows that the late answer was
    // taken in and the reference held for it given back.
    EXPECT_TRUE(PumpUntil([late] { return late->m_nRefCount == 2; }));
    late->Release();
    EXPECT_TRUE(selection.m_aNewChannels.isEmpty());
}

TEST_F(ImportFetchTest, PageGoneBeforeTheAnswer_TheAnswerIsStillTakenBack)
{
    // Lives outside the block because the wizard and its pages are destroyed at the end of it,
    // before the answer is sent.
    ComRequest* request = nullptr;
    {
        CWizardLocateOPMLFile locate;
        OPMLItem source(nullptr, RELATION_TREEITEM);
        source.SetChannelFeedAddress(QStringLiteral("http://lists.example/top.opml"));
        locate.m_pSourceOPMLItem = &source;
        CWizardPodcastSelection selection;
        selection.m_pLocatePage = &locate;
        WizardManager wizard;
        wizard.AddPage(&locate, CWizardLocateOPMLFile::IDD);
        wizard.AddPage(&selection, CWizardPodcastSelection::IDD);
        // Closing at once is enough, since the fetch already went out when the wizard opened.
        RunModal<WizardManager>(wizard, [&](WizardManager& w) { w.reject(); });
        ASSERT_EQ(Fetches().size(), 1);
        request = Fetches()[0];
        // Taken while the pages still exist, so that their destruction cannot free the request.
        request->Reserve();
    }
    Answer(request, 200, OneFeedList);
    // The page that asked is gone, so the posted completion must be handled without it; otherwise
    // the count would stay above 2 and the request would leak.
    EXPECT_TRUE(PumpUntil([request] { return request->m_nRefCount == 2; }));
    request->Release();
}

TEST_F(ImportFetchTest, Bloglines_FetchesOverTlsFromTheSetUpHostWithTheLogin)
{
    ProfileStore::WriteProfileString(QStringLiteral("Lumvio"), QStringLiteral("BloglinesHost"),
        QStringLiteral("127.0.0.1:8443"));
    BloglinesWizard import;
    CWizardPodcastSelection& selection = import.selection;
    EXPECT_EQ(RunModal<WizardManager>(import.wizard,
                  [&](WizardManager& w) {
                      // Next stays off as long as the login fields are empty.
                      EXPECT_FALSE(Button(w, ID_WIZARD_NEXT)->isEnabled());
                      import.TypeLogin();
                      Button(w, ID_WIZARD_NEXT)->click();
                      ASSERT_EQ(Fetches().size(), 1);
                      ComRequest* request = Fetches()[0];
                      EXPECT_EQ(request->m_sURL, "https://127.0.0.1:8443/listsubs");
                      EXPECT_EQ(request->m_sUser, "reader");
                      EXPECT_EQ(request->m_sPassword, "s3cret");
                      Answer(request, 200, OneFeedList);
                      ASSERT_TRUE(PumpUntil([&] { return w.GetActivePage() == &selection; }));
                      Button(w, ID_WIZARD_FINISH)->click();
                  }),
        WIZARD_RESULT_FINISHED);
    ASSERT_EQ(selection.m_aNewChannels.size(), 1);
    ChannelItem* channel = selection.m_aNewChannels[0];
    // The mark comes from the Bloglines page and the ID from the bloglinessubid attribute of the
    // list.
    EXPECT_NE(channel->GetFocusableStatus() & CHANNEL_STATUS_BLOGLINES, 0);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_BLOGLINESID, 0), "4711");
    qDeleteAll(selection.m_aNewChannels);
    // In memory the settings hold the scrambled text, so they have to pass through DecriptString
    // before comparing.
    EXPECT_EQ(Utility::DecriptString(Text(Setting::BloglinesLogin)), "reader");
    EXPECT_EQ(Utility::DecriptString(Text(Setting::BloglinesPassword)), "s3cret");
    QFile saved(Preferences::GetPreferencesFilePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_FALSE(bytes.contains("s3cret"));
    // The scrambled form must not be in the file either, so the preferences file cannot simply be
    // a copy of the value in memory.
    EXPECT_FALSE(bytes.contains(Utility::EncriptString(QStringLiteral("s3cret")).toUtf8()));
    // Emptied again because the next test relies on there being no host.
    ProfileStore::WriteProfileString(
        QStringLiteral("Lumvio"), QStringLiteral("BloglinesHost"), QString());
}

TEST_F(ImportFetchTest, Bloglines_WithoutAHostSendsNothing)
{
    // Saved before the wizard is built, so the page opens with both fields filled and Next is on
    // without typing.
    SetText(Setting::BloglinesLogin, Utility::EncriptString(QStringLiteral("reader")));
    SetText(Setting::BloglinesPassword, Utility::EncriptString(QStringLiteral("s3cret")));
    BloglinesWizard import;
    RunModal<WizardManager>(import.wizard, [&](WizardManager& w) {
        EXPECT_TRUE(Button(w, ID_WIZARD_NEXT)->isEnabled());
        EXPECT_TRUE(Status(import.bloglines, CWizardNewFeedFromBloglines::IDC_STATUS)
                        .startsWith("No Bloglines"));
        // The click is possible but must neither leave the page nor queue a request; the login
        // stays on this machine when there is no host to send it to.
        Button(w, ID_WIZARD_NEXT)->click();
        EXPECT_EQ(w.GetActivePage(), &import.bloglines);
        w.reject();
    });
    EXPECT_TRUE(Fetches().isEmpty());
}

// The Bloglines import against a TLS server of its own on 127.0.0.1, through the real
// download engine, which trusts only that server's certificate.
class BloglinesOverTlsTest : public ControllerTest {
protected:
    using Request = ScriptedHttpServer::Request;
    using Response = ScriptedHttpServer::Response;

    void SetUp() override
    {
        ControllerTest::SetUp();
        // A failed ASSERT here ends the set-up, and the test body is then not run.
        ASSERT_TRUE(m_certificate.isValid());
        ASSERT_TRUE(MakeTestCertificate(m_certificate.path()));
        m_server.UseTls(m_certificate.path() + QStringLiteral("/cert.pem"),
            m_certificate.path() + QStringLiteral("/key.pem"));
        // The handler plays a server with basic authentication: another path gets 404, a request
        // without a login gets the 401 challenge, and one with any login gets the list. The login
        // itself is checked in the test, not here.
        m_server.SetHandler([](const Request& request) {
            if (request.Path() != "/listsubs")
                return Response(404);
            if (!request.HasHeader("Authorization"))
                return Response(401).Header("WWW-Authenticate", "Basic realm=\"Bloglines\"");
            Response list;
            list.Header("Content-Type", "text/xml");
            list.m_aBody = OneFeedList.toUtf8();
            return list;
        });
        ASSERT_TRUE(m_server.Start());
        // The server's own certificate serves as the trusted root, so the TLS check passes without
        // a public authority.
        HttpSession::SetCAFile(m_certificate.path() + QStringLiteral("/cert.pem"));
        // The port is read from the running server, so this has to follow Start.
        ProfileStore::WriteProfileString(QStringLiteral("Lumvio"), QStringLiteral("BloglinesHost"),
            QStringLiteral("127.0.0.1:%1").arg(m_server.Port()));
        // The engine starts after the certificate and the host are set, so its first transfer
        // already finds both.
        StartDownloadEngine();
        StartController();
    }
    void TearDown() override
    {
        // The engine stops before the server, so no transfer is left talking to a closed port. The
        // certificate file and the host are settings outside this object and are reset so that
        // later tests do not inherit them.
        StopDownloadEngine();
        m_server.Stop();
        HttpSession::SetCAFile(QString());
        ProfileStore::DeleteEntry(QStringLiteral("Lumvio"), QStringLiteral("BloglinesHost"));
        ControllerTest::TearDown();
    }

    // Declared before the server so that the folder with the key files is removed after the server
    // is gone.
    QTemporaryDir m_certificate;
    ScriptedHttpServer m_server;
};

TEST_F(BloglinesOverTlsTest, ListFetchedWithTheLogin_PasswordNotKeptInClear)
{
    BloglinesWizard import;
    CWizardPodcastSelection& selection = import.selection;
    EXPECT_EQ(RunModal<WizardManager>(import.wizard,
                  [&](WizardManager& w) {
                      import.TypeLogin();
                      Button(w, ID_WIZARD_NEXT)->click();
                      // No Answer call here: the engine fetches for real, and pumping lets its
                      // completion reach the page.
                      ASSERT_TRUE(PumpUntil([&] { return w.GetActivePage() == &selection; }));
                      Button(w, ID_WIZARD_FINISH)->click();
                  }),
        WIZARD_RESULT_FINISHED);
    // The last request is the one to check, because the client may first ask without a login and
    // repeat the request after the 401.
    const QList<Request> requests = m_server.Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().Path(), "/listsubs");
    // Basic authentication sends the Base64 form of "reader:s3cret", so this also shows that login
    // and password arrive unscrambled.
    EXPECT_EQ(
        requests.last().Header("Authorization"), "Basic " + QByteArray("reader:s3cret").toBase64());

    ASSERT_EQ(selection.m_aNewChannels.size(), 1);
    ChannelItem* channel = selection.m_aNewChannels[0];
    EXPECT_NE(channel->GetFocusableStatus() & CHANNEL_STATUS_BLOGLINES, 0);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_BLOGLINESID, 0), "4711");
    qDeleteAll(selection.m_aNewChannels);
    QFile saved(Preferences::GetPreferencesFilePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The login has been used and the wizard finished, yet the clear password must not turn up in
    // the preferences file.
    EXPECT_FALSE(saved.readAll().contains("s3cret"));
}
