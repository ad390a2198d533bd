#pragma once

#include "database/Item.h"

#include <cstddef>

// A bool field value, 0 or 1, parsed at once: any text but an empty one or "0" is true.
class LUMVIOBASE_EXPORT BoolItem final : public Item {
public:
    explicit BoolItem(const QString& sText = QString());
    BoolItem(const BoolItem& other) = default;
    BoolItem& operator=(const BoolItem& other) = default;
    ~BoolItem() override;

    QString GetItemString() override;
    Item* CreateCopyItem() override;
    void SetItem(Item* pFrom) override;
    int IsSame(Item* pOther) override;
    int GetBool() const { return m_bValue; }
    void SetBool(int bValue) { m_bValue = bValue ? 1 : 0; }

    static void* operator new(std::size_t nSize) noexcept;
    static void operator delete(void* pObject) noexcept;
    static void InitializeBoolItemCache();
    static void ReleaseBoolItemCache();

private:
    int m_bValue = 0;
};
