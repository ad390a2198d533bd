#pragma once

#include "LumvioBaseExport.h"
#include "database/RelationIds.h"

#include <QString>

// One field value of a record: its text form, its kind and a changed flag. This class
// is the string value; IntItem, LongItem, DoubleItem, DateItem and BoolItem add a
// native value that is parsed from the text when first asked for.
class LUMVIOBASE_EXPORT Item {
public:
    explicit Item(int iKind = FIELD_STRING, const QString& sText = QString());
    Item(const Item& other);
    Item& operator=(const Item& other);
    virtual ~Item();

    virtual QString GetItemString();
    virtual Item* CreateCopyItem();
    // Takes over the value of a source of the same kind when it differs, and marks
    // this value changed.
    virtual void SetItem(Item* pFrom);
    virtual int IsSame(Item* pOther);

    // A value of the kind made from the text; unknown kinds give a string value. Null
    // when the kind's pool does not exist.
    static Item* CreateTypedItem(int iKind, const QString& sText);

    int GetItemTypeID() const;
    int IsInteger() const { return m_iKind == FIELD_INT; }
    int IsDouble() const { return m_iKind == FIELD_DOUBLE; }
    int IsDate() const { return m_iKind == FIELD_DATE; }
    int IsBoolean() const { return m_iKind == FIELD_BOOL; }
    int IsString() const { return m_iKind == FIELD_STRING; }
    int IsLong() const { return m_iKind == FIELD_LONG; }

    // The text as stored, without regenerating it from the native value.
    const QString& GetItemText() const { return m_sItem; }
    void SetItemText(const QString& sText) { m_sItem = sText; }
    int IsItemChanged() const { return m_bChanged; }
    void SetItemChanged(int bChanged) { m_bChanged = bChanged ? 1 : 0; }

    // String values come from the general heap; the pair exists for symmetry with the
    // typed classes and keeps no pool.
    static void InitializeItemCache();
    static void ReleaseItemCache();

    // The C library's decimal parse: leading white space and a sign, digits up to the
    // first other character, 0 without digits; out-of-range values saturate.
    static int ParseInt(const QString& sText);
    static qint64 ParseLong(const QString& sText);

protected:
    QString m_sItem;
    // One byte each, so that the typed values' own member fits in the padding after them:
    // a large store holds a value or two of every one of its records.
    qint8 m_iKind = FIELD_STRING;
    qint8 m_bChanged = 0;
};
