/*
 * Asks for a single name, worded for a folder or an iPod playlist. AskForName is the static entry:
 * it moves to the GUI thread, prefers an installed answerer and otherwise runs the real dialog,
 * then hands back the name only on IDOK. Direct users set m_nMode and perhaps m_sFolderName, call
 * DoModal and read m_sFolderName. ScriptedNewFolderSmallDlg plugs into the same answerer slot for
 * as long as it exists and replays queued answers.
 */
#include "dialogs/CNewFolderSmallDlg.h"

#include "platform/DialogUnits.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A function-local static is constructed on first use, so an answerer can be installed even during
// static initialisation of another source file.
CNewFolderSmallDlg::Answerer& InstalledAnswerer()
{
    static CNewFolderSmallDlg::Answerer answerer;
    return answerer;
}

} // namespace

CNewFolderSmallDlg::CNewFolderSmallDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("New Folder"), 186, 66);

    // Created in the template's tab order.
    m_pPrompt = units.AddStatic(this, QStringLiteral("Enter New Folder Name:"), { 7, 7, 172, 8 });
    m_pPrompt->setObjectName(QString::number(IDC_NAME_PROMPT));
    m_pPrompt->setTextFormat(Qt::PlainText);
    m_pFolderName = new QLineEdit(this);
    m_pFolderName->setObjectName(QString::number(IDC_FOLDER_NAME));
    m_pFolderName->setGeometry(units.Rect(7, 18, 172, 13));
    m_ctrlOKButton = units.AddButton(this, IDOK, QStringLiteral("OK"), { 75, 45, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 129, 45, 50, 14 });

    connect(m_pFolderName, &QLineEdit::textChanged, this, [this] { OnChangeFolderName(); });
}

int CNewFolderSmallDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CNewFolderSmallDlg::OnInitDialog()
{
    // Any mode other than the playlist one gets the folder texts.
    if (m_nMode == MODE_IPOD_PLAYLIST) {
        setWindowTitle(QStringLiteral("New Playlist to be Added into My iPod"));
        m_pPrompt->setText(QStringLiteral("Enter New Playlist Name:"));
    } else {
        setWindowTitle(QStringLiteral("New Folder"));
        m_pPrompt->setText(QStringLiteral("Enter New Folder Name:"));
    }
    // The exchange comes before OK is disabled because filling in a preset name fires textChanged,
    // which would enable OK again.
    DoDataExchange(false);
    // Whatever the caller put into the name, OK waits for the user's own typing.
    m_ctrlOKButton->setEnabled(false);
    m_pFolderName->setFocus();
}

void CNewFolderSmallDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_sFolderName = m_pFolderName->text();
    else
        m_pFolderName->setText(m_sFolderName);
}

void CNewFolderSmallDlg::OnChangeFolderName()
{
    m_ctrlOKButton->setEnabled(!m_pFolderName->text().isEmpty());
}

void CNewFolderSmallDlg::accept()
{
    DoDataExchange(true);
    QDialog::accept();
}

int CNewFolderSmallDlg::AskForName(int mode, QString* name, QWidget* parent)
{
    // Starting from IDCANCEL makes the early return without a widget application count as a
    // cancel. Capturing locals by reference is valid because the call waits for the lambda to
    // finish.
    int answer = IDCANCEL;
    RunOnGuiThreadAndWait([&] {
        // Works on a copy, so the running function survives if the answerer replaces itself
        // through SetAnswerer.
        if (const Answerer answerer = InstalledAnswerer()) {
            // The answerer writes to a local string: it gets a valid pointer even when the caller
            // passed null, and a name filled in along with IDCANCEL never reaches the caller.
            QString answered;
            answer = answerer(mode, &answered);
            if (answer == IDOK && name)
                *name = answered;
            return;
        }
        // Without a widget application no window can be shown.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        CNewFolderSmallDlg dialog(parent);
        dialog.m_nMode = mode;
        answer = dialog.DoModal();
        if (answer == IDOK && name)
            *name = dialog.m_sFolderName;
    });
    return answer;
}

CNewFolderSmallDlg::Answerer CNewFolderSmallDlg::SetAnswerer(Answerer answerer)
{
    // A moved-from std::function has an unspecified content, so the slot is assigned again at
    // once, even when the new answerer is empty.
    Answerer previous = std::move(InstalledAnswerer());
    InstalledAnswerer() = std::move(answerer);
    return previous;
}

// The lambda uses both lists through this; they are declared before m_fnPrevious and so already
// exist when it is installed.
ScriptedNewFolderSmallDlg::ScriptedNewFolderSmallDlg()
    : m_fnPrevious(CNewFolderSmallDlg::SetAnswerer([this](int mode, QString* name) {
        // Recorded before the queue is looked at, so asks that run into the default Cancel are
        // counted too.
        m_aAskedModes.append(mode);
        if (m_aAnswers.isEmpty())
            return int(IDCANCEL);
        const Answer answer = m_aAnswers.takeFirst();
        *name = answer.m_sName;
        return answer.m_nAnswer;
    }))
{
}

// Nested instances must end in reverse order of creation. If the older one went first, the newer
// one would later reinstall a lambda that points to a destroyed object.
ScriptedNewFolderSmallDlg::~ScriptedNewFolderSmallDlg()
{
    CNewFolderSmallDlg::SetAnswerer(std::move(m_fnPrevious));
}

void ScriptedNewFolderSmallDlg::QueueAnswer(int answer, const QString& name)
{
    m_aAnswers.append({ answer, name });
}
