#include "framework/LibraryEntry.h"

#include "download/CommunicationCtrl.h"

#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/Item.h"
#include "database/LongItem.h"
#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/LumlpRC.h"
#include "platform/Folders.h"

#include <atomic>

namespace {

std::atomic<int> g_bAttached { 0 };

// Runs the library's attach steps when the library is loaded and its detach steps when
// it is unloaded. This file is linked last into the library, so this object is built
// after every other static object of the library (the tables it fills exist by then)
// and destroyed before them.
class LibraryEntry {
public:
    LibraryEntry()
    {
        RSSContentParser::InitParser();
        Item::InitializeItemCache();
        DoubleItem::InitializeDoubleItemCache();
        DateItem::InitializeDateItemCache();
        IntItem::InitializeIntItemCache();
        BoolItem::InitializeBoolItemCache();
        LongItem::InitializeLongItemCache();
        PrintTemplate::InitializePrintTemplateCache();
        PrintTag::InitializePrintTagCache();
        g_bAttached = 1;
    }

    ~LibraryEntry()
    {
        g_bAttached = 0;
        ChannelDescription::DestoryTagInterpreters();
        RssItem::DestoryTagInterpreters();
        AtomEntry::DestoryTagInterpreters();
        Item::ReleaseItemCache();
        DoubleItem::ReleaseDoubleItemCache();
        DateItem::ReleaseDateItemCache();
        IntItem::ReleaseIntItemCache();
        LongItem::ReleaseLongItemCache();
        BoolItem::ReleaseBoolItemCache();
        PrintTag::ReleasePrintTagCache();
        PrintTemplate::ReleasePrintTemplateCache();
    }

    LibraryEntry(const LibraryEntry&) = delete;
    LibraryEntry& operator=(const LibraryEntry&) = delete;
};

const LibraryEntry g_LibraryEntry;

} // namespace

extern "C" int LoadResources()
{
    if (!GlobalResourceCtrl::GetGlobalResourceCtrl())
        return 1;
    CommunicationCtrl::Start();
    LumlpRC::Start();
    return 1;
}

QString GetModuleFolder()
{
    return Folders::ProgramFolder();
}

int IsLibraryAttached()
{
    return g_bAttached.load();
}
