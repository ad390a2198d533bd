/*
 * Drives the sweeper dialog through its own controls and checks what is left in the channels, the
 * trash bin, the settings and the commands recorded by the parent. The fixture stores known
 * preferences, builds channels from short post descriptions and shows the dialog without a modal
 * loop, so a test can click and then look at the outcome. With no criterion in force the dialog
 * asks item by item and sends a delete command on yes; with a criterion it removes the posts
 * itself. Later tests disturb a running sweep from a message box, a panel handler or a zero timer.
 * Settings are stored before the dialog is opened, because its controls are filled from them at
 * that moment.
 */
#include "posts/PostsTestSupport.h"
#include "sweeper/SweeperTestSupport.h"

#include "controller/ControllerCommands.h"
#include "platform/MessageBox.h"
#include "platform/OleDateTime.h"
#include "posts/CPostSweeperDlg.h"
#include "posts/CSweeperSettingsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Post sizes are given in bytes while the stored size limit counts KB, so a limit of 1024 in the
// cases below matches one MB here.
constexpr int MB = 1024 * 1024;

// One post of a case: what the rules look at.
struct PostSpec {
    // The defaults describe a read, undated, unrated post without files, which none of the keep
    // rules protects; a case changes just the field it is about.
    int m_nStatus = FOCUSABLE_STATUS_READ;
    // Days before now; empty for a post without a valid publication date.
    std::optional<double> m_dDaysOld;
    // In bytes; 0 stands for a post whose size is not known.
    int m_nSize = 0;
    double m_dRating = 0;
    QString m_sEnclosure;
    QString m_sSavedFile;
};

// Lists the GUIDs in a store without a filter, so the size of the result is the number of posts
// left. The store must not be null.
QStringList GUIDsOf(PostCtrl* store)
{
    QList<Focusable*> records;
    store->GetFocusables_wFilter(&records, nullptr);
    QStringList guids;
    for (Focusable* record : std::as_const(records)) {
        guids.append(record->GetGUID());
        // The list comes with a reference on every record, and giving it back here keeps the posts
        // from outliving their store.
        record->Release(nullptr);
    }
    return guids;
}

// A message box answerer that runs a step of the test inside the box, as a click on
// another window would while the box is up.
class ActingMessageBox : public IMessageBoxHandler {
public:
    // The handler is installed by the last initializer, in the declaration order of the members,
    // so the function and the list of texts already exist when the first box can arrive.
    explicit ActingMessageBox(std::function<int(const QString&)> act)
        : m_fnAct(std::move(act))
        , m_pPrevious(SetMessageBoxHandler(this))
    {
    }
    // Puts back the handler found at construction, so nested handlers must be destroyed in the
    // reverse order of their creation.
    ~ActingMessageBox() override { SetMessageBoxHandler(m_pPrevious); }
    int Ask(const QString& text, const QString&, unsigned) override
    {
        // The text is recorded before the step runs, so a box counts as asked even when the step
        // cancels the dialog behind it.
        m_aTexts.append(text);
        return m_fnAct(text);
    }
    QStringList m_aTexts;

private:
    // Usually a lambda that captures locals by reference; those locals must be declared before
    // this object so that they outlive it.
    std::function<int(const QString&)> m_fnAct;
    IMessageBoxHandler* m_pPrevious;
};

} // namespace

// Starting point of the dialog tests: trash bin switched on, no sweep criterion, no size limit and
// a stored time range of 7 days that is not in force because bit 0x1 is clear.
class PostSweeper : public PostsTest {
protected:
    void SetUp() override
    {
        PostsTest::SetUp();
        Preferences::SetCurrentPreferencesBoolValue(Setting::TrashBinActivity, 1);
        m_pTrash = MakeBin(BIN_TRASH, QStringLiteral("Trash Bin"));
        // With 0 here and no size limit, a sweep takes the delete-all path and asks first. Tests
        // of the criteria must store a bit or a limit, or choose one in the dialog.
        SetInt(Setting::SweeperParams, 0);
        SetInt(Setting::SweeperTimeRange, CPostSweeperDlg::UNIT_DAYS);
        SetInt(Setting::SweeperTimeAmount, 7);
        SetInt(Setting::SweeperFileSizeLimit, 0);
        // The parent has to accept this command for the delete-all path; the tests then read it
        // back from the parent's list of commands.
        m_pParent->m_aAccepts = { CMD_SUBS_DELETE_RECORDS };
    }

    // Builds a post that is not yet in any store; the caller inserts it. An age is turned into a
    // date by subtracting days from now, so 2.0 / 24 gives a post two hours old.
    static PodcastItem* NewPost(const QString& guid, const PostSpec& spec)
    {
        PodcastItem* post = NewEpisode(guid, spec.m_nStatus, QString(), spec.m_sEnclosure);
        // The date is set in both branches, so a post without an age has an explicitly invalid
        // date and does not depend on what the base helper leaves in it.
        if (spec.m_dDaysOld)
            post->SetPublicationDateTime(
                OleDateTime::GetCurrentTime() - OleDateTimeSpan(*spec.m_dDaysOld));
        else
            post->SetPublicationDateTime(OleDateTime::Invalid());
        post->SetValueInt(PODCAST_FILESIZE, spec.m_nSize, 1);
        post->SetValueDouble(PODCAST_RATING, spec.m_dRating, 1);
        post->SetValueStr(PODCAST_SAVEDFILE, spec.m_sSavedFile, 1);
        return post;
    }

