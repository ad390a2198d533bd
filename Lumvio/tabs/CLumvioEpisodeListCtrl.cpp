#include "tabs/CLumvioEpisodeListCtrl.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "platform/GuiThread.h"
#include "posts/PostCtrl.h"
#include "shell/CDragDropManager.h"
#include "tabs/CEpisodeListItem.h"
#include "tabs/EpisodeListConstants.h"
#include "utilities/Prefetch.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStringBuilder>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace {

// A store notification carried to the GUI thread: the records stay reserved until the
// notice is applied or dropped.
class EpisodeListNotice : public MessageRecord {
public:
    EpisodeListNotice(QList<Focusable*> records, bool list, quint64 fill)
        : m_aRecords(std::move(records))
        , m_bList(list)
        , m_nFill(fill)
    {
        for (Focusable* record : std::as_const(m_aRecords))
            record->Reserve();
    }
    ~EpisodeListNotice() override
    {
        for (Focusable* record : std::as_const(m_aRecords))
            record->Release(nullptr);
    }
    QList<Focusable*> m_aRecords;
    bool m_bList;
    quint64 m_nFill;
};

// The records a notification names: its record, or every record of its list.
QList<Focusable*> RecordsOf(const PANELVIEWMESSAGE* message, bool* list)
{
    *list = false;
    if (!message)
        return {};
    if (message->m_pFocusable)
        return { message->m_pFocusable };
    *list = true;
    if (message->m_pFocusables)
        return *message->m_pFocusables;
    return message->m_aSelection;
}

bool IsStoreNotice(unsigned message)
{
    return message == PVNM_ITEM_DELETED || message == PVNM_ITEM_UPDATED
        || message == PVNM_ITEM_ADDED || message == PVNM_ITEM_INSERTED;
}

} // namespace

CLumvioEpisodeListCtrl::CLumvioEpisodeListCtrl(QWidget* parent)
    : CLumvioListCtrl(parent)
{
    SetIPanelID(PANELID_EPISODE_LIST);
    GlobalResourceCtrl::RegisterPanel(this, -1, 1);
    m_nOrderFactor = Preferences::GetCurrentPreferencesIntValue(Setting::ListOrderFactor);
    m_bAscending = Preferences::GetCurrentPreferencesBoolValue(Setting::ListOrderDirection);
    m_nSortOrder = m_bAscending ? LUMLIST_ORDER_ASCENDING : LUMLIST_ORDER_DESCENDING;

    m_NormalFont.SetFontInfo(QStringLiteral("Tahoma"), 8, 0, 0, 0, 0);
    m_BoldFont.SetFontInfo(QStringLiteral("Tahoma"), 8, 1, 0, 0, 0);
    m_UnderlinedFont.SetFontInfo(QStringLiteral("Tahoma"), 8, 0, 0, 1, 0);

    const QList<QPixmap>* small = &CEpisodeListItem::SmallIcons();
    CEpisodeListItem::RowIcons();
    AddColumn(EPISODE_COLUMN_ICON, QString(), 25, false, nullptr, -1);
    AddColumn(EPISODE_COLUMN_CONTENT, QString::fromLatin1(LUMLIST_PREVIEWS_CAPTION), 0, false,
        nullptr, -1);
    AddColumn(EPISODE_COLUMN_RATING, QString(), 25, true, small, EPISODE_SMALL_RATING_HEADER);
    AddColumn(EPISODE_COLUMN_DURATION, QStringLiteral("Duration"), 55, true, nullptr, -1);
    AddColumn(EPISODE_COLUMN_SIZE, QStringLiteral("Size"), 60, true, nullptr, -1);
    AddColumn(EPISODE_COLUMN_DOWNLOAD, QString(), 25, true, small, EPISODE_SMALL_DOWNLOADED);
    // The selection can be dragged onto the tree or the playlist.
    if (CDragDropManager* dragDrop = CDragDropManager::GetDragDropManager())
        dragDrop->AddWindow(this, DRAGDROP_SOURCE);
}

CLumvioEpisodeListCtrl::~CLumvioEpisodeListCtrl()
{
    LockPanel();
    ClearPanel(1, 1);
    UnLockPanel();
    GlobalResourceCtrl::DeRegisterPanel(this, -1);
}

QString CLumvioEpisodeListCtrl::RowKey(Focusable* record)
{
    // Made once for every row of a fill: one text, built in place, the number included.
    char digits[16];
    const char* end
        = std::to_chars(digits, digits + sizeof(digits), record->GetOriginedResourceControllerID())
              .ptr;
    return QLatin1String(digits, end - digits) % QLatin1Char(':') % record->GetGUID();
}

