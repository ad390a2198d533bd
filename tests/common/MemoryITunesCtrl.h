#pragma once

#include "media/itunes/MemoryITunes.h"

#include <memory>

class ITunesCtrl;
class ResourceController;

// The iPod controller (controller 23) running over a library in memory, in place of the
// stand-in a fixture registered under its id; the stand-in is registered again, and the
// library forgotten by the factory, when this goes. Create and destroy it on the GUI
// thread, within the test's registry.
class MemoryITunesCtrl {
public:
    explicit MemoryITunesCtrl(ResourceController* standIn = nullptr);
    ~MemoryITunesCtrl();
    MemoryITunesCtrl(const MemoryITunesCtrl&) = delete;
    MemoryITunesCtrl& operator=(const MemoryITunesCtrl&) = delete;

    MemoryITunes& Library() { return *m_pLibrary; }
    ITunesCtrl* Ctrl() const { return m_pCtrl; }
    // Mirrors the library's playlists again, as the start-up reload does, and returns once
    // the nodes are there. With lastID above 0 the new nodes' ids count on from it, as in a
    // program that has reloaded many times.
    bool Reload(int lastID = 0);

private:
    std::shared_ptr<MemoryITunes> m_pLibrary;
    ResourceController* m_pStandIn;
    ITunesCtrl* m_pCtrl = nullptr;
};
