/*
 * Checks how RavlinWnd turns points tied to window corners into a frame polygon and a window
 * region, and how it paints a frame. Points are defined first, the polygon is computed from them
 * for a given rectangle, and the region is built from that and kept until it is detached or the
 * size changes. The frame test registers borders and corner pictures, then refers to them by the
 * returned indexes. A last test covers the debug dump of RavlinManager, which goes to a temporary
 * folder.
 */
#include "controls/RavlinManager.h"
#include "controls/RavlinWnd.h"
#include "framework/GlobalResourceCtrl.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each point sits exactly on its corner, and the last argument is the bevel. The points are
// defined counter-clockwise from the top left, and the polygon follows that order, so changing it
// would make the outline cross itself.
void DefineCorners(RavlinWnd& painter, int top, int bottom)
{
    painter.DefineFramePoints(QPoint(0, 0), RavlinWnd::TopLeft, RavlinWnd::TopLeft, top);
    painter.DefineFramePoints(QPoint(0, 0), RavlinWnd::BottomLeft, RavlinWnd::BottomLeft, bottom);
    painter.DefineFramePoints(QPoint(0, 0), RavlinWnd::BottomRight, RavlinWnd::BottomRight, bottom);
    painter.DefineFramePoints(QPoint(0, 0), RavlinWnd::TopRight, RavlinWnd::TopRight, top);
}

TEST(WindowRegion, FourBevelledCorners_GiveTheOctagon)
{
    RavlinWnd painter;
    DefineCorners(painter, 3, 3);
    const QRect client(0, 0, 200, 100);
    // A bevel of 3 replaces a corner by two points 3 pixels along its edges: bottom left (0, 100)
    // becomes (0, 97) and (3, 100). The far edges are at the full width and height, 200 and 100.
    EXPECT_EQ(painter.BuildFramePolygon(client, 0),
        QPolygon({ { 3, 0 }, { 0, 3 }, { 0, 97 }, { 3, 100 }, { 197, 100 }, { 200, 97 }, { 200, 3 },
            { 197, 0 } }));
    // Reversed swaps the two points of each corner.
    EXPECT_EQ(painter.BuildFramePolygon(client, 1),
        QPolygon({ { 0, 3 }, { 3, 0 }, { 3, 100 }, { 0, 97 }, { 200, 97 }, { 197, 100 }, { 197, 0 },
            { 200, 3 } }));
}

TEST(WindowRegion, SquareTopCorners_GiveSixPoints)
{
    RavlinWnd painter;
    DefineCorners(painter, 0, 3);
    // A bevel of 0 gives one point per corner, so two square and two bevelled corners make 2 + 4
    // points.
    EXPECT_EQ(painter.BuildFramePolygon(QRect(0, 0, 200, 100), 0),
        QPolygon({ { 0, 0 }, { 0, 97 }, { 3, 100 }, { 197, 100 }, { 200, 97 }, { 200, 0 } }));
}

TEST(WindowRegion, SameRectangleTwice_NullUntilDetached_MaskLeavesTheCornerOut)
{
    RavlinWnd painter;
    DefineCorners(painter, 3, 3);
    const QRect client(0, 0, 200, 100);
    const QRegion* region = painter.UpdateWndRegion(client, 0);
    ASSERT_NE(region, nullptr);
    // Null means that nothing changed for this rectangle, so the caller need not set the window's
    // region again.
    EXPECT_EQ(painter.UpdateWndRegion(client, 0), nullptr);

    QWidget window;
    window.resize(200, 100);
    window.setMask(painter.DetachRegion());
    // Detaching gives the region away, so the same rectangle now has to be built anew.
    ASSERT_NE(painter.UpdateWndRegion(client, 0), nullptr);
    const QRegion mask = window.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    // The bevel runs from (3, 0) to (0, 3), where x + y is 3, so (2, 2) lies just inside it and
    // (0, 0) outside.
    EXPECT_TRUE(mask.contains(QPoint(2, 2)));
    EXPECT_TRUE(mask.contains(QPoint(100, 50)));
    EXPECT_FALSE(mask.contains(QPoint(199, 0)));
    EXPECT_FALSE(mask.contains(QPoint(200, 50)));

    // A new size gives a new region without a detach.
    EXPECT_NE(painter.UpdateWndRegion(QRect(0, 0, 300, 100), 0), nullptr);
    QRegion copy(QRect(0, 0, 5, 5));
    // The rectangle equals the one of the last update, so there is no new region and the caller's
    // copy is left untouched.
    painter.GetWndRegion(&copy, QRect(0, 0, 300, 100), 0);
    EXPECT_EQ(copy, QRegion(QRect(0, 0, 5, 5)));
}

