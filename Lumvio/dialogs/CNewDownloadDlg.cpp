/*
 * Asks for one file address and whether to fetch it now or only list it. DoModal first settles the
 * starting address, taking the clipboard's when the caller left m_sDownloadAddress empty, and
 * shows it in the field. Both action buttons end in Close, which stores the field's text and the
 * choice before accepting. The caller then reads the address and lets GetCommand turn the choice
 * into a command, so both have meaning only after IDOK.
 */
#include "dialogs/CNewDownloadDlg.h"

#include "controller/ControllerCommands.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CNewDownloadDlg::CNewDownloadDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("New Download"), 260, 64);
    auto* label
        = units.AddStatic(this, QStringLiteral("&Enter File Path to Download :"), { 7, 7, 246, 8 });
    m_pAddress = new QLineEdit(this);
    m_pAddress->setObjectName(QString::number(IDC_ADDRESS));
    m_pAddress->setGeometry(units.Rect(7, 18, 246, 13));
    label->setBuddy(m_pAddress);
    m_ctrlDownloadNowButton = new QPushButton(QStringLiteral("&Download Now"), this);
    m_ctrlDownloadNowButton->setObjectName(QString::number(IDC_DOWNLOAD_NOW));
    m_ctrlDownloadNowButton->setGeometry(units.Rect(35, 43, 70, 14));
    m_ctrlDownloadNowButton->setDefault(true);
    m_ctrlAddToListButton = new QPushButton(QStringLiteral("&Add into Download List"), this);
    m_ctrlAddToListButton->setObjectName(QString::number(IDC_ADD_TO_LIST));
    m_ctrlAddToListButton->setGeometry(units.Rect(109, 43, 90, 14));
    // Keeps Enter on Download Now: in a QDialog an auto-default button becomes the default one as
    // soon as it has the focus.
    m_ctrlAddToListButton->setAutoDefault(false);
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 203, 43, 50, 14 });

    connect(m_pAddress, &QLineEdit::textChanged, this, [this] { OnAddressChanged(); });
    connect(m_ctrlDownloadNowButton, &QPushButton::clicked, this, [this] { Close(1); });
    connect(m_ctrlAddToListButton, &QPushButton::clicked, this, [this] { Close(0); });
}

QString CNewDownloadDlg::AddressFromClipboardText(const QString& clipboard)
{
    // Trimming comes first because a copied address often brings spaces or a line break, which
    // would defeat the prefix tests.
    const QString text = clipboard.trimmed();
    if (text.startsWith(QStringLiteral("http:")) || text.startsWith(QStringLiteral("https:")))
        return text;
    if (text.startsWith(QStringLiteral("www.")))
        return QStringLiteral("http://") + text;
    return QString();
}

int CNewDownloadDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CNewDownloadDlg::OnInitDialog()
{
    // An address set by the caller wins; the clipboard is read only when there is none.
    if (m_sDownloadAddress.isEmpty()) {
        if (const QClipboard* clipboard = QGuiApplication::clipboard())
            m_sDownloadAddress = AddressFromClipboardText(clipboard->text());
    }
    DoDataExchange(false);
    // setText signals only a real change, so an empty starting address in the empty field would
    // leave both buttons enabled without this call.
    OnAddressChanged();
    m_pAddress->setFocus();
}

void CNewDownloadDlg::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_sDownloadAddress = m_pAddress->text().trimmed();
    else
        m_pAddress->setText(m_sDownloadAddress);
}

void CNewDownloadDlg::OnAddressChanged()
{
    const bool any = !m_pAddress->text().isEmpty();
    m_ctrlDownloadNowButton->setEnabled(any);
    m_ctrlAddToListButton->setEnabled(any);
}

void CNewDownloadDlg::Close(int downloadNow)
{
    // Cancel bypasses this copy, so after IDCANCEL the member still holds the starting address,
    // not what was typed.
    DoDataExchange(true);
    m_bDownloadNow = downloadNow;
    QDialog::accept();
}

int CNewDownloadDlg::GetCommand() const
{
    return m_bDownloadNow ? CMD_SUBS_DOWNLOAD : CMD_SUBS_ADD_TO_DOWNLOAD_LIST;
}
