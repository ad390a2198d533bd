/*
 * Exercises two settings dialogs: one edits a bin's overwrite rules tag by tag, the other edits
 * the today tab's age, count, timeout and display options. A test seeds a bin or the current
 * settings, calls OnInitDialog by hand in place of a modal run, works the controls by ID through
 * the shared helpers, and calls accept as OK would. Results are read from outside the edited
 * dialog where possible: a second bin parsing the stored field, the settings file, or a fresh
 * dialog. Both suite names are aliases of one fixture, so they share its setup.
 */
#include "SettingsPagesTestSupport.h"

#include "database/RelationIds.h"
#include "dialogs/CID3OverwriteRulesDlg.h"
#include "dialogs/CTodayTabSettingsDlg.h"
#include "dialogs/ItemPagesConstants.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"

#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

using RulesDialog = SettingsPagesTest;
using TodayDialog = SettingsPagesTest;

// The dialog on the bin, loaded as its modal run would load it.
std::unique_ptr<CID3OverwriteRulesDlg> OpenRules(BinItem* bin)
{
    // The bin is set before OnInitDialog so that the load has rules to show. The dialog writes
    // back into this bin on accept, so the caller declares the bin first and lets it outlive the
    // dialog.
    auto dialog = std::make_unique<CID3OverwriteRulesDlg>();
    dialog->SetItem(bin);
    dialog->OnInitDialog();
    return dialog;
}

// QPlainTextEdit reports a programmatic change through the same textChanged signal as typing, so
// nothing has to be emitted by hand here.
void SetText(QWidget* dialog, const QString& text)
{
    Control<QPlainTextEdit>(dialog, IDC_ID3_TEXT)->setPlainText(text);
}

TEST_F(RulesDialog, NoRules_ShowsTitleClear_OnlyTagListAndBoxEnabled)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    auto dialog = OpenRules(&bin);
    EXPECT_EQ(
        Control<QComboBox>(dialog.get(), IDC_ID3_TAG)->currentText(), QStringLiteral("Title"));
    EXPECT_EQ(Control<QComboBox>(dialog.get(), IDC_ID3_TAG)->count(), 10);
    EXPECT_FALSE(Checked(dialog.get(), IDC_ID3_ON));
    EXPECT_TRUE(Control<QWidget>(dialog.get(), IDC_ID3_ON)->isEnabled());
    for (int id : { IDC_ID3_WITH_POST, IDC_ID3_POST_VALUE, IDC_ID3_POST_TEXT, IDC_ID3_WITH_TEXT,
             IDC_ID3_TEXT })
        EXPECT_FALSE(Control<QWidget>(dialog.get(), id)->isEnabled()) << id;
    // Switching tags without a change changes nothing.
    Choose(dialog.get(), IDC_ID3_TAG, 3);
    // Going back to the first tag makes the dialog leave and reload a tag twice; neither switch
    // may count as an edit.
    Choose(dialog.get(), IDC_ID3_TAG, 0);
    EXPECT_EQ(dialog->IsChanged(), 0);
}

