// The owner-drawn list of the tabs against Qt's QListView (uniform item sizes) over a
// QAbstractListModel, on 10,000 rows of 48 pixels (icon, bold title, age, a line of
// description, two columns) in an 800 x 600 window; both sides draw the same row:
//   (a) fill: our AddRow of every row and one SortRows, against std::sort of the rows
//       and a model reset; each up to its first frame;
//   (b) scroll from top to bottom a page at a time, rendering each page into an image;
//   (c) 1,000 Down keys, each followed by a render;
//   (d) 500 sorted insertions and 500 removals by key, then a render;
//   (e) one frame with 1,000 rows and one with 10,000 (100 renders each): should be flat;
//   (f) the episode list over two generated post stores of 10,000 episodes: a fill (panel
//       message 1025) up to its first frame, to the other store and back; the peer is a
//       QListView whose model reads the same records by the same record calls when a row
//       is first painted.
// Rounds alternate which side goes first; the median of each phase counts. Prints the
// medians and a "ratio:" line per phase (ours / QListView; at or below 1.0 is the goal).
//   lumlist_vs_qlistview [rounds]
#include "PostStoreData.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/RecordHold.h"
#include "tabs/CLumvioEpisodeListCtrl.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/CLumvioListItem.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/Utility.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Times two list widgets on the same work and prints how they compare. In a round, RunOurs and
// RunPeer each build a fresh widget, take it through the phases and return one time per phase in
// milliseconds; main gathers these into medians and ratios. MakeEpisode and DrawEpisode serve both
// sides, so the data and the painting match, and both render into one image. Scrolling, keys and
// insertions work on the rows that the fill left, so their order matters. The episode phase reads
// stores that main loads beforehand and hands over through g_pStores.
constexpr int Rows = 10000;
constexpr int SmallRows = 1000;
constexpr int RowHeight = 48;
constexpr int Keys = 1000;
// The removals take the keys k0, k7, k14 up to k3493 (499 * 7). This product must stay below Rows,
// or some removals would find no row.
constexpr int Changes = 500;
// A frame phase reports the sum of these renders, not one frame: 0.5 ms a frame shows as 50 ms.
constexpr int Frames = 100;
constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;
constexpr int DefaultRounds = 5;

constexpr int StoreEpisodes = 10000;

// The values index the time arrays and PhaseNames, so a new phase goes before PhaseCount and needs
// its name at the same position.
enum Phase { Fill, Scroll, DownKeys, InsertRemove, Frame1k, Frame10k, EpisodeFill, PhaseCount };
const char* const PhaseNames[PhaseCount] = { "fill", "scroll_render", "down_keys", "insert_remove",
    "frame_1k", "frame_10k", "episode_fill" };

// The two generated stores of the episode phase, loaded once.
struct EpisodeStores {
    // Declared first and so destroyed last: the tree over the folder's files is gone before the
    // folder is removed.
    QTemporaryDir m_dir;
    bench::Settings m_settings;
    std::unique_ptr<bench::Tree> m_pTree;
    // Set from AddStore of the tree; nothing here deletes them.
    PostCtrl* m_aStores[2] = { nullptr, nullptr };
};
// Points at a local of main, set before the first round and read by the episode phase of both
// sides.
EpisodeStores* g_pStores = nullptr;

struct Episode {
    QString sKey;
    QString sTitle;
    QString sAge;
    QString sDescription;
    QString sDuration;
    QString sSize;
    double dDate = 0;
};

