/*
 * Checks the look and behaviour of CLumvioMenu from outside, through its actions, its painted
 * pixels and the commands it posts. The drawing tests fill a menu, paint it into an image without
 * opening it, and compare pixels at positions counted from the entry's own corner. Image strips
 * are generated with a known colour for each index, so one pixel tells which image was drawn. The
 * last test opens the menu for real: a click is queued first, then the menu is tracked, then the
 * owner's posted events are delivered and compared.
 */
#include "controller/CLumvioMenu.h"
#include "platform/ThreadMessage.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int ImageWidth = 16;

// Index 3 gives (46, 90, 179) and index 14 gives (178, 90, 102). Red does not equal green for a
// whole index, so these colours cannot pass IsGrey. Red would leave its range from index 21 on, so
// strips must stay shorter than that.
QColor ImageColour(int index)
{
    return QColor(10 + index * 12, 90, 200 - index * 7);
}

// A strip of solid images, image i in ImageColour(i); its bottom-left pixel is the
// transparent colour, so image 0 loses that one pixel only.
QString WriteImageStrip(const QTemporaryDir& dir, int count)
{
    QImage strip(ImageWidth * count, ImageWidth, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        for (int y = 0; y < ImageWidth; ++y) {
            for (int x = 0; x < ImageWidth; ++x)
                strip.setPixelColor(i * ImageWidth + x, y, ImageColour(i));
        }
    }
    // Set after the loops, which would otherwise paint over it.
    strip.setPixelColor(0, ImageWidth - 1, QColor(255, 0, 255));
    // The count is in the name, so strips of different lengths can lie side by side in one folder.
    const QString path = dir.filePath(QStringLiteral("strip%1.png").arg(count));
    strip.save(path);
    return path;
}

