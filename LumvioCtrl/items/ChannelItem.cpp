/*
 * Implements a feed channel as a bin that also has an address, a login, dates and a refresh state.
 * Address, user name and password share one record field, which is parsed on first use and written
 * back whole on each change. The recursive item lock m_csLock guards these strings and the last
 * document, while m_csDates guards the cached dates. The error state is changed atomically without
 * either lock. Icons, the context menu and post filtering build on this state and on the bin's own
 * methods.
 */
#include "items/ChannelItem.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "feeds/ChannelDescription.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "items/ItemConstants.h"
#include "items/RecordHold.h"
#include "platform/SecretBox.h"
#include "posts/PostCtrl.h"

namespace {
// Separates address, user name and password within the field. A pipe inside a part is stored as
// PipeEscape, or the split on reading would cut that part in two.
const QString Pipe = QStringLiteral("|");
const QString PipeEscape = QString::fromUtf16(FEED_ADDRESS_PIPE_ESCAPE);

QString EscapePart(QString part)
{
    return part.replace(Pipe, PipeEscape);
}

// Meant for a single part after the split; unescaping the whole field first would turn escaped
// pipes into separators.
QString UnescapePart(QString part)
{
    return part.replace(PipeEscape, Pipe);
}

// The Trash Bin, from the subscriptions controller's tree.
BinItem* TrashBin()
{
    // The result is null when the controller cannot be held or the item found is not a BinItem, so
    // the caller has to test it.
    const GlobalResourceCtrl::ControllerHold tree(RCID_SUBSCRIPTIONS);
    return tree ? dynamic_cast<BinItem*>(tree->GetFocusable_wID(BIN_TRASH)) : nullptr;
}
}

ChannelItem::ChannelItem(ResourceController* origin, int relation)
    : BinItem(origin, relation)
{
    SetTreeItemType(TREETYPE_CHANNEL);
}

ChannelItem::~ChannelItem()
{
    // Gives back the reference that SetChannelDescription reserved.
    if (m_pChannelDescription)
        m_pChannelDescription->Release(nullptr);
}

// ---- feed address and credentials ---------------------------------------------------------

void ChannelItem::ReadFeedAddressField()
{
    // Set before parsing, so an empty field counts as read too and is not parsed again by each
    // getter.
    m_bAddressRead = true;
    const QString field = GetFieldString(TREEITEM_FEEDADDRESS, 0);
    if (!field.contains(Pipe)) {
        m_sFeedAddress = field;
        return;
    }
    // A channel without a login is stored as "address||", which gives one part here because empty
    // parts are skipped. The three parts of "address|user|sealed" fill all the members.
    const QStringList parts = field.split(Pipe, Qt::SkipEmptyParts);
    if (parts.size() > 0)
        m_sFeedAddress = UnescapePart(parts[0]);
    if (parts.size() > 1)
        m_sUserName = UnescapePart(parts[1]);
    if (parts.size() < 3)
        return;
    const QString stored = UnescapePart(parts[2]);
    if (!SecretBox::IsProtectedForm(stored)) {
        // A password written in the clear by an older version: used, and sealed now.
        m_sPassword = stored;
        m_sForeignPassword.clear();
        WriteFeedAddressField();
        return;
    }
    QString plain;
    if (SecretBox::Unprotect(stored, &plain)) {
        m_sPassword = plain;
        m_sForeignPassword.clear();
    } else {
        // Text that cannot be opened here is kept as it stands. The password reads as empty, but
        // the next write puts the sealed text back instead of losing it.
        m_sPassword.clear();
        m_sForeignPassword = stored;
    }
}

