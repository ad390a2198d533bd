#pragma once

#include "LumvioBaseExport.h"
#include "controls/CFixHtmlView.h"

// An HTML view that takes the place of a placeholder control of a dialog; always the
// web engine. The object may be a member of the dialog.
class LUMVIOBASE_EXPORT CHtmlCtrl : public CFixHtmlView {
    Q_OBJECT
public:
    CHtmlCtrl();
    ~CHtmlCtrl() override;

    // Finds the parent's control with that id, takes its rectangle in the parent, removes
    // it and creates the view there with the same id; 0 when there is no such control.
    int CreateFromStatic(int controlId, QWidget* parent);
};