// Compares the whole text and returns the first match, or null when no entry has it.
QAction* Entry(CLumvioMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The image holds the whole menu; At counts from the entry's top left corner, so tests use the
// same coordinates whichever place the entry has.
struct Shot {
    QImage image;
    QRect rect;
    QColor At(int x, int y) const { return image.pixelColor(rect.left() + x, rect.top() + y); }
};

// The menu painted with the entry current (or none), and where the entry is.
Shot Grab(CLumvioMenu& menu, QAction* entry, QAction* current = nullptr)
{
    // The menu is not shown here, so it has to be given its size before painting and before the
    // entry's geometry is asked for.
    menu.resize(menu.sizeHint());
    // Null also clears a selection left by an earlier grab of the same menu.
    menu.setActiveAction(current);
    return { menu.grab().toImage(), menu.actionGeometry(entry) };
}

// Passing the colour's own red as the level leaves only the question whether it is a neutral grey,
// of whatever brightness.
bool IsGrey(const QColor& colour, int level)
{
    return colour.red() == level && colour.green() == level && colour.blue() == level;
}

// Pixels right of the text offset that differ from the fill: the text, and in an
// unselected entry the end of the strip (234 and lighter).
QList<QColor> TextPixels(const Shot& shot, const QColor& fill)
{
    QList<QColor> pixels;
    for (int y = 0; y < shot.rect.height(); ++y) {
        for (int x = CLumvioMenu::TEXT_OFFSET; x < shot.rect.width(); ++x) {
            // The comparison is exact, so the blended edge pixels of letters are collected as
            // well. Callers therefore look for at least one strong text pixel instead of expecting
            // the text colour everywhere.
            if (shot.At(x, y) != fill)
                pixels.append(shot.At(x, y));
        }
    }
    return pixels;
}

class LumvioMenuTest : public ::testing::Test {
protected:
    // The chooser is set on the class and not on one menu, so it is reset before each test body
    // runs.
    void SetUp() override { CLumvioMenu::SetChooser(nullptr); }

    // The framework makes a new fixture for each test, so strips written here are gone when that
    // test ends.
    QTemporaryDir m_dir;
};

// Text entries follow the font: a font height of 15 would give 22 pixels. The separator stays at
// 10 whatever the font is.
TEST_F(LumvioMenuTest, Measure_TextEntriesAndSeparators)
{
    CLumvioMenu menu;
    menu.InsertMenuW(0x100, 101, "Mark as read", -1);
    menu.InsertMenuW(0x900, 0, QString(), -1);
    menu.InsertMenuW(0x100, 102, "A much longer entry than the first", -1);
    menu.resize(menu.sizeHint());

    const QFontMetrics metrics(CLumvioMenu::GetItemFont());
    const QList<QAction*> entries = menu.actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(menu.actionGeometry(entries[0]).height(), metrics.height() + 7);
    EXPECT_EQ(menu.actionGeometry(entries[1]).height(), 10);
    EXPECT_EQ(menu.actionGeometry(entries[2]).height(), metrics.height() + 7);
    // Every entry is as wide as the widest, which is its text and 35 pixels.
    const int widest = metrics.horizontalAdvance("A much longer entry than the first") + 35;
    for (QAction* entry : entries)
        EXPECT_EQ(menu.actionGeometry(entry).width(), widest);
    // QRect's bottom is the last row inside it, so one more means the entries touch without a gap.
    EXPECT_EQ(menu.actionGeometry(entries[1]).top(), menu.actionGeometry(entries[0]).bottom() + 1);
}

TEST_F(LumvioMenuTest, Draw_PlainEntry_StripFromGreyToWhiteAndBlackText)
{
    CLumvioMenu menu;
    menu.InsertMenuW(0x100, 101, "Synchronize", -1);
    const Shot shot = Grab(menu, Entry(menu, "Synchronize"));

    // The top row holds no text.
    EXPECT_TRUE(IsGrey(shot.At(0, shot.rect.height() / 2), 179));
    EXPECT_TRUE(IsGrey(shot.At(0, shot.rect.height() - 1), 179));
    EXPECT_TRUE(IsGrey(shot.At(0, 0), 179));
    int previous = 179;
    for (int x = 1; x < CLumvioMenu::STRIP_WIDTH; ++x) {
        const QColor colour = shot.At(x, 0);
        EXPECT_TRUE(IsGrey(colour, colour.red())) << x;
        // Neighbouring columns may share a grey level, so the run must not get darker but need not
        // get lighter at each step.
        EXPECT_GE(colour.red(), previous) << x;
        previous = colour.red();
    }
    // With at least 246 in the last column, the step to pure white beside it is at most 9 levels.
    EXPECT_GT(previous, 245);
    EXPECT_EQ(shot.At(CLumvioMenu::STRIP_WIDTH, 0), QColor(Qt::white));
    EXPECT_EQ(shot.At(shot.rect.width() - 1, 0), QColor(Qt::white));

    const QList<QColor> text = TextPixels(shot, Qt::white);
    ASSERT_FALSE(text.isEmpty());
    // The end of the strip is also in the list, but at 234 or lighter it cannot meet this limit;
    // only dark text can.
    EXPECT_TRUE(
        std::any_of(text.begin(), text.end(), [](const QColor& c) { return c.value() < 128; }));
}

TEST_F(LumvioMenuTest, Draw_Separator_WhiteLineOverLightGreyLine)
{
    CLumvioMenu menu;
    menu.InsertMenuW(0x100, 101, "Above", -1);
    menu.InsertMenuW(0x900, 0, QString(), -1);
    menu.InsertMenuW(0x100, 102, "Below", -1);
    const Shot shot = Grab(menu, menu.actions().at(1));

    ASSERT_EQ(shot.rect.height(), 10);
    // The two lines have to cross the entry from its first to its last column, over the strip as
    // well as the white part.
    for (int x : { 0, 1, 20, 39, 40, shot.rect.width() - 1 }) {
        EXPECT_EQ(shot.At(x, 2), QColor(255, 255, 255)) << x;
        EXPECT_EQ(shot.At(x, 3), QColor(207, 207, 207)) << x;
    }
    // Around the lines the strip as in every entry.
    for (int y : { 0, 1, 4, 9 })
        EXPECT_TRUE(IsGrey(shot.At(0, y), 179)) << y;
}

TEST_F(LumvioMenuTest, Draw_Selected_BlueBarFromTheLeftEdgeWithWhiteText)
{
    CLumvioMenu menu;
    menu.InsertMenuW(0x100, 101, "Download", -1);
    menu.InsertMenuW(0x100, 102, "Play", -1);
    QAction* play = Entry(menu, "Play");
    const Shot shot = Grab(menu, play, play);

    const QColor blue(4, 8, 188);
    // The samples start at column 0 and include the corners, so a strip showing through or a
    // margin around the bar would fail.
    for (int y : { 0, shot.rect.height() / 2, shot.rect.height() - 1 }) {
        for (int x : { 0, 1, 19, 20, 29, shot.rect.width() - 1 })
            EXPECT_EQ(shot.At(x, y), blue) << x << "," << y;
    }
    const QList<QColor> text = TextPixels(shot, blue);
    ASSERT_FALSE(text.isEmpty());
    // The bar has a red of only 4, so a red above 200 has to come from the light text.
    EXPECT_TRUE(
        std::any_of(text.begin(), text.end(), [](const QColor& c) { return c.red() > 200; }));

    // The other entry stays unselected.
    const Shot other = Grab(menu, Entry(menu, "Download"), play);
    EXPECT_TRUE(IsGrey(other.At(0, 0), 179));
}

TEST_F(LumvioMenuTest, Draw_DisabledEntry_GreyTextAndNoBarAlsoWhenHovered)
{
    CLumvioMenu menu;
    menu.InsertMenuW(0x100, 101, "Enabled", -1);
    menu.InsertMenuW(0x100 | CLumvioMenu::MF_GRAYED, 102, "Disabled", -1);
    QAction* disabled = Entry(menu, "Disabled");

    // The first pass has no current entry, the second makes the disabled one current, as hovering
    // does.
    for (QAction* current : { static_cast<QAction*>(nullptr), disabled }) {
        const Shot shot = Grab(menu, disabled, current);
        // Without this check the second pass could succeed with nothing selected and prove nothing
        // about hovering.
        EXPECT_EQ(menu.activeAction(), current) << "a disabled entry can be the current one";
        EXPECT_TRUE(IsGrey(shot.At(0, shot.rect.height() / 2), 179));
        EXPECT_EQ(shot.At(CLumvioMenu::STRIP_WIDTH, 0), QColor(Qt::white));
        const QList<QColor> text = TextPixels(shot, Qt::white);
        ASSERT_FALSE(text.isEmpty());
        for (const QColor& colour : text) {
            // The limit of 192 excludes black text and also the selection blue, whose value is
            // 188; the low saturation excludes other tints.
            ASSERT_GE(colour.value(), 192) << colour.name().toStdString();
            ASSERT_LT(colour.saturation(), 20);
        }
        // The strip's end is 234 or lighter, so a pixel below 230 shows that the text was really
        // drawn.
        EXPECT_TRUE(
            std::any_of(text.begin(), text.end(), [](const QColor& c) { return c.value() < 230; }));
    }
}

TEST_F(LumvioMenuTest, Images_DrawnAtTwoTwoOnlyWithAListAndAnIndex)
{
    // Sixteen images have the indexes 0 to 15, so 40 below lies well outside the list.
    const QString strip = WriteImageStrip(m_dir, 16);
    CLumvioMenu menu;
    ASSERT_EQ(menu.SetImageList(strip, ImageWidth), 1);
    menu.InsertMenuW(0x100, 101, "With image", 3);
    menu.InsertMenuW(0x100, 102, "Without image", -1);
    menu.InsertMenuW(0x100, 103, "Beyond the list", 40);

    const Shot with = Grab(menu, Entry(menu, "With image"));
    // A 16 pixel image placed at (2, 2) ends at (17, 17). Both corners must show it, while (1, 1)
    // and (18, 2) just outside must not.
    EXPECT_EQ(with.At(2, 2), ImageColour(3));
    EXPECT_EQ(with.At(2 + ImageWidth - 1, 2 + ImageWidth - 1), ImageColour(3));
    EXPECT_TRUE(IsGrey(with.At(1, 1), with.At(1, 1).red()));
    EXPECT_NE(with.At(2 + ImageWidth, 2), ImageColour(3));
    for (const char* text : { "Without image", "Beyond the list" }) {
        const Shot without = Grab(menu, Entry(menu, text));
        // A grey pixel proves that no image is there, because no colour in the strip is grey.
        EXPECT_TRUE(IsGrey(without.At(2, 2), without.At(2, 2).red())) << text;
        EXPECT_TRUE(IsGrey(without.At(9, 9), without.At(9, 9).red())) << text;
    }
    EXPECT_EQ(menu.GetImageIndex(101), 3);
    EXPECT_EQ(menu.GetImageIndex(102), -1);

    // The same index as above but no image list: the entry must look like one without an image.
    CLumvioMenu noList;
    noList.InsertMenuW(0x100, 101, "With image", 3);
    const Shot plain = Grab(noList, Entry(noList, "With image"));
    EXPECT_TRUE(IsGrey(plain.At(2, 2), plain.At(2, 2).red()));
    EXPECT_TRUE(IsGrey(plain.At(9, 9), plain.At(9, 9).red()));

    // A missing file gives no images.
    CLumvioMenu missing;
    EXPECT_EQ(missing.SetImageList(m_dir.filePath("missing.png"), ImageWidth), 0);
    missing.InsertMenuW(0x100, 101, "With image", 3);
    const QColor corner = Grab(missing, Entry(missing, "With image")).At(2, 2);
    EXPECT_TRUE(IsGrey(corner, corner.red()));
}

TEST_F(LumvioMenuTest, Images_CheckedEntryShowsImageFourteenWhenTheListHasIt)
{
    struct Case {
        int images;
        bool shown;
    };
    // Image 14 is the fifteenth, so a list of 15 is the shortest that has it and a list of 14 ends
    // at index 13. The last case sets no list at all.
    for (const Case c :
        { Case { 16, true }, Case { 15, true }, Case { 14, false }, Case { 0, false } }) {
        CLumvioMenu menu;
        if (c.images > 0)
            menu.SetImageList(WriteImageStrip(m_dir, c.images), ImageWidth);
        menu.InsertMenuW(0x100 | CLumvioMenu::MF_CHECKED, 101, "Checked", -1);
        const Shot shot = Grab(menu, Entry(menu, "Checked"));
        if (c.shown) {
            EXPECT_EQ(shot.At(5, 5), ImageColour(14)) << c.images;
        } else {
            EXPECT_TRUE(IsGrey(shot.At(5, 5), shot.At(5, 5).red())) << c.images;
        }
    }

    // The command's own image is drawn over the check image.
    CLumvioMenu both;
    both.SetImageList(WriteImageStrip(m_dir, 16), ImageWidth);
    both.InsertMenuW(0x100 | CLumvioMenu::MF_CHECKED, 101, "Checked", 5);
    // Image 5 is (70, 90, 165) and the check image (178, 90, 102), so this pixel tells which of
    // them lies on top.
    EXPECT_EQ(Grab(both, Entry(both, "Checked")).At(5, 5), ImageColour(5));
}

TEST_F(LumvioMenuTest, Insert_EntriesInCallOrderWithTheirKinds)
{
    CLumvioMenu menu;
    auto* popup = new CLumvioMenu;
    popup->InsertMenuW(0x100, 201, "Inner", -1);
    menu.InsertMenuW(0x100, 101, "First", -1);
    menu.InsertMenuW(0x900, 0, QString(), -1);
    // This call passes a menu where the others pass a command number; the entry then reports 0 as
    // its command.
    menu.InsertMenuW(0x110, popup, "Submenu", -1);
    menu.InsertMenuW(0x100, 102, "Last", -1);

    const QList<QAction*> entries = menu.actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), "First");
    EXPECT_EQ(CLumvioMenu::GetCommandID(entries[0]), 101);
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->menu(), popup);
    EXPECT_EQ(entries[2]->text(), "Submenu");
    EXPECT_EQ(CLumvioMenu::GetCommandID(entries[2]), 0);
    EXPECT_EQ(entries[3]->text(), "Last");
    menu.resize(menu.sizeHint());
    // Strictly growing tops show that the layout keeps the order of the insert calls, not just the
    // action list.
    for (int i = 1; i < entries.size(); ++i)
        EXPECT_GT(menu.actionGeometry(entries[i]).top(), menu.actionGeometry(entries[i - 1]).top());

    // The submenu entry is drawn like the others, with its arrow at the right end.
    const Shot shot = Grab(menu, entries[2]);
    EXPECT_TRUE(IsGrey(shot.At(0, 0), 179));
    const QList<QColor> text = TextPixels(shot, Qt::white);
    EXPECT_FALSE(text.isEmpty());
}

