#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <optional>

// The main window's only child: it draws the caption, buttons and tabs, switches the view
// modes and keeps each mode's window placement. The frame and the application reach it
// through the calls below; the player reaches the one instance to show its transport
// buttons' state.
class LumvioFrameManager : public QWidget {
    Q_OBJECT
public:
    explicit LumvioFrameManager(QWidget* parent = nullptr);
    ~LumvioFrameManager() override;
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

    // The view mode: 0 Full, 1 Column, 2 Player, 3 Deskbar, 4 video theatre; -1 before
    // the first switch.
    int GetViewMode() const { return m_nViewMode; }
    // The frame manager's view mode, -1 while there is none.
    static int GetCurrentViewMode();
    // Switches to the mode and places and shows the main window for it: at the mode's
    // saved placement, else its default one, unless the placement is to be kept.
    void SwitchViewMode(int mode, int force, int keepPlacement);
    // Selects a tab of the tab switcher; only in Full mode.
    void SelectTab(int index, int force = 0);
    int GetCurrentTab() const { return m_nCurrentTab; }

    // The name a mode's placement is saved under ("FullMode", ...); empty for none.
    static QString PlacementName(int mode);
    // Saves the main window's placement under the current mode's name.
    void SaveWindowPlacement();
    // The saved normal rectangle of a mode, when there is one.
    static std::optional<QRect> GetSavedPlacement(int mode);
    // The default normal rectangle of modes 0-2 on the primary screen; none for the rest.
    static std::optional<QRect> GetDefaultPlacement(int mode);

    // The desk bar's window.
    QRect GetDeskbarRect() const { return m_rcDeskbar; }
    void ShowDeskbar();
    void HideDeskbar();
    bool IsDeskbarShown() const { return m_bDeskbarShown; }

    // Brings the panels up to date after a restore.
    void UpdatePanel();
    // Lets go of what the window holds before it goes (hot keys, playback, the Downloads
    // tab's panel).
    void ClearPanel(int full, int deregister);
    bool IsPanelCleared() const { return m_bPanelCleared; }

    // Offered every command of the main window first; true when it took the command.
    virtual bool OnCmdMsg(int commandId);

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
    int m_nViewMode = -1;
    int m_nCurrentTab = 0;
    QRect m_rcDeskbar;
    bool m_bDeskbarShown = false;
    bool m_bPanelCleared = false;
};
