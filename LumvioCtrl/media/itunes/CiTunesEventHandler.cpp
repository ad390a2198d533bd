/*
 * Forwards the interface-enabled and quitting events to the controller, and drops them while none
 * is set.
 */
#include "CiTunesEventHandler.h"

#include "media/ITunesCtrl.h"

void CiTunesEventHandler::OnUserInterfaceEnabledEvent()
{
    if (m_pITunesCtrl)
        m_pITunesCtrl->EnableITunesSupport();
}

void CiTunesEventHandler::OnQuittingEvent()
{
    if (m_pITunesCtrl)
        m_pITunesCtrl->DisableITunesSupport();
}