// Makes the same episode for the same number, so both sides get equal rows without sharing them.
// For i = 1, n is 2654435761: the title has 35761, the age is "1 hr ago", the duration "61:01",
// the size "1 MB" and the date 41576.1.
Episode MakeEpisode(int i)
{
    // The unsigned product wraps at 32 bits, which scatters the dates: rows made in order of i
    // arrive unsorted, and the sort has real work.
    const quint32 n = quint32(i) * 2654435761u;
    Episode e;
    e.sKey = QStringLiteral("k%1").arg(i);
    e.sTitle = QStringLiteral("Episode %1 of the weekly news show").arg(n % 100000);
    e.sAge = QStringLiteral("%1 hr ago").arg(n % 48);
    e.sDescription
        = QStringLiteral("A talk about science, music and the news of week %1").arg(n % 52);
    e.sDuration = QStringLiteral("%1:%2").arg(n % 90).arg(n % 60, 2, 10, QLatin1Char('0'));
    e.sSize = QStringLiteral("%1 MB").arg(n % 120);
    // Dates run from 38000 to 47999.9 in steps of a tenth, so two episodes may share one.
    e.dDate = 38000 + double(n % 100000) / 10.0;
    return e;
}

struct Look {
    QFont plain;
    QFont bold;
    QPixmap icon;
    Look()
        : plain(QStringLiteral("Tahoma"), 8)
        , bold(QStringLiteral("Tahoma"), 8, QFont::Bold)
        , icon(21, 21)
    {
        icon.fill(QColor(80, 120, 200));
    }
};

// Built at the first call rather than at program start, because a QPixmap needs the application
// object that main creates.
const Look& Shared()
{
    static const Look look;
    return look;
}

// The same drawing on both sides.
void DrawEpisode(QPainter* dc, const QRect& r, const Episode& e, bool selected)
{
    const Look& look = Shared();
    // The background goes first, since everything after it is painted on top.
    if (selected)
        dc->fillRect(r, QColor(220, 230, 250));
    dc->drawPixmap(r.left() + 4, r.top() + 4, look.icon);
    const int columns = 160;
    // QRect::right() is left + width - 1. For a row 800 wide at 0 this gives 639: the text ends
    // before it, and the two columns of 80 pixels take 639 to 718 and 719 to 798.
    const int textRight = r.right() - columns;
    dc->setFont(look.bold);
    dc->setPen(Qt::black);
    const QRect title(r.left() + 30, r.top() + 3, textRight - r.left() - 100, 16);
    dc->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(look.bold).elidedText(e.sTitle, Qt::ElideRight, title.width()));
    // The painter keeps this font for the age, the description and both columns; only the title is
    // bold.
    dc->setFont(look.plain);
    dc->setPen(QColor(128, 128, 128));
    dc->drawText(
        QRect(textRight - 95, r.top() + 3, 90, 16), Qt::AlignRight | Qt::AlignVCenter, e.sAge);
    dc->setPen(QColor(64, 64, 64));
    dc->drawText(QRect(r.left() + 30, r.top() + 22, textRight - r.left() - 35, 16),
        Qt::AlignLeft | Qt::AlignVCenter, e.sDescription);
    dc->drawText(QRect(textRight, r.top() + 3, 80, 40), Qt::AlignCenter, e.sDuration);
    dc->drawText(QRect(textRight + 80, r.top() + 3, 80, 40), Qt::AlignCenter, e.sSize);
    dc->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor(240, 240, 240));
}

