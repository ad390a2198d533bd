/*
 * Declares a field item that holds a date beside its text, with pool functions in place of the
 * usual allocation.
 */
#pragma once

#include "database/Item.h"
#include "platform/OleDateTime.h"

#include <cstddef>

// A date field value; an invalid date marks a value not parsed from its text yet.
class LUMVIOBASE_EXPORT DateItem final : public Item {
public:
    explicit DateItem(const QString& sText = QString());
    DateItem(const DateItem& other) = default;
    DateItem& operator=(const DateItem& other) = default;
    ~DateItem() override;

    QString GetItemString() override;
    Item* CreateCopyItem() override;
    void SetItem(Item* pFrom) override;
    int IsSame(Item* pOther) override;
    // Not const, since it may parse the held text and store the result.
    OleDateTime GetDateTime();
    void SetDateTime(const OleDateTime& dt) { m_dtValue = dt; }

    static void* operator new(std::size_t nSize) noexcept;
    static void operator delete(void* pObject) noexcept;
    static void InitializeDateItemCache();
    static void ReleaseDateItemCache();

private:
    // Invalid rather than null, as a null date would be formatted when the text is asked for.
    OleDateTime m_dtValue = OleDateTime::Invalid();
};
