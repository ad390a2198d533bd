/*
 * Checks how a feed address gets from the clipboard or the keyboard into a channel item. The
 * parameterised tests call the page's clipboard parser directly, without a window. The fixture
 * tests run the page inside a modal wizard: a script passed to RunWizard types and clicks while
 * the modal loop runs, and the wizard result and the item are examined after it ends. The
 * clipboard and the profile store are shared state, so a test prepares them before the wizard
 * starts.
 */
#include "controller/ControllerTestSupport.h"

#include "controls/ControlsConstants.h"
#include "controls/ModalRun.h"
#include "controls/WizardManager.h"
#include "dialogs/CNewPodcastFeedWizardPage.h"
#include "home/HomePageConstants.h"
#include "items/ChannelItem.h"
#include "items/OPMLItem.h"
#include "platform/ControlId.h"
#include "platform/ProfileStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One row of the parser table. The name becomes the test's suffix, the text is the raw clipboard
// content, and an empty address means the parser must refuse the text.
struct ClipboardCase {
    const char* name;
    const char* text;
    const char* address;
};

// Runs the parser with a product host stored in the profile, because the maker link rows are only
// unpacked when their host is the known one.
class ClipboardAddressTest : public testing::TestWithParam<ClipboardCase> {
protected:
    void SetUp() override
    {
        // Must equal the host in the two maker link rows. The row with other.example uses the same
        // path and is expected back unchanged.
        ProfileStore::WriteProfileString(QStringLiteral("Lumvio"), QStringLiteral("ProductWebHost"),
            QStringLiteral("http://www.maker.example"));
    }
    void TearDown() override
    {
        // The value is written to a shared store, so it is blanked again rather than left for
        // whichever test runs next.
        ProfileStore::WriteProfileString(
            QStringLiteral("Lumvio"), QStringLiteral("ProductWebHost"), QString());
    }
};

} // namespace

TEST_P(ClipboardAddressTest, PrefillTakesOnlyAnAddress)
{
    // A null and an empty QString compare equal, so rows with an empty address accept either from
    // the parser.
    EXPECT_EQ(
        CNewPodcastFeedWizardPage::AddressFromClipboardText(QString::fromUtf8(GetParam().text)),
        QString::fromUtf8(GetParam().address));
}

INSTANTIATE_TEST_SUITE_P(Clipboard, ClipboardAddressTest,
    testing::Values(ClipboardCase { "PlainAddress", "  http://feeds.example/a.xml \n",
                        "http://feeds.example/a.xml" },
        ClipboardCase { "Https", "https://feeds.example/a.xml", "https://feeds.example/a.xml" },
        ClipboardCase { "Www", "www.example.com/feed", "www.example.com/feed" },
        ClipboardCase { "PodcastSchemeInCapitals", "PODCAST://http://h.example/Feed.xml",
            "http://h.example/Feed.xml" },
        ClipboardCase { "PcastScheme", "pcast://http://h.example/f", "http://h.example/f" },
        ClipboardCase { "FeedSchemeWithoutScheme", "feed://h.example/f", "" },
        ClipboardCase {
            "FeedSchemeWithAddress", "feed://https://h.example/f", "https://h.example/f" },
        ClipboardCase { "ItpcScheme", "itpc://h.example/Show.xml", "http://h.example/Show.xml" },
        ClipboardCase { "MakerLinkWithNextFeed",
            "http://www.maker.example/addpodcast.php?feed=http://a.example/x.xml&feed2=http://b",
            "http://a.example/x.xml" },
        ClipboardCase { "MakerLinkAlone",
            "http://www.maker.example/addpodcast.php?feed=http://a.example/x.xml",
            "http://a.example/x.xml" },
        ClipboardCase { "OtherHostsLinkKeptAsIs", "http://other.example/addpodcast.php?feed=x",
            "http://other.example/addpodcast.php?feed=x" },
        ClipboardCase { "HttpInCapitals", "HTTP://h.example/f", "" },
        ClipboardCase { "PlainText", "some words", "" }),
    [](const testing::TestParamInfo<ClipboardCase>& info) { return std::string(info.param.name); });

