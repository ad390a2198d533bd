/*
 * Checks how the further sweeper settings are turned from stored values into controls and back
 * again. The fixture clears the settings concerned and opens the dialog without a modal loop;
 * tests then change controls, press a button and read the settings. The size rule is one signed
 * number of KB, and the other choices are bits in the value shared with the sweeper dialog, so
 * much of the code checks that bits owned by the other dialog survive. Refused input and each way
 * of cancelling must leave all settings as they were.
 */
#include "posts/PostsTestSupport.h"
#include "sweeper/SweeperTestSupport.h"

#include "platform/MessageBox.h"
#include "posts/CPostSweeperDlg.h"
#include "posts/CSweeperSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using Dlg = CSweeperSettingsDlg;

// Takes the entries in displayed order, so a comparison also checks the sorting.
QStringList Entries(QComboBox* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->itemText(i));
    return entries;
}

} // namespace

// Begins with no bits, no size limit and no remembered answer about files, so a box that opens
// checked gets its state from what the test stored.
class SweeperSettings : public PostsTest {
protected:
    void SetUp() override
    {
        PostsTest::SetUp();
        Preferences::SetCurrentPreferencesBoolValue(Setting::TrashBinActivity, 1);
        SetInt(Setting::SweeperParams, 0);
        SetInt(Setting::SweeperFileSizeLimit, 0);
        // A remembered answer would override the file bits on opening, so it is cleared here for
        // the tests that are about the bits.
        SetInt(Setting::AutoConfirmedDeleteFiles, 0);
    }

    std::unique_ptr<Dlg> Open()
    {
        auto dialog = std::make_unique<Dlg>();
        dialog->OnInitDialog();
        dialog->show();
        return dialog;
    }
    static QCheckBox* Check(Dlg& dialog, int id) { return Control<QCheckBox>(dialog, id); }
    static QComboBox* List(Dlg& dialog, int id) { return Control<QComboBox>(dialog, id); }
    static QLineEdit* Size(Dlg& dialog) { return Control<QLineEdit>(dialog, Dlg::IDC_SIZE); }
    static void Press(Dlg& dialog, int id) { Control<QPushButton>(dialog, id)->click(); }
    // Chooses a size rule the way the user does.
    static void ChooseSize(
        Dlg& dialog, const QString& comparison, const QString& size, const QString& unit)
    {
        // A click toggles, so it is made only when the rule is off; a dialog opened with a stored
        // rule would otherwise have it switched off.
        if (!Check(dialog, Dlg::IDC_SIZE_RULE)->isChecked())
            Check(dialog, Dlg::IDC_SIZE_RULE)->click();
        // Entries are picked by their text, not by index. On a list that cannot be edited, a text
        // that matches no entry leaves the selection unchanged.
        List(dialog, Dlg::IDC_SIZE_COMPARISON)->setCurrentText(comparison);
        Size(dialog)->setText(size);
        List(dialog, Dlg::IDC_SIZE_UNIT)->setCurrentText(unit);
    }
};

