#pragma once

#include "LumvioCtrlExport.h"
#include "controller/ControllerConstants.h"

#include <QDialog>
#include <QString>

class QLineEdit;

// Asks the user how the installed torrent client is called: a command template in
// which "%f", "%n" and "%t" stand for the torrent's address, file name and file name
// without extension. The dialog only edits the text; the torrent hand-off stores it.
class LUMVIOCTRL_EXPORT CTorrentRunTemplateDlg : public QDialog {
public:
    enum : int {
        IDD = IDD_TORRENT_RUN_TEMPLATE,
        IDC_RUN_TEMPLATE = IDC_TORRENT_RUN_TEMPLATE,
    };

    explicit CTorrentRunTemplateDlg(QWidget* parent = nullptr);

    // Shows the dialog on the GUI thread and waits for it: IDOK with the text as typed
    // in the run template, or IDCANCEL (also when no window can be shown).
    static int AskForRunTemplate(QString* runTemplate);

    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();
    // Between the field and the member: into the member when saving, else into the field.
    void DoDataExchange(bool saveAndValidate);
    void accept() override;

    QString m_sRunTemplate;

private:
    QLineEdit* m_pRunTemplate = nullptr;
};