TEST(WindowRegion, SixtyBevelledPoints_AllReachThePolygon)
{
    RavlinWnd painter;
    for (int i = 0; i < 60; ++i) {
        // Cycles through the corner values 1 to 4. Every point has a bevel and so adds two polygon
        // points, 120 for 60.
        const auto corner = static_cast<RavlinWnd::CornerType>(1 + i % 4);
        painter.DefineFramePoints(QPoint(i % 7, i % 5), corner, corner, 4);
    }
    EXPECT_EQ(painter.BuildFramePolygon(QRect(0, 0, 400, 300), 0).size(), 120);
    EXPECT_NE(painter.UpdateWndRegion(QRect(0, 0, 400, 300), 0), nullptr);
    painter.ResetFramePoints();
    EXPECT_TRUE(painter.BuildFramePolygon(QRect(0, 0, 400, 300), 0).isEmpty());
}

TEST(WindowFrame, DrawFrame_FillsAroundTheHole_BordersAndCornersByPixels)
{
    RavlinWnd painter;
    painter.m_clrDefaultBackground = RGBRef(0, 0, 200);
    painter.m_clrDefaultTransparent = CLR_SKIN_MAGENTA;
    const int border = painter.AddBorder({ RGBRef(255, 0, 0), RGBRef(0, 255, 0) }, 2);
    // A 2 x 2 corner: column 0 is red, magenta; column 1 is white, black.
    const int corner = painter.AddCorner(
        { { RGBRef(255, 0, 0), CLR_SKIN_MAGENTA }, { RGBRef(255, 255, 255), RGBRef(0, 0, 0) } },
        QSize(2, 2), RavlinWnd::BottomRight);
    // A border runs from its point toward the next one, and Downward stacks its second colour
    // below the first. An index of -1 means no border or no corner.
    painter.AddDrawingPoint(QPoint(2, 2), border, RavlinWnd::Downward, -1);
    painter.AddDrawingPoint(QPoint(12, 2), -1, 0, corner);

    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        QPainter dc(&image);
        // With a null list the frame uses the points added above.
        painter.DrawFrame(&dc, QRect(0, 0, 16, 16), QRect(6, 6, 4, 4), nullptr, 0, 0);
    }
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 200));
    EXPECT_EQ(image.pixel(7, 7), QColor(Qt::gray).rgb()); // the hole
    // Two lines from (2, 2) toward (12, 2), the second one pixel down; end pixel left out.
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(11, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 3), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(11, 3), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 4), qRgb(0, 0, 200));
    // The bottom-right corner ends at (12, 2): columns 11 and 12, rows 1 and 2.
    EXPECT_EQ(image.pixel(11, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(12, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(12, 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(11, 2), qRgb(255, 0, 0)); // magenta left out
    // The last point's border would run back to the first; it has none.
    EXPECT_EQ(image.pixel(12, 3), qRgb(0, 0, 200));

    // Unknown border and corner indexes draw nothing.
    QList<__DrawingPoint*> stray;
    __DrawingPoint point;
    point.x = 1;
    point.y = 1;
    // One border and one corner were registered, so index 9 is out of range for both.
    point.nBorderIndex = 9;
    point.nCornerIndex = 9;
    stray.append(&point);
    QPainter dc(&image);
    // Both rectangles are empty, so the fill colour (1, 1, 1) must not show up either.
    painter.DrawFrame(&dc, QRect(), QRect(), &stray, RGBRef(1, 1, 1), 0);
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 200));
}

TEST(RavlinManagerDebug, DumpOnEmptyMap_AppendsSeparatorAndTimeOnly)
{
    QTemporaryDir dir;
    // The test owns the registry object and deletes it at the end. The path is set before the
    // first dump so that Dump.log lands in the temporary folder.
    std::unique_ptr<GlobalResourceCtrl> registry(GlobalResourceCtrl::GetGlobalResourceCtrl());
    GlobalResourceCtrl::SetGlobalLumPath(dir.path());
    EXPECT_EQ(RavlinManager::AddDebugPoint(7), 0);
    RavlinManager::RemoveDebugPoint(7);
    EXPECT_TRUE(RavlinManager::m_mDebugLocID2FuncID.isEmpty());
    RavlinManager::DumpDebugPoints();
    RavlinManager::DumpDebugPoints();
    QFile file(dir.filePath("Dump.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString entry
        = "-----------------------------\\nDump Time : \\d\\d/\\d\\d/\\d+@\\d\\d:\\d\\d\\n";
    const QString text = QString::fromUtf8(file.readAll());
    // The entry is expected twice between the anchors, which shows that the second dump appended
    // to the file and that neither wrote any debug points.
    EXPECT_TRUE(QRegularExpression("^" + entry + entry + "$").match(text).hasMatch())
        << text.toStdString();
}

} // namespace
