#pragma once

#include "LumvioCtrlExport.h"

class PostCtrl;

class LUMVIOCTRL_EXPORT SearchCtrl {
public:
    static void RegisterIndexer(int indexerID, PostCtrl* store);
    static void UnRegisterIndexer(int indexerID);
};
