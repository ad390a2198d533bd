/*
 * Asks for the location of an OPML file, on disk or on the web, and lets the wizard go on once it
 * is usable. OnWizardNext() only checks that a local file exists, but starts a fetch for a web
 * address and stays on the page. When the fetch succeeds, OnFetched() keeps the text with its
 * address and asks the wizard for Next again, which now passes because the text is held.
 * m_bRetrieving blocks a second start in between.
 */
#include "dialogs/CWizardLocateOPMLFile.h"

#include "controller/CommandDialogs.h"
#include "controls/ControlsConstants.h"
#include "controls/WizardManager.h"
#include "dialogs/WizardPageFetch.h"
#include "items/OPMLItem.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CWizardLocateOPMLFile::CWizardLocateOPMLFile(QWidget* parent)
    : WizardPage(IDD, parent)
{
}

CWizardLocateOPMLFile::~CWizardLocateOPMLFile()
{
    // There is no fetch if the page is destroyed before OnInitDialog() has made its controls.
    if (m_pFetch)
        m_pFetch->Abandon();
}

bool CWizardLocateOPMLFile::IsWebAddress(const QString& location)
{
    // Only the scheme is looked at; whatever does not begin with one of these two is handled as a
    // file path.
    return location.startsWith(QStringLiteral("http:"), Qt::CaseInsensitive)
        || location.startsWith(QStringLiteral("https:"), Qt::CaseInsensitive);
}

int CWizardLocateOPMLFile::OnInitDialog()
{
    const DialogUnits units(font());
    resize(units.X(340), units.Y(185));
    auto* prompt = units.AddStatic(
        this, QStringLiteral("Please enter the &location of your OPML file"), { 7, 7, 326, 8 });
    m_ctrlLocationEdit = new QLineEdit(this);
    m_ctrlLocationEdit->setObjectName(QString::number(IDC_LOCATION));
    m_ctrlLocationEdit->setGeometry(units.Rect(7, 19, 270, 13));
    prompt->setBuddy(m_ctrlLocationEdit);
    m_ctrlBrowseButton = new QPushButton(QStringLiteral("&Browse"), this);
    m_ctrlBrowseButton->setObjectName(QString::number(IDC_BROWSE));
    m_ctrlBrowseButton->setGeometry(units.Rect(283, 18, 50, 14));
    // Keeps Enter from pressing Browse, since keyPressEvent() uses that key for Next.
    m_ctrlBrowseButton->setAutoDefault(false);
    auto* about = units.AddStatic(this,
        QStringLiteral("OPML file keeps list of podcasts along with necessary information about "
                       "how to reach them on the Internet. They are used to archive podcasts to "
                       "be added later at once."),
        { 7, 42, 326, 30 });
    about->setWordWrap(true);
    m_pStatus = units.AddStatic(this, QString(), { 7, 80, 326, 10 });
    m_pStatus->setObjectName(QString::number(IDC_STATUS));

    m_pFetch = new WizardPageFetch(this);
    connect(m_pFetch, &WizardPageFetch::Finished, this,
        [this](int status, const QString& text) { OnFetched(status, text); });
    connect(m_ctrlLocationEdit, &QLineEdit::textEdited, this, [this] { OnLocationChanged(); });
    connect(m_ctrlBrowseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });

    // Comes after the controls, the fetch and the connections are made, because OnWizardNext()
    // uses them. Its result is dropped here: a local path is merely checked, and the user still
    // presses Next.
    if (m_pSourceOPMLItem) {
        m_sOPMLLocation = m_pSourceOPMLItem->GetChannelFeedAddress();
        DoDataExchange(false);
        // A web list is fetched at once.
        OnWizardNext();
    } else {
        ActivateNextButton(0);
    }
    m_ctrlLocationEdit->setFocus();
    return 1;
}

// True copies the field into the member without surrounding spaces; false copies the member and
// the last status into the controls. Before the controls exist it does nothing.
void CWizardLocateOPMLFile::DoDataExchange(bool saveAndValidate)
{
    if (!m_ctrlLocationEdit)
        return;
    if (saveAndValidate) {
        m_sOPMLLocation = m_ctrlLocationEdit->text().trimmed();
    } else {
        m_ctrlLocationEdit->setText(m_sOPMLLocation);
        m_pStatus->setText(m_sStatus);
    }
}

void CWizardLocateOPMLFile::ShowStatus(const QString& text)
{
    // Remembered even without a label, so that DoDataExchange(false) can show it later.
    m_sStatus = text;
    if (m_pStatus)
        m_pStatus->setText(text);
}