PostCtrl* CLumvioEpisodeListCtrl::GetShownStore() const
{
    ResourceController* controller = GetPanelResourceCtrl();
    if (!controller || controller->GetResourceControllerType() != RCTYPE_POST_STORE)
        return nullptr;
    return dynamic_cast<PostCtrl*>(controller);
}

BinItem* CLumvioEpisodeListCtrl::GetOwnerItem() const
{
    PostCtrl* store = GetShownStore();
    return store ? store->m_pOwnerItem : nullptr;
}

CEpisodeListItem* CLumvioEpisodeListCtrl::RowOf(Focusable* record) const
{
    return record ? static_cast<CEpisodeListItem*>(GetViewableItem(record)) : nullptr;
}

int CLumvioEpisodeListCtrl::GetSelectedFocusables(QList<Focusable*>* records)
{
    int count = 0;
    for (CLumvioListItem* row : GetSelection()) {
        if (Focusable* record = FocusableOf(row)) {
            records->append(record);
            ++count;
        }
    }
    return count;
}

// --- Panel messages ---

LRESULT CLumvioEpisodeListCtrl::OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
    if (message == PVNM_FILL) {
        const int id = note ? note->m_nResourceCtrlID : -1;
        if (IsGuiThread())
            Fill(id);
        else
            PostWindowMessage(this, WM_EPISODELIST_NOTICE, PVNM_FILL, id);
        return 0;
    }
    if (IsStoreNotice(message)) {
        bool list = false;
        const QList<Focusable*> records = RecordsOf(note, &list);
        if (IsGuiThread()) {
            ApplyNotice(message, records, list);
            return 0;
        }
        // The sender's list lives only as long as this call: the records go reserved.
        PostWindowMessage(this, WM_EPISODELIST_NOTICE, message, 0,
            std::make_unique<EpisodeListNotice>(records, list, m_nFillCount));
        return 0;
    }
    if (message == PVNM_CONTROLLER_CLOSING) {
        const int id = GetResourceControllerID();
        if (!note || id < 0 || note->m_nResourceCtrlID != id)
            return 0;
        if (IsGuiThread()) {
            ClearPanel(1, 1);
            return 0;
        }
        // The registry waits for the panel to leave the controller; the rows go later.
        GlobalResourceCtrl::DeRegisterPanel(this, id);
        PostWindowMessage(this, WM_EPISODELIST_NOTICE, message, 0,
            std::make_unique<EpisodeListNotice>(QList<Focusable*>(), false, m_nFillCount));
        return 0;
    }
    return IPanel::OnSendPanelMessage(message, wParam, lParam);
}

bool CLumvioEpisodeListCtrl::event(QEvent* event)
{
    if (event->type() != ThreadMessageEvent::EventType())
        return CLumvioListCtrl::event(event);
    auto* posted = static_cast<ThreadMessageEvent*>(event);
    const unsigned message = posted->message();
    if (message == WM_EPISODELIST_NOTICE) {
        std::unique_ptr<MessageRecord> record = posted->TakeRecord();
        auto* notice = dynamic_cast<EpisodeListNotice*>(record.get());
        const unsigned kind = unsigned(posted->wParam());
        LockPanel();
        if (kind == PVNM_FILL)
            Fill(int(posted->lParam()));
        else if (notice && notice->m_nFill == m_nFillCount && kind == PVNM_CONTROLLER_CLOSING)
            ClearPanel(1, 1);
        else if (notice && notice->m_nFill == m_nFillCount)
            ApplyNotice(kind, notice->m_aRecords, notice->m_bList);
        UnLockPanel();
        return true;
    }
    if (message == PVNM_ITEM_UPDATED || message == PVNM_CONTROLLER_CLOSING) {
        // The registry's posted copy: its records are those the panel still holds.
        const std::unique_ptr<PANELVIEWMESSAGE> copy
            = PanelMessageRecord::TakeMessage(posted->TakeRecord());
        LockPanel();
        if (copy && message == PVNM_CONTROLLER_CLOSING) {
            if (GetResourceControllerID() >= 0
                && copy->m_nResourceCtrlID == GetResourceControllerID())
                ClearPanel(1, 1);
        } else if (copy && copy->m_pFocusable && IsFocusableExist(copy->m_pFocusable, 1)) {
            UpdateFocusable(copy->m_pFocusable);
            update();
        }
        UnLockPanel();
        return true;
    }
    return CLumvioListCtrl::event(event);
}

