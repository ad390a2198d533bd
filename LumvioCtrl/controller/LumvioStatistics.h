#pragma once

#include "LumvioCtrlExport.h"

class LUMVIOCTRL_EXPORT LumvioStatistics {
public:
    static void UpdateStat(int kind, int delta);
};
