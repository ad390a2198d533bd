/*
 * Switches a bar button's state, which stays unchanged while there is no owner widget.
 */
#include "controls/BarButton.h"

void BarButton::EnableButton(int enable)
{
    if ((m_bDisabled != 0) != (enable != 0) || !m_pOwnerWnd)
        return;
    m_bDisabled = enable ? 0 : 1;
    m_pOwnerWnd->update(m_rcButton);
}
