// The tree-list control against Qt's QTreeWidget on the same 10,000 rows (100 top rows,
// 900 children, 9,000 grandchildren; three text columns) in an 800 x 600 window:
//   (1) insert and sort: our cumulative fill and FinishCumulativeInsertion, against
//       addTopLevelItems of the built items and sortItems;
//   (2) collapse and expand all, each followed by a render;
//   (3) scroll from top to bottom a page at a time, rendering each page into an image;
//   (4) 500 single sorted insertions (ours select and show each new row), then a render.
// QTreeWidget runs at its fastest: uniform row heights, 17-pixel rows like ours, the same
// font. Rounds alternate which side goes first, so that a busy machine slows both alike;
// the median of each phase counts. Prints the medians and a "ratio:" line per phase and
// for the total (ours / QTreeWidget; at or below 1.0 is the goal).
//   treelist_vs_qtreewidget [rounds]
#include "controls/RowItem.h"
#include "controls/TreeListCtrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Rows per run: 100 tops, each with 9 children of 10 grandchildren, so 100 * (1 + 9 * (1 + 10)) =
// 10,000. RunOurs repeats this sum in its final check.
constexpr int TopRows = 100;
constexpr int ChildrenPerTop = 9;
constexpr int GrandchildrenPerChild = 10;
constexpr int Columns = 3;
constexpr int SortedInsertions = 500;
constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;
constexpr int RowHeight = 17;
constexpr int DefaultRounds = 7;

// PhaseCount sizes the arrays of times and names, so a new phase goes before it, with a name at
// the same place in PhaseNames and a timing in both RunOurs and RunPeer.
enum Phase { InsertSort, CollapseExpand, ScrollRender, SortedInserts, PhaseCount };
const char* const PhaseNames[PhaseCount]
    = { "insert_sort", "collapse_expand", "scroll_render", "sorted_inserts" };

// Deterministic texts in no sorted order.
struct Texts {
    // The seed is fixed and each run starts its own Texts. As both sides ask for rows in the same
    // order, they get the same texts in every round.
    quint32 m_nState = 12345;
    quint32 Next()
    {
        // The arithmetic wraps modulo 2^32. The low bits of such a generator repeat after short
        // periods, so the lowest eight are dropped and 24-bit numbers come out.
        m_nState = m_nState * 1103515245u + 12345u;
        return m_nState >> 8;
    }
    std::array<QString, Columns> Row(const char* kind)
    {
        // One draw feeds all three columns. The first is 13884438, which gives "Channel 84438 1",
        // "884438" and "05/23/24@06:00". Days stay within 1 to 28 and hours within 0 to 23, both
        // padded to two digits.
        const quint32 n = Next();
        return { QStringLiteral("%1 %2 %3").arg(QLatin1String(kind)).arg(n % 100000).arg(n % 7),
            QString::number(n % 1000000),
            QStringLiteral("05/%1/24@%2:00")
                .arg(n % 28 + 1, 2, 10, QLatin1Char('0'))
                .arg(n % 24, 2, 10, QLatin1Char('0')) };
    }
};

double Milliseconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

// --- Our control ---

RowItem* MakeRow(TreeListCtrl& list, const std::array<QString, Columns>& texts)
{
    RowItem* row = list.CreateRow();
    for (int column = 0; column < Columns; ++column)
        row->SetTextColumn(column, texts[column], -1, 0, -1);
    return row;
}