// Runs the real page against a started controller, which the duplicate check needs to know the
// monitored addresses.
class NewPodcastWizardTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        StartController();
    }
    // Runs the single-page wizard as the launcher builds it; the script acts on the page.
    int RunWizard(CNewPodcastFeedWizardPage& page,
        const std::function<void(WizardManager&, CNewPodcastFeedWizardPage&)>& script)
    {
        // The wizard lives only for this call, while the page belongs to the caller and can still
        // be read afterwards.
        WizardManager wizard;
        page.AddHeaderString(QStringLiteral("Enter Podcast Feed Address"));
        page.SetPageCaption(QStringLiteral("Adding a new podcast"));
        wizard.AddPage(&page, CNewPodcastFeedWizardPage::IDD);
        // RunModal hands its callback the wizard alone, so the lambda adds the page for the
        // script. The script has to close the wizard by a click or a reject, or the modal loop
        // goes on.
        return RunModal<WizardManager>(wizard, [&](WizardManager& w) { script(w, page); });
    }
    static QLineEdit* Address(QWidget& page)
    {
        // The cast is unchecked, so the id must belong to a line edit.
        return static_cast<QLineEdit*>(
            ControlId::FindControl(&page, CNewPodcastFeedWizardPage::IDC_ADDRESS));
    }
    static QPushButton* Button(QWidget& wizard, int id)
    {
        // Also unchecked. The search starts at the widget passed in, so the page can be given
        // instead of the wizard for a button that sits on the page.
        return static_cast<QPushButton*>(ControlId::FindControl(&wizard, id));
    }
};

TEST_F(NewPodcastWizardTest, ClipboardPrefill_FillsTheAddressAndEnablesFinish)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("itpc://h.example/show.xml"));
    ChannelItem item(nullptr, RELATION_TREEITEM);
    CNewPodcastFeedWizardPage page;
    // Finish writes the address into this item, which is why it is declared outside the script and
    // read after the wizard closes.
    page.m_pChannelItem = &item;
    EXPECT_EQ(RunWizard(page,
                  [](WizardManager& wizard, CNewPodcastFeedWizardPage& p) {
                      EXPECT_EQ(Address(p)->text(), "http://h.example/show.xml");
                      EXPECT_TRUE(Button(wizard, ID_WIZARD_FINISH)->isEnabled());
                      Button(wizard, ID_WIZARD_FINISH)->click();
                  }),
        WIZARD_RESULT_FINISHED);
    EXPECT_EQ(item.GetChannelFeedAddress(), "http://h.example/show.xml");
}

TEST_F(NewPodcastWizardTest, EditsEnterAndFinish_FollowTheAddress)
{
    // Text that the parser refuses leaves the edit empty and Finish disabled, which gives the
    // typing below a known start.
    QGuiApplication::clipboard()->setText(QStringLiteral("no address here"));
    ChannelItem item(nullptr, RELATION_TREEITEM);
    CNewPodcastFeedWizardPage page;
    page.m_pChannelItem = &item;
    EXPECT_EQ(RunWizard(page,
                  [](WizardManager& wizard, CNewPodcastFeedWizardPage& p) {
                      QPushButton* finish = Button(wizard, ID_WIZARD_FINISH);
                      EXPECT_FALSE(finish->isEnabled());
                      EXPECT_TRUE(Address(p)->text().isEmpty());
                      QTest::keyClicks(Address(p), QStringLiteral("www.example.com/f.xml"));
                      EXPECT_TRUE(finish->isEnabled());
                      // Enter in the edit neither finishes nor closes the wizard.
                      QTest::keyClick(Address(p), Qt::Key_Return);
                      // Qt reports the main Return key and the keypad's Enter as different keys,
                      // so both are sent.
                      QTest::keyClick(Address(p), Qt::Key_Enter);
                      EXPECT_TRUE(wizard.isVisible());
                      // Selecting everything first lets a single Backspace empty the edit, which
                      // must disable Finish again.
                      Address(p)->selectAll();
                      QTest::keyClick(Address(p), Qt::Key_Backspace);
                      EXPECT_FALSE(finish->isEnabled());
                      QTest::keyClicks(Address(p), QStringLiteral("www.example.com/f.xml"));
                      finish->click();
                  }),
        WIZARD_RESULT_FINISHED);
    EXPECT_EQ(item.GetChannelFeedAddress(), "http://www.example.com/f.xml");
}

