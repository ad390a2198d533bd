/*
 * Runs a wizard dialog over pages whose answers are scripted, and checks page order, button
 * states, finishing, cancelling, sizing and the painted header. Pages add their calls to a shared
 * log, while a callback given to RunModal clicks buttons or calls the wizard during the run. Each
 * page's answer to OnWizardNext steers both the jump to another page and whether Next is enabled
 * on arrival, so answers are set before the page concerned is shown. Pages are created when first
 * shown, and only created ones are asked about finish or cancel. The two header tests use a frame
 * directly, without running the dialog.
 */
#include "ModalRun.h"

#include "controls/CRavlinDib.h"
#include "controls/ControlsConstants.h"
#include "controls/WizardFrameWnd.h"
#include "controls/WizardManager.h"
#include "controls/WizardPage.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A page whose answers the test sets, logging what the wizard asks of it.
class ScriptedPage : public WizardPage {
public:
    // The cast gives the null pointer a type, so that the constructor taking a WizardManager is
    // chosen. The page starts without a manager and is given to one through AddPage.
    ScriptedPage(QStringList* log, const QString& name)
        : WizardPage(7000, static_cast<WizardManager*>(nullptr))
        , m_pLog(log)
        , m_sName(name)
    {
        SetPageCaption(name);
        // Smaller than the panel size used below, so that this page does not enlarge the window
        // unless a test resizes it.
        resize(200, 100);
    }

    // Not logged, unlike the other calls: the wizard also uses this answer to set the button
    // states, and the logs are kept to create, finish and cancel.
    int OnWizardNext() override { return m_nNext; }
    int OnWizardFinish() override
    {
        m_pLog->append(m_sName + ":finish");
        return m_nFinish;
    }
    int OnQueryCancel() override
    {
        m_pLog->append(m_sName + ":cancel");
        return m_nCancel;
    }
    int OnCreatePage() override
    {
        m_pLog->append(m_sName + ":create");
        return 1;
    }

    // A value from 0 up is the index of the page to go to; the named constants stand for the
    // special answers.
    int m_nNext = WIZARD_NEXT_IN_ORDER;
    // For both of these answers, 1 agrees and 0 keeps the wizard open.
    int m_nFinish = 1;
    int m_nCancel = 1;

private:
    // Not owned; it must outlive the page.
    QStringList* m_pLog;
    QString m_sName;
};

QPushButton* Button(WizardManager& wizard, int id)
{
    // Buttons are found by their numeric id as object name; a missing one gives null.
    return wizard.findChild<QPushButton*>(QString::number(id));
}

struct ButtonStates {
    bool back;
    bool next;
    bool finish;
};

// Compares the three buttons that depend on the current page. Cancel is left to the tests that
// need it.
void ExpectButtons(WizardManager& wizard, ButtonStates states)
{
    EXPECT_EQ(Button(wizard, ID_WIZARD_BACK)->isEnabled(), states.back);
    EXPECT_EQ(Button(wizard, ID_WIZARD_NEXT)->isEnabled(), states.next);
    EXPECT_EQ(Button(wizard, ID_WIZARD_FINISH)->isEnabled(), states.finish);
}

class Wizard : public ::testing::Test {
protected:
    ScriptedPage& AddPage(const QString& name)
    {
        m_aPages.append(std::make_shared<ScriptedPage>(&m_log, name));
        // The page is already in the list when its size is read, so ids start at 7001. The
        // returned reference stays valid as the list grows, because the page itself lives on the
        // heap.
        m_wizard.AddPage(m_aPages.last().get(), 7000 + int(m_aPages.size()));
        return *m_aPages.last();
    }

    QStringList m_log;
    QList<std::shared_ptr<ScriptedPage>> m_aPages;
    // Declared last and so destroyed first, while the pages it points to still exist.
    WizardManager m_wizard;
};

