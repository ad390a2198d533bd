#pragma once

#include "framework/ResourceController.h"

#include <mutex>

// The playlist controller's lock for a scope: its record list, entry index and duration
// queue are shared by every thread that enters the controller.
class SoundCtrlLock {
public:
    explicit SoundCtrlLock(ResourceController* controller)
        : m_mutex { controller }
        , m_lock(m_mutex)
    {
    }
    SoundCtrlLock(const SoundCtrlLock&) = delete;
    SoundCtrlLock& operator=(const SoundCtrlLock&) = delete;

private:
    struct Mutex {
        ResourceController* m_pController;
        void lock() { m_pController->LockResource(); }
        void unlock() { m_pController->UnLockResource(); }
    };
    Mutex m_mutex;
    std::lock_guard<Mutex> m_lock;
};
