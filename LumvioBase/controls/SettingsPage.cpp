/*
 * Supplies the default behaviour of a settings page: lazy initialisation on show, an apply step
 * that accepts without writing anything, and keys that stop at the page.
 */
#include "controls/SettingsPage.h"

#include <QKeyEvent>

SettingsPage::SettingsPage(unsigned dialogId, QWidget* parent)
    : QWidget(parent)
    , m_nDialogID(dialogId)
{
}

SettingsPage::~SettingsPage() = default;

int SettingsPage::OnInitDialog()
{
    m_bInitialized = 1;
    return 1;
}

int SettingsPage::OnPrefApply()
{
    return 1;
}

int SettingsPage::OnCreatePage()
{
    m_bInitialized = 1;
    return 1;
}

long SettingsPage::OnPrefOK()
{
    return 0;
}

void SettingsPage::OnCancel() { }

void SettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An override of OnInitDialog has to set m_bInitialized, or the next show runs it again.
    if (!m_bInitialized)
        OnInitDialog();
}

void SettingsPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An accepted key event is not passed on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