// Wall-clock time of one call, so it includes whatever else the machine does meanwhile; the
// medians in main damp that.
double Milliseconds(const std::function<void()>& run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

void SendKey(QWidget* widget, int key)
{
    // sendEvent delivers before it returns and does not take the event over, so the event can live
    // on the stack and the render that follows sees the result of the key.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// --- Our list ---

class EpisodeRow : public CLumvioListItem {
public:
    explicit EpisodeRow(Episode episode)
        : m_episode(std::move(episode))
    {
        m_nHeight = RowHeight;
        // The date is the sort value here, matching the comparison by dDate on the other side.
        m_dtSort = OleDateTime(m_episode.dDate);
    }
    int DrawItem(QPainter* dc, QRect rowRect, int, const QList<LumListColumn*>&) override
    {
        // The row keeps the rectangle it was drawn in, with its own height in place of the height
        // passed in.
        m_rcItem = QRect(rowRect.left(), rowRect.top(), rowRect.width(), m_nHeight);
        DrawEpisode(dc, m_rcItem, m_episode, m_bSelected);
        // The gap is added to the returned height but not painted, as the peer's delegate leaves 2
        // pixels free under its row.
        return m_nHeight + LUMLIST_ROW_GAP;
    }
    Episode m_episode;
};

// Adds the episode's row under the episode's own key, made once as for the peer.
void AddEpisode(CLumvioListCtrl& list, int i, bool append)
{
    Episode episode = MakeEpisode(i);
    // Taken before the call below, because the episode is moved into the row there and the order
    // in which arguments are evaluated is not fixed.
    const QString key = episode.sKey;
    list.AddRow(new EpisodeRow(std::move(episode)), key, nullptr, append);
}

void FillOurs(CLumvioListCtrl& list, int count, QImage& image)
{
    // Rows are appended unsorted and sorted once at the end, which spares a search for the place
    // of each.
    for (int i = 0; i < count; ++i)
        AddEpisode(list, i, true);
    list.SortRows(true, true);
    list.render(&image);
}

double RunOursEpisodes(QImage& image)
{
    CLumvioEpisodeListCtrl list;
    list.resize(WindowWidth, WindowHeight);
    list.show();
    QCoreApplication::processEvents();
    // The message lives on the stack and travels as a pointer inside the LPARAM, so it is valid
    // only during the call. It names the store by its controller ID.
    auto fill = [&](PostCtrl* store) {
        PANELVIEWMESSAGE message;
        message.m_nResourceCtrlID = store->GetResourceControllerID();
        list.SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&message));
        list.render(&image);
    };
    // The window is already shown and its events handled, so creating it is not counted.
    const double time = Milliseconds([&] {
        fill(g_pStores->m_aStores[0]);
        fill(g_pStores->m_aStores[1]);
        fill(g_pStores->m_aStores[0]);
    });
    // Emptying the panel comes after the time is taken, as the peer gives its records back after
    // its own measurement.
    list.LockPanel();
    list.ClearPanel(1, 1);
    list.UnLockPanel();
    return time;
}

std::array<double, PhaseCount> RunOurs(QImage& image)
{
    std::array<double, PhaseCount> times {};
    CLumvioListCtrl list;
    // Set before the first fill, so that SortRows there already goes by date.
    list.m_nSortKey = LUMLIST_SORTKEY_DATE;
    list.resize(WindowWidth, WindowHeight);
    list.show();
    QCoreApplication::processEvents();

    times[Fill] = Milliseconds([&] { FillOurs(list, Rows, image); });

    times[Scroll] = Milliseconds([&] {
        list.SetScrollPosition(0);
        for (;;) {
            list.render(&image);
            const int before = list.GetScrollPosition();
            list.SetScrollPosition(before + list.GetPageHeight());
            // The end is reached when a further page no longer moves the position. The check
            // follows the render, so the last page is drawn once and not repeated.
            if (list.GetScrollPosition() == before)
                break;
        }
    });

    // Back to the top with focus, outside the timing, so that only the Down keys and their renders
    // count.
    list.SetScrollPosition(0);
    list.setFocus();
    SendKey(&list, Qt::Key_Home);
    times[DownKeys] = Milliseconds([&] {
        for (int i = 0; i < Keys; ++i) {
            SendKey(&list, Qt::Key_Down);
            list.render(&image);
        }
    });

    // The insertions below pass append as false and rely on this order; the peer's InsertSorted
    // also keeps dates ascending.
    list.m_nSortOrder = LUMLIST_ORDER_ASCENDING;
    times[InsertRemove] = Milliseconds([&] {
        // Numbers from Rows upwards give the new keys k10000 to k10499, which no filled row has.
        // With as many removals, the list ends at 10,000 rows again.
        for (int i = 0; i < Changes; ++i)
            AddEpisode(list, Rows + i, false);
        for (int i = 0; i < Changes; ++i)
            list.RemoveRowByKey(QStringLiteral("k%1").arg(i * 7), true);
        list.render(&image);
    });
    list.ClearRows();

    for (auto [phase, count] : { std::pair(Frame1k, SmallRows), std::pair(Frame10k, Rows) }) {
        list.ClearRows();
        // The insertion phase left the order ascending; it is set back before rows are appended in
        // bulk.
        list.m_nSortOrder = LUMLIST_ORDER_APPEND;
        FillOurs(list, count, image);
        // Starting from the middle leaves rows above and below the page for both counts, so a cost
        // that grows with rows out of sight would show.
        list.SetScrollPosition(list.GetTotalHeight() / 2);
        times[phase] = Milliseconds([&] {
            for (int i = 0; i < Frames; ++i)
                list.render(&image);
        });
    }
    list.ClearRows();
    times[EpisodeFill] = RunOursEpisodes(image);
    return times;
}

