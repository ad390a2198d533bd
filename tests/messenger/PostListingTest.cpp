/*
 * Feeds post listings as XML text to the controller and checks the episode records it offers to
 * the bin picker. SaveRetrievedPostListing turns the posts into records and sends one
 * CMD_DLG_CHOOSE_BIN message, which reaches BinPicker because it is registered under the dialogs'
 * controller id. The picker copies the fields out of the records during that call, so a test can
 * look at them afterwards through m_aOffered. Use has to run first in a test: it installs the
 * picker and starts the controller.
 */
#include "controller/ControllerTestSupport.h"

#include "controller/ControllerCommands.h"
#include "items/PodcastItem.h"
#include "utilities/LumtekDateTime.h"

namespace {

// The dialog launcher's bin picker: keeps what each offered listing held while it lived
// and either declines or chooses bin 42, whose insertion it records as well.
class BinPicker : public ResourceController {
public:
    // A plain copy of one offered record, filled by an aggregate initializer in
    // InterpretGUICommand; the order of the members must match the order of the values there.
    struct Episode {
        QString m_sTitle;
        QString m_sLink;
        QString m_sGUID;
        QString m_sContent;
        QString m_sEnclosure;
        QString m_sChannel;
        qint64 m_nSize = 0;
        int m_nDuration = 0;
        OleDateTime m_dtPublished;
        int m_nStatus = 0;
        int m_nLoaded = 0;
        // True when the record already belonged to a database at the time of the offer.
        bool m_bStored = false;
    };

    explicit BinPicker(bool choose)
        : m_bChoose(choose)
    {
        SetResourceControllerID(RCID_DIALOGS);
        SetLoaded(1);
    }

    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        // Returns 0 for other commands, so only the bin question counts as an offer.
        if (message->m_nCommand != CMD_DLG_CHOOSE_BIN)
            return 0;
        ++m_nOffers;
        m_nFollowUp = message->m_nFollowUpCommand;
        // The fields are read here because the records may be gone once the offer is over: when
        // the picker declines, they are freed.
        for (Focusable* record : message->m_aSelection) {
            m_aOffered.append(
                { record->GetFieldString(PODCAST_TITLE, 0), record->GetFieldString(PODCAST_LINK, 0),
                    record->GetFieldString(PODCAST_POSTGUID, 0),
                    record->GetFieldString(PODCAST_DESC, 0),
                    record->GetFieldString(PODCAST_ENCLOSURE, 0),
                    record->GetFieldString(PODCAST_SOURCECHANNEL, 0),
                    record->GetFieldLong(PODCAST_FILESIZE), record->GetFieldInt(PODCAST_DURATION),
                    record->GetFieldDate(FIELD_PUBLICATIONDATE), record->GetFocusableStatus(),
                    record->IsFullyLoaded(0), record->GetDB() != nullptr });
        }
        // Declining still returns 1, the command having been handled, but sends no follow-up.
        if (!m_bChoose)
            return 1;
        // Choosing means sending a copy of the question back through the global dispatch, with the
        // follow-up command in place of the question and the bin's id as parameter. The message
        // passed in stays unchanged for its sender.
        PANELVIEWMESSAGE chosen(*message);
        chosen.m_nCommand = message->m_nFollowUpCommand;
        chosen.m_nParam = 42;
        GlobalResourceCtrl::InterpretGUICommand(&chosen, nullptr);
        return 1;
    }

    bool m_bChoose;
    int m_nOffers = 0;
    int m_nFollowUp = 0;
    QList<Episode> m_aOffered;
};

class PostListingTest : public ControllerTest {
protected:
    // Swaps the fixture's own dialogs controller for the picker, which takes over the same id, and
    // does so before the controller starts. Must be called once in each test, since TearDown uses
    // m_pPicker without a check.
    void Use(bool choose)
    {
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDialogs);
        m_pPicker = new BinPicker(choose);
        GlobalResourceCtrl::RegisterResourceCtrl(m_pPicker);
        m_pController = StartController();
    }
    void TearDown() override
    {
        // Deregistered before it is released, so that the registry never holds a pointer to a
        // freed picker while the fixture shuts down.
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pPicker);
        m_pPicker->Release();
        ControllerTest::TearDown();
    }

    BinPicker* m_pPicker = nullptr;
};

// The second post is there for the edges: an upper-case tag, an empty size, a duration too large
// for an int and several fields left out. The note between the posts must not become a record.
const char TwoPosts[] = R"(<?xml version="1.0"?>
<postlisting>
  <post>
    <title>First &amp; one</title>
    <link>http://a.example/1</link>
    <postguid>g-1</postguid>
    <content>Some text</content>
    <pubdate>Tue, 03 Jun 2008 11:05:30 GMT</pubdate>
    <enclosureurl>http://a.example/1.mp3</enclosureurl>
    <enclosuresize>5368709120</enclosuresize>
    <enclosureduration>3600</enclosureduration>
    <originatedchannel>Channel A</originatedchannel>
  </post>
  <note>ignored</note>
  <POST>
    <title>Second</title>
    <enclosuresize></enclosuresize>
    <enclosureduration>99999999999</enclosureduration>
  </POST>
