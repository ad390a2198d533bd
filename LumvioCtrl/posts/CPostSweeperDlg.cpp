/*
 * Builds the fixed-size sweeper dialog and gathers the items it is to work on. Qt's accept and
 * reject are routed through OnOK and OnCancel, which call the QDialog versions themselves to end
 * the dialog, and DoModal turns the outcome into IDOK or IDCANCEL.
 */
#include "posts/CPostSweeperDlg.h"

#include "framework/TreeItem.h"
#include "items/RecordHold.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QCloseEvent>

CPostSweeperDlg::CPostSweeperDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
    , m_sDialogTitle(QStringLiteral("Sweep unnecessary items inside Lumvio"))
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Sweep Unnecessary Items inside Lumvio"), 284, 188);
    m_pSweepButton = units.AddButton(this, IDOK, QStringLiteral("Sweep"), { 170, 167, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 227, 167, 50, 14 });
}

CPostSweeperDlg::~CPostSweeperDlg() = default;

void CPostSweeperDlg::AddItemToSweep(TreeItem* item)
{
    if (!item)
        return;
    // The hold is taken before the pointer is listed, so no listed item lacks one.
    m_aItemHolds.push_back(std::make_unique<UseHold>(item));
    m_aItemsToSweep.append(item);
}

int CPostSweeperDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CPostSweeperDlg::OnInitDialog()
{
    setWindowTitle(m_sDialogTitle);
}

void CPostSweeperDlg::OnOK()
{
    QDialog::accept();
}

void CPostSweeperDlg::OnCancel()
{
    if (m_bRunning) {
        m_bStop = 1;
        return;
    }
    // The base version is named because this class's reject would come straight back here.
    QDialog::reject();
}

void CPostSweeperDlg::OnTimeRangeChoice() { }

void CPostSweeperDlg::OnMoreSettings() { }

void CPostSweeperDlg::accept()
{
    OnOK();
}

void CPostSweeperDlg::reject()
{
    OnCancel();
}

void CPostSweeperDlg::closeEvent(QCloseEvent* event)
{
    OnCancel();
    // With m_bRunning set, OnCancel merely asks for a stop, so the window has to stay open.
    if (m_bRunning)
        event->ignore();
}
