#pragma once

#include "database/Item.h"

#include <cstddef>

// A long field value, 64 bits so that sizes of files over 2 GiB survive a store round trip;
// -1 marks a value not parsed from its text yet.
class LUMVIOBASE_EXPORT LongItem final : public Item {
public:
    explicit LongItem(const QString& sText = QString());
    LongItem(const LongItem& other) = default;
    LongItem& operator=(const LongItem& other) = default;
    ~LongItem() override;

    QString GetItemString() override;
    Item* CreateCopyItem() override;
    void SetItem(Item* pFrom) override;
    int IsSame(Item* pOther) override;
    virtual qint64 GetLong();
    void SetLong(qint64 nValue) { m_iValue = nValue; }

    static void* operator new(std::size_t nSize) noexcept;
    static void operator delete(void* pObject) noexcept;
    static void InitializeLongItemCache();
    static void ReleaseLongItemCache();

private:
    qint64 m_iValue = -1;
};