</postlisting>)";

} // namespace

TEST_F(PostListingTest, TwoPosts_OfferedInOrderAsUnreadEpisodesOfNoStore)
{
    Use(true);
    m_pController->SaveRetrievedPostListing(QString::fromUtf8(TwoPosts));
    // Both posts arrive in one question, so the user picks a bin once for the whole listing.
    ASSERT_EQ(m_pPicker->m_nOffers, 1);
    EXPECT_EQ(m_pPicker->m_nFollowUp, CMD_SUBS_SAVE_RECORDS_INTO);
    ASSERT_EQ(m_pPicker->m_aOffered.size(), 2);
    const BinPicker::Episode& first = m_pPicker->m_aOffered[0];
    EXPECT_EQ(first.m_sTitle, "First &amp; one"); // as written
    EXPECT_EQ(first.m_sLink, "http://a.example/1");
    EXPECT_EQ(first.m_sGUID, "g-1");
    EXPECT_EQ(first.m_sContent, "Some text");
    EXPECT_EQ(first.m_sEnclosure, "http://a.example/1.mp3");
    EXPECT_EQ(first.m_sChannel, "Channel A");
    // This size is 5 * 2^30 and needs 64 bits; cut down to 32 bits it would read 1073741824.
    EXPECT_EQ(first.m_nSize, 5368709120LL);
    EXPECT_EQ(first.m_nDuration, 3600);
    // The expected value comes from the program's own date converter, so this checks that the text
    // reached it whole, not that the conversion itself is right.
    EXPECT_EQ(first.m_dtPublished,
        LumtekDateTime::StringToDateTime(QStringLiteral("Tue, 03 Jun 2008 11:05:30 GMT"), 0));
    const BinPicker::Episode& second = m_pPicker->m_aOffered[1];
    EXPECT_EQ(second.m_sTitle, "Second");
    EXPECT_EQ(second.m_nSize, 0);
    EXPECT_EQ(second.m_nDuration, 0); // beyond the int range
    for (const BinPicker::Episode& episode : m_pPicker->m_aOffered) {
        // The records come ready for use: unread, reporting themselves fully loaded and tied to no
        // database until a bin is chosen.
        EXPECT_EQ(episode.m_nStatus, FOCUSABLE_STATUS_UNREAD);
        EXPECT_EQ(episode.m_nLoaded, 1);
        EXPECT_FALSE(episode.m_bStored);
    }
    // The chosen bin's save (the follow-up) is the subscriptions controller's own command.
}

// Tells a missing size tag from one that is present but unreadable: the first leaves the record's
// default alone, the second sets 0.
TEST_F(PostListingTest, SizeText_MissingKeepsDefault_LeadingDigitsRead)
{
    Use(false);
    m_pController->SaveRetrievedPostListing(QStringLiteral(
        "<postlisting><post><title>No size</title></post>"
        "<post><enclosuresize>12abc</enclosuresize></post>"
        "<post><enclosuresize>abc</enclosuresize></post>"
        "<post><enclosuresize>99999999999999999999</enclosuresize></post></postlisting>"));
    ASSERT_EQ(m_pPicker->m_aOffered.size(), 4);
    // A fresh item supplies the default, so the test holds whatever that value is.
    PodcastItem plain(nullptr);
    EXPECT_EQ(m_pPicker->m_aOffered[0].m_nSize, plain.GetFieldLong(PODCAST_FILESIZE));
    EXPECT_EQ(m_pPicker->m_aOffered[1].m_nSize, 12);
    // "12abc" gives 12 from its leading digits and "abc" has none, so 0. The twenty nines exceed
    // the 64-bit limit of 9223372036854775807 and give 0 as well, not the limit.
    EXPECT_EQ(m_pPicker->m_aOffered[2].m_nSize, 0);
    EXPECT_EQ(m_pPicker->m_aOffered[3].m_nSize, 0);
    // Declined: every record is freed (the leak checker sees).
}

// A document that parses but has another root still raises the question, with no records in it.
// Text that does not parse, or is empty, raises none, so the count stays at the 1 from the first
// call.
TEST_F(PostListingTest, OtherRoot_EmptySelection_UnparsedText_NoPicker)
{
    Use(false);
    m_pController->SaveRetrievedPostListing(
        QStringLiteral("<rss><post><title>x</title></post></rss>"));
    EXPECT_EQ(m_pPicker->m_nOffers, 1);
    EXPECT_TRUE(m_pPicker->m_aOffered.isEmpty());
    m_pController->SaveRetrievedPostListing(QStringLiteral("not a document <<"));
    m_pController->SaveRetrievedPostListing(QString());
    EXPECT_EQ(m_pPicker->m_nOffers, 1);
}