TEST_F(RulesDialog, Content_ShowsAgain_ClearedBoxForgetsText_TextsRoundTrip)
{
    BinItem bin(nullptr, RELATION_TREEITEM);
    // Tag 4 starts with a switched-on text rule, so the test can later switch it off and see the
    // text forgotten.
    bin.SetMP3FieldOverwriteRule(4, 1, MP3_RULE_TEXT, QStringLiteral("old comment"));
    auto dialog = OpenRules(&bin);
    Choose(dialog.get(), IDC_ID3_TAG, 2);
    Click(dialog.get(), IDC_ID3_ON);
    Click(dialog.get(), IDC_ID3_WITH_POST);
    EXPECT_TRUE(Control<QWidget>(dialog.get(), IDC_ID3_POST_VALUE)->isEnabled());
    EXPECT_FALSE(Control<QWidget>(dialog.get(), IDC_ID3_TEXT)->isEnabled());
    Choose(dialog.get(), IDC_ID3_POST_VALUE, 1);
    // Leaving tag 2 has to keep its unsaved edits in the dialog, because nothing is accepted until
    // all tags are done.
    Choose(dialog.get(), IDC_ID3_TAG, 4);
    EXPECT_EQ(Control<QPlainTextEdit>(dialog.get(), IDC_ID3_TEXT)->toPlainText(),
        QStringLiteral("old comment"));
    Click(dialog.get(), IDC_ID3_ON);
    // Back on tag 2, the controls must show the choice made before the detour to tag 4.
    Choose(dialog.get(), IDC_ID3_TAG, 2);
    EXPECT_EQ(Control<QComboBox>(dialog.get(), IDC_ID3_POST_VALUE)->currentText(),
        QStringLiteral("Content"));
    EXPECT_TRUE(Control<QRadioButton>(dialog.get(), IDC_ID3_WITH_POST)->isChecked());
    // All rules share one string field, so these texts use characters that such a string could
    // mangle: a pipe, entity-like sequences and a line break.
    const QStringList texts = { QStringLiteral("a | b"), QStringLiteral("Tom &amp; Jerry"),
        QStringLiteral("first line\nsecond line"), QStringLiteral("&pipe; stays") };
    // Tags 5 to 8 take texts 0 to 3, so tag 6 gets "Tom &amp; Jerry". Each switch to the next tag
    // also makes the dialog keep the text just entered.
    for (int tag = 5; tag < 9; ++tag) {
        Choose(dialog.get(), IDC_ID3_TAG, tag);
        Click(dialog.get(), IDC_ID3_ON);
        Click(dialog.get(), IDC_ID3_WITH_TEXT);
        SetText(dialog.get(), texts[tag - 5]);
    }
    dialog->accept();
    EXPECT_EQ(dialog->IsChanged(), 1);

    // What field 15 holds reads back into the same rules.
    BinItem reread(nullptr, RELATION_TREEITEM);
    // Only the stored string crosses over to the second bin, so the checks below cannot pass on
    // rules still held in the first bin's memory. Parsing is a separate call after the string is
    // set.
    reread.SetValueStr(TREEITEM_MP3RULES, bin.GetFieldString(TREEITEM_MP3RULES, 0), 1);
    reread.ParseMP3FieldOverwriteRules();
    int on = 0, mode = 0;
    QString text;
    reread.GetMP3FieldOverwriteRule(4, &on, &mode, &text);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(text, QString());
    reread.GetMP3FieldOverwriteRule(2, &on, &mode, &text);
    EXPECT_EQ(mode, MP3_RULE_DESCRIPTION);
    for (int tag = 5; tag < 9; ++tag) {
        reread.GetMP3FieldOverwriteRule(tag, &on, &mode, &text);
        EXPECT_EQ(mode, MP3_RULE_TEXT);
        EXPECT_EQ(text, texts[tag - 5]);
    }
}

