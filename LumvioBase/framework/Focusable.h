#pragma once

#include "LumvioBaseExport.h"
#include "platform/OleDateTime.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <span>

class ABrixDB;
class DBTaskItem;
class FocusableImpl;
class IIPanel;
class Item;
class PrintTemplate;

// One field of Focusable::ReadFields: its position and how to read it, and the answer.
struct FieldRead {
    enum Kind { Active, Int, Long, Double, Date };
    FieldRead() = default;
    FieldRead(int position, Kind kind)
        : m_nPosition(position)
        , m_eKind(kind)
    {
    }
    int m_nPosition = 0;
    Kind m_eKind = Active;
    // Active: what IsFieldActive (position, 0) answers; Int and Long: GetFieldInt and
    // GetFieldLong.
    qint64 m_nValue = 0;
    // Double: GetFieldDouble.
    double m_dValue = 0.0;
    // Date: GetFieldDate.
    OleDateTime m_dtValue;
};

// The base of every stored or listed record: identity (GUID, store and slot), record
// kind, typed field values addressed by position, status bits, and a life governed by
// reservations (which keep the values) and header holds by controller id (which keep
// the object). The record frees itself when the last of them goes. A record of the
// link kind keeps no state of its own here: every operation then answers neutrally.
class LUMVIOBASE_EXPORT Focusable {
public:
    Focusable();
    Focusable(int relation, ABrixDB* database);
    virtual ~Focusable();
    // A copy sharing the state would free it twice; use CreateCopyFocusable.
    Focusable(const Focusable&) = delete;
    Focusable& operator=(const Focusable&) = delete;

