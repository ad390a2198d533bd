#pragma once

#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"

#include <QObject>
#include <QPointer>

#include <atomic>

// A panel without a window, for a controller driven headless: it notes when the
// controller has filled it (sent on the controller's thread) and leaves a closing
// controller, which waits for its panels to go.
class FilledPanel : public IIPanel {
public:
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        if (message == PVNM_FILL)
            m_bFilled = true;
        const auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
        if (message == PVNM_CONTROLLER_CLOSING && note)
            GlobalResourceCtrl::DeRegisterPanel(this, note->m_nResourceCtrlID);
        return 0;
    }
    QPointer<QObject> GetCWnd() override { return nullptr; }
    std::atomic<bool> m_bFilled { false };
};
