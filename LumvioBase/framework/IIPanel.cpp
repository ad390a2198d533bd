#include "framework/IIPanel.h"

IIPanel::IIPanel() = default;

IIPanel::~IIPanel() = default;

void IIPanel::LockPanel()
{
    m_csPanelLock.lock();
}

void IIPanel::UnLockPanel()
{
    m_csPanelLock.unlock();
}

LRESULT IIPanel::SendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    LockPanel();
    const LRESULT result = OnSendPanelMessage(message, wParam, lParam);
    UnLockPanel();
    return result;
}

LRESULT IIPanel::OnSendPanelMessage(unsigned, WPARAM, LPARAM)
{
    return 0;
}

LRESULT IIPanel::PostPanelMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    const QPointer<QObject> window = GetCWnd();
    if (window.isNull())
        return 0;
    return PostWindowMessage(window, message, wParam, lParam, std::move(record)) ? 1 : 0;
}

void IIPanel::GetRegisteredResources(QList<int>*) { }

void IIPanel::AddRegisteredResource(int) { }

int IIPanel::RemoveRegisteredResource(int)
{
    return 0;
}

void IIPanel::ClearRegisteredResource() { }

void IIPanel::ClearPanel(int, int) { }

void IIPanel::InitializePanel() { }

void IIPanel::UpdatePanel() { }

void IIPanel::ProcessPVNM(PANELVIEWMESSAGE*) { }
