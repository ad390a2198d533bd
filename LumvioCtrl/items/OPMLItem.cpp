/*
 * Refreshes a node from an OPML document and turns the feed outlines it has not seen into records.
 * ProcessFeedDownload decides from the HTTP status and the last document whether there is anything
 * to read; ReadDocument parses, gathers records through CollectOutline, prepares them and hands
 * them to StoreOutlines. The channel description's GUID list decides which addresses are new, so
 * it changes only after gathering. Every new record carries one hold from CollectOutline until the
 * end of ProcessFeedDownload. Closing and cancelling are tested between steps, and a cancelled
 * read puts the previous document text back.
 */
#include "items/OPMLItem.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "feeds/ChannelDescription.h"
#include "feeds/OPML.h"
#include "feeds/OPMLOutline.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "items/ItemConstants.h"
#include "items/OutlineItem.h"
#include "items/RecordHold.h"
#include "posts/PostCtrl.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <memory>

namespace {
// Asked afresh between the steps of a refresh, so a shutdown that begins midway stops the later
// ones.
bool IsClosing()
{
    return GlobalResourceCtrl::IsRavlinClosing() != 0;
}

// The case of the type does not matter: "RSS" matches "rss". An empty type matches nothing, so an
// outline without a type is not taken even when it has an address.
bool IsFeedOutlineType(const QString& type)
{
    const QString lower = type.toLower();
    for (const char16_t* feedType : OUTLINE_FEED_TYPES) {
        if (lower == QStringView(feedType))
            return true;
    }
    return false;
}

// An outline's record: a title from the description when it has none, unread, its
// language decoded.
void PrepareOutline(Focusable* outline)
{
    outline->SetFullyLoaded(1);
    const QString description = outline->GetFieldString(OUTLINE_CONTENT, 0);
    if (outline->GetFieldString(OUTLINE_TEXT, 0).isEmpty() && !description.isEmpty()) {
        QString title = LumtekHTMLCtrl::EscapeHTML(description);
        // The limit counts the text EscapeHTML returned: 40 characters stay whole, while 41 become
        // the first 40 plus "...", 43 in all.
        if (title.size() > OUTLINE_TITLE_LENGTH)
            title = title.left(OUTLINE_TITLE_LENGTH) + QStringLiteral("...");
        outline->SetValueStr(OUTLINE_TEXT, title, 1);
    }
    outline->ReSetFocusableStatus(FOCUSABLE_STATUS_UNREAD, 0);
    outline->SetValueStr(OUTLINE_LANGUAGE,
        LumtekHTMLCtrl::DecodeString(outline->GetFieldString(OUTLINE_LANGUAGE, 0)), 1);
}
}

OPMLItem::OPMLItem(ResourceController* origin, int relation)
    : ChannelItem(origin, relation)
{
    SetChannelDescription(new ChannelDescription());
}

OPMLItem::~OPMLItem() = default;

// A running update hides the other two states: 20 while updating, else 10 with newly inserted
// unread records and 9 without.
int OPMLItem::GetFocusableImage()
{
    if (IsUpdateUnderWay())
        return TREEIMAGE_UPDATING;
    return GetNewlyInsertedUnreadPostCount() > 0 ? TREEIMAGE_OPML_NEW : TREEIMAGE_OPML;
}

int OPMLItem::IsResourceItem()
{
    return 0;
}

// ---- outlines -----------------------------------------------------------------------------

void OPMLItem::GetOutlines(OPML* document, QList<Focusable*>* outlines)
{
    if (!document)
        return;
    for (OPMLOutline* outline : std::as_const(document->m_aOutlines))
        CollectOutline(outline, outlines, nullptr);
}

// Passes no address list, so known feeds are skipped without a trace. The caller must release each
// record it receives.
void OPMLItem::GetOPMLOutline(OPMLOutline* outline, QList<Focusable*>* outlines)
{
    CollectOutline(outline, outlines, nullptr);
}

