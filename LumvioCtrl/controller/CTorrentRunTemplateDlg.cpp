/*
 * Lays out a one-field window in dialog units and runs it for a single answer. The text passes
 * through m_sRunTemplate: DoModal puts it into the field before the event loop starts, accept()
 * takes it back on OK, and AskForRunTemplate hands it to the caller once the loop has ended.
 * Cancel bypasses accept(), so the member and the caller's string stay as they were.
 */
#include "controller/CTorrentRunTemplateDlg.h"

#include "platform/DialogUnits.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

CTorrentRunTemplateDlg::CTorrentRunTemplateDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Torrent Client Run Template"), 289, 123);

    // Created in the template's tab order.
    units.AddButton(this, IDOK, QStringLiteral("OK"), { 232, 102, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 177, 102, 50, 14 });
    units.AddStatic(this, QStringLiteral("Run Template :"), { 15, 51, 53, 8 });
    m_pRunTemplate = new QLineEdit(this);
    m_pRunTemplate->setObjectName(QString::number(IDC_RUN_TEMPLATE));
    m_pRunTemplate->setGeometry(units.Rect(20, 64, 254, 13));
    units.AddStatic(this,
        QStringLiteral("( %f : torrent full file path/url , %n torrent file name, %t torrentted "
                       "file name )"),
        { 21, 81, 266, 8 });
    QLabel* intro = units.AddStatic(this,
        QStringLiteral("In order to direct torrent files to installed torrent client on your "
                       "computer, Lumvio has to know how to call that client. Define that call "
                       "below."),
        { 14, 17, 261, 20 });
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int CTorrentRunTemplateDlg::AskForRunTemplate(QString* runTemplate)
{
    // Stands as the answer when the lambda returns early. Capturing by reference works because the
    // call waits for the lambda to finish.
    int answer = IDCANCEL;
    RunOnGuiThreadAndWait([&] {
        // Without a widget application no window can be shown: the caller asks again.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        // Built inside the lambda because widgets may only be created on the GUI thread. The
        // caller's string is output only, so the field starts empty.
        CTorrentRunTemplateDlg dialog;
        answer = dialog.DoModal();
        if (answer == IDOK && runTemplate)
            *runTemplate = dialog.m_sRunTemplate;
    });
    return answer;
}

int CTorrentRunTemplateDlg::DoModal()
{
    DoDataExchange(false);
    // Escape and the window's close button end exec() with Rejected and so count as IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CTorrentRunTemplateDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_sRunTemplate = m_pRunTemplate->text();
    else
        m_pRunTemplate->setText(m_sRunTemplate);
}

void CTorrentRunTemplateDlg::accept()
{
    // Read before the base class hides the dialog and emits accepted(), so that whoever reacts to
    // the signal finds the member up to date.
    DoDataExchange(true);
    QDialog::accept();
}