// The owner window: keeps the commands posted to it.
class OwnerWindow : public QWidget {
public:
    // Thread messages are all taken as handled, but only WM_COMMAND is recorded, with the command
    // number from wParam. Other events go to QWidget as usual.
    bool event(QEvent* e) override
    {
        if (e->type() != ThreadMessageEvent::EventType())
            return QWidget::event(e);
        const auto* message = static_cast<ThreadMessageEvent*>(e);
        if (message->message() == WM_COMMAND)
            m_aCommands.push_back(int(message->wParam()));
        return true;
    }
    std::vector<int> m_aCommands;
};

// Once the menu is open, clicks the entry with the text, or closes the menu when none.
void ClickWhenOpen(const QString& text)
{
    // The timer fires once an event loop runs, so this must be called before the menu is tracked.
    // The text is captured by copy because the caller's string may be gone by then.
    QTimer::singleShot(0, [text] {
        auto* menu = dynamic_cast<CLumvioMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* entry = Entry(*menu, text);
        if (!entry) {
            menu->close();
            return;
        }
        // The geometry is in the menu's own coordinates, which is what the click expects.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    });
}

TEST_F(LumvioMenuTest, Track_ChosenCommandIsPostedToTheOwner)
{
    // One owner serves all the cases, so its list has to be emptied after each of them.
    OwnerWindow owner;
    const struct {
        const char* chosen;
        std::vector<int> posted;
    } cases[] = { { "Second", { 102 } }, { "", {} }, { "First", { 101 } } };
    for (const auto& c : cases) {
        CLumvioMenu menu(&owner);
        menu.InsertMenuW(0x100, 101, "First", -1);
        menu.InsertMenuW(0x900, 0, QString(), -1);
        menu.InsertMenuW(0x100, 102, "Second", -1);
        ClickWhenOpen(c.chosen);
        // The result is 1 in each case, also where no command is expected, so it does not tell
        // whether something was chosen.
        EXPECT_EQ(menu.TrackPopupMenu(CLumvioMenu::TPM_LEFTALIGN, QPoint(10, 10), &owner), 1);
        // Checked before the posted events are delivered: a command sent directly would already be
        // in the list.
        EXPECT_TRUE(owner.m_aCommands.empty()) << "posted, not sent";
        // Delivers what waits for the owner now, without running an event loop.
        QCoreApplication::sendPostedEvents(&owner);
        EXPECT_EQ(owner.m_aCommands, c.posted) << c.chosen;
        owner.m_aCommands.clear();
    }
}

} // namespace