TEST_F(SweeperSettings, Opening_ListsAndDefaults)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "More Sweeper Settings");
    EXPECT_EQ(dialog->objectName(), "6005");
    EXPECT_EQ(Entries(List(*dialog, Dlg::IDC_RATING)),
        QStringList({ "5 Stars", "4 Stars", "3 Stars", "2 Stars", "1 Star" }));
    // A proposal for when the rule is switched on; no rating bit is stored, and the list is
    // disabled.
    EXPECT_EQ(List(*dialog, Dlg::IDC_RATING)->currentText(), "3 Stars");
    EXPECT_EQ(Entries(List(*dialog, Dlg::IDC_SIZE_COMPARISON)),
        QStringList({ "higher than", "less than" }));
    EXPECT_EQ(Entries(List(*dialog, Dlg::IDC_SIZE_UNIT)), QStringList({ "KBs", "MBs" }))
        << "a sorted list";
    EXPECT_EQ(Entries(List(*dialog, Dlg::IDC_FILE_HANDLING)),
        QStringList({ "delete them", "do not delete them" }));
    // No size rule: a proposal of 10 MBs, greyed.
    EXPECT_FALSE(Check(*dialog, Dlg::IDC_SIZE_RULE)->isChecked());
    EXPECT_EQ(List(*dialog, Dlg::IDC_SIZE_COMPARISON)->currentText(), "higher than");
    EXPECT_EQ(Size(*dialog)->text(), "10");
    EXPECT_EQ(List(*dialog, Dlg::IDC_SIZE_UNIT)->currentText(), "MBs");
    for (int id :
        { Dlg::IDC_SIZE_COMPARISON, Dlg::IDC_SIZE_UNIT, Dlg::IDC_RATING, Dlg::IDC_FILE_HANDLING })
        EXPECT_FALSE(List(*dialog, id)->isEnabled()) << id;
    EXPECT_FALSE(Size(*dialog)->isEnabled());

    // Each check box switches its own controls.
    Check(*dialog, Dlg::IDC_SIZE_RULE)->click();
    EXPECT_TRUE(Size(*dialog)->isEnabled());
    EXPECT_TRUE(List(*dialog, Dlg::IDC_SIZE_UNIT)->isEnabled());
    // Switching on the size rule must not enable the rating list, which waits for its own box.
    EXPECT_FALSE(List(*dialog, Dlg::IDC_RATING)->isEnabled());
    Check(*dialog, Dlg::IDC_KEEP_RATED)->click();
    EXPECT_TRUE(List(*dialog, Dlg::IDC_RATING)->isEnabled());
    Check(*dialog, Dlg::IDC_AUTO_FILES)->click();
    EXPECT_TRUE(List(*dialog, Dlg::IDC_FILE_HANDLING)->isEnabled());
}

namespace {
// A stored limit and the three controls it must be shown in.
struct OpenSizeCase {
    const char* m_szName;
    // In KB; the sign chooses the comparison, positive for higher than and negative for less than.
    int m_nStored;
    const char* m_szComparison;
    const char* m_szSize;
    const char* m_szUnit;
};
// Gives failing cases a readable name in the test output.
std::ostream& operator<<(std::ostream& out, const OpenSizeCase& c)
{
    return out << c.m_szName;
}
// A multiple of 1024 is shown in MBs, anything else in KBs: 2048 becomes 2 MBs, while 1000 stays
// 1000 KBs. The two largest rows are 2097151 * 1024 = 2147482624, the last whole MB that fits in a
// signed 32-bit setting, and 2147483647, which is no multiple of 1024.
const OpenSizeCase OpenSizeCases[] = {
    { "TwoMBs", 2048, "higher than", "2", "MBs" },
    { "ThousandKBs", 1000, "higher than", "1000", "KBs" },
    { "LessThanFiveMBs", -5120, "less than", "5", "MBs" },
    { "LargestMBs", 2097151 * 1024, "higher than", "2097151", "MBs" },
    { "LargestKBs", 2147483647, "higher than", "2147483647", "KBs" },
};
class SweeperSettingsOpenSize : public SweeperSettings,
                                public ::testing::WithParamInterface<OpenSizeCase> { };
}

// Opens on a stored limit, checks the split into comparison, number and unit, and then confirms
// it, so that showing and storing are proved to be inverse to each other.
TEST_P(SweeperSettingsOpenSize, StoredSizeIsShownInItsUnit)
{
    const OpenSizeCase& c = GetParam();
    SetInt(Setting::SweeperFileSizeLimit, c.m_nStored);
    auto dialog = Open();
    EXPECT_TRUE(Check(*dialog, Dlg::IDC_SIZE_RULE)->isChecked());
    EXPECT_TRUE(Size(*dialog)->isEnabled());
    EXPECT_EQ(List(*dialog, Dlg::IDC_SIZE_COMPARISON)->currentText(), c.m_szComparison);
    EXPECT_EQ(Size(*dialog)->text(), c.m_szSize);
    EXPECT_EQ(List(*dialog, Dlg::IDC_SIZE_UNIT)->currentText(), c.m_szUnit);

    // OK without a change stores the same rule again.
    Press(*dialog, IDOK);
    EXPECT_EQ(IntSetting(Setting::SweeperFileSizeLimit), c.m_nStored);
}

// The rows' names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Table, SweeperSettingsOpenSize, ::testing::ValuesIn(OpenSizeCases),
    [](const ::testing::TestParamInfo<OpenSizeCase>& info) { return info.param.m_szName; });