// --- The peer ---

class EpisodeModel : public QAbstractListModel {
public:
    // A flat list has no children, so a valid parent must give 0.
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(m_aRows.size());
    }
    // Empty on purpose of the design: the delegate takes the episode straight from the rows, and
    // no text passes through a QVariant.
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    std::vector<Episode> m_aRows;

    void Reset(std::vector<Episode> rows)
    {
        beginResetModel();
        m_aRows = std::move(rows);
        endResetModel();
    }
    // Needs the rows sorted by date, as FillPeer leaves them. An equal date goes in front: with
    // dates 1, 3, 3, 5 a new 3 becomes row 1.
    void InsertSorted(Episode episode)
    {
        const auto at = std::lower_bound(m_aRows.begin(), m_aRows.end(), episode,
            [](const Episode& a, const Episode& b) { return a.dDate < b.dDate; });
        const int row = int(at - m_aRows.begin());
        // The view must be told before the rows change, and the last row is inclusive, so row to
        // row means one. The number is worked out earlier because insert invalidates the iterator.
        beginInsertRows(QModelIndex(), row, row);
        m_aRows.insert(at, std::move(episode));
        endInsertRows();
    }
    void RemoveKey(const QString& key)
    {
        const auto at = std::find_if(
            m_aRows.begin(), m_aRows.end(), [&](const Episode& e) { return e.sKey == key; });
        // An unknown key returns before any signal, so the view never hears of a removal that does
        // not happen.
        if (at == m_aRows.end())
            return;
        const int row = int(at - m_aRows.begin());
        beginRemoveRows(QModelIndex(), row, row);
        m_aRows.erase(at);
        endRemoveRows();
    }
};

