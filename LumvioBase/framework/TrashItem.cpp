/*
 * Builds the trash copy of a record and turns it back. Building packs the source GUID, the
 * trashing time and the database id into the copy's own GUID, joined by bars. A record filled from
 * its store has only that packed GUID, so the getters unpack it on first need, taking an empty
 * source GUID as the sign that this is still to be done.
 */
#include "framework/TrashItem.h"

#include "database/ABrixDB.h"
#include "database/Item.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "utilities/LumtekDateTime.h"

namespace {
const QString Bar = QStringLiteral("|");

QString BarEscape()
{
    return QString::fromUtf16(FOCUSABLE_BAR_ESCAPE);
}
}

TrashItem::TrashItem()
    : Focusable(-1, nullptr)
{
}

TrashItem::TrashItem(Focusable* source)
    : Focusable(-1, nullptr)
{
    if (!source)
        return;
    CopyFocusable(source, 0);
    SetFocusableDeleted(0);
    ReSetFocusableStatus(FOCUSABLE_STATUS_TRASHED, 0);
    m_dtTrashedDate = OleDateTime::GetCurrentTime();
    ABrixDB* database = source->GetDB();
    m_iRescueDBID = database ? database->GetDBID() : -1;
    // The member keeps the source GUID as it is, so that a rescue gives it back whole;
    // only the trash GUID needs the "|" escaped.
    m_sSourceGUID = source->GetGUID();
    QString escaped = m_sSourceGUID;
    // A bar left in the source GUID would shift the pieces LoadGUID reads: "a|b" would make four
    // of them, with b taken for the date.
    escaped.replace(Bar, BarEscape());
    Focusable::SetGUID(QStringLiteral("%1|%2|%3")
                           .arg(escaped, LumtekDateTime::DateTimeToSimpleString(m_dtTrashedDate, 0))
                           .arg(m_iRescueDBID));
}

TrashItem::~TrashItem() = default;

void TrashItem::LoadGUID()
{
    // The base getter is named on purpose: this class's GetGUID returns the source GUID and would
    // call back here while that is empty.
    const QStringList pieces = Focusable::GetGUID().split(Bar, Qt::SkipEmptyParts);
    if (pieces.size() > 0) {
        m_sSourceGUID = pieces[0];
        m_sSourceGUID.replace(BarEscape(), Bar);
    }
    if (pieces.size() > 1)
        m_dtTrashedDate = LumtekDateTime::StringToDateTime(pieces[1], 0);
    if (pieces.size() > 2)
        m_iRescueDBID = Item::ParseInt(pieces[2]);
}

OleDateTime TrashItem::GetTrashedDate()
{
    if (m_sSourceGUID.isEmpty())
        LoadGUID();
    return m_dtTrashedDate;
}

int TrashItem::GetRescueDBID()
{
    if (m_sSourceGUID.isEmpty())
        LoadGUID();
    return m_iRescueDBID;
}

QString TrashItem::GetGUID()
{
    if (m_sSourceGUID.isEmpty())
        LoadGUID();
    return m_sSourceGUID;
}

QString TrashItem::GetTrashItemTitle()
{
    switch (GetFocusableRelation()) {
    case RELATION_CHANNEL:
    case RELATION_RSSPOST:
    case RELATION_ATOMPOST:
        return GetFieldString(POST_TITLE, 0);
    default:
        return QString();
    }
}

QString TrashItem::GetFocusableTitle()
{
    return GetTrashItemTitle();
}

QString TrashItem::GetSourceTitle()
{
    if (!IsPostFocusable())
        return QString();
    return GetFieldString(POST_SOURCECHANNEL, 0);
}

Focusable* TrashItem::RescueTrash()
{
    if (!IsPostFocusable())
        return nullptr;
    auto* rebuilt = new Focusable(-1, nullptr);
    rebuilt->CopyFocusable(this, 0);
    // GetGUID unpacks the source GUID if needed, so the rebuilt record ends with that and not with
    // the packed one.
    rebuilt->SetGUID(GetGUID());
    return rebuilt;
}
