#pragma once

#include "database/Item.h"

#include <cstddef>

// A double field value. The text is not parsed here: the record layer parses and formats
// doubles itself and writes m_dValue directly.
class LUMVIOBASE_EXPORT DoubleItem final : public Item {
public:
    explicit DoubleItem(const QString& sText = QString());
    DoubleItem(const DoubleItem& other) = default;
    DoubleItem& operator=(const DoubleItem& other) = default;
    ~DoubleItem() override;

    Item* CreateCopyItem() override;
    void SetItem(Item* pFrom) override;
    int IsSame(Item* pOther) override;
    double m_dValue = 0.0;

    static void* operator new(std::size_t nSize) noexcept;
    static void operator delete(void* pObject) noexcept;
    static void InitializeDoubleItemCache();
    static void ReleaseDoubleItemCache();
};
