/*
 * Runs a settings sheet as a modal dialog and checks which pages it applies, in what order, and
 * with what result it ends. The fixture puts three pages that write to one shared log into a
 * sheet. A test then opens the sheet through RunModal, whose callback edits pages and clicks
 * buttons while the sheet is open. The result RunModal returns and the order of names in the log
 * are the evidence. A page takes part in applying only once it has been initialised by being
 * shown, so most tests that expect all three names open all the tabs first.
 */
#include "ModalRun.h"

#include "controls/ControlsConstants.h"
#include "controls/SettingsManager.h"
#include "controls/SettingsPage.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A page that logs its apply steps and answers as told.
class LoggingPage : public SettingsPage {
public:
    LoggingPage(QStringList* log, const QString& name)
        : SettingsPage(6000)
        , m_pLog(log)
        , m_sName(name)
    {
        setWindowTitle(name);
        m_pEdit = new QLineEdit(this);
    }

    // Imitates a user's change: the flag is raised first, because the manager is then told to look
    // for changes. The manager pointer is used unchecked, so call this only on a page that a sheet
    // has taken in.
    void Edit()
    {
        m_bModified = 1;
        m_pSettingsManager->CheckContentChange();
    }

    int OnPrefApply() override
    {
        // Logged before the answer is decided, so a page that refuses still appears in the log as
        // asked.
        m_pLog->append(m_sName);
        if (!m_nAnswer)
            return 0;
        // Cleared only on success; a refusing page keeps its flag.
        m_bModified = 0;
        return 1;
    }

    // 1 accepts the apply step, 0 refuses it.
    int m_nAnswer = 1;
    QLineEdit* m_pEdit = nullptr;

private:
    // Not owned; the list must outlive the page.
    QStringList* m_pLog;
    QString m_sName;
};

class SettingsSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list owns the pages and the sheet gets bare pointers. The unique_ptr turns into a
        // shared_ptr on append, since QList needs elements it can copy.
        for (const char* name : { "first", "second", "third" }) {
            m_aPages.append(std::make_unique<LoggingPage>(&m_log, name));
            m_sheet.AddPage(m_aPages.last().get(), 6000);
        }
        m_sheet.SetManagerCaption("Lumvio Settings");
    }

    // Opens every tab once, so every page is initialised.
    static void ShowAllTabs(SettingsManager& sheet)
    {
        // Counts down, so three tabs are visited as 2, 1, 0 and the sheet ends on its first page,
        // the one it opened with.
        for (int i = sheet.GetPropertySheet()->count() - 1; i >= 0; --i)
            sheet.GetPropertySheet()->setCurrentIndex(i);
    }

    static QPushButton* Button(SettingsManager& sheet, int id)
    {
        // Buttons carry their numeric id as object name. An id without a button gives null, which
        // callers here would dereference.
        return sheet.findChild<QPushButton*>(QString::number(id));
    }

    LoggingPage& Page(int index) { return *m_aPages[index]; }

    // Declared first and so destroyed last, because the pages hold a pointer to it.
    QStringList m_log;
    // Declared before the sheet, so the pages outlive it as callers' pages do.
    QList<std::shared_ptr<LoggingPage>> m_aPages;
    SettingsManager m_sheet;
};

// Nothing is edited, so OK closes the sheet without asking a page to apply and the result says
// unchanged.
TEST_F(SettingsSheet, UntouchedOk_Returns1001_AppliesNothing_WindowCentred)
{
    const int result = RunModal<SettingsManager>(m_sheet, [](SettingsManager& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Lumvio Settings");
        // The frame and the button band grow with the font from its 6 x 13 base units.
        const DialogUnits units(sheet.font());
        // The 500 by 400 part is fixed and only the added 20 and 35 scale. Where the font adds no
        // growth, the window is 520 by 435, the tab area 402 high and the button row starts at
        // 408.
        const int width = 500 + units.GrowX(20);
        const int height = 400 + units.GrowY(35);
        EXPECT_EQ(sheet.size(), QSize(width, height));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The screen's own origin is added because a primary screen need not start at 0, 0.
        EXPECT_EQ(sheet.pos(),
            QPoint(screen.x() + (screen.width() - width) / 2,
                screen.y() + (screen.height() - height) / 2));
        ASSERT_NE(
            sheet.findChild<QTabWidget*>(QString::number(IDC_SETTINGS_PROPERTY_SHEET)), nullptr);
        EXPECT_EQ(
            sheet.GetPropertySheet()->geometry(), QRect(0, 0, width, height - units.GrowY(33)));
        const QSize button = units.Grow(QSize(70, 20));
        const int top = height - units.GrowY(27);
        EXPECT_EQ(Button(sheet, ID_SETTINGS_OK)->geometry(),
            QRect(QPoint(width - units.GrowX(224), top), button));
        EXPECT_EQ(Button(sheet, ID_SETTINGS_APPLY)->geometry(),
            QRect(QPoint(width - units.GrowX(80), top), button));
        EXPECT_FALSE(Button(sheet, ID_SETTINGS_APPLY)->isEnabled());
        Button(sheet, ID_SETTINGS_OK)->click();
    });
    EXPECT_EQ(result, SETTINGS_RESULT_UNCHANGED);
    EXPECT_TRUE(m_log.isEmpty());
}

