#pragma once

#include "LumvioBaseExport.h"

// One record store in one slot file. Only what the registry needs is declared so far.
class LUMVIOBASE_EXPORT ABrixDB {
public:
    virtual ~ABrixDB() = default;

    // The store id; -1 while the store has none.
    virtual int GetDBID() = 0;
    // With write set, the new id is written to the store's header at once.
    virtual void SetDBID(int id, int write) = 0;
    // 1 when the header was written.
    virtual int updateDBHeader() = 0;
};