void CLumvioEpisodeListCtrl::ApplyNotice(
    unsigned message, const QList<Focusable*>& records, bool list)
{
    // The post view below follows the focused record: its changes and its going.
    Focusable* focused = GetFocusedFocusable();
    const bool focusedNamed = focused && records.contains(focused);
    if (message == PVNM_ITEM_UPDATED) {
        for (Focusable* record : records)
            UpdateFocusable(record);
        if (focusedNamed)
            UpdateChildPanel(focused, nullptr);
        update();
        return;
    }
    if (message == PVNM_ITEM_DELETED) {
        int removed = 0;
        for (Focusable* record : records)
            removed += RemoveFocusable(record, true) ? 1 : 0;
        if (focusedNamed && removed) {
            SetFocusedFocusable(nullptr);
            UpdateChildPanel(nullptr, nullptr);
        }
        if (GetRowCount() == 0)
            UpdateChildPanel(nullptr, nullptr);
        else if (list && removed > 1)
            SelectRow(GetRows().first(), 0, 0, false, false);
        update();
        return;
    }
    // Added or inserted.
    if (!list) {
        if (records.isEmpty())
            return;
        InsertFocusable(records.first(), false);
        if (GetRowCount() == 1 && GetSelection().isEmpty())
            SelectRow(GetRows().first(), 0, 0, false, false);
        update();
        return;
    }
    const bool batch = records.size() > 1;
    for (Focusable* record : records)
        InsertFocusable(record, batch);
    if (batch) {
        RecalcColumnWidths();
        SortRows(m_bAscending != 0, true);
    }
    if (!records.isEmpty() && GetRowCount() == records.size())
        SelectRow(GetRows().first(), 0, 0, false, false);
    m_sEmptyText = QString::fromLatin1(LUMLIST_DEFAULT_EMPTY_TEXT);
    update();
}

void CLumvioEpisodeListCtrl::ClearPanel(int full, int deregister)
{
    const int id = GetResourceControllerID();
    if (id >= 0 && deregister && IsResourceRegistered(id))
        GlobalResourceCtrl::DeRegisterPanel(this, id);
    // All rows at once: taking them out one by one would move the focus, and tell the
    // child panel, once per row.
    ClearRows();
    IPanel::ClearPanel(full, 1);
    update();
}

void CLumvioEpisodeListCtrl::UpdateChildPanel(Focusable* record, ContentFilter*)
{
    if (m_pSubscriptionsTab)
        m_pSubscriptionsTab->UpdateToolbarButtons();
    const QList<IPanel*> children = *GetChildrenPanels();
    for (IPanel* child : children) {
        PANELVIEWMESSAGE message;
        message.m_pFocusable = record;
        child->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&message));
    }
}

// --- Fill ---

