#pragma once

#include "tabs/ITabSwitcherHost.h"

#include <QWidget>

// Stands in for a main tab that is not built yet: an empty window with the tab's window
// id, which the switcher places, shows and hides like the real one.
class CLumvioPlaceholderTab : public QWidget, public IShownTab {
    Q_OBJECT
public:
    CLumvioPlaceholderTab(QWidget* parent, int windowId);

    void SetShownTab(int shown) override { m_bShown = shown; }
    int IsShownTab() const { return m_bShown; }

private:
    int m_bShown = 0;
};
