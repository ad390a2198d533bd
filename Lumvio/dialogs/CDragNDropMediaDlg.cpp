/*
 * Asks what to do with a dropped media link and turns the answer into a list of commands. DoModal
 * shows the choice held in m_nDropAction and m_bAndPlay, accept writes the new one back, and
 * GetCommands translates it, so it is meant to be called after DoModal has returned IDOK.
 */
#include "dialogs/CDragNDropMediaDlg.h"

#include "controller/ControllerCommands.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

CDragNDropMediaDlg::CDragNDropMediaDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Drag'N'Drop Media"), 226, 104);
    units.AddStatic(this,
        QStringLiteral("What would you like to do with drag-and-dropped media file?"),
        { 7, 7, 212, 8 });
    // The order must match the ACTION_ constants, since a button's place in m_aActions serves as
    // the action number.
    const struct {
        int id;
        const char* text;
    } actions[] = {
        { IDC_DOWNLOAD_NOW, "&Download it now" },
        { IDC_ADD_TO_DOWNLOAD_LIST, "Add into Download &List" },
        { IDC_PLAY_NOW, "&Play it now" },
        { IDC_ADD_TO_PLAYLIST, "Add into Pla&ylist" },
    };
    int top = 22;
    for (const auto& action : actions) {
        auto* radio = new QRadioButton(QString::fromLatin1(action.text), this);
        radio->setObjectName(QString::number(action.id));
        radio->setGeometry(units.Rect(17, top, 110, 10));
        connect(radio, &QRadioButton::clicked, this, [this] { OnActionChanged(); });
        m_aActions.append(radio);
        top += 13;
    }
    m_ctrlAndPlayCheck = new QCheckBox(QStringLiteral("and pl&ay"), this);
    m_ctrlAndPlayCheck->setObjectName(QString::number(IDC_AND_PLAY));
    // Puts the box beside the last radio button: four rounds take top from 22 to 74, and 74 - 13 =
    // 61 is that button's row.
    m_ctrlAndPlayCheck->setGeometry(units.Rect(130, top - 13, 60, 10));
    units.AddButton(this, IDOK, QStringLiteral("OK"), { 115, 83, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 169, 83, 50, 14 });
}

int CDragNDropMediaDlg::DoModal()
{
    // An action number outside the list falls back to the first button.
    m_aActions.value(m_nDropAction, m_aActions.first())->setChecked(true);
    m_ctrlAndPlayCheck->setChecked(m_bAndPlay != 0);
    m_ctrlAndPlayCheck->setEnabled(false);
    raise();
    activateWindow();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDragNDropMediaDlg::OnActionChanged()
{
    m_ctrlAndPlayCheck->setEnabled(m_aActions[ACTION_ADD_TO_PLAYLIST]->isChecked());
}

void CDragNDropMediaDlg::accept()
{
    for (int i = 0; i < m_aActions.size(); ++i) {
        if (m_aActions[i]->isChecked())
            m_nDropAction = i;
    }
    // Stored whichever action is chosen; GetCommands looks at it only for the playlist.
    m_bAndPlay = m_ctrlAndPlayCheck->isChecked() ? 1 : 0;
    QDialog::accept();
}

QList<int> CDragNDropMediaDlg::GetCommands() const
{
    switch (m_nDropAction) {
    case ACTION_ADD_TO_DOWNLOAD_LIST:
        return { CMD_SUBS_ADD_TO_DOWNLOAD_LIST };
    case ACTION_PLAY_NOW:
        return { CMD_PLAYLIST_PLAY };
    case ACTION_ADD_TO_PLAYLIST:
        if (m_bAndPlay)
            return { CMD_PLAYLIST_ADD, CMD_PLAYLIST_PLAY };
        return { CMD_PLAYLIST_ADD };
    // Covers "download now" and any number without a case of its own.
    default:
        return { CMD_SUBS_DOWNLOAD };
    }
}
