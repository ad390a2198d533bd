#include "controller/LumvioStatistics.h"

void LumvioStatistics::UpdateStat(int, int) { }