// Builds a new control for every call, so no round inherits rows or scroll position from another.
// The phases build on each other within the call: the rows of the first are collapsed, scrolled
// and added to by the later ones. processEvents runs between the timed parts so that events left
// pending by one are not charged to the next.
std::array<double, PhaseCount> RunOurs(QImage& image)
{
    std::array<double, PhaseCount> times {};
    TreeListCtrl list;
    list.resize(WindowWidth, WindowHeight);
    list.InsertHeaderColumn(0, 320, QStringLiteral("Name"), TLCF_TREE_COLUMN, -1, -1, -1);
    list.InsertHeaderColumn(1, 160, QStringLiteral("Size"), 0, -1, -1, -1);
    list.InsertHeaderColumn(2, 200, QStringLiteral("Date"), 0, -1, -1, -1);
    list.show();
    QCoreApplication::processEvents();
    Texts texts;

    times[InsertSort] = Milliseconds([&] {
        for (int t = 0; t < TopRows; ++t) {
            RowItem* top = MakeRow(list, texts.Row("Channel"));
            // A parent goes in before its children, since InsertRow takes the parent row. The last
            // argument is 1 throughout the fill and 0 for the sorted insertions further down.
            list.InsertRow(top, nullptr, 1);
            for (int c = 0; c < ChildrenPerTop; ++c) {
                RowItem* child = MakeRow(list, texts.Row("Folder"));
                list.InsertRow(child, top, 1);
                for (int g = 0; g < GrandchildrenPerChild; ++g)
                    list.InsertRow(MakeRow(list, texts.Row("Episode")), child, 1);
            }
        }
        // Kept inside the timed part because the peer's time includes its sortItems call.
        list.FinishCumulativeInsertion();
    });
    QCoreApplication::processEvents();

    times[CollapseExpand] = Milliseconds([&] {
        // The first argument is 0 to collapse and 1 to expand. Expanding comes second so that the
        // scroll phase has all 10,000 rows to pass through.
        list.ExpandAllRows(0, 0);
        list.render(&image);
        list.ExpandAllRows(1, 0);
        list.render(&image);
    });
    QCoreApplication::processEvents();

    int pages = 0;
    times[ScrollRender] = Milliseconds([&] {
        list.OnVScroll(TLSB_TOP, 0);
        for (;;) {
            list.render(&image);
            ++pages;
            // The page is rendered before the scroll, so the last one is drawn and counted too. A
            // page down that leaves the offset unchanged means the bottom is reached; if
            // everything fitted, the loop would end with one page.
            const int before = list.m_nVScrollOffset;
            list.OnVScroll(TLSB_PAGEDOWN, 0);
            if (list.m_nVScrollOffset == before)
                break;
        }
    });
    QCoreApplication::processEvents();

    // Same seed and constants as in RunPeer, so both sides draw the same numbers for choosing
    // parents.
    quint32 pick = 777;
    times[SortedInserts] = Milliseconds([&] {
        for (int i = 0; i < SortedInsertions; ++i) {
            pick = pick * 1664525u + 1013904223u;
            // The first draw is 2307240148; shifted by 8 it is 9012656, and modulo 100 rows that
            // picks index 56. The size is read anew each time because every third insertion adds a
            // top row.
            RowItem* top = list.m_aRows.at(int((pick >> 8) % list.m_aRows.size()));
            // A null parent means a top row. By i % 3 the new row goes to the top level (167
            // times), under the picked top row (167) or under one of that row's children (166). A
            // top row added by this loop may have no children yet; then the row goes under it
            // directly, which also avoids a modulo by zero.
            RowItem* parent = nullptr;
            if (i % 3 == 1)
                parent = top;
            else if (i % 3 == 2 && !top->m_aChildren.isEmpty())
                parent = top->m_aChildren.at(int((pick >> 16) % top->m_aChildren.size()));
            else if (i % 3 == 2)
                parent = top;
            list.InsertRow(MakeRow(list, texts.Row("New")), parent, 0);
        }
        list.render(&image);
    });
    // Here m_nVirtualHeight is compared as a number of rows, not pixels: 10,000 + 500 = 10,500. A
    // mismatch prints a message and the timings are still returned.
    if (list.m_nVirtualHeight
        != TopRows * (1 + ChildrenPerTop * (1 + GrandchildrenPerChild)) + SortedInsertions)
        std::puts("ours: unexpected row count");
    // Static, so the line is printed in the first round and not again.
    static bool reported = false;
    if (!reported) {
        std::printf("ours: %d pages of %d px rows\n", pages, list.m_nRowHeight);
        reported = true;
    }
    return times;
}

// --- QTreeWidget ---

// Every row as high as ours, without measuring its content.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the width the base class works out and replaces the height: a hint of 120 x 22 becomes
    // 120 x 17.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), RowHeight);
    }
};

// The item has no parent yet and belongs to the caller until addChild, addTopLevelItem or
// addTopLevelItems hands it to a parent or the tree, which then deletes it.
QTreeWidgetItem* MakeItem(const std::array<QString, Columns>& texts)
{
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < Columns; ++column)
        item->setText(column, texts[column]);
    return item;
}