// Tries one address known as a channel and one known as an OPML list. Each must produce a message,
// leave the wizard open and leave the item without an address.
TEST_F(NewPodcastWizardTest, Finish_RefusesAnAddressMonitoredAsChannelOrAsOPMLList)
{
    AddChannelItem(QStringLiteral("http://feeds.example/a.xml"));
    auto* list = new OPMLItem(nullptr, RELATION_TREEITEM);
    list->SetChannelFeedAddress(QStringLiteral("http://lists.example/top.opml"));
    // Without this list the second address would not be a duplicate, so the test stops if adding
    // it fails.
    ASSERT_EQ(m_pController->AddDynamicOPML(list), 1);
    // A prefilled address would mix with the typed one.
    QGuiApplication::clipboard()->clear();
    for (const char* address : { "http://feeds.example/a.xml", "http://lists.example/top.opml" }) {
        OPMLItem item(nullptr, RELATION_TREEITEM);
        CNewPodcastFeedWizardPage page;
        page.m_pChannelItem = &item;
        // Both rounds enter a list, so the first one shows that an ordinary channel's address is
        // refused in this mode too.
        page.m_bOPMLMode = 1;
        EXPECT_EQ(RunWizard(page,
                      [&](WizardManager& wizard, CNewPodcastFeedWizardPage& p) {
                          QTest::keyClicks(Address(p), QString::fromUtf8(address));
                          Button(wizard, ID_WIZARD_FINISH)->click();
                          EXPECT_TRUE(wizard.isVisible()) << address;
                          // The refused Finish leaves the modal loop running, so the script has to
                          // end it itself, which gives IDCANCEL.
                          wizard.reject();
                      }),
            IDCANCEL);
        EXPECT_TRUE(item.GetChannelFeedAddress().isEmpty());
    }
    const auto boxes = m_pBoxes->AskedBoxes();
    // One box for each refused address. The assertion also guards the index used next.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, "Feed with given address already exists inside Lumvio");
}

TEST_F(NewPodcastWizardTest, DirectoryButton_HandsTheAddressOverAndCancels)
{
    // The page is expected to show its directory button with this host set. The value is blanked
    // again at the end.
    ProfileStore::WriteProfileString(QStringLiteral("Lumvio"),
        QStringLiteral("DirectoryServiceHost"), QStringLiteral("http://dir.example"));
    // Takes the frame manager's place under its resource id and records the one listed command, so
    // the request can be counted without a main window.
    auto* directory = new CommandRecorder(RCID_FRAME_MANAGER, { PAGE_FOLLOWUP_SITE_LISTING });
    GlobalResourceCtrl::RegisterResourceCtrl(directory);
    QGuiApplication::clipboard()->clear();
    CNewPodcastFeedWizardPage page;
    EXPECT_EQ(RunWizard(page,
                  [](WizardManager&, CNewPodcastFeedWizardPage& p) {
                      QPushButton* check
                          = Button(p, CNewPodcastFeedWizardPage::IDC_CHECK_DIRECTORY);
                      EXPECT_FALSE(check->isHidden());
                      QTest::keyClicks(Address(p), QStringLiteral("podcast"));
                      // The click closes the wizard by itself: the script never rejects it, yet
                      // the result is IDCANCEL.
                      check->click();
                  }),
        IDCANCEL);
    const auto sent = directory->Commands(PAGE_FOLLOWUP_SITE_LISTING);
    // This is an expectation and not an assertion because a failed assertion would return here and
    // skip the clean-up below.
    EXPECT_EQ(sent.size(), 1);
    // Deregistered before the release, so the registry does not keep a pointer to an object that
    // may be gone.
    GlobalResourceCtrl::DeRegisterResourceCtrl(directory);
    directory->Release();
    ProfileStore::WriteProfileString(
        QStringLiteral("Lumvio"), QStringLiteral("DirectoryServiceHost"), QString());
}
