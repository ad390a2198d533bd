#pragma once

struct PANELVIEWMESSAGE;

// What the frame manager asks of the Home tab, which registers itself here while it
// exists.
class IHomeTab {
public:
    virtual ~IHomeTab() = default;
    // Shows a page request: mode 0 as a new page, -1 in place of the current one without
    // a history step. The request is copied; the caller keeps it.
    virtual void Navigate(const PANELVIEWMESSAGE* request, int mode) = 0;
    // Renders the page on show again, with fresh data (F5 on the Home tab).
    virtual void Refresh() { }

    // The Home tab while one is registered; null withdraws it.
    static IHomeTab* GetHomeTab() { return s_pHomeTab; }
    static void SetHomeTab(IHomeTab* tab) { s_pHomeTab = tab; }

private:
    static inline IHomeTab* s_pHomeTab = nullptr;
};
