/*
 * Lets the user choose between two HTML engines. OnInitDialog lists the engines and preselects the
 * one in use, OnEdit marks the page changed when the choice differs from the stored flag, and
 * OnPrefApply stores it and asks for a restart. The flag lives in GlobalResourceCtrl, and list
 * positions stand for its values: item 0 for flag 0, item 1 for flag 1.
 */
#include "dialogs/CPrefAdvancedHTMLRenderSettingsPage.h"

#include "controls/CFixHtmlView.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/MessageBox.h"

#include <QComboBox>

#include <memory>

namespace {
// These are positions in the list, so they must match the order in which OnInitDialog adds the
// engines.
constexpr int WebEngineItem = 0;
constexpr int TextBrowserItem = 1;
} // namespace

CPrefAdvancedHTMLRenderSettingsPage::CPrefAdvancedHTMLRenderSettingsPage()
    : PreferencesPage(IDD_PREF_ADV_HTML_RENDER, QStringLiteral("HTML Render"))
{
    AddGroup(QStringLiteral("HTML Rendering Engine"), QRect(10, 10, 455, 250));
    AddText(QStringLiteral("HTML rendering engine is responsible for transforming raw html code "
                           "into a web page we see and interact with."),
        QRect(25, 30, 430, 40));
    AddText(QStringLiteral("By default, Lumvio uses its web engine to show pages. To use the "
                           "simpler text browser engine instead, pick it below."),
        QRect(25, 75, 430, 40));
    AddText(QStringLiteral("Currently used HTML Rendering Engine :"), QRect(25, 125, 430, 22));
    m_pEngine = AddList(IDC_HTML_ENGINE, {}, QRect(25, 150, 300, 24));
    AddText(QStringLiteral("(*) Check help documentation for more information on HTML Rendering"),
        QRect(25, 220, 430, 22));
}

int CPrefAdvancedHTMLRenderSettingsPage::OnCreatePage()
{
    return 1;
}

int CPrefAdvancedHTMLRenderSettingsPage::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    Exchange([this] {
        m_pEngine->clear();
        m_pEngine->addItem(QStringLiteral("Web Engine HTML Render Engine"));
        // The second engine is offered only when a view of it can be made here.
        auto probe = std::make_unique<CFixHtmlView>();
        // Set before Create, so that the probe tries the second engine whatever the stored flag
        // says. It is also hidden beforehand, so that it does not show up on the page.
        probe->m_bForceGecko = 1;
        probe->setVisible(false);
        if (probe->Create(QRect(), this, IDC_HTML_PROBE)) {
            m_pEngine->addItem(QStringLiteral("Text Browser HTML Render Engine"));
            m_pEngine->setCurrentIndex(
                GlobalResourceCtrl::UseGecko() == 1 ? TextBrowserItem : WebEngineItem);
        } else {
            // With only one engine in the list, item 0 is the only valid choice, even if the
            // stored flag is 1.
            m_pEngine->setCurrentIndex(WebEngineItem);
        }
    });
    return 1;
}

// Picking the second engine and then the first again clears the changed mark. An empty selection
// has index -1, matches neither case and counts as unchanged.
void CPrefAdvancedHTMLRenderSettingsPage::OnEdit(int)
{
    const int useGecko = GlobalResourceCtrl::UseGecko();
    const int item = m_pEngine->currentIndex();
    SetChanged(
        (item == TextBrowserItem && useGecko == 0) || (item == WebEngineItem && useGecko == 1));
}

int CPrefAdvancedHTMLRenderSettingsPage::OnPrefApply()
{
    if (m_bModified != 1)
        return 1;
    const int useGecko = GlobalResourceCtrl::UseGecko();
    const int item = m_pEngine->currentIndex();
    // The flag is written only when it differs from the choice. The restart message follows in
    // either case, once the page is marked as modified.
    if (item == WebEngineItem && useGecko)
        GlobalResourceCtrl::SetUseGecko(0);
    else if (item == TextBrowserItem && !useGecko)
        GlobalResourceCtrl::SetUseGecko(1);
    LumMessageBox(QStringLiteral("You should restart Lumvio to apply changes."),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
    m_bModified = 0;
    return 1;
}