    virtual PrintTemplate* DecorateFocusable(int escape);
    virtual PrintTemplate* PrintFocusableBackup();
    // The controllers holding the header, or null when none does.
    virtual QList<qint16>* GetHeaderPossessors();
    // Reads the record from its store; a successful read takes one reservation, and
    // reserve takes one also when nothing was read.
    virtual int LoadFocusable(DBTaskItem* task, int reserve);
    // Frees the record's slots in its store; the record then forgets store and slot.
    virtual int DeleteFocusable();
    virtual OleDateTime GetReceiveDate();
    virtual OleDateTime GetPublicationDate();
    virtual void SetDB(ABrixDB* database);
    virtual ABrixDB* GetDB();
    virtual int SaveFocusable();
    virtual int OpenFocusable();
    virtual int OpenFocusableProperties(QPoint point, IIPanel* panel, int flag, int ignored);
    virtual int GetFlagImage();
    virtual int GetStatusImage();
    virtual int GetFocusableImage();
    virtual int IsPostFocusable();
    virtual int IsTreeItemFocusable();
    virtual int IsBoldFocusable();
    virtual int IsInUse();
    virtual int IsFocusableDeleted();
    virtual void SetFocusableDeleted(int deleted);
    virtual void ReSetFocusableStatus(int set, int clear);
    virtual int GetFocusableStatus();
    virtual void SetFocusableStatus(int bits);
    virtual int IsFullyLoaded(int reserve);
    virtual void PreSaving();
    virtual int PreLoading();
    virtual void PerformMaintenance(int key);
    virtual QString GetGUID();
    virtual void SetGUID(const QString& guid);
    virtual QString GetParentGUID();
    // The record number of the GUID text "R%d_G%d"; -1 when there is none.
    virtual int GetFocusableID();
    virtual void SetFocusableID(int id);
    virtual int GetParentFocusableID();
    virtual void SetParentFocusableID(int id);
    virtual QString GetFocusableTitle();
    virtual QString GetFocusableTags_InStr();
    virtual void SetFocusableTags_InStr(const QString& tags);
    virtual void ResetUsageCounter();
    virtual void FocusableSaved();
    virtual void ChangeItemChangeStatus(int position, int flag);
    // A save reads the count before it takes the values, and then clears the changed marks
    // of the positions it wrote and the record's only when no change came in between:
    // a value set by another thread during the save stays marked for the next one.
    virtual quint64 GetChangeCount();
    virtual void FocusableSavedAt(quint64 changeCount, const QList<int>& positions);
    virtual int NeedToSave();
    // A plain record of this kind without store; the caller owns it.
    virtual Focusable* CreateCopyFocusable(int full);
    virtual void CopyFocusable(Focusable* source, int full);
    // Takes over the source's state; the source is left without any.
    virtual void MoveFocusableImpl(Focusable* source);
    virtual int IsItemChanged(int position, int ignored);
    virtual int GetDBSlotIndex();
    virtual void SetDBSlotIndex(int slot);
    virtual void SetOriginedResourceControllerID(int id, int ignored);
    virtual int GetOriginedResourceControllerID();
    virtual int GetSourceResourceControllerID();
    virtual void SetSavable(int savable);
    virtual int IsSavable();
    // Marks every present value changed so that the next save writes the whole record.
    virtual void UpdateNeeded();
    virtual QString GetFieldString(int position, int ignored);
    // What a save takes of the record, for each position p below count whose wanted[p] is
    // set: wanted[p] stays set where IsFieldActive(p, 1) answers 1 and, when onlyChanged,
    // IsItemChanged(p, 1) too, and texts[p] is then GetFieldString(p, 1); elsewhere wanted[p]
    // is cleared. A kind that answers any of those three itself answers this through them;
    // the plain record answers every position under one value lock.
    virtual void GetFieldsToSave(int count, int onlyChanged, char* wanted, QString* texts);
    // Reads several fields at once, each as its own call would answer it (FieldRead). For a
    // list reading a few values of thousands of records, whose cost is otherwise mostly the
    // locks: the plain record answers every field under one value lock, a kind that answers
    // those calls itself answers through them.
    virtual void ReadFields(std::span<FieldRead> reads);
    virtual int GetFieldCount(int ignored);
    virtual int GetFieldInt(int position);
    virtual qint64 GetFieldLong(int position);
    virtual int GetFieldBool(int position);
    virtual double GetFieldDouble(int position);
    virtual OleDateTime GetFieldDate(int position);
    // Each answers 1 and fills the out value, or 0 and leaves it alone.
    virtual int GetValueStr(int position, QString* value);
    virtual int GetValueInt(int position, int* value);
    virtual int GetValueLong(int position, qint64* value);
    virtual int GetValueDouble(int position, double* value);
    virtual int GetValueDate(int position, OleDateTime* value);
    virtual int GetValueBOOL(int position, int* value);
    // The store reader's entry: one call per piece of a field's text.
    virtual void SetValue(
        int position, int kind, const QString& piece, int chunked, int firstPiece, int lastPiece);
    // Sets a value from its text form without touching any changed flag.
    virtual void SetValue_wStr(int position, int kind, const QString& text);
    virtual void SetValueStr(int position, const QString& value, int changed);
    // Room for this many values, made at once for a record about to be filled value by value.
    void ReserveValues(int count);
    // For a record that is deleted next, filling another: moves out this record's plain
    // text values at the positions (kind fields), all under one value lock. taken[i] is the
    // value at positions[i], or null where there is no plain text value, which then stays.
    void TakeTextValues(std::span<const int> positions, Item** taken);
    // A value for PutValues, made as SetValueInt, SetValueLong, SetValueDate and
    // SetValueStr make one where none is present; the caller owns it.
    static Item* NewIntValue(int value);
    static Item* NewLongValue(qint64 value);
    static Item* NewDateValue(const OleDateTime& value);
    static Item* NewTextValue(const QString& value);
    struct PositionedValue {
        int m_iPosition = 0;
        Item* m_pValue = nullptr;
    };
    // For a record filled at once (a conversion): puts each value at its position, under
    // one value lock, marked changed or not and the record marked as the setters mark
    // them. A value already there is replaced rather than set, so this is for positions
    // the record has no value at yet or whose old value goes. Takes the values (null ones
    // are skipped); rising positions are the cheapest.
    void PutValues(std::span<const PositionedValue> values, int changed);
    virtual void SetValueInt(int position, int value, int changed);
    virtual void SetValueLong(int position, qint64 value, int changed);
    virtual void SetValueDouble(int position, double value, int changed);
    virtual void SetValueDate(int position, const OleDateTime& value, int changed);
    virtual void SetValueBOOL(int position, int value, int changed);
    virtual OleDateTime GetPublicationDateTime();
    virtual OleDateTime GetReceiveDateTime();
    virtual void SetPublicationDateTime(const OleDateTime& date);
    virtual void SetReceiveDateTime(const OleDateTime& date);
    // 1 when the values were freed or nothing was reserved; *deleted is set to 1 when the
    // record deleted itself.
    virtual int Release(int* deleted);
    // Release for a stored record that its store reserves once: when the store's hold
    // is all that is left, the record saves itself if changed and keeps only the values
    // at the kept positions, as a record the store loaded at start-up does; the others
    // are read again when the record is loaded. Otherwise as Release.
    int ReleaseToStoreHold(std::span<const int> kept);
    virtual void Reserve();
    // For a record of this class's own kind that no other thread can reach yet (just read
    // by its store's load, not yet registered): a reservation and the status, without the
    // record's locks. A kind with its own Reserve or status (a link) takes the usual ones.
    void ReserveUnshared();
    int GetUnsharedStatus();
    virtual void ReserveHeader(int controllerID);
    // 1 exactly when the record deleted itself.
    virtual int ReleaseHeader(int controllerID);
    virtual int IsFieldItemSame(int position, Item* value);
    virtual int GetFieldType(int position);
    virtual int IsFieldActive(int position, int ignored);
    virtual int GetFocusableRelation();
    virtual void SetFocusableRelation(int relation);
    virtual void SetFullyLoaded(int loaded);
    virtual int BroadCastUpdate(int post, int message);
    // "%d;%s" with the store id and the GUID; "-1;%s" without a store.
    virtual QString GetAssocGUID();

