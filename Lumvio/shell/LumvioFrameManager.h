#pragma once

#include <atomic>

// The main window's frame manager, as far as the player reaches it: the one instance,
// and the transport buttons.
class LumvioFrameManager {
public:
    LumvioFrameManager() { s_pFrameManager = this; }
    virtual ~LumvioFrameManager()
    {
        LumvioFrameManager* self = this;
        s_pFrameManager.compare_exchange_strong(self, nullptr);
    }
    LumvioFrameManager(const LumvioFrameManager&) = delete;
    LumvioFrameManager& operator=(const LumvioFrameManager&) = delete;

    // The frame manager while one exists, else null.
    static LumvioFrameManager* GetFrameManager() { return s_pFrameManager; }

    // Shows the transport buttons for a player state: -1 opening, 0 stopped, 1 paused,
    // 2 playing; -2 shows the last state again. Nothing happens without a frame manager.
    static void SetPlayerButtonsState(int state)
    {
        if (LumvioFrameManager* frameManager = s_pFrameManager)
            frameManager->ShowPlayerButtons(state);
    }
    int GetPlayerButtonsState() const { return m_nButtonsState; }

protected:
    // The player calls from its own threads: the buttons' drawing is posted to the window.
    virtual void ShowPlayerButtons(int state)
    {
        if (state != -2)
            m_nButtonsState = state;
    }

private:
    static inline std::atomic<LumvioFrameManager*> s_pFrameManager { nullptr };
    std::atomic<int> m_nButtonsState { 0 };
};
