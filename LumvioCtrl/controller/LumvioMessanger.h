#pragma once

#include "LumvioCtrlExport.h"

#include <QString>

class ComRequest;

// The maker's messages for the home page: fetched now and then from the maker's
// service, kept in a cache file with the files they name, handed to the home page as
// templates. One instance, made at the subscriptions controller's start; its network
// work runs on that controller's thread, the home page reads it from the GUI thread.
class LUMVIOCTRL_EXPORT LumvioMessanger {
public:
    // The one messenger; null when there is none.
    static LumvioMessanger* GetInstance();

    // A finished message list request (the caller releases it).
    void ProcessMessanges(ComRequest* request);
    // A finished message file request (the caller releases it).
    void ProcessDownloadedComponent(ComRequest* request);
};