TEST_F(Wizard, SinglePage_BackAndNextOff_FinishFollowsThePage)
{
    // Both rounds expect Back and Next to be off, so only Finish can follow the page's flag. Each
    // round uses a fresh wizard, since the previous one has been closed.
    for (const int finishEnabled : { 0, 1 }) {
        SCOPED_TRACE(finishEnabled);
        QStringList log;
        ScriptedPage page(&log, "address");
        page.m_bFinishEnabled = finishEnabled;
        WizardManager wizard;
        wizard.AddPage(&page, 7001);
        const int result = RunModal<WizardManager>(wizard, [&](WizardManager& running) {
            ExpectButtons(running, { false, false, finishEnabled != 0 });
            EXPECT_EQ(running.windowTitle(), "address");
            Button(running, ID_WIZARD_CANCEL)->click();
        });
        EXPECT_EQ(result, IDCANCEL);
    }
}

// The first page's answer outweighs the page count: a second page exists, yet Next is off from the
// start. Finish is off too, as the page leaves its flag at the default.
TEST_F(Wizard, FirstPageAnsweringMinus2_BehavesAsTheOnlyPage)
{
    AddPage("first").m_nNext = WIZARD_SINGLE_PAGE;
    AddPage("second");
    RunModal<WizardManager>(m_wizard, [](WizardManager& running) {
        ExpectButtons(running, { false, false, false });
        running.CancelWizard();
    });
}

TEST_F(Wizard, NextByIndex_JumpsThere_BackReturns_FirstPageTurnsBackAndFinishOff)
{
    ScriptedPage& first = AddPage("first");
    AddPage("second");
    ScriptedPage& third = AddPage("third");
    // Index 2 skips the second page. The third page's answer of 5 is beyond the three pages, so
    // Next is off there and a direct OnWizardNext call changes nothing.
    first.m_nNext = 2;
    third.m_nNext = 5;
    third.m_bFinishEnabled = 1;
    const int result = RunModal<WizardManager>(m_wizard, [&](WizardManager& running) {
        ExpectButtons(running, { false, true, false });
        Button(running, ID_WIZARD_NEXT)->click();
        EXPECT_EQ(running.GetActivePage(), &third);
        // Holds the index of the page the wizard came from, not its id of 7001. This is why Back
        // leads to the first page and not to the skipped second one.
        EXPECT_EQ(third.m_nBackPageID, 0);
        ExpectButtons(running, { true, false, true });
        EXPECT_EQ(running.windowTitle(), "third");
        // An answer at or beyond the page count keeps the wizard where it is.
        running.OnWizardNext();
        EXPECT_EQ(running.GetActivePage(), &third);
        Button(running, ID_WIZARD_BACK)->click();
        EXPECT_EQ(running.GetActivePage(), &first);
        EXPECT_TRUE(first.isVisible());
        EXPECT_FALSE(third.isVisible());
        ExpectButtons(running, { false, true, false });
        Button(running, ID_WIZARD_CANCEL)->click();
    });
    EXPECT_EQ(result, IDCANCEL);
    // The page never shown was never made.
    EXPECT_EQ(
        m_log, QStringList({ "first:create", "third:create", "first:cancel", "third:cancel" }));
}

// The second page names a valid index, so Next stays on there. The third keeps its default answer,
// which turns Next off on arrival while Back stays on.
TEST_F(Wizard, ArrivingOnAPageAnsweringMinus1_TurnsNextOff)
{
    ScriptedPage& first = AddPage("first");
    ScriptedPage& second = AddPage("second");
    ScriptedPage& third = AddPage("third");
    first.m_nNext = 1;
    second.m_nNext = 2;
    RunModal<WizardManager>(m_wizard, [&](WizardManager& running) {
        Button(running, ID_WIZARD_NEXT)->click();
        EXPECT_EQ(running.GetActivePage(), &second);
        ExpectButtons(running, { true, true, false });
        Button(running, ID_WIZARD_NEXT)->click();
        EXPECT_EQ(running.GetActivePage(), &third);
        ExpectButtons(running, { true, false, false });
        running.CancelWizard();
    });
}

// The third page is never reached, so it is never asked. Visiting the second page is what makes
// its refusal count.
TEST_F(Wizard, Finish_AsksOnlyCreatedPages_AnyRefusalKeepsItOpen)
{
    ScriptedPage& first = AddPage("first");
    ScriptedPage& second = AddPage("second");
    AddPage("never shown");
    first.m_nNext = 1;
    second.m_nNext = 0;
    const int result = RunModal<WizardManager>(m_wizard, [&](WizardManager& running) {
        Button(running, ID_WIZARD_NEXT)->click();
        second.m_nFinish = 0;
        running.EndWizard();
        EXPECT_TRUE(running.isVisible());
        second.m_nFinish = 1;
        // The refused attempt also logged its calls. Clearing them shows that the next attempt
        // asks both pages again, including the first, which had already agreed.
        m_log.clear();
        running.EndWizard();
    });
    EXPECT_EQ(result, WIZARD_RESULT_FINISHED);
    EXPECT_EQ(m_log, QStringList({ "first:finish", "second:finish" }));
}

