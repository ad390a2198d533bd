#pragma once

#include "LumvioBaseExport.h"

class QPushButton;
class QString;
class QWidget;

// Control ids: a widget's objectName holds its decimal control id.
namespace ControlId {
// The parent's direct child carrying the control id; null when there is none.
LUMVIOBASE_EXPORT QWidget* FindControl(const QWidget* parent, int id);
// The control id of a widget; 0 when it carries none.
LUMVIOBASE_EXPORT int GetControlId(const QWidget* widget);
// A push button of a dialog carrying the control id; never a default button, so Enter
// inside the dialog presses nothing.
LUMVIOBASE_EXPORT QPushButton* CreatePushButton(QWidget* parent, const QString& text, int id);
}
