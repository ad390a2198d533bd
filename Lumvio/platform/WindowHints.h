#pragma once

class QWidget;

// On X11 a top-level window that is mapped again after it was hidden starts in the state
// its WM_HINTS name. Qt writes "iconic" there when it minimises the window, and "normal"
// again only when it restores the window itself: after a restore by the window manager
// (its task bar) the hint still says iconic, and the next show brings the window back
// minimised. This sets the hint to "normal"; nothing happens elsewhere than on X11.
void SetStartsNormal(QWidget* window);
