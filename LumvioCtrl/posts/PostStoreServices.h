#pragma once

#include "LumvioCtrlExport.h"

class BinItem;

// What the post stores ask of their neighbours: the bins, counters and run flag of the
// subscriptions controller, and the usage statistics. The default passes each call on;
// tests install a stand-in of their own.
class LUMVIOCTRL_EXPORT PostStoreServices {
public:
    virtual ~PostStoreServices();

    // The services in use; never null.
    static PostStoreServices* Get();
    // Null puts the default back. The caller keeps ownership.
    static void Set(PostStoreServices* services);

    virtual BinItem* GetBin_wID(int id);
    virtual int IsBuildInBin(int id);
    virtual int IsThisFirstUpdateRun();
    virtual void UpdateNewCount(int newCount, int oldCount, int kind, int treeType);
    virtual void UpdateUnreadCount(int newCount, int oldCount, int kind);
    virtual void UpdateStat(int kind, int delta);
};
