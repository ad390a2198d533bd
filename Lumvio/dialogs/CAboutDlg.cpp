/*
 * Builds a fixed-size window out of a banner, a group frame and lines of static text, all placed
 * in dialog units. The version string is set once before the body runs, and the label and the
 * getter both take it from there.
 */
#include "dialogs/CAboutDlg.h"

#include "dialogs/DialogBanner.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QGroupBox>
#include <QLabel>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
    , m_sVersion(QStringLiteral("Lumvio version 1.0"))
{
    // Positions below are in dialog units and are converted with this dialog's font, so the layout
    // follows the font size.
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("About Lumvio"), 243, 182);
    auto* banner = new DialogBanner(QStringLiteral("Lumvio"), this);
    banner->setGeometry(units.Rect(0, 0, 243, 41));
    auto* group = new QGroupBox(this);
    group->setGeometry(units.Rect(7, 46, 229, 108));
    m_pVersion = units.AddStatic(this, m_sVersion, { 17, 58, 209, 8 });
    m_pVersion->setObjectName(QString::number(IDC_VERSION));
    units.AddStatic(this, QStringLiteral("Released in October, 2007"), { 17, 72, 209, 8 });
    units.AddStatic(
        this, QStringLiteral("A podcast receiver and player for the desktop."), { 17, 94, 209, 8 });
    units.AddStatic(this, QStringLiteral("Subscribes, downloads and plays audio and video feeds."),
        { 17, 108, 209, 8 });
    units.AddStatic(
        this, QStringLiteral("Built with Qt and GStreamer for Linux."), { 17, 122, 209, 8 });
    units.AddButton(this, IDOK, QStringLiteral("OK"), { 96, 161, 50, 14 });
}

int CAboutDlg::DoModal()
{
    // Closing by any way other than accepting gives IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