// Mirrors RunOurs step by step: same window size, column widths, texts and phase order. A change
// to a phase on one side needs its counterpart here, or the ratios no longer compare the same
// work.
std::array<double, PhaseCount> RunPeer(QImage& image, const QFont& font)
{
    std::array<double, PhaseCount> times {};
    QTreeWidget tree;
    tree.resize(WindowWidth, WindowHeight);
    tree.setFont(font);
    tree.setColumnCount(Columns);
    tree.setHeaderLabels(
        { QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date") });
    tree.header()->resizeSection(0, 320);
    tree.header()->resizeSection(1, 160);
    tree.header()->resizeSection(2, 200);
    tree.setUniformRowHeights(true);
    FixedHeightDelegate delegate;
    // The tree does not take ownership of the delegate, so it can live on the stack beside it.
    tree.setItemDelegate(&delegate);
    tree.show();
    QCoreApplication::processEvents();
    Texts texts;

    times[InsertSort] = Milliseconds([&] {
        // The branches are built while detached from the tree and added in one call, which spares
        // the view a notification for each item. Sorting is still off here, so sortItems does the
        // ordering once.
        QList<QTreeWidgetItem*> tops;
        tops.reserve(TopRows);
        for (int t = 0; t < TopRows; ++t) {
            QTreeWidgetItem* top = MakeItem(texts.Row("Channel"));
            for (int c = 0; c < ChildrenPerTop; ++c) {
                QTreeWidgetItem* child = MakeItem(texts.Row("Folder"));
                for (int g = 0; g < GrandchildrenPerChild; ++g)
                    child->addChild(MakeItem(texts.Row("Episode")));
                top->addChild(child);
            }
            tops.append(top);
        }
        tree.addTopLevelItems(tops);
        tree.sortItems(0, Qt::AscendingOrder);
    });
    QCoreApplication::processEvents();

    times[CollapseExpand] = Milliseconds([&] {
        tree.collapseAll();
        tree.render(&image);
        // Items of a QTreeWidget start out collapsed, so this call is also what opens the tree for
        // the scroll phase.
        tree.expandAll();
        tree.render(&image);
    });
    QCoreApplication::processEvents();

    int pages = 0;
    times[ScrollRender] = Milliseconds([&] {
        QScrollBar* bar = tree.verticalScrollBar();
        bar->setValue(0);
        for (;;) {
            tree.render(&image);
            ++pages;
            const int before = bar->value();
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            // The scroll bar clamps at its maximum, so an unchanged value means the last page has
            // been drawn.
            if (bar->value() == before)
                break;
        }
    });
    // Turned on only now, outside the timed part, so that the bulk fill is not slowed and the
    // single insertions below are sorted. Enabling sorts by the header's current indicator, so the
    // next line sets column 0 ascending explicitly.
    tree.setSortingEnabled(true);
    tree.sortByColumn(0, Qt::AscendingOrder);
    QCoreApplication::processEvents();

    quint32 pick = 777;
    times[SortedInserts] = Milliseconds([&] {
        for (int i = 0; i < SortedInsertions; ++i) {
            pick = pick * 1664525u + 1013904223u;
            QTreeWidgetItem* top
                = tree.topLevelItem(int((pick >> 8) % quint32(tree.topLevelItemCount())));
            QTreeWidgetItem* item = MakeItem(texts.Row("New"));
            if (i % 3 == 0)
                tree.addTopLevelItem(item);
            else if (i % 3 == 1)
                top->addChild(item);
            else if (top->childCount() > 0)
                top->child(int((pick >> 16) % quint32(top->childCount())))->addChild(item);
            else
                top->addChild(item);
        }
        tree.render(&image);
    });
    static bool reported = false;
    if (!reported) {
        std::printf("QTreeWidget: %d pages of %d px rows\n", pages,
            tree.visualItemRect(tree.topLevelItem(0)).height());
        reported = true;
    }
    return times;
}

// Takes a copy, so sorting leaves the caller's round order alone. Needs at least one value. Seven
// values give index 3, the middle; four give index 2, the upper of the two middle ones.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Must happen before QApplication is built, which reads the variable. A platform already set
    // in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read after QApplication has removed the options it knows from argv. atoi gives 0 for text
    // that is no number, so "abc", "0" and "-3" all run one round, and Median never gets an empty
    // list.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultRounds;

    QImage image(WindowWidth, WindowHeight, QImage::Format_ARGB32_Premultiplied);
    // The font our rows are drawn in, for both sides.
    QFont font(QStringLiteral("Arial"));
    {
        // The font is copied out of the probe control before the probe is destroyed at the end of
        // this block.
        TreeListCtrl probe;
        probe.m_NormalFont.CreateFontW(&probe);
        font = *probe.m_NormalFont.GetFont();
    }

    std::array<std::vector<double>, PhaseCount> ours;
    std::array<std::vector<double>, PhaseCount> peer;
    for (int round = 0; round < rounds; ++round) {
        std::array<double, PhaseCount> mine {};
        std::array<double, PhaseCount> theirs {};
        // With the default seven rounds, ours goes first in four and the peer in three.
        if (round % 2 == 0) {
            mine = RunOurs(image);
            theirs = RunPeer(image, font);
        } else {
            theirs = RunPeer(image, font);
            mine = RunOurs(image);
        }
        for (int phase = 0; phase < PhaseCount; ++phase) {
            ours[phase].push_back(mine[phase]);
            peer[phase].push_back(theirs[phase]);
        }
    }

    double ourTotal = 0;
    double peerTotal = 0;
    std::printf("%d rounds, medians in ms (ours / QTreeWidget)\n", rounds);
    for (int phase = 0; phase < PhaseCount; ++phase) {
        const double mine = Median(ours[phase]);
        const double theirs = Median(peer[phase]);
        // The totals are sums of the phase medians, not medians of whole rounds.
        ourTotal += mine;
        peerTotal += theirs;
        std::printf("%-16s %9.2f %9.2f\n", PhaseNames[phase], mine, theirs);
    }
    std::printf("%-16s %9.2f %9.2f\n", "total", ourTotal, peerTotal);
    for (int phase = 0; phase < PhaseCount; ++phase)
        std::printf(
            "ratio: %s %.2f\n", PhaseNames[phase], Median(ours[phase]) / Median(peer[phase]));
    // Long phases weigh more than short ones here: 10 against 20 ms and 90 against 100 ms would
    // give 100 / 120 = 0.83, not the mean of 0.50 and 0.90.
    std::printf("ratio: total %.2f\n", ourTotal / peerTotal);
    return 0;
}
