#include "RecordsTestSupport.h"

#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "utilities/Utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Days after the epoch, or -1 for an invalid date.
std::vector<double> SortedDays(const std::vector<double>& days, int ascending, int byPublication)
{
    std::vector<std::unique_ptr<Focusable>> owned;
    QList<Focusable*> records;
    for (double d : days) {
        owned.push_back(std::make_unique<Focusable>(RELATION_RSSPOST, nullptr));
        const OleDateTime date = d < 0 ? OleDateTime::Invalid() : OleDateTime(d);
        if (byPublication)
            owned.back()->SetPublicationDateTime(date);
        else
            owned.back()->SetReceiveDateTime(date);
        records.append(owned.back().get());
    }
    Utility::QuickSortFocusables_wDate(
        records, 0, int(records.size()) - 1, ascending, byPublication);
    std::vector<double> result;
    for (Focusable* r : records) {
        const OleDateTime date
            = byPublication ? r->GetPublicationDateTime() : r->GetReceiveDateTime();
        result.push_back(date.IsValid() ? date.GetValue() : -1);
    }
    return result;
}
}

TEST(SortByDate, InvalidDatesFirstWhenAscendingAndLastWhenDescending)
{
    const std::vector<double> days { 40000, -1, 39000.5, 41000, -1, 39000.25, 40000 };
    EXPECT_EQ(SortedDays(days, 1, 0),
        (std::vector<double> { -1, -1, 39000.25, 39000.5, 40000, 40000, 41000 }));
    EXPECT_EQ(SortedDays(days, 0, 1),
        (std::vector<double> { 41000, 40000, 40000, 39000.5, 39000.25, -1, -1 }));
    EXPECT_EQ(SortedDays({}, 1, 0), std::vector<double> {});
    EXPECT_EQ(SortedDays({ 5 }, 1, 0), std::vector<double> { 5 });
}
