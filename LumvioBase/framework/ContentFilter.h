#pragma once

#include "LumvioBaseExport.h"

// A filter, search or notification definition. So far it holds its option word, which is
// what the command record and the panels copy and compare; the conditions come with the
// filter's own text form and matcher.
class LUMVIOBASE_EXPORT ContentFilter {
public:
    // Option bits of the status word.
    enum : int {
        FILTER_WHOLE_WORDS = 0x4,
        FILTER_INACTIVE = 0x10,
    };

    ContentFilter();
    explicit ContentFilter(const ContentFilter* other);
    virtual ~ContentFilter() = default;
    ContentFilter(const ContentFilter&) = delete;
    ContentFilter& operator=(const ContentFilter&) = delete;

    // Copies the other filter into this one; merging is not supported yet.
    void SetContentFilter(const ContentFilter* other, int merge);
    // 1 when both filters select alike.
    int IsSame(const ContentFilter* other) const;

    int IsFilterActive() const { return (m_iFilterStatus & FILTER_INACTIVE) ? 0 : 1; }
    // Nonzero activates; 1 when the status word changed.
    int SetFilterActivity(int active);
    int GetFilterStatus() const { return m_iFilterStatus; }

private:
    int m_iFilterStatus = FILTER_WHOLE_WORDS;
};
