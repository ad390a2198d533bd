#pragma once

#include <QtGlobal>

// For a loop over thousands of objects reached by pointer (rows, records), whose cost is
// mostly waiting for each object's memory: asks for the object a few steps ahead, so that
// it is on its way while this step works.
template <class List> inline void PrefetchAhead(const List& list, qsizetype at)
{
    constexpr qsizetype Ahead = 8;
    if (at + Ahead < qsizetype(list.size()))
        __builtin_prefetch(list[at + Ahead]);
}