TEST_F(TodayDialog, LoadsAgeInItsUnit)
{
    // Expected display for a stored number of hours. The remainder is dropped: 36 hours show as 1
    // day, and 8000 hours as 11 months of 720 hours. From 8640 hours, twelve such months, the unit
    // is years, while larger values count 8760 hours a year: 630720 / 8760 = 72. Zero means
    // unticked, with 24 hours offered.
    const struct {
        int hours;
        bool ticked;
        QString number;
        QString unit;
    } cases[] = {
        { 0, false, QStringLiteral("24"), QStringLiteral("hours") },
        { 5, true, QStringLiteral("5"), QStringLiteral("hours") },
        { 36, true, QStringLiteral("1"), QStringLiteral("days") },
        { 48, true, QStringLiteral("2"), QStringLiteral("days") },
        { 744, true, QStringLiteral("1"), QStringLiteral("months") },
        { 8000, true, QStringLiteral("11"), QStringLiteral("months") },
        { 8640, true, QStringLiteral("1"), QStringLiteral("years") },
        { 8760, true, QStringLiteral("1"), QStringLiteral("years") },
        { 17520, true, QStringLiteral("2"), QStringLiteral("years") },
        { 630720, true, QStringLiteral("72"), QStringLiteral("years") },
        { 2147478960, true, QStringLiteral("245146"), QStringLiteral("years") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        Store(Setting::HTShowPostNoEarlierThan, c.hours);
        CTodayTabSettingsDlg dialog;
        dialog.OnInitDialog();
        EXPECT_EQ(Checked(&dialog, IDC_TODAY_AGE_ON), c.ticked);
        EXPECT_EQ(Control<QLineEdit>(&dialog, IDC_TODAY_AGE)->text(), c.number);
        EXPECT_EQ(Control<QComboBox>(&dialog, IDC_TODAY_AGE_UNIT)->currentText(), c.unit);
        // An unchanged OK keeps whole years as they are.
        dialog.accept();
        // Only exact multiples of 8760 are checked for an unchanged value, so 8640, which also
        // shows as 1 year, is left out. Zero is a multiple too and needs its own exclusion.
        if (c.hours % 8760 == 0 && c.hours > 0) {
            EXPECT_EQ(SavedInt(Setting::HTShowPostNoEarlierThan), c.hours);
        }
    }
}

TEST_F(TodayDialog, StoresAgeInHours_TooLargeForItsUnitRefused)
{
    // The limits are the largest count whose hours still fit a signed 32-bit int. For years,
    // 245146 * 8760 = 2147478960 fits, but 245147 * 8760 = 2147487720 exceeds 2147483647. Days
    // divide by 24 and months by 720 in the same way. The unit is the combo index: hours, days,
    // months, years from 0.
    const struct {
        const char* name;
        QString number;
        int unit;
        int stored; // -1: refused
        QString message;
    } cases[] = {
        { "2 years", QStringLiteral("2"), 3, 17520, {} },
        { "most years", QStringLiteral("245146"), 3, 2147478960, {} },
        { "too many years", QStringLiteral("245147"), 3, -1,
            QStringLiteral("Please enter an integer between 1 and 245146.") },
        { "too many days", QStringLiteral("89478486"), 1, -1,
            QStringLiteral("Please enter an integer between 1 and 89478485.") },
        { "too many months", QStringLiteral("2982617"), 2, -1,
            QStringLiteral("Please enter an integer between 1 and 2982616.") },
        { "zero", QStringLiteral("0"), 0, -1,
            QStringLiteral("Please enter an integer between 1 and 2147483647.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store(Setting::HTShowPostNoEarlierThan, 5);
        // Declared inside the loop so that each case counts its own message boxes from zero.
        ScriptedMessageBox boxes;
        CTodayTabSettingsDlg dialog;
        // The dialog is shown because visibility is how the test tells a refusal from a close; a
        // dialog that was not shown would look closed either way.
        dialog.show();
        dialog.OnInitDialog();
        Control<QLineEdit>(&dialog, IDC_TODAY_AGE)->setText(c.number);
        Choose(&dialog, IDC_TODAY_AGE_UNIT, c.unit);
        dialog.accept();
        if (c.stored < 0) {
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(boxes.AskedBoxes().size(), 1);
            EXPECT_EQ(boxes.AskedBoxes()[0].text, c.message);
            // The current settings are checked here and not the file, which may still hold a value
            // saved by an earlier accepted case.
            EXPECT_EQ(
                Preferences::GetCurrentPreferencesIntValue(Setting::HTShowPostNoEarlierThan), 5);
            continue;
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(SavedInt(Setting::HTShowPostNoEarlierThan), c.stored);
        CTodayTabSettingsDlg again;
        again.OnInitDialog();
        EXPECT_EQ(Control<QLineEdit>(&again, IDC_TODAY_AGE)->text(), c.number);
        // Index 3 is years, the unit of both accepted cases; an accepted case in another unit
        // would need its own expectation.
        EXPECT_EQ(Control<QComboBox>(&again, IDC_TODAY_AGE_UNIT)->currentIndex(), 3);
    }
}

TEST_F(TodayDialog, CountTimeoutAndBoxes_StoredOnOK_ZeroTimeoutRefusedWhenTicked)
{
    Store(Setting::HTMaxPostCountForEachFeed, 0);
    Store(Setting::HTAutoMarkAsReadTimer, 0);
    CTodayTabSettingsDlg dialog;
    dialog.show();
    dialog.OnInitDialog();
    // A stored count of 0 leaves the box unticked and disabled, yet it still offers 5.
    EXPECT_EQ(Control<QLineEdit>(&dialog, IDC_TODAY_COUNT)->text(), QStringLiteral("5"));
    EXPECT_FALSE(Control<QLineEdit>(&dialog, IDC_TODAY_COUNT)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&dialog, IDC_TODAY_MARK)->isEnabled());
    // Ticking the timeout box while its number is 0 makes the first accept refuse with one message
    // and write nothing.
    Click(&dialog, IDC_TODAY_MARK_ON);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(m_boxes.AskedBoxes().size(), 1);
    EXPECT_FALSE(FileSaved());
    // A second click unticks the box again, so the zero timeout no longer blocks OK and is stored
    // as 0.
    Click(&dialog, IDC_TODAY_MARK_ON);
    Click(&dialog, IDC_TODAY_COUNT_ON);
    Click(&dialog, IDC_TODAY_ON_TOP);
    Click(&dialog, IDC_TODAY_MEDIA_ONLY);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    // Ticking the count box alone turns the offered 5 into the stored value.
    EXPECT_EQ(SavedInt(Setting::HTMaxPostCountForEachFeed), 5);
    EXPECT_EQ(SavedInt(Setting::HTAutoMarkAsReadTimer), 0);
    EXPECT_EQ(SavedInt(Setting::HTAlwaysOnTop), 1);
    EXPECT_EQ(SavedInt(Setting::HTShowOnlyEpisodes), 1);
}

TEST_F(TodayDialog, StaysAboveAnOnTopPanel)
{
    QWidget panel(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    panel.show();
    // The dialog is declared after its parent panel, so it is destroyed first; in the other order
    // the panel would delete a child that lives on the stack.
    CTodayTabSettingsDlg dialog(&panel);
    EXPECT_EQ(dialog.parentWidget(), &panel);
    EXPECT_TRUE(dialog.isWindow());
    EXPECT_EQ(dialog.objectName(), QString::number(IDD_TODAY_SETTINGS));
}

} // namespace