// Goes from the controls to the stored number: less than 3 MBs is 3 * 1024 with a minus sign,
// -3072, and 500 KBs is stored as 500.
TEST_F(SweeperSettings, OK_StoresTheChosenSizeRule)
{
    struct Case {
        const char* m_szComparison;
        const char* m_szSize;
        const char* m_szUnit;
        int m_nStored;
    };
    for (const Case& c :
        { Case { "less than", "3", "MBs", -3072 }, Case { "higher than", "500", "KBs", 500 },
            Case { "less than", "2097151", "MBs", -2097151 * 1024 } }) {
        SCOPED_TRACE(c.m_szSize);
        // From the second round on the dialog opens with the rule of the round before, so all
        // three controls have to be replaced by the new choice.
        auto dialog = Open();
        ChooseSize(*dialog, c.m_szComparison, c.m_szSize, c.m_szUnit);
        Press(*dialog, IDOK);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(IntSetting(Setting::SweeperFileSizeLimit), c.m_nStored);
    }
    // The last round left a rule behind, so the box opens checked and one click turns it off.
    auto off = Open();
    Check(*off, Dlg::IDC_SIZE_RULE)->click();
    Press(*off, IDOK);
    EXPECT_EQ(IntSetting(Setting::SweeperFileSizeLimit), 0) << "unchecked: no size rule";
}

TEST_F(SweeperSettings, SizeThatDoesNotFitTheSetting_IsRefusedAndNothingIsWritten)
{
    SetInt(Setting::SweeperFileSizeLimit, 500);
    SetInt(Setting::SweeperParams, 0x4);
    for (const char* unit : { "MBs", "KBs" }) {
        SCOPED_TRACE(unit);
        ScriptedMessageBox boxes(IDOK);
        auto dialog = Open();
        // Each number is the first that no longer fits: 2097152 * 1024 and 2147483648 are both 2
        // to the power of 31, one above the largest signed 32-bit value.
        ChooseSize(*dialog, "higher than", QString(unit) == "MBs" ? "2097152" : "2147483648", unit);
        // A valid change beside the refused size. It must not be written either, so the size has
        // to be checked before anything is stored.
        Check(*dialog, Dlg::IDC_KEEP_DOWNLOADED)->click();
        Press(*dialog, IDOK);
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_EQ(boxes.AskedBoxes()[0].text,
            QString(unit) == "MBs" ? "Please enter an integer between 0 and 2097151."
                                   : "Please enter an integer between 0 and 2147483647.");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(IntSetting(Setting::SweeperFileSizeLimit), 500);
        EXPECT_EQ(IntSetting(Setting::SweeperParams), 0x4);
    }
}

TEST_F(SweeperSettings, RememberedFileAnswer_OverridesTheBitsAndIsNeverWritten)
{
    // The remembered answer 2 means that files are kept, and it wins over bit 0x400, which asks
    // for their deletion.
    SetInt(Setting::AutoConfirmedDeleteFiles, 2);
    SetInt(Setting::SweeperParams, 0x400);
    auto dialog = Open();
    EXPECT_TRUE(Check(*dialog, Dlg::IDC_AUTO_FILES)->isChecked());
    EXPECT_EQ(List(*dialog, Dlg::IDC_FILE_HANDLING)->currentText(), "do not delete them");
    Check(*dialog, Dlg::IDC_AUTO_FILES)->click();
    Press(*dialog, IDOK);
    // Mask 0xC00 covers both file bits, 0x400 and 0x800; unchecking the box clears the two
    // together.
    EXPECT_EQ(IntSetting(Setting::SweeperParams) & 0xC00, 0);
    EXPECT_EQ(IntSetting(Setting::AutoConfirmedDeleteFiles), 2);
    // The box is checked again although both bits are now clear, because the remembered answer was
    // left at 2.
    auto again = Open();
    EXPECT_TRUE(Check(*again, Dlg::IDC_AUTO_FILES)->isChecked());

    struct Case {
        int m_nRemembered;
        int m_nParams;
        bool m_bChecked;
        const char* m_szChoice;
    };
    // Answer 1 shows deletion even against bit 0x800. Answer 3 leaves the box unchecked whatever
    // the bit says. With 0 the bits decide, and if both are set deletion wins.
    for (const Case& c : { Case { 1, 0x800, true, "delete them" },
             Case { 3, 0x800, false, "delete them" }, Case { 0, 0x800, true, "do not delete them" },
             Case { 0, 0xC00, true, "delete them" }, Case { 0, 0, false, "delete them" } }) {
        SCOPED_TRACE(testing::Message() << c.m_nRemembered << " " << c.m_nParams);
        SetInt(Setting::AutoConfirmedDeleteFiles, c.m_nRemembered);
        SetInt(Setting::SweeperParams, c.m_nParams);
        auto opened = Open();
        EXPECT_EQ(Check(*opened, Dlg::IDC_AUTO_FILES)->isChecked(), c.m_bChecked);
        EXPECT_EQ(List(*opened, Dlg::IDC_FILE_HANDLING)->currentText(), c.m_szChoice);
    }
}

