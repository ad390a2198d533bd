#pragma once

#include "framework/Focusable.h"

class FocusableLinkImpl;

// A record that stands for another record, its target: stored as a record of the link
// kind with the target's GUID, store id and slot, and answering everything else by
// asking its target. Reservations go to the target; holds on the link are mirrored on
// the target. The store passes 1 as the second argument of the field operations when it
// writes, which addresses the link record itself; callers that pass 0 reach the target.
class LUMVIOBASE_EXPORT FocusableLink : public Focusable {
public:
    // With a target the link takes its GUID, store id and slot; with keep set it also
    // remembers the target, without reserving it.
    explicit FocusableLink(Focusable* target = nullptr, int keep = 0);
    ~FocusableLink() override;

    // Points the link at the target and reserves the target once.
    void SetLinkedFocusable(Focusable* target);
    // Takes the link fields from a plain record the store reader filled from a link slot.
    void SetFocusableLink(Focusable* record);
    Focusable* GetLinkedFocusable();
    int GetFocusableLinkStatus();
    // Loads the target; 1 when that read something.
    int LoadFocusable(DBTaskItem* task);
    // The two-argument form reads nothing for the link and reserves the target.
    using Focusable::LoadFocusable;
    static int GetFocusableLinkImplSize();

    PrintTemplate* DecorateFocusable(int escape) override;
    QList<qint16>* GetHeaderPossessors() override;
    OleDateTime GetReceiveDate() override;
    OleDateTime GetPublicationDate() override;
    void SetDB(ABrixDB* database) override;
    ABrixDB* GetDB() override;
    int DeleteFocusable() override;
    int SaveFocusable() override;
    int GetFlagImage() override;
    int GetStatusImage() override;
    int GetFocusableImage() override;
    int IsPostFocusable() override;
    int IsTreeItemFocusable() override;
    int IsInUse() override;
    int IsFocusableDeleted() override;
    void ReSetFocusableStatus(int set, int clear) override;
    int GetFocusableStatus() override;
    void SetFocusableStatus(int bits) override;
    int IsFullyLoaded(int reserve) override;
    void PreSaving() override;
    int PreLoading() override;
    void PerformMaintenance(int key) override;
    QString GetGUID() override;
    void SetGUID(const QString& guid) override;
    void FocusableSaved() override;
    void ChangeItemChangeStatus(int position, int flag) override;
    void FocusableSavedAt(quint64 changeCount, const QList<int>& positions) override;
    int NeedToSave() override;
    Focusable* CreateCopyFocusable(int full) override;
    void CopyFocusable(Focusable* source, int full) override;
    int IsItemChanged(int position, int link) override;
    int GetDBSlotIndex() override;
    void SetDBSlotIndex(int slot) override;
    void SetOriginedResourceControllerID(int id, int ignored) override;
    int GetOriginedResourceControllerID() override;
    int GetSourceResourceControllerID() override;
    QString GetFieldString(int position, int link) override;
    void GetFieldsToSave(int count, int onlyChanged, char* wanted, QString* texts) override
    {
        GetFieldsToSaveOneByOne(count, onlyChanged, wanted, texts);
    }
    void ReadFields(std::span<FieldRead> reads) override { ReadFieldsOneByOne(reads); }
    int GetFieldCount(int link) override;
    int GetFieldInt(int position) override;
    OleDateTime GetFieldDate(int position) override;
    int GetValueStr(int position, QString* value) override;
    int GetValueInt(int position, int* value) override;
    int GetValueDouble(int position, double* value) override;
    int GetValueDate(int position, OleDateTime* value) override;
    int GetValueBOOL(int position, int* value) override;
    void SetValue(int position, int kind, const QString& piece, int chunked, int firstPiece,
        int lastPiece) override;
    void SetValue_wStr(int position, int kind, const QString& text) override;
    void SetValueStr(int position, const QString& value, int changed) override;
    void SetValueInt(int position, int value, int changed) override;
    void SetValueDouble(int position, double value, int changed) override;
    void SetValueDate(int position, const OleDateTime& value, int changed) override;
    void SetValueBOOL(int position, int value, int changed) override;
    OleDateTime GetPublicationDateTime() override;
    OleDateTime GetReceiveDateTime() override;
    void SetPublicationDateTime(const OleDateTime& date) override;
    void SetReceiveDateTime(const OleDateTime& date) override;
    // Always 0: a link is never deleted by a release.
    int Release(int* deleted) override;
    void Reserve() override;
    void ReserveHeader(int controllerID) override;
    int ReleaseHeader(int controllerID) override;
    int IsFieldItemSame(int position, Item* value) override;
    int GetFieldType(int position) override;
    int IsFieldActive(int position, int link) override;
    int GetFocusableRelation() override;

private:
    // Forwards a release to the target and forgets the target when it deleted itself.
    int ReleaseTarget(int* deleted);

    FocusableLinkImpl* m_pLinkImpl = nullptr;
};