    // The status a removal filter leaves, and the removal bits it adds to removed.
    static void GetRemovedStatus(int filter, int status, int& out, int& removed);
    static int GetFocusableImplSize();
    // The live record with that GUID, or null.
    static Focusable* GetFocusable_wGUID(const QString& guid);
    // The live record, or the record read from that slot of that store and registered
    // with the store's controller; null when neither exists.
    static Focusable* GetFocusable_wDBLocation(const QString& guid, int databaseID, int slot);

    // Post fields; other kinds answer an empty text or an invalid date.
    QString GetPostTitle();
    void SetPostTitle(const QString& title);
    QString GetPostLink();
    QString GetPostDescription();
    QString GetPostEncodedContent();
    QString GetPostAuthorName();
    QString GetPostCategory();
    QString GetPostPublishedChannel();
    void SetPostPublishedChannel(const QString& channel);
    OleDateTime GetPostPublicationDate();
    OleDateTime GetPostReceivedDate();
    void GetPostAuthorNames(QStringList* names, const QString& ignored);
    void GetPostCategories(QStringList* categories, const QString& separators);

    // Reads "R%d_G%d" as the C library would; answers how many numbers were read.
    static int ScanGUIDNumbers(const QString& guid, int* controllerID, int* recordID);

protected:
    int HasState() const { return m_pImpl != nullptr; }
    // GetFieldsToSave through the three virtual answers, one position at a time.
    void GetFieldsToSaveOneByOne(int count, int onlyChanged, char* wanted, QString* texts);
    // ReadFields through the virtual calls, one field at a time.
    void ReadFieldsOneByOne(std::span<FieldRead> reads);

private:
    // These three work on the values as they are: the caller holds the value lock.
    Item* GetItem(int position) const;
    // GetFieldString's answer for the value at a position above the GUID's.
    static QString ItemFieldText(Item* item);
    // Grows the value array to hold the position; false when it cannot.
    bool MakeRoom(int position);
    void StoreNewItem(int position, Item* item);

    // The typed setters: mark the record, then change the value present or store a new T.
    template <class T, class Apply>
    void SetTypedValue(int position, int firstPosition, int changed, Apply apply);
    // A new T with the setter's change applied.
    template <class T, class Apply> static Item* NewTypedValue(Apply apply);

    // Fills out from a value of class T; 0 when the value is absent or of another kind.
    template <class T, class V, class Read> int ReadTypedValue(int position, V* out, Read read);
    bool HasValues();
    // Deletes the value at the position, leaving its element empty.
    void DropValue(int position);
    void FreeValues();
    QString GetPostField(int position, bool withHelpKinds);
    // Reads one field alone from the store for a record whose values were freed; the
    // value is dropped again unless the record is reserved.
    template <class Value, class Getter>
    Value ReadFieldOnDemand(int position, FieldRead::Kind kind, Value none, Getter get);
    void SetPostField(int position, const QString& text, bool withHelpKinds);

    FocusableImpl* m_pImpl = nullptr;
};