// The calls in this file run it with m_csLock held, since it reads three members that must belong
// together.
void ChannelItem::WriteFeedAddressField()
{
    // A password in memory takes precedence; the unopened sealed text is written only when there
    // is none.
    QString sealed = m_sForeignPassword;
    if (!m_sPassword.isEmpty())
        sealed = SecretBox::Protect(m_sPassword);
    // Without a key the password stays in memory for this run only.
    QString field = EscapePart(m_sFeedAddress) + Pipe;
    // The user name is stored only beside a password or sealed text. If sealing yields nothing,
    // the field becomes "address|user|", and the next read finds the name but no password.
    if (!m_sUserName.isEmpty() && (!m_sPassword.isEmpty() || !sealed.isEmpty()))
        field += EscapePart(m_sUserName) + Pipe + sealed;
    else
        field += Pipe;
    SetValueStr(TREEITEM_FEEDADDRESS, field, 1);
}

void ChannelItem::SetChannelFeedAddress(const QString& address)
{
    {
        RecursiveLockGuard guard(m_csLock);
        // Credentials not read yet would be lost with the field.
        if (!m_bAddressRead)
            ReadFeedAddressField();
        m_sFeedAddress = address;
        WriteFeedAddressField();
    }
    if (m_pChannelDescription)
        m_pChannelDescription->SetValueStr(CHANNEL_FEEDADDRESS, address, 1);
}

// The first call may also write the record, because parsing reseals a password found in the clear.
// The two getters below share this behaviour.
QString ChannelItem::GetChannelFeedAddress()
{
    RecursiveLockGuard guard(m_csLock);
    if (!m_bAddressRead)
        ReadFeedAddressField();
    return m_sFeedAddress;
}

QString ChannelItem::GetChannelUserName()
{
    RecursiveLockGuard guard(m_csLock);
    if (!m_bAddressRead)
        ReadFeedAddressField();
    return m_sUserName;
}

QString ChannelItem::GetChannelPassword()
{
    RecursiveLockGuard guard(m_csLock);
    if (!m_bAddressRead)
        ReadFeedAddressField();
    return m_sPassword;
}

void ChannelItem::SetChannelAuthentication(const QString& user, const QString& password)
{
    RecursiveLockGuard guard(m_csLock);
    // The write below stores all parts, so an address not read yet would be replaced by an empty
    // one.
    if (!m_bAddressRead)
        ReadFeedAddressField();
    m_sUserName = user;
    m_sPassword = password;
    // Otherwise clearing the password would bring the old sealed text back into the field on the
    // next write.
    m_sForeignPassword.clear();
    // Passing the current address writes the new login as well. The call takes m_csLock again,
    // which works only because the lock is recursive.
    SetChannelFeedAddress(m_sFeedAddress);
}

// ---- fields of the refresh ---------------------------------------------------------------------

void ChannelItem::SetLastModifiedDate(const QString& text)
{
    SetValueStr(TREEITEM_LASTMODIFIED, text, 1);
}

QString ChannelItem::GetLastModifiedDate()
{
    return GetFieldString(TREEITEM_LASTMODIFIED, 0);
}

// Text that is not a number gives 0. A positive value below the floor is raised and stored at
// once, so later reads find the corrected number; zero and negative values pass unchanged.
int ChannelItem::GetSyncCycle()
{
    bool number = false;
    int minutes = GetFieldString(TREEITEM_SYNCCYCLE, 0).trimmed().toInt(&number);
    if (!number)
        return 0;
    if (minutes > 0 && minutes < SYNC_CYCLE_FLOOR_MINUTES) {
        minutes = SYNC_CYCLE_FLOOR_MINUTES;
        SetValueStr(TREEITEM_SYNCCYCLE, QString::number(minutes), 1);
    }
    return minutes;
}

void ChannelItem::SetSyncCycle(int minutes)
{
    if (minutes > 0 && minutes < SYNC_CYCLE_FLOOR_MINUTES)
        minutes = SYNC_CYCLE_FLOOR_MINUTES;
    m_iSyncCycle = minutes;
    SetValueStr(TREEITEM_SYNCCYCLE, QString::number(minutes), 1);
}

QString ChannelItem::GetLastDocument()
{
    RecursiveLockGuard guard(m_csLock);
    return m_sLastDocument;
}