// Walks depth first, which keeps document order. An outline without a feed address is a group and
// only its children count; one with an address is a feed, and its children are not visited.
void OPMLItem::CollectOutline(
    OPMLOutline* outline, QList<Focusable*>* outlines, QStringList* addresses)
{
    if (!outline || !outlines)
        return;
    if (outline->m_sXmlUrl.isEmpty()) {
        for (OPMLOutline* child : std::as_const(outline->m_aChildren))
            CollectOutline(child, outlines, addresses);
        return;
    }
    if (!IsFeedOutlineType(outline->m_sType))
        return;
    // Noted before the test for known feeds, because ReadDocument rebuilds the GUID list from
    // these addresses. Noting only new ones would make every known feed look new at the next
    // refresh.
    if (addresses)
        addresses->append(outline->m_sXmlUrl);
    if (m_pChannelDescription && m_pChannelDescription->IsItemGUIDExists(outline->m_sXmlUrl))
        return;
    auto* record = new OutlineItem(nullptr);
    record->SetReceiveDateTime(OleDateTime::GetCurrentTime());
    record->SetValueStr(OUTLINE_TEXT, outline->m_sText, 1);
    record->SetValueStr(OUTLINE_TYPE, outline->m_sType, 1);
    record->SetValueStr(OUTLINE_CONTENT, outline->m_sDescription, 1);
    record->SetValueStr(OUTLINE_LANGUAGE, outline->m_sLanguage, 1);
    record->SetValueStr(OUTLINE_XMLURL, outline->m_sXmlUrl, 1);
    record->SetValueStr(OUTLINE_HTMLURL, outline->m_sHtmlUrl, 1);
    // The feed address serves as the record's GUID, the same value IsItemGUIDExists is asked for
    // above.
    record->SetGUID(outline->m_sXmlUrl);
    // The caller's hold, given back when the refresh ends.
    record->Reserve();
    outlines->append(record);
}

// ---- refresh --------------------------------------------------------------------------------

void OPMLItem::ProcessFeedDownload(ComRequest* request)
{
    if (!request)
        return;
    const QString previous = GetLastDocument();
    // Stamped before any early return below, so a cancelled, unchanged or failed refresh also
    // counts as a check.
    UpdateLastCheckDate(OleDateTime::GetCurrentTime());
    if (IsClosing() || IsCancelRequested()) {
        // The cancel request is used up here; left set, it would stop the next refresh as well.
        SetCancelRequested(0);
        request->Release();
        return;
    }
    if (request->m_sLastModified.isEmpty()) {
        // Without Last-Modified an unchanged document is known by its text.
        if (!previous.isEmpty() && previous == request->m_sResponse) {
            SetCancelRequested(0);
            request->Release();
            return;
        }
        SetLastDocument(request->m_sResponse);
    }
    const UseHold use(this);
    QList<Focusable*> outlines;
    bool finished = true;
    const int status = request->m_nStatus;
    // A 304 answer skips the reading: the outline list stays empty and only the clean-up below
    // runs.
    if (status != HTTP_STATUS_NOT_MODIFIED) {
        if (status != HTTP_STATUS_OK || request->m_sResponse.isEmpty()) {
            // No message is made when no answer came (status 0) or when a 200 answer has an empty
            // body.
            if (status != HTTP_STATUS_OK && status != HTTP_STATUS_NONE)
                InsertErrorMsg(status, request->m_sResponse);
            SetCancelRequested(0);
            request->Release();
            return;
        }
        ReadDocument(request, &outlines, &finished);
        // The date is kept only after a read that was not interrupted, so it never stands for a
        // document whose reading was cancelled.
        if (finished && !IsClosing() && !IsCancelRequested())
            SetLastModifiedDate(request->m_sLastModified);
    }
    request->Release();
    if (!finished || IsCancelRequested()) {
        // ReadDocument may have stopped before taking the outlines. With the new text left in
        // place, the same answer would next time pass for unchanged and its feeds would be missed.
        SetLastDocument(previous);
        SetCancelRequested(0);
    }
    // Gives back the hold CollectOutline took, after the store has been sent its insert message.
    for (Focusable* outline : std::as_const(outlines))
        outline->Release(nullptr);
}