void CLumvioEpisodeListCtrl::Fill(int controllerID)
{
    ClearPanel(1, 1);
    // A fill posted before the program began to close would register the list on a store
    // that the log-off then waits for in vain.
    if (GlobalResourceCtrl::IsRavlinClosing())
        return;
    m_bFilling = true;
    ++m_nFillCount;
    SetResourceControllerID(controllerID);
    if (controllerID >= 0)
        GlobalResourceCtrl::RegisterPanel(this, controllerID, 0);

    m_sTitle.clear();
    m_sEmptyText = QString::fromLatin1(LUMLIST_DEFAULT_EMPTY_TEXT);
    m_nFeedErrorState = 0;
    m_sFeedAddress.clear();
    const GlobalResourceCtrl::ControllerHold controller(controllerID);
    SetPanelResourceCtrl(controller.Get());
    PostCtrl* store = GetShownStore();
    BinItem* owner = store ? store->m_pOwnerItem : nullptr;
    if (owner) {
        m_sTitle = owner->GetFocusableTitle();
        if (owner->GetFocusableStatus() & FOCUSABLE_STATUS_TREE_NEW)
            m_sEmptyText = QString::fromLatin1(LUMLIST_LOADING_TEXT);
        auto* channel = dynamic_cast<ChannelItem*>(owner);
        if (channel && owner->GetTreeItemType() == TREETYPE_CHANNEL) {
            m_nFeedErrorState = channel->GetChannelErrorState();
            if (m_nFeedErrorState & FEED_ERROR_HTML)
                m_sFeedAddress = channel->GetChannelFeedAddress();
        }
    }

    // The order first: each row reads its own sort key as it is made.
    m_nOrderFactor = owner && owner->GetFocusableID() == BIN_RATED_EPISODES
        ? int(EPISODE_ORDER_RATING)
        : Preferences::GetCurrentPreferencesIntValue(Setting::ListOrderFactor);
    if (controller) {
        // The store's records, each held while its row is made.
        QList<Focusable*> records;
        controller->LockResource();
        records = controller->GetFocusables();
        for (Focusable* record : std::as_const(records))
            record->Reserve();
        controller->UnLockResource();
        ReserveRows(records.size());
        // The rows read a few fields of every record: the store's file stays open for
        // all of them rather than being opened for each.
        ABrixDB* file = store ? store->m_pDB : nullptr;
        const bool held = file && file->openDB(0) == ABrixDB::DBERR_NONE;
        // Each record is registered with its row, and its key made, while the row reads
        // it: a later pass over thousands of records would fetch each from memory again.
        // The registration holds the record from then on, so the fill's own hold goes.
        GetFocusables().reserve(GetFocusables().size() + records.size());
        GetFocusable2Viewable().reserve(GetFocusable2Viewable().size() + records.size());
        GetViewable2Focusable().reserve(GetViewable2Focusable().size() + records.size());
        std::vector<MadeRow> made;
        made.reserve(size_t(records.size()));
        for (qsizetype i = 0; i < records.size(); ++i) {
            PrefetchAhead(records, i);
            Focusable* record = records.at(i);
            if (!record)
                continue;
            auto* row = new CEpisodeListItem(record, m_nOrderFactor, held ? file : nullptr);
            // A record listed twice by its store keeps its one row.
            if (RegisterFocusable(record, row, 0)) {
                made.emplace_back();
                made.back().m_pRow = row;
                made.back().m_sKey = RowKey(record);
            } else {
                row->Release();
                if (CEpisodeListItem* shown = RowOf(record))
                    shown->UpdateItemContent(1);
            }
            record->Release(nullptr);
        }
        if (file)
            file->closeDB();
        // The rows join the list in order: sorting them here costs a fraction of sorting
        // the list's rows.
        SortMadeRows(made, SortKeyOf(m_nOrderFactor), m_bAscending != 0);
        AddMadeRows(made);
    }

    SetScrollPosition(0);
    SortByFilledKeys(m_nOrderFactor, m_bAscending != 0, true);
    if (GetRowCount() > 0)
        SelectRow(GetRows().first(), 0, 0, false, false);
    else
        UpdateChildPanel(nullptr, nullptr);
    m_bFilling = false;
    PostWindowMessage(this, WM_EPISODELIST_CHECK_FILES);
    update();
}

void CLumvioEpisodeListCtrl::AddMadeRows(std::vector<MadeRow>& made)
{
    QList<CLumvioListItem*> rows;
    QList<QString> keys;
    rows.reserve(qsizetype(made.size()));
    keys.reserve(qsizetype(made.size()));
    for (MadeRow& row : made) {
        rows.append(row.m_pRow);
        keys.append(std::move(row.m_sKey));
    }
    // Another record's row under the same key (one GUID twice in a store) gives way.
    for (qsizetype i : AppendRows(rows, keys)) {
        ForgetRowOfKey(keys.at(i));
        AddRow(rows.at(i), keys.at(i), nullptr, true);
    }
}

void CLumvioEpisodeListCtrl::ForgetRowOfKey(const QString& key)
{
    // The new row takes the old one's place in the list, which frees the old row: its
    // record must not stay registered to it.
    CLumvioListItem* held = FindRow(key);
    if (!held)
        return;
    if (Focusable* record = GetFocusable(held))
        DeRegisterFocusable(record, held);
    held->Release();
}

void CLumvioEpisodeListCtrl::InsertFocusable(Focusable* record, bool batch, ABrixDB* openFile)
{
    if (!record)
        return;
    // A record announced again keeps its one row.
    if (CEpisodeListItem* row = RowOf(record)) {
        row->UpdateItemContent(1);
        return;
    }
    // The row reads only what sorting and the columns need; its texts when first drawn.
    AddEpisodeRow(new CEpisodeListItem(record, m_nOrderFactor, openFile), record, batch);
}