// Draws the row that the reader gives for an index.
class EpisodeDelegate : public QStyledItemDelegate {
public:
    using Reader = std::function<const Episode&(int row)>;
    explicit EpisodeDelegate(Reader reader)
        : m_fnRead(std::move(reader))
    {
    }
    void paint(
        QPainter* dc, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Of the 50 pixels that sizeHint gives a row, 48 are painted and 2 stay free below; the
        // left edge moves in by 2.
        DrawEpisode(dc, option.rect.adjusted(2, 0, 0, -2), m_fnRead(index.row()),
            option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(WindowWidth, RowHeight + 2);
    }
    // Returns a reference that must stay valid until DrawEpisode is done with it.
    Reader m_fnRead;
};

// A list view of the window's size with the delegate over the model, shown.
void SetUpView(QListView& view, QAbstractItemModel* model, EpisodeDelegate* delegate)
{
    // Lets the view measure one row and use that size for the rest instead of asking for 10,000.
    view.setUniformItemSizes(true);
    // The view takes ownership of neither the delegate nor the model, so the callers keep both as
    // locals beside it.
    view.setItemDelegate(delegate);
    view.setModel(model);
    view.resize(WindowWidth, WindowHeight);
    view.show();
    QCoreApplication::processEvents();
}

void FillPeer(EpisodeModel& model, QListView& view, int count, QImage& image)
{
    std::vector<Episode> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(MakeEpisode(i));
    // The same comparison as in InsertSorted, whose binary search depends on it.
    std::sort(rows.begin(), rows.end(),
        [](const Episode& a, const Episode& b) { return a.dDate < b.dDate; });
    model.Reset(std::move(rows));
    view.render(&image);
}

// The peer of the episode phase: the store's records, each read when first painted.
class RecordModel : public QAbstractListModel {
public:
    // Gives back the last store's records. The view is declared after the model, so it is already
    // gone by then.
    ~RecordModel() override { Take(nullptr); }
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(m_aRecords.size());
    }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    // Swaps the model to another store, or to none for null. Each record in m_aRecords carries one
    // reservation taken here, which the next call or the destructor releases.
    void Take(PostCtrl* store)
    {
        beginResetModel();
        for (Focusable* record : std::as_const(m_aRecords))
            record->Release(nullptr);
        m_aRecords.clear();
        if (store) {
            // The list is copied and its records reserved under one lock, so no change that
            // respects the lock can come in between.
            store->LockResource();
            m_aRecords = store->GetFocusables();
            for (Focusable* record : std::as_const(m_aRecords))
                record->Reserve();
            store->UnLockResource();
        }
        // Drops the texts read so far and keeps one slot per record. Going back to the first store
        // therefore reads its records anew.
        m_aRead.assign(size_t(m_aRecords.size()), std::nullopt);
        endResetModel();
    }
    // Fills the row's slot on first use and returns a reference into it, valid until the next
    // Take, since the vector is not resized in between. The key and the date stay unset because
    // DrawEpisode does not use them.
    const Episode& Read(int row) const
    {
        std::optional<Episode>& read = m_aRead[size_t(row)];
        if (!read) {
            Focusable* record = m_aRecords.at(row);
            // A stored record holds only a few fields until it is loaded: the texts it
            // paints are read from the store, as our rows read theirs.
            const RecordHold hold(record);
            Episode e;
            e.sTitle = record->GetFocusableTitle();
            e.sDescription = record->GetFieldString(PODCAST_DESC, 0);
            e.sAge
                = LumtekDateTime::GetAgo_COleDateTime(record->GetPublicationDateTime(), 0, 1, 1, 1);
            e.sDuration = Utility::Int2Duration(record->GetFieldInt(PODCAST_DURATION));
            e.sSize = Utility::Int2ByteSize(record->GetFieldLong(PODCAST_FILESIZE));
            read = std::move(e);
        }
        return *read;
    }
    QList<Focusable*> m_aRecords;
    // Mutable because painting reaches it through the const Read.
    mutable std::vector<std::optional<Episode>> m_aRead;
};

double RunPeerEpisodes(QImage& image)
{
    RecordModel model;
    QListView view;
    // The return type is spelled out: without it the lambda would return a copy, and the
    // delegate's reference would point to a temporary.
    EpisodeDelegate delegate([&model](int row) -> const Episode& { return model.Read(row); });
    SetUpView(view, &model, &delegate);
    auto fill = [&](PostCtrl* store) {
        model.Take(store);
        // A model reset clears the current index, so it is set again for each fill.
        view.setCurrentIndex(model.index(0));
        view.render(&image);
    };
    return Milliseconds([&] {
        fill(g_pStores->m_aStores[0]);
        fill(g_pStores->m_aStores[1]);
        fill(g_pStores->m_aStores[0]);
    });
}

