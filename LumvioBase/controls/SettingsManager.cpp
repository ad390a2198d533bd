#include "controls/SettingsManager.h"

#include "controls/ControlsConstants.h"
#include "controls/SettingsPage.h"
#include "platform/ControlId.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

SettingsManager::SettingsManager(QWidget* parent)
    : QDialog(parent)
    , m_szPageSize(SETTINGS_DEFAULT_PAGE_WIDTH, SETTINGS_DEFAULT_PAGE_HEIGHT)
{
    setObjectName(QString::number(IDD_SETTINGS_MANAGER));
    setWindowTitle(QStringLiteral("Entity Settings Manager"));
    setModal(true);
    m_btnOK = ControlId::CreatePushButton(this, QStringLiteral("OK"), ID_SETTINGS_OK);
    m_btnCancel = ControlId::CreatePushButton(this, QStringLiteral("Cancel"), ID_SETTINGS_CANCEL);
    m_btnApply = ControlId::CreatePushButton(this, QStringLiteral("Apply"), ID_SETTINGS_APPLY);
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnPrefApply(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnPrefOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

SettingsManager::~SettingsManager()
{
    // The pages are the caller's: take them out before the dialog's children go.
    for (const QPointer<SettingsPage>& page : std::as_const(m_aPages)) {
        if (page) {
            page->hide();
            page->setParent(nullptr);
        }
    }
}

void SettingsManager::AddPage(SettingsPage* page, unsigned dialogId)
{
    if (!page)
        return;
    m_aPages.append(page);
    page->SetDialogID(dialogId);
    page->m_pSettingsManager = this;
    if (m_PropertySheet)
        AddPageTab(page);
}

void SettingsManager::AddPageTab(SettingsPage* page)
{
    const QString caption
        = page->GetPageCaption().isEmpty() ? page->windowTitle() : page->GetPageCaption();
    m_PropertySheet->addTab(page, caption);
}

int SettingsManager::DoModal()
{
    return exec();
}

void SettingsManager::setVisible(bool visible)
{
    // The window is set up just before it is first shown, as a dialog is on opening.
    if (visible && !m_bInitDone) {
        m_bInitDone = 1;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

int SettingsManager::OnInitDialog()
{
    if (!m_PropertySheet) {
        m_PropertySheet = new QTabWidget(this);
        m_PropertySheet->setObjectName(QString::number(IDC_SETTINGS_PROPERTY_SHEET));
        m_PropertySheet->setFocusPolicy(Qt::TabFocus);
        for (const QPointer<SettingsPage>& page : std::as_const(m_aPages)) {
            if (page)
                AddPageTab(page);
        }
        m_PropertySheet->show();
    }
    RepositionSettingsManager();
    EnableApply(0);
    setWindowTitle(m_sManagerCaption);
    return 1;
}

void SettingsManager::RepositionSettingsManager()
{
    const DialogUnits units(font());
    const int width = m_szPageSize.width() + units.GrowX(SETTINGS_EXTRA_WIDTH);
    const int height = m_szPageSize.height() + units.GrowY(SETTINGS_EXTRA_HEIGHT);
    resize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
    }
    update();
}

void SettingsManager::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int width = this->width();
    const int height = this->height();
    // The button band grows with the font, so that its texts stay whole.
    const DialogUnits units(font());
    if (m_PropertySheet)
        m_PropertySheet->setGeometry(0, 0, width, height - units.GrowY(SETTINGS_BUTTON_BAND));
    const int top = height - units.GrowY(SETTINGS_BUTTON_TOP_FROM_BOTTOM);
    const QSize size = units.Grow(QSize(SETTINGS_BUTTON_WIDTH, SETTINGS_BUTTON_HEIGHT));
    const auto place = [&](QPushButton* button, int fromRight) {
        if (button)
            button->setGeometry(QRect(QPoint(width - units.GrowX(fromRight), top), size));
    };
    place(m_btnOK, SETTINGS_OK_FROM_RIGHT);
    place(m_btnCancel, SETTINGS_CANCEL_FROM_RIGHT);
    place(m_btnApply, SETTINGS_APPLY_FROM_RIGHT);
}

void SettingsManager::CheckContentChange()
{
    bool modified = false;
    for (const QPointer<SettingsPage>& page : std::as_const(m_aPages)) {
        if (page && page->m_bModified == 1)
            modified = true;
    }
    if (!modified) {
        m_bContentChanged = 0;
        EnableApply(0);
        return;
    }
    m_bContentChanged = 1;
    m_bSettingsChanged = 1;
    EnableApply(1);
}

void SettingsManager::EnableApply(int enable)
{
    if (m_btnApply)
        m_btnApply->setEnabled(enable != 0);
}

void SettingsManager::OnPrefApply()
{
    if (m_bContentChanged) {
        for (qsizetype i = m_aPages.size() - 1; i >= 0; --i) {
            if (!ApplyPage(m_aPages[i]))
                return;
        }
    }
    CheckContentChange();
}

bool SettingsManager::ApplyPage(SettingsPage* page)
{
    if (!page || !page->m_bInitialized)
        return true;
    const bool modified = page->m_bModified == 1;
    if (!page->OnPrefApply())
        return false;
    if (modified)
        m_bPageApplied = 1;
    return true;
}

void SettingsManager::OnPrefOK()
{
    if (m_bContentChanged) {
        for (const QPointer<SettingsPage>& page : std::as_const(m_aPages)) {
            if (!ApplyPage(page))
                return;
        }
        done(SETTINGS_RESULT_APPLIED);
        return;
    }
    done(m_bSettingsChanged ? SETTINGS_RESULT_APPLIED : SETTINGS_RESULT_UNCHANGED);
}

void SettingsManager::OnCancel()
{
    done(IDCANCEL);
}

void SettingsManager::reject()
{
    OnCancel();
}

void SettingsManager::ValidateDimensions(SettingsPage* page)
{
    Q_UNUSED(page);
    m_bDimensionsValidated = 1;
}

QPointer<QObject> SettingsManager::GetCWnd()
{
    return this;
}
