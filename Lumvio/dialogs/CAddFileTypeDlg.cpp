/*
 * Runs a small modal prompt for one file pattern and checks it before the dialog may close. Typing
 * switches the OK button, and accept() then tests the prefix, has the text normalized and stores
 * the result. A refused text leaves the dialog open with what was typed still in the field.
 */
#include "dialogs/CAddFileTypeDlg.h"

#include "controller/EpisodeCommandList.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CAddFileTypeDlg::CAddFileTypeDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Add File Type"), 186, 56);
    auto* label = units.AddStatic(this, QStringLiteral("&File Type:"), { 7, 9, 40, 8 });
    m_pFileType = new QLineEdit(this);
    m_pFileType->setObjectName(QString::number(IDC_FILE_TYPE));
    m_pFileType->setGeometry(units.Rect(50, 7, 70, 12));
    label->setBuddy(m_pFileType);
    units.AddStatic(this, QStringLiteral("eg. *.mov"), { 126, 9, 53, 8 });
    m_pOK = units.AddButton(this, IDOK, QStringLiteral("OK"), { 75, 35, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 129, 35, 50, 14 });
    // The field starts empty and textChanged has not fired yet, so the button needs its first
    // state set here.
    m_pOK->setEnabled(false);
    connect(m_pFileType, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_pOK->setEnabled(!text.isEmpty()); });
}

int CAddFileTypeDlg::DoModal()
{
    m_pFileType->setFocus();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CAddFileTypeDlg::accept()
{
    const QString typed = m_pFileType->text();
    // Blanks are ignored for this test only: " *.mov" passes and "mov" does not, while
    // NormalizeFileType gets the text as typed.
    if (!typed.trimmed().startsWith(QStringLiteral("*."))) {
        LumMessageBox(QStringLiteral("Error : Entered file type should start with '*.' "),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    const QString stored = EpisodeCommandList::NormalizeFileType(typed);
    if (stored.isEmpty()) {
        LumMessageBox(QStringLiteral("Error : A file type is \"*.\" and an extension without "
                                     "blanks or any of | @ & # * ?"),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    // Set before the base accept() ends exec(), so the caller finds the pattern ready once DoModal
    // returns IDOK.
    m_sFileType = stored;
    QDialog::accept();
}
