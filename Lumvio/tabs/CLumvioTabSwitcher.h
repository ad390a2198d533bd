#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

class ITabSwitcherHost;

// Creates the five main tabs as children of the host window, shows one at a time laid
// out for the view mode, and in Column mode shows the Today tab with the player pane
// below it, whose height the user drags and toggles (setting 227). One instance exists
// while the host does; Instance() reaches it.
class CLumvioTabSwitcher {
public:
    CLumvioTabSwitcher(QWidget* parent, ITabSwitcherHost* host);
    ~CLumvioTabSwitcher();
    CLumvioTabSwitcher(const CLumvioTabSwitcher&) = delete;
    CLumvioTabSwitcher& operator=(const CLumvioTabSwitcher&) = delete;

    static CLumvioTabSwitcher* Instance() { return s_pInstance; }

    void OnSize(int cx, int cy);
    void SelectTab(int index, bool force);
    void LayoutTab(int index);
    int GetCurrentTab() const { return m_nCurrentTab; }
    void TogglePlayerPane();
    int IsPlayerPaneShown() const { return m_bPaneShown ? 1 : 0; }
    // dy is the pointer's move, positive downwards.
    void ResizePlayerPane(int dy);
    void FocusCurrentTab();
    // The run ends: the tabs give their records back before the controllers close.
    void ClearTabs();

    // The tab window of an index (0 Home, 1 Player, 2 Subscriptions, 4 Downloads,
    // 5 Today); null for none.
    QWidget* GetTab(int index) const;

private:
    void CreateTabs();
    void HideTab(int index);
    void SetDownloadsShown(bool shown);
    static void Place(QWidget* tab, int x, int y, int width, int height);

    static inline CLumvioTabSwitcher* s_pInstance = nullptr;

    QWidget* m_pParent;
    ITabSwitcherHost* m_pHost;
    int m_nCurrentTab = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nRememberedPaneHeight = 0;
    bool m_bPaneShown = false;
    QPointer<QWidget> m_pHomeTab;
    QPointer<QWidget> m_pPlayerTab;
    QPointer<QWidget> m_pSubscriptionsTab;
    QPointer<QWidget> m_pDownloadsTab;
    QPointer<QWidget> m_pTodayTab;
};

// The left-to-right order of the Full-mode tabs from setting 334: four digits, each
// 0 Home, 1 Player, 2 Subscriptions or 3 Downloads, every one once; anything else gives
// the natural order 0, 1, 2, 3.
std::array<int, 4> GetFullViewTabOrder(const QString& setting);
// The switcher's tab index of an order digit (3, Downloads, is tab 4).
int TabIndexOfOrderDigit(int digit);
