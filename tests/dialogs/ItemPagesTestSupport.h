#pragma once

#include "SettingsPagesTestSupport.h"
#include "controller/ControllerTestSupport.h"

#include "controls/ControlsConstants.h"
#include "controls/SettingsManager.h"
#include "dialogs/ItemPagesConstants.h"
#include "dialogs/TreeItemPropertiesSheet.h"
#include "dialogs/TreeItemSettingsPage.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"

#include <QPushButton>
#include <QTabWidget>

// The properties sheet of a tree item, built as the dialog launcher builds it, over the
// subscriptions controller's own tree in a data folder of its own. The sheet is shown
// without its modal loop; a page loads when its tab is shown, as a user opens it.
class ItemPagesTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_NE(StartController(), nullptr);
    }
    void TearDown() override
    {
        m_pProperties.reset();
        ControllerTest::TearDown();
    }

    TreeItemPropertiesSheet* Open(Focusable* record)
    {
        m_pProperties = std::make_unique<TreeItemPropertiesSheet>(record);
        if (m_pProperties->IsValid())
            m_pProperties->GetSheet()->show();
        return m_pProperties.get();
    }
    SettingsManager* Sheet() const { return m_pProperties->GetSheet(); }
    // The page of that kind, shown (and so loaded); null when the sheet has none.
    template <typename P> P* Page()
    {
        for (const auto& page : m_pProperties->GetPages()) {
            if (auto* wanted = dynamic_cast<P*>(page.get())) {
                Sheet()->GetPropertySheet()->setCurrentWidget(wanted);
                return wanted;
            }
        }
        return nullptr;
    }
    QList<unsigned> PageIDs() const
    {
        QList<unsigned> ids;
        for (const auto& page : m_pProperties->GetPages())
            ids.append(page->GetDialogID());
        return ids;
    }
    bool CanApply() const { return Sheet()->m_btnApply->isEnabled(); }
    void Apply() { Sheet()->m_btnApply->click(); }
    // The sheet's buttons, and what the launcher does after the sheet; the result.
    int OK() { return End(Sheet()->m_btnOK); }
    int Cancel() { return End(Sheet()->m_btnCancel); }
    bool IsOpen() const { return Sheet()->isVisible(); }

    // A fresh answerer; the one before goes first, so that it gives back the real boxes'
    // place to nobody.
    void NewBoxes(int answer = IDOK)
    {
        m_pBoxes.reset();
        m_pBoxes = std::make_unique<ScriptedMessageBox>(answer);
    }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const auto& box : m_pBoxes->AskedBoxes())
            texts.append(box.text);
        return texts;
    }

    ScriptedCommandDialogs m_dialogs;
    RecordingPageCalls m_calls;
    std::unique_ptr<TreeItemPropertiesSheet> m_pProperties;

private:
    int End(QPushButton* button)
    {
        button->click();
        if (IsOpen())
            return 0;
        const int result = Sheet()->result();
        m_pProperties->Finish(result);
        return result;
    }
};
