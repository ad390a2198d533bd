/*
 * Supplies the default behaviour of a wizard page, which agrees to each request and follows list
 * order, so derived pages override just what differs. The button helpers pass through to the
 * manager and do nothing without one.
 */
#include "controls/WizardPage.h"

#include "controls/WizardManager.h"

WizardPage::WizardPage(unsigned dialogId, WizardManager* manager)
    : m_pWizardManager(manager)
    , m_nDialogID(dialogId)
{
}

WizardPage::WizardPage(unsigned dialogId, QWidget* parent)
    : m_nDialogID(dialogId)
{
    // The window is made on the wizard's frame when the page is first shown.
    Q_UNUSED(parent);
}

WizardPage::~WizardPage() = default;

int WizardPage::OnQueryCancel()
{
    return 1;
}

int WizardPage::OnWizardBack()
{
    // Gives -1 until a jump or SetBackPageID records a page.
    return m_nBackPageID;
}

int WizardPage::OnWizardNext()
{
    return -1;
}

int WizardPage::OnWizardFinish()
{
    return 1;
}

int WizardPage::OnKillActive()
{
    return 1;
}

void WizardPage::OnSetActive() { }

int WizardPage::OnCreatePage()
{
    return 1;
}

void WizardPage::OnDestroyPage() { }

void WizardPage::OnCancel() { }

int WizardPage::CreatePageWindow(QWidget* frame)
{
    if (!frame)
        return 0;
    // The parent is set before OnInitDialog so that controls are built on a page already in the
    // frame; ActivatePage also recognises a built page by this parent.
    setParent(frame);
    setObjectName(QString::number(m_nDialogID));
    return OnInitDialog();
}

int WizardPage::OnInitDialog()
{
    return 1;
}

void WizardPage::AddCaseID(int first, int second)
{
    // The two lists are parallel: entries at the same index form a pair.
    m_aCaseIDs[0].append(first);
    m_aCaseIDs[1].append(second);
}

void WizardPage::ActivateNextButton(int enable)
{
    if (m_pWizardManager)
        m_pWizardManager->EnableNext(enable);
}

void WizardPage::ActivateFinishButton(int enable)
{
    if (m_pWizardManager)
        m_pWizardManager->EnableFinish(enable);
}

void WizardPage::ActivateBackButton(int enable)
{
    if (m_pWizardManager)
        m_pWizardManager->EnableBack(enable);
}