std::array<double, PhaseCount> RunPeer(QImage& image)
{
    std::array<double, PhaseCount> times {};
    EpisodeModel model;
    QListView view;
    EpisodeDelegate delegate(
        [&model](int row) -> const Episode& { return model.m_aRows[size_t(row)]; });
    SetUpView(view, &model, &delegate);

    times[Fill] = Milliseconds([&] { FillPeer(model, view, Rows, image); });

    times[Scroll] = Milliseconds([&] {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(0);
        for (;;) {
            view.render(&image);
            const int before = bar->value();
            // The scroll bar limits the value to its range, so at the bottom the value stays put
            // and the loop ends.
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            if (bar->value() == before)
                break;
        }
    });

    view.verticalScrollBar()->setValue(0);
    view.setFocus();
    view.setCurrentIndex(model.index(0));
    times[DownKeys] = Milliseconds([&] {
        for (int i = 0; i < Keys; ++i) {
            SendKey(&view, Qt::Key_Down);
            view.render(&image);
        }
    });

    times[InsertRemove] = Milliseconds([&] {
        for (int i = 0; i < Changes; ++i)
            model.InsertSorted(MakeEpisode(Rows + i));
        for (int i = 0; i < Changes; ++i)
            model.RemoveKey(QStringLiteral("k%1").arg(i * 7));
        view.render(&image);
    });

    for (auto [phase, count] : { std::pair(Frame1k, SmallRows), std::pair(Frame10k, Rows) }) {
        FillPeer(model, view, count, image);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        times[phase] = Milliseconds([&] {
            for (int i = 0; i < Frames; ++i)
                view.render(&image);
        });
    }
    times[EpisodeFill] = RunPeerEpisodes(image);
    return times;
}

// Takes a copy to sort, and needs at least one value. An even count gives the upper of the two
// middle ones: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform when it is constructed. A
    // platform chosen by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is no number reads as 0 and becomes 1 round, so Median always has a value.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultRounds;
    QImage image(WindowWidth, WindowHeight, QImage::Format_ARGB32_Premultiplied);

    EpisodeStores stores;
    stores.m_settings.m_nStores = 2;
    stores.m_settings.m_nEpisodes = StoreEpisodes;
    stores.m_settings.m_sFolder = stores.m_dir.path();
    if (bench::Generate(stores.m_settings) != 0) {
        std::fprintf(stderr, "cannot generate the post stores\n");
        return 1;
    }
    stores.m_pTree = std::make_unique<bench::Tree>(stores.m_settings.m_sFolder);
    // Loading happens here, outside any timing, so the episode phase measures filling the list and
    // not reading the store in.
    for (int store = 0; store < 2; ++store) {
        stores.m_aStores[store] = stores.m_pTree->AddStore(store);
        stores.m_aStores[store]->LoadResources(QString());
    }
    g_pStores = &stores;

    std::array<std::vector<double>, PhaseCount> ours;
    std::array<std::vector<double>, PhaseCount> peer;
    for (int round = 0; round < rounds; ++round) {
        std::array<double, PhaseCount> mine {};
        std::array<double, PhaseCount> theirs {};
        // Even rounds start with ours. Of the 5 default rounds that is 0, 2 and 4, so neither side
        // always runs on what the other left warm.
        if (round % 2 == 0) {
            mine = RunOurs(image);
            theirs = RunPeer(image);
        } else {
            theirs = RunPeer(image);
            mine = RunOurs(image);
        }
        for (int phase = 0; phase < PhaseCount; ++phase) {
            ours[phase].push_back(mine[phase]);
            peer[phase].push_back(theirs[phase]);
        }
    }

    std::printf("%d rounds, medians in ms (ours / QListView)\n", rounds);
    for (int phase = 0; phase < PhaseCount; ++phase)
        std::printf(
            "%-16s %9.2f %9.2f\n", PhaseNames[phase], Median(ours[phase]), Median(peer[phase]));
    // Compares each side with itself: 40 ms for 1,000 rows and 44 ms for 10,000 print as 1.10, and
    // 1.00 means the row count costs nothing per frame.
    std::printf("flatness: ours 10k/1k %.2f, QListView 10k/1k %.2f\n",
        Median(ours[Frame10k]) / Median(ours[Frame1k]),
        Median(peer[Frame10k]) / Median(peer[Frame1k]));
    for (int phase = 0; phase < PhaseCount; ++phase)
        std::printf(
            "ratio: %s %.2f\n", PhaseNames[phase], Median(ours[phase]) / Median(peer[phase]));
    return 0;
}