void CLumvioEpisodeListCtrl::AddEpisodeRow(CEpisodeListItem* row, Focusable* record, bool batch)
{
    // A record listed twice by its store keeps its one row.
    if (CEpisodeListItem* shown = RowOf(record)) {
        row->Release();
        shown->UpdateItemContent(1);
        return;
    }
    const QString key = RowKey(record);
    ForgetRowOfKey(key);
    AddRow(row, key, nullptr, batch);
    RegisterFocusable(record, row, 0);
}

bool CLumvioEpisodeListCtrl::RemoveFocusable(Focusable* record, bool keepView)
{
    if (!record || !RemoveRowByKey(RowKey(record), keepView))
        return false;
    DeRegisterFocusable(record, nullptr);
    update();
    return true;
}

void CLumvioEpisodeListCtrl::UpdateFocusable(Focusable* record)
{
    CLumvioListItem* row = record ? FindRow(RowKey(record)) : nullptr;
    if (!row)
        return;
    row->UpdateItemContent(1);
    row->RefreshItemColumns(false);
    RecalcTotalHeight(true);
    row->Release();
}

void CLumvioEpisodeListCtrl::ReSort(int orderFactor, bool ascending)
{
    for (CLumvioListItem* row : GetRows())
        static_cast<CEpisodeListItem*>(row)->FillSortKey(orderFactor);
    SortByFilledKeys(orderFactor, ascending);
}

void CLumvioEpisodeListCtrl::SortMadeRows(std::vector<MadeRow>& made, int sortKey, bool ascending)
{
    // As the list's sort orders them (CompareItem), equal rows in the store's order. Dates
    // and numbers are compared in place, without a look at each row's object, where their
    // plain values order as CompareItem orders them.
    bool direct = sortKey == LUMLIST_SORTKEY_NUMBER || sortKey == LUMLIST_SORTKEY_DATE;
    for (MadeRow& row : made) {
        direct = direct && row.m_pRow->UsesBaseCompare();
        if (sortKey == LUMLIST_SORTKEY_NUMBER)
            row.m_nKey = row.m_pRow->m_nSortNumber;
        else if (sortKey == LUMLIST_SORTKEY_DATE)
            direct = row.m_pRow->GetPlainSortDate(row.m_dKey) && direct;
    }
    const auto order = [ascending](auto a, auto b) { return ascending ? a < b : b < a; };
    if (direct && sortKey == LUMLIST_SORTKEY_NUMBER) {
        std::stable_sort(made.begin(), made.end(),
            [&](const MadeRow& a, const MadeRow& b) { return order(a.m_nKey, b.m_nKey); });
    } else if (direct) {
        std::stable_sort(made.begin(), made.end(),
            [&](const MadeRow& a, const MadeRow& b) { return order(a.m_dKey, b.m_dKey); });
    } else {
        std::stable_sort(made.begin(), made.end(), [&](const MadeRow& a, const MadeRow& b) {
            return order(a.m_pRow->CompareItem(b.m_pRow, sortKey), 0);
        });
    }
}

int CLumvioEpisodeListCtrl::SortKeyOf(int orderFactor)
{
    return orderFactor == EPISODE_ORDER_TITLE ? LUMLIST_SORTKEY_TEXT
        : orderFactor == EPISODE_ORDER_DATE   ? LUMLIST_SORTKEY_DATE
                                              : LUMLIST_SORTKEY_NUMBER;
}

void CLumvioEpisodeListCtrl::SortByFilledKeys(int orderFactor, bool ascending, bool sorted)
{
    m_nSortKey = SortKeyOf(orderFactor);
    const QList<LumListColumn*>& columns = GetColumns();
    for (LumListColumn* column : columns)
        column->m_bHidden = true;
    for (qsizetype index = 0; index < columns.size(); ++index) {
        for (CLumvioListItem* row : GetRows()) {
            if (!row->GetItemColumnText(int(index)).isEmpty()) {
                columns.at(index)->m_bHidden = false;
                break;
            }
        }
    }
    // The icon and content columns always show.
    for (int always : { EPISODE_COLUMN_ICON, EPISODE_COLUMN_CONTENT }) {
        if (always < columns.size())
            columns.at(always)->m_bHidden = false;
    }
    RecalcColumnWidths();
    if (sorted)
        SetScrollPosition(0);
    else
        SortRows(ascending, true);
    update();
}

// --- Messages the list sends itself ---

