#pragma once

#include "LumvioCtrlExport.h"

#include <QString>

// The address a feed may be monitored at: "www." gets "http://"; anything but a web
// address is refused, with the message the user sees. True when it is taken.
LUMVIOCTRL_EXPORT bool CheckAddressToMonitor(QString* address);
