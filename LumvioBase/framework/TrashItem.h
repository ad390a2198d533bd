#pragma once

#include "framework/Focusable.h"
#include "platform/OleDateTime.h"

// The copy of a deleted record kept in the trash store. Its own GUID carries the source
// GUID, the date it was trashed and the store the source came from ("src|date|dbid"),
// so that the source record can be rebuilt.
class LUMVIOBASE_EXPORT TrashItem : public Focusable {
public:
    // An empty trash record, filled when it is read from its store.
    TrashItem();
    // The trash copy of a stored record, trashed now.
    explicit TrashItem(Focusable* source);
    ~TrashItem() override;

    OleDateTime GetTrashedDate();
    int GetRescueDBID();
    // The source record's GUID.
    QString GetGUID() override;
    QString GetFocusableTitle() override;
    // Derives source GUID, trashed date and store id from the trash GUID.
    void LoadGUID();
    QString GetTrashItemTitle();
    QString GetSourceTitle();
    // The rebuilt source record, without store or slot; the caller owns it.
    Focusable* RescueTrash();

private:
    OleDateTime m_dtTrashedDate;
    int m_iRescueDBID = -1;
    QString m_sSourceGUID;
};
