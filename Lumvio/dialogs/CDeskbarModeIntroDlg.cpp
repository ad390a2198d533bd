/*
 * Shows a banner with an OK button and centres itself on the primary screen. The position is set
 * at construction and again at each show, just before the base class handles the event.
 */
#include "dialogs/CDeskbarModeIntroDlg.h"

#include "dialogs/DialogBanner.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QGuiApplication>
#include <QScreen>

CDeskbarModeIntroDlg::CDeskbarModeIntroDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("First Look : Lumvio in Deskbar Mode "), 308, 107);
    auto* picture = new DialogBanner(
        QStringLiteral("Deskbar Mode: Lumvio docks at the edge of your screen"), this);
    picture->setGeometry(units.Rect(0, 0, 308, 81));
    units.AddButton(this, IDOK, QStringLiteral("OK"), { 129, 87, 50, 14 });
    OnInitDialog();
}

int CDeskbarModeIntroDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDeskbarModeIntroDlg::OnInitDialog()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the position is left alone.
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Adding the screen's origin keeps this right when it is not 0,0. On a 1920 wide screen at 0,
    // a 600 wide dialog starts at 660.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void CDeskbarModeIntroDlg::showEvent(QShowEvent* e)
{
    // A parent would place the dialog over itself when it is shown.
    OnInitDialog();
    QDialog::showEvent(e);
}