    // Fills a new channel with posts named after the channel and their index: id 21 with two specs
    // gives c21p0 and c21p1. Tests compare these names, and use a different id for each channel
    // they make.
    ChannelItem* ChannelWith(int id, const QList<PostSpec>& specs)
    {
        ChannelItem* channel = MakeChannel(id);
        QList<Focusable*> posts;
        for (qsizetype i = 0; i < specs.size(); ++i)
            posts.append(NewPost(QStringLiteral("c%1p%2").arg(id).arg(i), specs[i]));
        Insert(channel->GetPostCtrl(0), posts);
        return channel;
    }

    // A dialog on the given items, opened as the opener would open it, and shown.
    std::unique_ptr<CPostSweeperDlg> Open(const QList<TreeItem*>& items)
    {
        auto dialog = std::make_unique<CPostSweeperDlg>();
        for (TreeItem* item : items)
            dialog->AddItemToSweep(item);
        dialog->OnInitDialog();
        // Shown rather than executed, so control comes back to the test at once and the visible
        // state can be checked after a click.
        dialog->show();
        return dialog;
    }
    static QPushButton* Button(CPostSweeperDlg& dialog, int id)
    {
        return Control<QPushButton>(dialog, id);
    }
    // Goes through the radio button first, as a user must, because the amount and the unit are
    // disabled until it is chosen. The unit constants double as indexes in the list.
    static void ChooseOlderThan(CPostSweeperDlg& dialog, int amount, int unit)
    {
        Control<QRadioButton>(dialog, CPostSweeperDlg::IDC_OLDER_THAN)->click();
        Control<QLineEdit>(dialog, CPostSweeperDlg::IDC_TIME_AMOUNT)
            ->setText(QString::number(amount));
        Control<QComboBox>(dialog, CPostSweeperDlg::IDC_TIME_UNIT)->setCurrentIndex(unit);
    }

    // Deletes a channel as the tree does: its store closes, the item is marked deleted and
    // the tree lets go of it, the item's own hold on its store included.
    void DeleteAsTheTreeDoes(BinItem* item)
    {
        PostCtrl* store = item->GetPostCtrl(1);
        // The ID is read while the store is still open, because it is needed after the close to
        // release the item's hold. An item without a store gets -1 and skips both steps.
        const int storeID = store ? store->GetResourceControllerID() : -1;
        item->SetFocusableDeleted(1);
        if (store)
            store->CloseResourceCtrl();
        if (storeID >= 0)
            item->ReleaseHeader(storeID);
        // The fixture must forget the item before the last reference may go, or its lists would
        // keep a pointer to a destroyed object.
        m_aBins.removeAll(item);
        m_Services.m_mBins.remove(item->GetFocusableID());
        // Release reports through this flag whether the object was destroyed. If it was, the item
        // must not be touched again; if someone such as an open dialog still holds it, the hold of
        // the controller it came from is released as well.
        int deleted = 0;
        item->Release(&deleted);
        if (!deleted)
            item->ReleaseHeader(item->GetOriginedResourceControllerID());
    }

    BinItem* m_pTrash = nullptr;
};

TEST_F(PostSweeper, Opening_ShowsTheLastSweepsChoices)
{
    // Bit 0x1 selects the time range and 0x2 the read-only box. Bit 0x200 has no control checked
    // here and must not disturb the other two.
    SetInt(Setting::SweeperParams, 0x3 | 0x200);
    SetInt(Setting::SweeperTimeRange, CPostSweeperDlg::UNIT_HOURS);
    SetInt(Setting::SweeperTimeAmount, 12);
    auto dialog = std::make_unique<CPostSweeperDlg>();
    // The title has to be set before initialization, which is why this test does not use the Open
    // helper. The second dialog below leaves it empty and gets the general title.
    dialog->m_sDialogTitle = QStringLiteral("Sweep items inside \"News\"");
    dialog->OnInitDialog();
    EXPECT_EQ(dialog->windowTitle(), "Sweep items inside \"News\"");
    EXPECT_EQ(dialog->objectName(), "155");
    EXPECT_TRUE(Control<QRadioButton>(*dialog, CPostSweeperDlg::IDC_OLDER_THAN)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*dialog, CPostSweeperDlg::IDC_READ_ONLY)->isChecked());
    auto* unit = Control<QComboBox>(*dialog, CPostSweeperDlg::IDC_TIME_UNIT);
    ASSERT_EQ(unit->count(), 3);
    EXPECT_EQ(unit->itemText(0), "minute(s)");
    EXPECT_EQ(unit->itemText(2), "day(s)");
    EXPECT_EQ(unit->currentText(), "hour(s)");
    auto* amount = Control<QLineEdit>(*dialog, CPostSweeperDlg::IDC_TIME_AMOUNT);
    EXPECT_EQ(amount->text(), "12");
    EXPECT_TRUE(amount->isEnabled());
    EXPECT_TRUE(unit->isEnabled());
    EXPECT_TRUE(Control<QProgressBar>(*dialog, CPostSweeperDlg::IDC_PROGRESS)->isHidden());
    EXPECT_EQ(Button(*dialog, IDOK)->text(), "Sweep");
    EXPECT_TRUE(Button(*dialog, IDOK)->isDefault());

    // Hours and 12 are still stored, but without bit 0x1 the dialog opens with no time range and
    // both fields disabled.
    SetInt(Setting::SweeperParams, 0);
    auto plain = std::make_unique<CPostSweeperDlg>();
    plain->OnInitDialog();
    EXPECT_EQ(plain->windowTitle(), "Sweep unnecessary items inside Lumvio");
    EXPECT_TRUE(Control<QRadioButton>(*plain, CPostSweeperDlg::IDC_NO_TIME_RANGE)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*plain, CPostSweeperDlg::IDC_READ_ONLY)->isChecked());
    EXPECT_FALSE(Control<QLineEdit>(*plain, CPostSweeperDlg::IDC_TIME_AMOUNT)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(*plain, CPostSweeperDlg::IDC_TIME_UNIT)->isEnabled());
}