// Apply walks the pages from last to first, while OK walks them from first to last, so the log's
// order shows which button did the work. One edited page is enough to have all initialised pages
// applied.
TEST_F(SettingsSheet, EditApplyThenOk_AppliesLastToFirstOnce_Returns1000)
{
    const int result = RunModal<SettingsManager>(m_sheet, [this](SettingsManager& sheet) {
        ShowAllTabs(sheet);
        Page(0).Edit();
        EXPECT_TRUE(Button(sheet, ID_SETTINGS_APPLY)->isEnabled());
        Button(sheet, ID_SETTINGS_APPLY)->click();
        EXPECT_FALSE(Button(sheet, ID_SETTINGS_APPLY)->isEnabled());
        EXPECT_TRUE(sheet.isVisible());
        // Nothing is modified any more, so OK adds no names to the log, yet the result still
        // reports the earlier Apply.
        Button(sheet, ID_SETTINGS_OK)->click();
    });
    EXPECT_EQ(result, SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(m_log, QStringList({ "third", "second", "first" }));
}

// Only the middle page is edited, but all three are applied, in tab order.
TEST_F(SettingsSheet, EditThenOk_AppliesFirstToLast_Returns1000)
{
    const int result = RunModal<SettingsManager>(m_sheet, [this](SettingsManager& sheet) {
        ShowAllTabs(sheet);
        Page(1).Edit();
        Button(sheet, ID_SETTINGS_OK)->click();
    });
    EXPECT_EQ(result, SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(m_log, QStringList({ "first", "second", "third" }));
}

TEST_F(SettingsSheet, CancelEscapeAndCloseBox_Return2_ApplyNothing)
{
    const struct {
        const char* name;
        std::function<void(SettingsManager&)> close;
    } ways[] = {
        { "Cancel", [](SettingsManager& sheet) { Button(sheet, ID_SETTINGS_CANCEL)->click(); } },
        { "Esc", [](SettingsManager& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); } },
        { "close box", [](SettingsManager& sheet) { sheet.close(); } },
    };
    // A closed sheet cannot serve the next way of closing, so each round builds its own log, page
    // and sheet, in that order, and they are destroyed in reverse.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QStringList log;
        LoggingPage page(&log, "only");
        SettingsManager sheet;
        sheet.AddPage(&page, 6000);
        const int result = RunModal<SettingsManager>(sheet, [&](SettingsManager& running) {
            // The edit gives the sheet something to lose; without it an empty log would prove
            // little.
            page.Edit();
            way.close(running);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(log.isEmpty());
    }
}

TEST_F(SettingsSheet, RefusingPage_KeepsTheSheetOpen_EarlierPagesHaveApplied)
{
    // The middle page refuses, so a walk from either end reaches one page before it and leaves one
    // page unasked.
    Page(1).m_nAnswer = 0;
    const int result = RunModal<SettingsManager>(m_sheet, [this](SettingsManager& sheet) {
        ShowAllTabs(sheet);
        Page(2).Edit();
        Button(sheet, ID_SETTINGS_OK)->click();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(m_log, QStringList({ "first", "second" }));
        // Apply stops at the refusing page too, counting from the last page.
        m_log.clear();
        Button(sheet, ID_SETTINGS_APPLY)->click();
        EXPECT_EQ(m_log, QStringList({ "third", "second" }));
        // The third page has applied and cleared its flag by now, but the walk did not finish, so
        // Apply stays enabled.
        EXPECT_TRUE(Button(sheet, ID_SETTINGS_APPLY)->isEnabled());
        Button(sheet, ID_SETTINGS_CANCEL)->click();
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(SettingsSheet, PageNeverShown_IsNotApplied)
{
    const int result = RunModal<SettingsManager>(m_sheet, [this](SettingsManager& sheet) {
        EXPECT_EQ(Page(0).m_bInitialized, 1);
        EXPECT_EQ(Page(2).m_bInitialized, 0);
        Page(0).Edit();
        // Set directly, without telling the manager. Even a page marked as modified is skipped if
        // it was never initialised.
        Page(2).m_bModified = 1;
        Button(sheet, ID_SETTINGS_OK)->click();
    });
    EXPECT_EQ(result, SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(m_log, QStringList({ "first" }));
}

TEST_F(SettingsSheet, EnterInsideAPage_ClosesNothing)
{
    const int result = RunModal<SettingsManager>(m_sheet, [this](SettingsManager& sheet) {
        Page(0).m_pEdit->setFocus();
        // Key_Return is the main key and Key_Enter the keypad's; one goes to the edit field and
        // the other to the sheet itself.
        QTest::keyClick(Page(0).m_pEdit, Qt::Key_Return);
        QTest::keyClick(&sheet, Qt::Key_Enter);
        EXPECT_TRUE(sheet.isVisible());
        Button(sheet, ID_SETTINGS_CANCEL)->click();
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(SettingsSheet, PagesStayTheCallers_AfterTheSheetIsGone)
{
    QStringList log;
    LoggingPage page(&log, "kept");
    {
        // The inner scope destroys the sheet while the page lives on. A QWidget deletes its
        // children, so a page on the stack must have lost its parent by then.
        SettingsManager sheet;
        sheet.AddPage(&page, 6000);
        RunModal<SettingsManager>(
            sheet, [](SettingsManager& running) { Button(running, ID_SETTINGS_OK)->click(); });
    }
    EXPECT_EQ(page.parent(), nullptr);
    EXPECT_EQ(page.m_pEdit->parent(), &page);
}

} // namespace