void ChannelItem::SetLastDocument(const QString& text)
{
    RecursiveLockGuard guard(m_csLock);
    m_sLastDocument = text;
}

void ChannelItem::SetChannelDescription(ChannelDescription* description)
{
    // Setting the same description again neither counts as a change nor touches its references.
    if (description == m_pChannelDescription)
        return;
    ++m_iDescriptionsSet;
    // Reserved before the old one is released, so a description kept alive only through the old
    // one survives the swap. Null is accepted and just drops the old one.
    if (description)
        description->Reserve();
    if (m_pChannelDescription)
        m_pChannelDescription->Release(nullptr);
    m_pChannelDescription = description;
}

// Clears first and sets second, so a bit named in both arguments ends up set. With state 6, clear
// 2 and set 1, 6 becomes 4 and then 5. A failed exchange reloads state, so the loop recomputes
// from the current value and loses no change made by another thread.
void ChannelItem::SetChannelErrorState(int set, int clear)
{
    int state = m_iErrorState.load();
    while (!m_iErrorState.compare_exchange_weak(state, (state & ~clear) | set)) { }
}

void ChannelItem::CancelSync()
{
    // The flag is raised only during an update, but the cancel command is sent in either case.
    if (IsUpdateUnderWay())
        m_bCancelRequested = 1;
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_COM_CANCEL_FEED_UPDATE;
    message.m_pFocusable = this;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

// ---- dates ------------------------------------------------------------------------------------

OleDateTime ChannelItem::CachedDate(int field, OleDateTime& cache, int& cached)
{
    {
        std::lock_guard<std::mutex> guard(m_csDates);
        if (cached)
            return cache;
    }
    // Read without m_csDates, so the mutex is not held during record access. The qualified
    // Focusable calls matter: the channel's own getters would lead straight back here.
    const OleDateTime date = field == FIELD_PUBLICATIONDATE ? Focusable::GetPublicationDateTime()
                                                            : Focusable::GetReceiveDateTime();
    std::lock_guard<std::mutex> guard(m_csDates);
    // Another thread may have filled the cache during the read. Its value stays, so a date just
    // set is not replaced by the older one read above.
    if (!cached) {
        cache = date;
        cached = 1;
    }
    return cache;
}

void ChannelItem::SetCachedDate(int field, const OleDateTime& date, OleDateTime& cache, int& cached)
{
    {
        std::lock_guard<std::mutex> guard(m_csDates);
        cache = date;
        cached = 1;
    }
    SetValueDate(field, date, 1);
}

OleDateTime ChannelItem::GetPublicationDateTime()
{
    return CachedDate(FIELD_PUBLICATIONDATE, m_dtPublication, m_bPublicationCached);
}

OleDateTime ChannelItem::GetReceiveDateTime()
{
    return CachedDate(FIELD_RECEIVEDATE, m_dtReceived, m_bReceivedCached);
}

void ChannelItem::SetPublicationDateTime(const OleDateTime& date)
{
    SetCachedDate(FIELD_PUBLICATIONDATE, date, m_dtPublication, m_bPublicationCached);
}

void ChannelItem::SetReceiveDateTime(const OleDateTime& date)
{
    SetCachedDate(FIELD_RECEIVEDATE, date, m_dtReceived, m_bReceivedCached);
}

void ChannelItem::UpdateLastCheckDate(const OleDateTime& date)
{
    {
        std::lock_guard<std::mutex> guard(m_csDates);
        m_dtLastCheck = date;
    }
    SetValueDate(TREEITEM_LASTCHECK, date, 1);
}

OleDateTime ChannelItem::GetLastCheckDateTime()
{
    // The stored date wins; the copy in memory serves only when the record holds no valid one.
    const OleDateTime stored = GetFieldDate(TREEITEM_LASTCHECK);
    if (stored.IsValid())
        return stored;
    std::lock_guard<std::mutex> guard(m_csDates);
    return m_dtLastCheck;
}

// ---- images and names
// -----------------------------------------------------------------------------

int ChannelItem::GetFocusableImage()
{
    // The order of the tests ranks the states: a running update hides an error, and an error hides
    // unread posts.
    if (IsUpdateUnderWay())
        return TREEIMAGE_UPDATING;
    if (GetChannelErrorState() & CHANNEL_ERROR_ANY)
        return TREEIMAGE_CHANNEL_ERROR;
    const bool fresh = GetNewlyInsertedUnreadPostCount() > 0;
    const int status = GetFocusableStatus();
    if (status & CHANNEL_STATUS_BLOGLINES)
        return fresh ? TREEIMAGE_BLOGLINES_NEW : TREEIMAGE_BLOGLINES;
    if (status & CHANNEL_STATUS_TEXT_ONLY)
        return fresh ? TREEIMAGE_TEXT_CHANNEL_NEW : TREEIMAGE_TEXT_CHANNEL;
    return fresh ? TREEIMAGE_CHANNEL_NEW : TREEIMAGE_CHANNEL;
}

// Depends on the kind of channel alone, so updates, errors and unread posts leave this icon
// unchanged.
int ChannelItem::GetTreeItemTypeIcon()
{
    const int status = GetFocusableStatus();
    if (status & CHANNEL_STATUS_BLOGLINES)
        return TREEIMAGE_BLOGLINES;
    if (status & CHANNEL_STATUS_TEXT_ONLY)
        return TREEIMAGE_TEXT_CHANNEL;
    return TREEIMAGE_CHANNEL;
}

int ChannelItem::GetTreeItemIconIndex()
{
    return GetFocusableImage();
}

int ChannelItem::GetTreeItemSelectedIconIndex()
{
    return GetFocusableImage();
}

QString ChannelItem::GetTreeItemTypeName()
{
    return GetFocusableStatus() & CHANNEL_STATUS_BLOGLINES ? QStringLiteral("bloglines channel")
                                                           : QStringLiteral("channel");
}

int ChannelItem::IsResourceItem()
{
    return 1;
}

QString ChannelItem::GetPostCtrlDBName()
{
    // A channel with id 42 gets the name "C42", so the name is as unique as the id.
    return QStringLiteral("C%1").arg(GetFocusableID());
}

// ---- store, filters, deletion
// ------------------------------------------------------------------------

void ChannelItem::ReconfigureForUpdate()
{
    BinItem::ReconfigureForUpdate();
    PostCtrl* store = StoreIfLoaded();
    if (!m_pChannelDescription || !store)
        return;
    QStringList guids;
    m_pChannelDescription->GetActiveGUIDs(&guids);
    for (const QString& guid : std::as_const(guids))
        store->DoesGUIDExist(guid, 2);
    store->UpdateGUIDCache(0);
}

int ChannelItem::CheckPostAgainstFilters(Focusable* post, int checkTrash)
{
    if (checkTrash) {
        BinItem* trash = TrashBin();
        // The trash answers as a receiver: 1 means its filters would take the post, so the channel
        // rejects it. Without filters it answers 0 and diverts nothing. The qualified call keeps
        // the bin's version of the check.
        if (trash && trash->BinItem::CheckPostAgainstFilters(post, 0))
            return 1;
    }
    // Asked as a source, where 1 means reject. With a single filter-out filter, a matching post
    // gives 1 and any other gives 0.
    return MatchContentFilters(post, 1);
}

int ChannelItem::DeleteFocusable()
{
    {
        // The hold ends with this block, before the base class deletes the record.
        const RecordHold hold(this);
        if (!GetFieldString(TREEITEM_DOWNLOADDIR, 0).isEmpty()) {
            QList<Focusable*> posts;
            GetAllPosts(&posts);
            PANELVIEWMESSAGE message;
            message.m_nCommand = CMD_DLG_CONFIRM_DELETE_FILES;
            for (Focusable* post : std::as_const(posts)) {
                if (post->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED)
                    message.m_aSelection.append(post);
            }
            // Sent only if a post is marked as downloaded: of five posts with two downloaded, the
            // message lists two. Its result is not looked at, so the channel is deleted in either
            // case.
            if (!message.m_aSelection.isEmpty())
                GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
            // Released only after the command, since the message refers to these posts by pointer.
            // The loop covers all of them, not just the selected ones.
            for (Focusable* post : std::as_const(posts))
                post->Release(nullptr);
        }
    }
    return Focusable::DeleteFocusable();
}

void ChannelItem::SetChannelItem(ChannelItem* source, int asCopy, int copy)
{
    if (!source || source == this)
        return;
    {
        RecursiveLockGuard sourceGuard(source->m_csLock);
        RecursiveLockGuard guard(m_csLock);
        m_sUserName = source->m_sUserName;
        m_sPassword = source->m_sPassword;
        m_sForeignPassword = source->m_sForeignPassword;
        m_sFeedAddress = source->m_sFeedAddress;
        // Travels with the strings: if the source has not parsed its field, its empty strings must
        // not pass for read values here.
        m_bAddressRead = source->m_bAddressRead;
        m_sLastDocument = source->m_sLastDocument;
    }
    // The refresh state (under way, error marks) stays this channel's own: the source is
    // a properties sheet's copy, taken when the sheet opened, and a refresh that began or
    // ended meanwhile must not be undone when the sheet writes back.
    {
        // Takes both mutexes without risk of deadlock whatever order other threads use. They must
        // be two different ones, which the early return for source == this ensures.
        std::scoped_lock guard(source->m_csDates, m_csDates);
        m_dtPublication = source->m_dtPublication;
        m_bPublicationCached = source->m_bPublicationCached;
        m_dtReceived = source->m_dtReceived;
        m_bReceivedCached = source->m_bReceivedCached;
    }
    m_bClassify = source->IsClassifyPending();
    // The check date becomes the current time and is not taken from the source. Saving comes last,
    // so it covers everything set before it.
    UpdateLastCheckDate(OleDateTime::GetCurrentTime());
    SetBinItem(source, asCopy, copy);
    SaveFocusable();
}

// ---- context menu
// ---------------------------------------------------------------------------------

void ChannelItem::BuildContextMenu(CLumvioMenu* menu, int last)
{
    // A nonzero last greys Open, Move and Properties; the other entries stay usable.
    const bool greyed = last != 0;
    menu->AppendItem(CMD_FRAME_OPEN_NODE, QStringLiteral("Open"), greyed);
    menu->AppendItem(CMD_DLG_NEW_FOLDER, QStringLiteral("New Folder ...      "));
    menu->AppendSeparator();
    if (IsUpdateUnderWay())
        menu->AppendItem(CMD_SUBS_STOP_UPDATES, QStringLiteral("Cancel Synch"));
    else
        menu->AppendItem(CMD_SUBS_SYNCHRONIZE, QStringLiteral("Synchronize"));
    menu->AppendItem(CMD_DLG_MOVE_UNDER, QStringLiteral("Move                "), greyed);
    menu->AppendItem(CMD_SUBS_DELETE_TREE_ITEMS, QStringLiteral("Delete"));
    // The homepage entry is greyed, not left out, unless the item is a plain channel whose
    // description has a link.
    const bool homepage = GetTreeItemType() == TREETYPE_CHANNEL && m_pChannelDescription
        && !m_pChannelDescription->GetChannelLink().isEmpty();
    // The extras callback captures only a bool by value, so it depends on neither the channel nor
    // its description. False keeps both download entries of the submenu enabled.
    AppendInsideCommands(menu, false, CMD_SUBS_RUN_SWEEPER,
        QStringLiteral("Run Post Sweeper inside"), [homepage](CLumvioMenu* more) {
            more->AppendSeparator();
            more->AppendItem(
                CMD_SUBS_OPEN_HOMEPAGE, QStringLiteral("Open homepage of this feed"), !homepage);
        });
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_PROPERTIES, QStringLiteral("Properties               "), greyed);
}
