#pragma once

#include <QRect>

// What the tab switcher needs of the window that hosts the main tabs (the frame
// manager): its view mode, its transport controls and the strip that names the tabs.
class ITabSwitcherHost {
public:
    virtual ~ITabSwitcherHost() = default;
    // 0 Full, 1 Column, 2 Player, 3 Deskbar, 4 video theatre.
    virtual int GetViewMode() const = 0;
    virtual void ShowControls() = 0;
    virtual void HideControls() = 0;
    virtual int AreControlsHidden() const = 0;
    // The strip repainted when another tab is selected, in the host's client coordinates.
    virtual QRect GetTabHeaderRect() const = 0;
};

// A main tab that wants to know whether it is the one shown (the Downloads tab).
class IShownTab {
public:
    virtual ~IShownTab() = default;
    virtual void SetShownTab(int shown) = 0;
};