// Starts from the stored choice of no time range and switches there and back, so enabling and
// disabling are both seen to follow the clicks.
TEST_F(PostSweeper, TimeRangeChoice_EnablesAmountAndUnitOnlyForOlderThan)
{
    auto dialog = Open({});
    auto* amount = Control<QLineEdit>(*dialog, CPostSweeperDlg::IDC_TIME_AMOUNT);
    auto* unit = Control<QComboBox>(*dialog, CPostSweeperDlg::IDC_TIME_UNIT);
    Control<QRadioButton>(*dialog, CPostSweeperDlg::IDC_OLDER_THAN)->click();
    EXPECT_TRUE(amount->isEnabled());
    EXPECT_TRUE(unit->isEnabled());
    Control<QRadioButton>(*dialog, CPostSweeperDlg::IDC_NO_TIME_RANGE)->click();
    EXPECT_FALSE(amount->isEnabled());
    EXPECT_FALSE(unit->isEnabled());
}

TEST_F(PostSweeper, AmountOutsideOneTo100000_IsRefusedAndNothingIsSwept)
{
    ChannelItem* channel = ChannelWith(21, { PostSpec {} });
    // Bit 0x1 puts the time range in force, which makes the amount count; with no time range the
    // text in the field would not matter to the sweep.
    SetInt(Setting::SweeperParams, 0x1 | 0x200);
    // The values just outside the two bounds, and an empty field that holds no number at all.
    for (const char* typed : { "0", "100001", "" }) {
        SCOPED_TRACE(typed);
        // Created anew in each round, so the count of one box below belongs to that round alone.
        ScriptedMessageBox boxes(IDOK);
        auto dialog = Open({ channel });
        // Setting the text from code bypasses any validator on the field, so the value reaches the
        // check made when the button is pressed.
        Control<QLineEdit>(*dialog, CPostSweeperDlg::IDC_TIME_AMOUNT)->setText(typed);
        Button(*dialog, IDOK)->click();
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_EQ(boxes.AskedBoxes()[0].text, "Please enter an integer between 1 and 100000.");
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
        EXPECT_TRUE(Button(*dialog, IDOK)->isEnabled());
        EXPECT_TRUE(Control<QProgressBar>(*dialog, CPostSweeperDlg::IDC_PROGRESS)->isHidden());
        // 7 is the amount stored by SetUp; the check has to come before any setting is written.
        EXPECT_EQ(IntSetting(Setting::SweeperTimeAmount), 7) << "nothing written";
        EXPECT_EQ(GUIDsOf(channel->GetPostCtrl(0)).size(), 1);
    }
    // The bounds themselves are taken.
    for (int amount : { 1, 100000 }) {
        ScriptedMessageBox boxes(IDOK);
        // Without items the sweep has nothing to delete and ends accepted at once, so the stored
        // amount alone shows that the bound was taken.
        auto dialog = Open({});
        Control<QLineEdit>(*dialog, CPostSweeperDlg::IDC_TIME_AMOUNT)
            ->setText(QString::number(amount));
        Button(*dialog, IDOK)->click();
        EXPECT_TRUE(boxes.AskedBoxes().isEmpty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(IntSetting(Setting::SweeperTimeAmount), amount);
    }
}

// No bit and no limit are stored, so each item that may be swept gets its own question. The first
// is answered yes and the third no, and the one marked with the no-sweeper option is passed over
// without a box.
TEST_F(PostSweeper, SweepAll_AsksPerItemSkipsNeverSweptAndSendsDeleteOnYes)
{
    ChannelItem* first = ChannelWith(21, { PostSpec {} });
    ChannelItem* never = ChannelWith(22, { PostSpec {} });
    never->SetValueInt(TREEITEM_OPTIONS, OPTION_NO_SWEEPER, 1);
    ChannelItem* third = ChannelWith(23, { PostSpec {} });
    ScriptedMessageBox boxes(IDNO);
    // Queued answers are used in order, so the yes belongs to the first channel and the no to the
    // third.
    boxes.QueueAnswer(IDYES);
    boxes.QueueAnswer(IDNO);

    auto dialog = Open({ first, never, third });
    Button(*dialog, IDOK)->click();

    const auto asked = boxes.AskedBoxes();
    ASSERT_EQ(asked.size(), 2) << "one question per item that may be swept";
    for (const auto& box : asked) {
        EXPECT_EQ(box.text, "Are you sure you want to delete all posts?");
        EXPECT_EQ(box.type, unsigned(MB_YESNO | MB_ICONWARNING));
    }
    // A yes leads to a command to the parent with the channel as its record; the no leads to none.
    ASSERT_EQ(m_pParent->m_aCommands.size(), 1);
    EXPECT_EQ(m_pParent->m_aCommands[0].m_nCode, CMD_SUBS_DELETE_RECORDS);
    EXPECT_EQ(m_pParent->m_aCommands[0].m_pRecord, first);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    // Two of three items processed: the bar stops short of its end.
    EXPECT_EQ(dialog->GetProgressPosition(), 6);
    // Two thirds of ten steps is 6.67, cut down to 6, and the bar shows ten for each step. An item
    // answered with no still counts as processed; the never-swept one does not.
    EXPECT_EQ(Control<QProgressBar>(*dialog, CPostSweeperDlg::IDC_PROGRESS)->value(), 60);
}

namespace {
// One row of the rule table: the stored settings, a single post and whether that post survives the
// sweep.
struct CriteriaCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* m_szName;
    // Bits 0x1 and 0x2 are applied through the dialog's controls, the remaining bits through the
    // stored setting.
    int m_nParams;
    // In KB. A positive limit keeps posts larger than it, a negative one keeps posts smaller than
    // its absolute value, and 0 means no size rule.
    int m_nSizeLimit;
    // The time range: days, or 0 for none.
    int m_nDays;
    PostSpec m_Post;
    bool m_bKept;
};

// Lets the test framework print a failing case by its name. It must stand in the same namespace as
// the type to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const CriteriaCase& c)
{
    return out << c.m_szName;
}

PostSpec Aged(double days)
{
    PostSpec spec;
    spec.m_dDaysOld = days;
    return spec;
}
PostSpec Status(int status)
{
    PostSpec spec;
    spec.m_nStatus = status;
    // Old enough for the 7-day range to take the post, so a case that combines both rules shows
    // that the unread status alone keeps it.
    spec.m_dDaysOld = 30;
    return spec;
}
PostSpec Rated(double rating)
{
    PostSpec spec;
    spec.m_dRating = rating;
    return spec;
}
PostSpec Sized(int bytes)
{
    PostSpec spec;
    spec.m_nSize = bytes;
    return spec;
}
// Only the field is filled; nothing is downloaded, so the address need not exist.
PostSpec WithEnclosure()
{
    PostSpec spec;
    spec.m_sEnclosure = QStringLiteral("http://host/e.mp3");
    return spec;
}
// Sets the saved-file field without creating a file, so the case rests on the field's content.
PostSpec WithSavedFile()
{
    PostSpec spec;
    spec.m_sSavedFile = QStringLiteral("21:e.mp3");
    return spec;
}

// A post goes unless a rule in force keeps it, and among several rating bits the highest rating
// decides: with 0x20 and 0x80 set a post rated 3 is deleted, though 0x80 alone would keep it.
// Fractions do not round up, so 3.9 fails a minimum of 4. An unknown size counts as small. The
// limit of 2500000 KB is 2,560,000,000 bytes, which would wrap to -1,734,967,296 in a signed
// 32-bit integer and reverse the comparison.
const CriteriaCase CriteriaCases[] = {
    { "SixDaysOld_KeptBySevenDays", 0x1, 0, 7, Aged(6), true },
    { "EightDaysOld_DeletedBySevenDays", 0x1, 0, 7, Aged(8), false },
    { "NoValidDate_Deleted", 0x1, 0, 7, PostSpec {}, false },
    { "ReadOnly_UnreadKeptWhateverItsAge", 0x2, 0, 0, Status(FOCUSABLE_STATUS_UNREAD), true },
    { "ReadOnly_ReadDeleted", 0x2, 0, 0, Status(FOCUSABLE_STATUS_READ), false },
    { "ReadOnly_OldUnreadKeptWithTimeRange", 0x3, 0, 7, Status(FOCUSABLE_STATUS_UNREAD), true },
    { "FourOrMore_Rated4Kept", 0x20, 0, 0, Rated(4), true },
    { "FourOrMore_Rated5Kept", 0x20, 0, 0, Rated(5.5), true },
    { "FourOrMore_Rated3Deleted", 0x20, 0, 0, Rated(3.9), false },
    { "FourOrMoreAndTwoOrMore_FourDecides", 0x20 | 0x80, 0, 0, Rated(3), false },
    { "TwoOrMore_Rated3Kept", 0x80, 0, 0, Rated(3), true },
    { "ExactlyFive_Rated4Deleted", 0x10, 0, 0, Rated(4), false },
    { "OneOrMore_UnratedDeleted", 0x100, 0, 0, Rated(0), false },
    { "SmallerThan1MB_SmallKept", 0, -1024, 0, Sized(MB - 1), true },
    { "SmallerThan1MB_NoSizeKept", 0, -1024, 0, Sized(0), true },
    { "SmallerThan1MB_LargeDeleted", 0, -1024, 0, Sized(2 * MB), false },
    { "LargerThan1MB_LargeKept", 0, 1024, 0, Sized(MB + 1), true },
    { "LargerThan1MB_NoSizeDeleted", 0, 1024, 0, Sized(0), false },
    // Limits above 2,097,151 KB are bytes beyond 32 bits: the rule must not turn round.
    { "LargerThan2500000KB_1MBDeleted", 0, 2500000, 0, Sized(MB), false },
    { "SmallerThan2500000KB_1MBKept", 0, -2500000, 0, Sized(MB), true },
    { "SmallerThan2500000KB_2GBKept", 0, -2500000, 0, Sized(2000000000), true },
    { "KeepEnclosures_Kept", 0x4, 0, 0, WithEnclosure(), true },
    { "KeepEnclosures_WithoutDeleted", 0x4, 0, 0, PostSpec {}, false },
    { "KeepDownloaded_Kept", 0x8, 0, 0, WithSavedFile(), true },
};

// Adds the table's parameter to the fixture, so every row runs with a fresh SetUp.
class SweeperCriteria : public PostSweeper, public ::testing::WithParamInterface<CriteriaCase> { };
}