void CWizardLocateOPMLFile::EnableEntry(bool enable)
{
    m_ctrlLocationEdit->setEnabled(enable);
    m_ctrlBrowseButton->setEnabled(enable);
}

void CWizardLocateOPMLFile::OnLocationChanged()
{
    DoDataExchange(true);
    ActivateNextButton(!m_sOPMLLocation.isEmpty());
}

void CWizardLocateOPMLFile::OnBrowse()
{
    const QString path = GetCommandDialogs()->AskOpenFile(
        QStringLiteral("OPML (*.opml *.OPML);;All files (*)"), QString(), QString());
    if (path.isEmpty())
        return;
    m_sOPMLLocation = path;
    // setText() does not emit textEdited, so OnLocationChanged() is not called and Next has to be
    // activated here.
    m_ctrlLocationEdit->setText(path);
    ActivateNextButton(1);
}

int CWizardLocateOPMLFile::OnWizardNext()
{
    // Asked before the page is made, the wizard only learns that Next goes on.
    if (!m_ctrlLocationEdit)
        return WIZARD_NEXT_IN_ORDER;
    if (m_bRetrieving)
        return STAY_ON_PAGE;
    DoDataExchange(true);
    if (m_sOPMLLocation.isEmpty())
        return WIZARD_NEXT_IN_ORDER;
    // The field keeps the text as typed, so this is repeated on the second pass after a fetch and
    // leads to the same address again.
    if (m_sOPMLLocation.startsWith(QStringLiteral("www.")))
        m_sOPMLLocation.prepend(QStringLiteral("http://"));
    if (!IsWebAddress(m_sOPMLLocation)) {
        // Text held from an earlier web address does not belong to a local file.
        m_sOPMLContent.clear();
        m_sContentAddress.clear();
        // A folder fails this test as well as a missing path.
        if (!QFileInfo(m_sOPMLLocation).isFile()) {
            LumMessageBox(QStringLiteral("Invalid file path. Please enter valid file path"),
                QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
            return STAY_ON_PAGE;
        }
        return WIZARD_NEXT_IN_ORDER;
    }
    // The text held goes with the address that fetched it.
    if (!m_sOPMLContent.isEmpty() && m_sContentAddress == m_sOPMLLocation)
        return WIZARD_NEXT_IN_ORDER;
    // Dropped before the new fetch, so a failure cannot leave the text of another address behind.
    m_sOPMLContent.clear();
    m_sContentAddress.clear();
    if (!m_pFetch->Start(m_sOPMLLocation)) {
        ShowStatus(QStringLiteral("Failed to retrieve OPML file from given address"));
        return STAY_ON_PAGE;
    }
    m_bRetrieving = 1;
    // The field is locked while the fetch runs, so the location read on the second pass is still
    // the one that was fetched.
    EnableEntry(false);
    ShowStatus(QStringLiteral("Retrieving OPML file from given address..."));
    ActivateNextButton(0);
    return STAY_ON_PAGE;
}

void CWizardLocateOPMLFile::OnFetched(int status, const QString& text)
{
    EnableEntry(true);
    // Must be cleared before the wizard is asked for Next, or OnWizardNext() would answer
    // STAY_ON_PAGE.
    m_bRetrieving = 0;
    if (status != 200) {
        ShowStatus(QStringLiteral("Failed to retrieve OPML file from given address"));
        // No text is held at this point, so pressing Next again starts a new fetch.
        ActivateNextButton(1);
        return;
    }
    ShowStatus(QStringLiteral("OPML file retrieved"));
    m_sOPMLContent = text;
    // Stored together with the text, as OnWizardNext() lets the page pass only when this matches
    // the location.
    m_sContentAddress = m_pFetch->Address();
    if (m_pWizardManager)
        m_pWizardManager->OnWizardNext();
}

int CWizardLocateOPMLFile::OnQueryCancel()
{
    // Cancelling is always allowed; a running fetch is stopped first.
    if (m_bRetrieving) {
        m_pFetch->Cancel();
        m_bRetrieving = 0;
    }
    return 1;
}

void CWizardLocateOPMLFile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        WizardPage::keyPressEvent(event);
        return;
    }
    // Accepting the event keeps Enter from travelling on to the parent widget, so it acts as Next
    // here and nowhere else.
    event->accept();
    DoDataExchange(true);
    if (!m_sOPMLLocation.isEmpty() && !m_bRetrieving && m_pWizardManager)
        m_pWizardManager->OnWizardNext();
}
