/*
 * Swaps a dialog's placeholder control for a web view at the same place and under the same control
 * id.
 */
#include "controls/CHtmlCtrl.h"

#include "platform/ControlId.h"

CHtmlCtrl::CHtmlCtrl()
{
    m_bForceIE = 1;
}

CHtmlCtrl::~CHtmlCtrl() = default;

int CHtmlCtrl::CreateFromStatic(int controlId, QWidget* parent)
{
    QWidget* placeholder = ControlId::FindControl(parent, controlId);
    if (!placeholder || placeholder == this)
        return 0;
    // Read before the delete, which takes the geometry with it.
    const QRect rect = placeholder->geometry();
    delete placeholder;
    return Create(rect, parent, controlId);
}
