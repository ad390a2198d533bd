/*
 * Pairs an Item's text with an int so that values are compared and taken over as numbers, in
 * storage from a pool that must be created first.
 */
#pragma once

#include "database/Item.h"

#include <cstddef>

// An int field value; -1 marks a value not parsed from its text yet.
class LUMVIOBASE_EXPORT IntItem final : public Item {
public:
    explicit IntItem(const QString& sText = QString());
    IntItem(const IntItem& other) = default;
    IntItem& operator=(const IntItem& other) = default;
    ~IntItem() override;

    QString GetItemString() override;
    Item* CreateCopyItem() override;
    void SetItem(Item* pFrom) override;
    int IsSame(Item* pOther) override;
    virtual int GetInt();
    // Leaves the text and the changed flag alone; GetItemString forms new text only when the text
    // is empty or the flag is set.
    void SetInt(int iValue) { m_iValue = iValue; }

    static void* operator new(std::size_t nSize) noexcept;
    static void operator delete(void* pObject) noexcept;
    static void InitializeIntItemCache();
    static void ReleaseIntItemCache();

private:
    int m_iValue = -1;
};