// Runs a one-post sweep for each row and finds the post either still in its channel or in the
// trash, never in both.
TEST_P(SweeperCriteria, PostIsKeptOrDeletedByTheRules)
{
    const CriteriaCase& c = GetParam();
    // Clears the two bits that belong to the dialog's own controls. They are chosen by hand below,
    // which also shows that the controls, not the stored bits, steer the sweep.
    SetInt(Setting::SweeperParams, c.m_nParams & ~0x3);
    SetInt(Setting::SweeperFileSizeLimit, c.m_nSizeLimit);
    ChannelItem* channel = ChannelWith(21, { c.m_Post });
    ScriptedMessageBox boxes(IDNO);

    auto dialog = Open({ channel });
    if (c.m_nParams & 0x1)
        ChooseOlderThan(*dialog, c.m_nDays, CPostSweeperDlg::UNIT_DAYS);
    Control<QCheckBox>(*dialog, CPostSweeperDlg::IDC_READ_ONLY)->setChecked(c.m_nParams & 0x2);
    Button(*dialog, IDOK)->click();

    // Each row has at least one criterion. Where the bits are 0 the size limit is set, and that
    // alone is enough to avoid the delete-all question.
    EXPECT_TRUE(boxes.AskedBoxes().isEmpty()) << "a sweep by criteria asks nothing";
    EXPECT_TRUE(m_pParent->m_aCommands.isEmpty());
    EXPECT_EQ(GUIDsOf(channel->GetPostCtrl(0)).size(), c.m_bKept ? 1 : 0);
    EXPECT_EQ(GUIDsOf(m_pTrash->GetPostCtrl(0)).size(), c.m_bKept ? 0 : 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// The generator names the tests after the rows, so one row can be run or found by its name instead
// of its index.
INSTANTIATE_TEST_SUITE_P(Table, SweeperCriteria, ::testing::ValuesIn(CriteriaCases),
    [](const ::testing::TestParamInfo<CriteriaCase>& info) { return info.param.m_szName; });

TEST_F(PostSweeper, Sweep_WritesItsChoicesAndKeepsTheOtherBits)
{
    // Read-only is stored as on, together with 0x204, which this dialog does not edit. The sweep
    // must set 0x1, clear 0x2 and carry 0x204 over.
    SetInt(Setting::SweeperParams, 0x2 | 0x204);
    auto dialog = Open({});
    ChooseOlderThan(*dialog, 30, CPostSweeperDlg::UNIT_MINUTES);
    Control<QCheckBox>(*dialog, CPostSweeperDlg::IDC_READ_ONLY)->setChecked(false);
    Button(*dialog, IDOK)->click();
    EXPECT_EQ(IntSetting(Setting::SweeperParams), 0x1 | 0x204);
    EXPECT_EQ(IntSetting(Setting::SweeperTimeRange), CPostSweeperDlg::UNIT_MINUTES);
    EXPECT_EQ(IntSetting(Setting::SweeperTimeAmount), 30);

    // A second dialog reads back what the first one wrote.
    auto again = Open({});
    EXPECT_TRUE(Control<QRadioButton>(*again, CPostSweeperDlg::IDC_OLDER_THAN)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(*again, CPostSweeperDlg::IDC_TIME_AMOUNT)->text(), "30");
}

TEST_F(PostSweeper, TimeUnits_MinutesAndHoursSetTheCutOff)
{
    // Ages in days that stand for 20 and 40 minutes and for 2 and 4 hours. A cut-off of 30 minutes
    // spares just the first one, c21p0.
    ChannelItem* channel = ChannelWith(
        21, { Aged(20.0 / (24 * 60)), Aged(40.0 / (24 * 60)), Aged(2.0 / 24), Aged(4.0 / 24) });
    auto dialog = Open({ channel });
    ChooseOlderThan(*dialog, 30, CPostSweeperDlg::UNIT_MINUTES);
    Button(*dialog, IDOK)->click();
    EXPECT_EQ(GUIDsOf(channel->GetPostCtrl(0)), QStringList({ "c21p0" }));

    // The first channel has one post left, so the hour unit gets a channel of its own: with a
    // cut-off of 3 hours the post of 2 hours stays and the one of 4 hours goes.
    ChannelItem* other = ChannelWith(22, { Aged(2.0 / 24), Aged(4.0 / 24) });
    auto hours = Open({ other });
    ChooseOlderThan(*hours, 3, CPostSweeperDlg::UNIT_HOURS);
    Button(*hours, IDOK)->click();
    EXPECT_EQ(GUIDsOf(other->GetPostCtrl(0)), QStringList({ "c22p0" }));
}

// Sweeps a 10-day-old and a 1-day-old episode, both with real files, under the bits for file
// handling: 0x400 deletes the files, 0x800 leaves them, and with both set deletion wins.
TEST_F(PostSweeper, DeleteFiles_SweptEpisodesLoseTheirFiles)
{
    const QString base = m_dir.filePath(QStringLiteral("downloads"));
    ASSERT_TRUE(QDir().mkpath(base));
    Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, base);
    const QString swept = base + QStringLiteral("/swept.mp3");
    const QString kept = base + QStringLiteral("/kept.mp3");
    for (const QString& path : { swept, kept }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    PostSpec old = Aged(10);
    // Statuses are combined as bits here, read and downloaded together.
    old.m_nStatus = FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_DOWNLOADED;
    PostSpec recent = Aged(1);
    recent.m_nStatus = old.m_nStatus;
    struct Case {
        int m_nParams;
        bool m_bFileStays;
    };
    for (const Case& c : { Case { 0x400, false }, Case { 0x800, true }, Case { 0xC00, false } }) {
        SCOPED_TRACE(c.m_nParams);
        old.m_sSavedFile = swept;
        recent.m_sSavedFile = kept;
        // The first round removes this file, so the second has to create it again; the second
        // leaves it in place for the third.
        if (!QFileInfo::exists(swept)) {
            QFile file(swept);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Stored anew in each round, because the sweep before it wrote its own time-range bit back
        // to the setting.
        SetInt(Setting::SweeperParams, c.m_nParams);
        ChannelItem* channel = ChannelWith(30 + c.m_nParams / 0x400, { old, recent });
        // These references are taken before the sweep, so that the swept post can still be
        // examined after it has left its channel. They are given back at the end of the round.
        QList<Focusable*> posts;
        channel->GetPostCtrl(0)->GetFocusables_wFilter(&posts, nullptr);
        ASSERT_EQ(posts.size(), 2);

        auto dialog = Open({ channel });
        ChooseOlderThan(*dialog, 7, CPostSweeperDlg::UNIT_DAYS);
        Button(*dialog, IDOK)->click();

        EXPECT_EQ(GUIDsOf(channel->GetPostCtrl(0)).size(), 1);
        EXPECT_EQ(QFileInfo::exists(swept), c.m_bFileStays);
        EXPECT_TRUE(QFileInfo::exists(kept)) << "a kept post keeps its file";
        // Expected in all three rounds, also with 0x800, where the file itself stays on disk.
        EXPECT_TRUE(posts[0]->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty())
            << "the swept post forgets its file";
        EXPECT_EQ(posts[1]->GetFieldString(PODCAST_SAVEDFILE, 0), kept);
        for (Focusable* post : std::as_const(posts))
            post->Release(nullptr);
    }
}

TEST_F(PostSweeper, NoTrashBit_SweepsWithoutTrashCopies)
{
    // Bit 0x4 serves as the criterion that avoids the question; the plain post has no enclosure,
    // so the rule does not keep it. The second round adds 0x200, which suppresses the trash copy.
    for (int params : { 0x4, 0x4 | 0x200 }) {
        SetInt(Setting::SweeperParams, params);
        ChannelItem* channel = ChannelWith(21 + params / 0x200, { PostSpec {} });
        // The trash still holds the copy from the first round, so the second can be judged only by
        // the difference.
        const qsizetype before = GUIDsOf(m_pTrash->GetPostCtrl(0)).size();
        auto dialog = Open({ channel });
        Button(*dialog, IDOK)->click();
        EXPECT_TRUE(GUIDsOf(channel->GetPostCtrl(0)).isEmpty());
        EXPECT_EQ(GUIDsOf(m_pTrash->GetPostCtrl(0)).size() - before, (params & 0x200) ? 0 : 1);
    }
}

TEST_F(PostSweeper, ProgressAndItemsWithoutStore_NeverSweptItemsStopTheBarShort)
{
    SetInt(Setting::SweeperParams, 0x4);
    ChannelItem* first = ChannelWith(21, { PostSpec {}, PostSpec {}, PostSpec {} });
    ChannelItem* second = ChannelWith(22, { PostSpec {} });
    // A bin without a store has nothing to delete but counts as processed, so the bar reaches 10
    // of 10.
    BinItem* noStore = MakeBin(BIN_MY_IPOD, QStringLiteral("My iPod"));
    auto dialog = Open({ first, noStore, second });
    Button(*dialog, IDOK)->click();
    EXPECT_EQ(dialog->GetProgressPosition(), 10);
    EXPECT_EQ(Control<QProgressBar>(*dialog, CPostSweeperDlg::IDC_PROGRESS)->value(), 100);
    EXPECT_TRUE(GUIDsOf(first->GetPostCtrl(0)).isEmpty());
    EXPECT_TRUE(GUIDsOf(second->GetPostCtrl(0)).isEmpty());

    ChannelItem* third = ChannelWith(23, { PostSpec {}, PostSpec {} });
    ChannelItem* never = ChannelWith(24, { PostSpec {}, PostSpec {} });
    // The never-swept channel is not counted: one item of two gives 5 of 10 steps.
    never->SetValueInt(TREEITEM_OPTIONS, OPTION_NO_SWEEPER, 1);
    auto shortOfIt = Open({ third, never });
    Button(*shortOfIt, IDOK)->click();
    EXPECT_EQ(shortOfIt->GetProgressPosition(), 5);
    EXPECT_EQ(GUIDsOf(never->GetPostCtrl(0)).size(), 2);

    // With no items there is nothing to divide the progress by, and it has to stay at 0.
    auto empty = Open({});
    Button(*empty, IDOK)->click();
    EXPECT_EQ(empty->GetProgressPosition(), 0);
    EXPECT_EQ(Control<QProgressBar>(*empty, CPostSweeperDlg::IDC_PROGRESS)->value(), 0);
}

TEST_F(PostSweeper, CancelBeforeSweep_ClosesWithCancelAndWritesNothing)
{
    SetInt(Setting::SweeperParams, 0x200);
    auto dialog = Open({});
    // Changes the controls before cancelling, so that a write would show: the amount would be 3
    // instead of the stored 7.
    ChooseOlderThan(*dialog, 3, CPostSweeperDlg::UNIT_HOURS);
    Button(*dialog, IDCANCEL)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(IntSetting(Setting::SweeperParams), 0x200);
    EXPECT_EQ(IntSetting(Setting::SweeperTimeAmount), 7);

    auto escaped = Open({});
    escaped->reject(); // Escape and the close button come here
    EXPECT_EQ(escaped->result(), QDialog::Rejected);
}

TEST_F(PostSweeper, CancelDuringDeletion_EndsTheSweepAtTheNextItemAndClosesWithOK)
{
    SetInt(Setting::SweeperParams, 0x4);
    // The first item's deletion runs a handler that stops the sweep: the Cancel button,
    // the Escape key or the window's close button.
    struct StoppingPanel : RecordingPanel {
        CPostSweeperDlg* m_pDialog = nullptr;
        // 0 presses the Cancel button, 1 sends the Escape key and any other value closes the
        // window.
        int m_nWay = 0;
        LRESULT OnSendPanelMessage(unsigned message, WPARAM w, LPARAM l) override
        {
            // Deletion messages that arrive while no sweep is running must not operate the dialog.
            if (message == PVNM_ITEM_DELETED && m_pDialog->IsSweepRunning()) {
                if (m_nWay == 0)
                    Button(*m_pDialog, IDCANCEL)->click();
                else if (m_nWay == 1)
                    QTest::keyClick(m_pDialog, Qt::Key_Escape);
                else
                    EXPECT_FALSE(m_pDialog->close()) << "the window stays while it sweeps";
            }
            // The message is passed on in every case, so the panel records it like an ordinary
            // one.
            return RecordingPanel::OnSendPanelMessage(message, w, l);
        }
    };
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        // Ids advance by two per round, 21 and 22, then 23 and 24, then 25 and 26, so no round
        // meets a channel of an earlier one.
        ChannelItem* first = ChannelWith(21 + 2 * way, { PostSpec {}, PostSpec {} });
        ChannelItem* second = ChannelWith(22 + 2 * way, { PostSpec {} });
        auto dialog = Open({ first, second });
        // The fixture's list owns the panel; the typed pointer below is borrowed from it to fill
        // in the dialog and the way of stopping.
        m_aPanels.push_back(std::make_unique<StoppingPanel>());
        auto* panel = static_cast<StoppingPanel*>(m_aPanels.back().get());
        panel->m_pDialog = dialog.get();
        panel->m_nWay = way;
        // Registered for the first channel's store, so it is that channel's deletion which
        // triggers the stop.
        GlobalResourceCtrl::RegisterPanel(
            panel, first->GetPostCtrl(0)->GetResourceControllerID(), 0);

        Button(*dialog, IDOK)->click();

        EXPECT_TRUE(GUIDsOf(first->GetPostCtrl(0)).isEmpty()) << "the item under way is finished";
        EXPECT_EQ(GUIDsOf(second->GetPostCtrl(0)).size(), 1) << "the next one is not begun";
        // A sweep that was begun ends as accepted even when it is stopped, unlike a cancel before
        // the start, which ends as rejected.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(PostSweeper, CancelInsideThePump_StopsBeforeAnyPostAndClosesWithOK)
{
    SetInt(Setting::SweeperParams, 0x4);
    ChannelItem* channel = ChannelWith(21, { PostSpec {} });
    auto dialog = Open({ channel });
    // A zero timer does not fire until events are processed. That happens inside the sweep started
    // by the next line, before the first post is deleted. The dialog is the timer's context, so
    // the timer goes with it.
    QTimer::singleShot(0, dialog.get(), [&] { Button(*dialog, IDCANCEL)->click(); });
    Button(*dialog, IDOK)->click();
    EXPECT_EQ(GUIDsOf(channel->GetPostCtrl(0)).size(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(PostSweeper, CancelWhileAskingToDeleteAll_AsksNoFurther)
{
    ChannelItem* first = ChannelWith(21, { PostSpec {} });
    ChannelItem* second = ChannelWith(22, { PostSpec {} });
    auto dialog = Open({ first, second });
    // Declared after the dialog it captures, so it is destroyed first. The step cancels the sweep
    // while the box is up and then answers yes, which must still lead to the command for the first
    // channel but to no second question.
    ActingMessageBox boxes([&](const QString&) {
        dialog->reject();
        return IDYES;
    });
    Button(*dialog, IDOK)->click();
    EXPECT_EQ(boxes.m_aTexts.size(), 1);
    ASSERT_EQ(m_pParent->m_aCommands.size(), 1) << "the answer given still counts";
    EXPECT_EQ(m_pParent->m_aCommands[0].m_pRecord, first);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// A channel can be deleted by the user while the sweep processes events. The dialog holds its
// items, so the object is still there, but the sweep must notice the deleted mark and leave it
// alone.
TEST_F(PostSweeper, ChannelDeletedInsideThePump_IsPassedOver)
{
    SetInt(Setting::SweeperParams, 0x4);
    ChannelItem* first = ChannelWith(21, { PostSpec {} });
    ChannelItem* doomed = ChannelWith(22, { PostSpec {}, PostSpec {} });
    ChannelItem* last = ChannelWith(23, { PostSpec {} });
    const int trashed = int(GUIDsOf(m_pTrash->GetPostCtrl(0)).size());
    {
        auto dialog = Open({ first, doomed, last });
        // Runs at the sweep's first processing of events, when the second channel has not had its
        // turn yet.
        QTimer::singleShot(0, dialog.get(), [&] { DeleteAsTheTreeDoes(doomed); });
        Button(*dialog, IDOK)->click();
        EXPECT_TRUE(GUIDsOf(first->GetPostCtrl(0)).isEmpty());
        EXPECT_TRUE(GUIDsOf(last->GetPostCtrl(0)).isEmpty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // The deleted channel's posts went to the trash with the channel, once.
        EXPECT_EQ(int(GUIDsOf(m_pTrash->GetPostCtrl(0)).size()) - trashed, 4);
    }
    // The dialog's hold was the last: the channel is gone with it (the leak check sees it).

    ChannelItem* again = ChannelWith(24, { PostSpec {} });
    ScriptedMessageBox boxes(IDYES);
    // Back to no criteria, because the second half repeats the deletion on the path that asks for
    // each item.
    SetInt(Setting::SweeperParams, 0);
    auto all = Open({ again, last });
    QTimer::singleShot(0, all.get(), [&] { DeleteAsTheTreeDoes(again); });
    Button(*all, IDOK)->click();
    // The question is for the last channel. Its posts were swept above, but an empty channel is
    // asked about all the same.
    EXPECT_EQ(boxes.AskedBoxes().size(), 1) << "no question for the deleted channel";
    ASSERT_EQ(m_pParent->m_aCommands.size(), 1);
    EXPECT_EQ(m_pParent->m_aCommands[0].m_pRecord, last);
}

TEST_F(PostSweeper, MoreSettings_OpensTheSettingsDialogAndStaysOpen)
{
    auto dialog = Open({});
    bool seen = false;
    // The button opens a modal dialog and does not return until that closes, so a repeating timer
    // has to operate it from inside its event loop.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null until the settings dialog is up, or while another modal window is active; the timer
        // then tries again 5 ms later.
        auto* settings = dynamic_cast<CSweeperSettingsDlg*>(QApplication::activeModalWidget());
        if (!settings)
            return;
        // Stopped before the clicks, so that the step runs once even if they process events.
        poll.stop();
        seen = true;
        Control<QCheckBox>(*settings, CSweeperSettingsDlg::IDC_KEEP_ENCLOSURES)->click();
        Control<QPushButton>(*settings, IDOK)->click();
    });
    poll.start();
    Button(*dialog, CPostSweeperDlg::IDC_MORE_SETTINGS)->click();
    EXPECT_TRUE(seen);
    // The stored value was 0, so the box that was clicked must be the one bit now set.
    EXPECT_EQ(IntSetting(Setting::SweeperParams), CPostSweeperDlg::SWEEP_KEEP_ENCLOSURES);
    EXPECT_TRUE(dialog->isVisible());
    // A result of 0 is also what a rejected dialog has; together with the visible window it shows
    // that this one has not ended.
    EXPECT_EQ(dialog->result(), 0) << "its answer changes nothing here";
}