void OPMLItem::ReadDocument(ComRequest* request, QList<Focusable*>* outlines, bool* finished)
{
    std::unique_ptr<RSSContentParser> reader;
    {
        RecursiveLockGuard guard(m_csLock);
        reader = std::make_unique<RSSContentParser>(request->m_sResponse);
    }
    // The reader is made, parsed and dropped under m_csLock. Each return has to call this first,
    // or the unique_ptr would destroy the reader outside the lock.
    const auto dropReader = [this, &reader] {
        RecursiveLockGuard guard(m_csLock);
        reader.reset();
    };
    const QString address = GetChannelFeedAddress();
    // The store is made once, under the bin lock; without one the refresh ends.
    if (IsCancelRequested() || !GetPostCtrl(0) || IsCancelRequested()) {
        dropReader();
        *finished = false;
        return;
    }
    int parsed = 0;
    {
        RecursiveLockGuard guard(m_csLock);
        parsed = reader->parseDocument(0, 0);
    }
    if (!parsed) {
        if (reader->m_nError != -1)
            InsertErrorMsg(reader->m_nError, request->m_sResponse);
        dropReader();
        return;
    }
    QStringList addresses;
    if (Tag* root = reader->GetRootTag()) {
        OPML document;
        document.SetBody(root->getChildTag(QStringLiteral("body")), reader.get());
        document.SetHead(root->getChildTag(QStringLiteral("head")), reader.get());
        for (OPMLOutline* outline : std::as_const(document.m_aOutlines))
            CollectOutline(outline, outlines, &addresses);
        // The document's title becomes the caption only while the node is still titled with its
        // own feed address, so a name given otherwise survives.
        const QString title = document.m_pHead->m_sTitle;
        if (!IsClosing() && !title.isEmpty()
            && GetFocusableTitle().compare(address, Qt::CaseInsensitive) == 0)
            SetTreeItemCaption(LumtekHTMLCtrl::DecodeString(title));
    }
    ChannelDescription* description = m_pChannelDescription;
    for (Focusable* outline : std::as_const(*outlines)) {
        if (IsClosing())
            break;
        PrepareOutline(outline);
        if (description)
            description->AddItemGUID(outline->GetGUID());
        UpdateLastPublicationDateTime(outline->GetPublicationDateTime());
    }
    StoreOutlines(request, *outlines);
    if (!IsClosing() && description) {
        if (!addresses.isEmpty()) {
            // The list becomes exactly the current document's feeds. With A and B known and a
            // document naming B and C, C alone gets a record and the list ends as B and C; should
            // A come back later, it is new again. A document without feed outlines leaves the list
            // alone.
            description->ClearGUIDs();
            for (const QString& known : std::as_const(addresses))
                description->AddItemGUID(known);
        }
        ABrixDB* database = description->GetDB();
        if (database && description->NeedToSave() && !description->SaveFocusable())
            InsertErrorMsg(database->GetLastDBErrorMsgCode(), QString());
    }
    SaveFocusable();
    dropReader();
}

void OPMLItem::StoreOutlines(ComRequest* request, const QList<Focusable*>& outlines)
{
    if (IsClosing())
        return;
    if (m_pChannelDescription) {
        ChannelDescription fresh;
        m_pChannelDescription->SetChannelItem(&fresh);
    }
    if (outlines.isEmpty()) {
        SetActivityStatus(request, QString::fromUtf16(ACTIVITY_TEXT_NO_UPDATE));
        return;
    }
    // Reached only with new records, so the received date stays put when a refresh finds nothing,
    // unlike the check date.
    UpdateLastReceivedDateTime(OleDateTime::GetCurrentTime());
    SetActivityStatus(request, QString::fromUtf16(ACTIVITY_TEXT_NEW_DETECTED).arg(outlines.size()));
    PostCtrl* store = StoreIfLoaded();
    if (!store || IsClosing())
        return;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    insert.m_aFocusables = outlines;
    store->InsertMsg(&insert);
}

// ---- context menu -----------------------------------------------------------------------------

void OPMLItem::BuildContextMenu(CLumvioMenu* menu, int last)
{
    // Any nonzero value greys Open, Move under and Properties; the other commands stay usable.
    const bool greyed = last != 0;
    menu->AppendItem(CMD_FRAME_OPEN_NODE, QStringLiteral("Open"), greyed);
    menu->AppendItem(CMD_SUBS_SYNCHRONIZE, QStringLiteral("Synchronize"));
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_NEW_FOLDER, QStringLiteral("New Folder ...      "));
    menu->AppendItem(CMD_DLG_MOVE_UNDER, QStringLiteral("Move under ...    "), greyed);
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_OPML_WIZARD, QStringLiteral("Open OPML in Wizard"));
    menu->AppendItem(CMD_SUBS_DELETE_TREE_ITEMS, QStringLiteral("Delete"));
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_PROPERTIES, QStringLiteral("Properties      "), greyed);
}