LRESULT CLumvioEpisodeListCtrl::OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    auto* record = reinterpret_cast<Focusable*>(lParam);
    switch (message) {
    case WM_LUMLIST_SELCHANGE:
        SetFocusedFocusable(record);
        UpdateChildPanel(record, nullptr);
        setFocus(Qt::OtherFocusReason);
        return 0;
    case WM_LUMLIST_CONTEXTMENU:
        ShowContextMenu(*reinterpret_cast<const QPoint*>(wParam), record);
        return 0;
    case WM_LUMLIST_DBLCLK:
        OnDoubleClick(record);
        return 0;
    case WM_LUMLIST_DELETE:
        OnDeleteKey();
        return 0;
    case WM_LUMLIST_DWELL:
        OnDwell(record);
        return 0;
    case WM_LUMLIST_HEADERRCLICK:
        ShowSortMenu(*reinterpret_cast<const QPoint*>(wParam));
        return 0;
    case WM_EPISODELIST_CHECK_FILES:
        CheckDownloadedFiles();
        return 0;
    case WM_DD_DRAGENTER:
        // Without the drag's details no drag starts.
        if (!lParam)
            return 0;
        return OnDragEnter(reinterpret_cast<const _struct_DRAGDROPINFO*>(lParam)->m_ptPoint);
    case WM_COMMAND: {
        const int command = int(wParam);
        if (command >= CMD_EPISODELIST_ORDER_FIRST && command <= CMD_EPISODELIST_DESCENDING)
            OnSortCommand(command);
        else if (command >= CMD_EPISODELIST_GUI_FIRST && command <= CMD_EPISODELIST_GUI_LAST)
            OnGUICommand(command);
        else if (command >= CMD_EPISODELIST_IPOD_PLAYLIST)
            OnIPodPlaylistCommand(command);
        return 0;
    }
    default:
        return CLumvioListCtrl::OnWindowMessage(message, wParam, lParam);
    }
}

// --- Downloaded-file check ---

bool CLumvioEpisodeListCtrl::IsFolderReadable(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists())
        return false;
    if (!folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
             .isEmpty())
        return true;
    // An empty folder is either one whose last file the user deleted or the mount point of
    // a drive that is not mounted now, which looks the same. Only a folder of the download
    // base's own tree, on the base's mounted file system, is taken as emptied: a drive
    // mounted elsewhere (or at a folder of the base) may come back with its files.
    const QString base
        = QDir::cleanPath(Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase));
    const QString place = QDir::cleanPath(folder.absolutePath());
    if (base.isEmpty() || !QFileInfo(base).isDir()
        || (place != base && !place.startsWith(base + u'/')))
        return false;
    const QStorageInfo volume(place);
    const QStorageInfo baseVolume(base);
    return volume.isValid() && volume.isReady() && baseVolume.isValid() && baseVolume.isReady()
        && volume.rootPath() == baseVolume.rootPath() && volume.device() == baseVolume.device();
}

void CLumvioEpisodeListCtrl::CheckDownloadedFiles()
{
    if (m_bFilling)
        return;
    const quint64 fill = m_nFillCount;
    QList<Focusable*> records = GetFocusables();
    for (Focusable* record : std::as_const(records))
        record->Reserve();
    for (Focusable* record : std::as_const(records)) {
        auto* episode = dynamic_cast<PodcastItem*>(record);
        // The status is kept with the store's list: only a downloaded episode, which has a
        // file to look for, is read whole.
        if (!m_bFilling && fill == m_nFillCount && episode
            && record->GetFocusableRelation() == RELATION_EPISODE
            && (record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED)) {
            const RecordHold hold(record);
            QString path = episode->GetSavedFileFullPath();
            if (path.isEmpty()) {
                const QString saved = record->GetFieldString(PODCAST_SAVEDFILE, 0);
                if (saved.startsWith(u'/'))
                    path = saved;
            }
            if (!QFileInfo::exists(path) && IsFolderReadable(path))
                RepairDownloadedEpisode(record);
        }
        record->Release(nullptr);
    }
}

void CLumvioEpisodeListCtrl::RepairDownloadedEpisode(Focusable* episode)
{
    episode->ReSetFocusableStatus(0, FOCUSABLE_STATUS_DOWNLOADED);
    episode->SaveFocusable();
    episode->BroadCastUpdate(1, PVNM_ITEM_UPDATED);
    BinItem* bin = MainResourcesCtrl::GetBin_wID(BIN_DOWNLOADED_EPISODES);
    if (PostCtrl* store = bin ? bin->GetPostCtrl(0) : nullptr)
        store->DeletePost(episode->GetGUID());
}