TEST_F(SweeperSettings, OK_WritesTheBitsAndKeepsTheSweepersOwn)
{
    // Bits 0x1 and 0x2 belong to the sweeper dialog and must pass through unchanged. Of the two
    // rating bits, 0x20 for 4 stars is found before 0x80 for 2 stars.
    SetInt(Setting::SweeperParams, 0x1 | 0x2 | 0x20 | 0x80 | 0x4);
    auto dialog = Open();
    EXPECT_TRUE(Check(*dialog, Dlg::IDC_KEEP_RATED)->isChecked());
    EXPECT_EQ(List(*dialog, Dlg::IDC_RATING)->currentText(), "4 Stars") << "the first bit decides";
    EXPECT_TRUE(Check(*dialog, Dlg::IDC_KEEP_ENCLOSURES)->isChecked());
    // Choosing 1 star must replace both stored rating bits with 0x100; leaving 0x20 behind would
    // bring 4 stars back on the next opening.
    List(*dialog, Dlg::IDC_RATING)->setCurrentText("1 Star");
    Check(*dialog, Dlg::IDC_KEEP_ENCLOSURES)->click();
    Check(*dialog, Dlg::IDC_KEEP_DOWNLOADED)->click();
    Check(*dialog, Dlg::IDC_NO_TRASH)->click();
    Check(*dialog, Dlg::IDC_AUTO_FILES)->click();
    List(*dialog, Dlg::IDC_FILE_HANDLING)->setCurrentText("do not delete them");
    Press(*dialog, IDOK);
    // Bit 0x4 was unchecked and is gone; 0x8, 0x200 and 0x800 come from the three boxes checked
    // above.
    EXPECT_EQ(IntSetting(Setting::SweeperParams), 0x1 | 0x2 | 0x8 | 0x100 | 0x200 | 0x800);

    auto reopened = Open();
    EXPECT_EQ(List(*reopened, Dlg::IDC_RATING)->currentText(), "1 Star");
    EXPECT_TRUE(Check(*reopened, Dlg::IDC_NO_TRASH)->isChecked());
    // Switching off the rating rule and the file handling drops 0x100 and 0x800 and leaves the
    // remaining bits alone.
    Check(*reopened, Dlg::IDC_KEEP_RATED)->click();
    Check(*reopened, Dlg::IDC_AUTO_FILES)->click();
    Press(*reopened, IDOK);
    EXPECT_EQ(IntSetting(Setting::SweeperParams), 0x1 | 0x2 | 0x8 | 0x200);
}

TEST_F(SweeperSettings, TrashBinOff_DisablesTheNoTrashChoice)
{
    // The temporary dialog lives to the end of the statement, long enough for the check. The
    // second one is opened after the preference has changed, because an open dialog is not
    // expected to follow it.
    EXPECT_TRUE(Check(*Open(), Dlg::IDC_NO_TRASH)->isEnabled());
    Preferences::SetCurrentPreferencesBoolValue(Setting::TrashBinActivity, 0);
    EXPECT_FALSE(Check(*Open(), Dlg::IDC_NO_TRASH)->isEnabled());
}

TEST_F(SweeperSettings, CancelEscapeOrClose_WriteNothing)
{
    SetInt(Setting::SweeperParams, 0x3);
    SetInt(Setting::SweeperFileSizeLimit, 1000);
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        auto dialog = Open();
        // Changes a bit and the size rule before leaving, so a write to either setting would be
        // noticed.
        Check(*dialog, Dlg::IDC_KEEP_ENCLOSURES)->click();
        ChooseSize(*dialog, "less than", "7", "MBs");
        if (way == 0)
            Press(*dialog, IDCANCEL);
        else if (way == 1)
            dialog->reject(); // Escape
        else
            dialog->close();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(IntSetting(Setting::SweeperParams), 0x3);
        EXPECT_EQ(IntSetting(Setting::SweeperFileSizeLimit), 1000);
    }
}