// While the page refuses, the button, Esc and the close box each ask it once and leave the wizard
// open. Once it agrees, Esc ends the run. The second page was never created and so does not appear
// in the log.
TEST_F(Wizard, CancelEscapeAndCloseBox_AskTheCreatedPages)
{
    ScriptedPage& first = AddPage("first");
    AddPage("second");
    first.m_nNext = 1;
    first.m_nCancel = 0;
    const int result = RunModal<WizardManager>(m_wizard, [&](WizardManager& running) {
        Button(running, ID_WIZARD_CANCEL)->click();
        QTest::keyClick(&running, Qt::Key_Escape);
        running.close();
        EXPECT_TRUE(running.isVisible());
        EXPECT_EQ(
            m_log, QStringList({ "first:create", "first:cancel", "first:cancel", "first:cancel" }));
        first.m_nCancel = 1;
        QTest::keyClick(&running, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(Wizard, WithoutPages_EndsWith2)
{
    // Called directly, not through RunModal: without pages there is nothing to show, and the call
    // must return by itself.
    EXPECT_EQ(m_wizard.DoModal(), IDCANCEL);
}

TEST_F(Wizard, Opening_SizesTheWindowAndPlacesButtonsAndPages)
{
    ScriptedPage& page = AddPage("only");
    m_wizard.SetHeaderSize(QSize(420, 55));
    m_wizard.SetPagePanelSize(QSize(420, 290));
    m_wizard.m_bNoCancel = 1;
    RunModal<WizardManager>(m_wizard, [&](WizardManager& running) {
        // The button band grows with the font from its 6 x 13 base units.
        const DialogUnits units(running.font());
        // Header, panel and button band are stacked: 55 + 290 + 80 = 425 where the font adds no
        // growth, with the buttons then starting at 425 - 32 = 393.
        const int height = 55 + 290 + units.GrowY(80);
        const QSize button = units.Grow(QSize(70, 22));
        const int top = height - units.GrowY(32);
        EXPECT_EQ(running.size(), QSize(420, height));
        EXPECT_EQ(Button(running, ID_WIZARD_BACK)->geometry(),
            QRect(QPoint(420 - units.GrowX(314), top), button));
        EXPECT_EQ(Button(running, ID_WIZARD_FINISH)->geometry(),
            QRect(QPoint(420 - units.GrowX(90), top), button));
        // m_bNoCancel disables the button but leaves it in place.
        EXPECT_FALSE(Button(running, ID_WIZARD_CANCEL)->isEnabled());
        WizardFrameWnd* frame = running.GetWizardFrame();
        // The frame covers the header and panel, 55 + 290 = 345, and the page starts right below
        // the header.
        EXPECT_EQ(frame->geometry(), QRect(0, 0, 420, 345));
        EXPECT_EQ(page.parentWidget(), frame);
        EXPECT_EQ(page.pos(), QPoint(0, 55));
        running.OnWizardFinish();
    });
}

TEST_F(Wizard, PageLargerThanThePanel_GrowsTheWindowInsteadOfBeingCut)
{
    // A page laid out in the dialog units of a wide font outgrows the panel's pixel size.
    ScriptedPage& page = AddPage("wide");
    // The page exceeds the 420 by 290 panel both ways, so its own size counts: the window becomes
    // 600 wide and the frame 55 + 400 = 455 high. The header height stays as set, and the buttons
    // keep their distance from the new right and bottom edges.
    page.resize(600, 400);
    m_wizard.SetHeaderSize(QSize(420, 55));
    m_wizard.SetPagePanelSize(QSize(420, 290));
    RunModal<WizardManager>(m_wizard, [&](WizardManager& running) {
        const DialogUnits units(running.font());
        const int height = 55 + 400 + units.GrowY(80);
        EXPECT_EQ(running.size(), QSize(600, height));
        EXPECT_EQ(running.GetWizardFrame()->geometry(), QRect(0, 0, 600, 455));
        EXPECT_EQ(page.pos(), QPoint(0, 55));
        EXPECT_EQ(Button(running, ID_WIZARD_FINISH)->geometry(),
            QRect(QPoint(600 - units.GrowX(90), height - units.GrowY(32)),
                units.Grow(QSize(70, 22))));
        running.OnWizardFinish();
    });
}

TEST_F(Wizard, Header_LargestFontUpTo10PointsThatFits_EqualGaps)
{
    WizardFrameWnd frame(&m_wizard);
    frame.m_aHeaderStrings = QStringList({ "Add a new feed", "Enter the address of the feed" });
    frame.SetFrameRect(QRect(0, 0, 300, 250));
    const int dpi = frame.logicalDpiY();
    const WizardFrameWnd::HeaderLayout layout = frame.LayoutHeader(dpi, 0);
    ASSERT_EQ(layout.m_aLines.size(), 2);
    // Repeats the font the header is expected to use, so line heights can be worked out
    // separately. Adding 36 before dividing by 72 rounds to the nearest pixel: 10 points at 96 dpi
    // give 996 / 72 = 13.
    auto heightAt = [dpi](int points) {
        QFont font("Tahoma");
        font.setPixelSize((points * dpi + 36) / 72);
        font.setWeight(QFont::Thin);
        return QFontMetrics(font).height();
    };
    ASSERT_LE(layout.m_nPoints, 10);
    EXPECT_LE(2 * heightAt(layout.m_nPoints), 50);
    // Below the limit of 10 points, the next size up must overflow the 50 pixel header; otherwise
    // a larger font would have fitted.
    if (layout.m_nPoints < 10) {
        EXPECT_GT(2 * heightAt(layout.m_nPoints + 1), 50);
    }
    const int gap = layout.m_aLines[0].top();
    EXPECT_EQ(gap, (50 - 2 * heightAt(layout.m_nPoints)) / 3);
    // QRect's bottom() is the last row inside the rectangle, so 1 is added to reach the first row
    // after it; right() below is treated the same way.
    EXPECT_EQ(layout.m_aLines[1].top() - (layout.m_aLines[0].bottom() + 1), gap);
    EXPECT_EQ(layout.m_aLines[0].left(), 30);
    EXPECT_EQ(layout.m_aLines[0].right() + 1, 330);

    // Lines that fit at no size stop at 1 point.
    frame.m_aHeaderStrings = QStringList(60, QStringLiteral("line"));
    EXPECT_EQ(frame.LayoutHeader(dpi, 0).m_nPoints, 1);
}

TEST_F(Wizard, HeaderPaint_WhiteBandLineAndImage)
{
    WizardFrameWnd frame(&m_wizard);
    frame.SetFrameRect(QRect(0, 0, 300, 250));
    // grab paints the widget at its current size, so it is made to match the frame rectangle.
    frame.resize(300, 250);
    frame.m_nHeaderBGImage = 9901;
    frame.m_aHeaderStrings = QStringList({ "Header" });
    const QImage shot = frame.grab().toImage();
    CRavlinDib bitmap(9901u, DIB_DRAW_NORMAL);
    const int top = (50 - bitmap.GetHeight()) / 2;
    // The image starts at x = 15 and is centred vertically in the 50 pixel header. Comparing two
    // pixels on a diagonal shows that it is drawn unscaled and the right way up.
    EXPECT_EQ(shot.pixel(15 + 1, top + 1), bitmap.GetBitmap().pixel(1, 1));
    EXPECT_EQ(shot.pixel(15, top), bitmap.GetBitmap().pixel(0, 0));
    EXPECT_EQ(shot.pixel(2, 2), qRgb(255, 255, 255));
    // Row 49 is the header's last, where the dividing line runs.
    EXPECT_EQ(shot.pixel(150, 49), qRgb(0, 0, 0));
    const WizardFrameWnd::HeaderLayout layout = frame.LayoutHeader(frame.logicalDpiY(), 6);
    // With 6 as the second argument the text starts at 31, against 30 for the 0 passed in the test
    // above.
    EXPECT_EQ(layout.m_aLines[0].left(), 6 + 25);
}

} // namespace
