/*
 * Runs a sequence of pages inside one modal dialog. AddPage gives each page its list index as ID,
 * and DoModal leads through setVisible to OnInitDialog, which lays out the dialog and activates
 * the first page. The button handlers ask the active page where to go and pass the chosen page to
 * ActivatePage, which builds it on first use, asks the old page for leave and swaps the two.
 * Layout flows from the header and panel sizes into m_rcWizard, and from there to the buttons and
 * the frame, so a size change has to repeat those steps in that order.
 */
#include "controls/WizardManager.h"

#include "controls/DrawingTools.h"
#include "controls/WizardFrameWnd.h"
#include "controls/WizardPage.h"
#include "platform/ControlId.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

WizardManager::WizardManager(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QString::number(IDD_WIZARD));
    setWindowTitle(QStringLiteral("Wizard"));
    setModal(true);
    m_stcFrame = new QFrame(this);
    m_stcFrame->setObjectName(QString::number(IDC_WIZARD_FRAME_STATIC));
    m_stcFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_btnBack = ControlId::CreatePushButton(this, QStringLiteral("< Back"), ID_WIZARD_BACK);
    m_btnNext = ControlId::CreatePushButton(this, QStringLiteral("Next >"), ID_WIZARD_NEXT);
    m_btnCancel = ControlId::CreatePushButton(this, QStringLiteral("Cancel"), ID_WIZARD_CANCEL);
    m_btnFinish = ControlId::CreatePushButton(this, QStringLiteral("Finish"), ID_WIZARD_FINISH);
    // The lambdas drop the clicked signal's argument, and OnCancel is still dispatched virtually,
    // so a derived wizard's override runs.
    connect(m_btnBack, &QPushButton::clicked, this, [this] { OnWizardBack(); });
    connect(m_btnNext, &QPushButton::clicked, this, [this] { OnWizardNext(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_btnFinish, &QPushButton::clicked, this, [this] { OnWizardFinish(); });
    m_pWizardFrame = new WizardFrameWnd(this, this);
    m_pWizardFrame->hide();
}

WizardManager::~WizardManager()
{
    // Has to happen in this body: the QWidget destructor deletes child widgets later, and pages
    // still parented to the frame would be deleted with it.
    DetachPages();
}

void WizardManager::DetachPages()
{
    // The pages are the caller's: take them off the frame before the dialog's children go.
    for (const QPointer<WizardPage>& page : std::as_const(m_aPages)) {
        // The QPointer is null if the caller has already deleted the page, and a page that was
        // never shown or now has another parent is left alone.
        if (page && page->parentWidget() == m_pWizardFrame) {
            page->hide();
            page->setParent(nullptr);
        }
    }
}

void WizardManager::SetHeaderSize(const QSize& size)
{
    m_pWizardFrame->m_szHeader = size;
}

void WizardManager::SetPagePanelSize(const QSize& size)
{
    m_pWizardFrame->m_szPagePanel = size;
}

QSize WizardManager::GetHeaderSize() const
{
    return m_pWizardFrame->m_szHeader;
}

QSize WizardManager::GetPagePanelSize() const
{
    return m_pWizardFrame->m_szPagePanel;
}

void WizardManager::AddPage(WizardPage* page, unsigned dialogId)
{
    if (!page)
        return;
    // The ID equals the page's index in m_aPages. ActivatePage copies it to m_nActivePage and
    // navigation answers are used as indexes, so the list must not be reordered afterwards.
    page->SetPageID(unsigned(m_aPages.size()));
    m_aPages.append(page);
    page->SetDialogID(dialogId);
    page->m_pWizardManager = this;
}

int WizardManager::DoModal()
{
    if (m_aPages.isEmpty())
        return IDCANCEL;
    return exec();
}

void WizardManager::setVisible(bool visible)
{
    // exec() and show() both arrive here, so the setup is done before the dialog first appears.
    // The flag is set first so that a show triggered during the setup cannot start it again.
    if (visible && !m_bInitDone) {
        m_bInitDone = 1;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

int WizardManager::OnInitDialog()
{
    m_rcWizard = CalculateWizardRect();
    RepositionWizard();
    InitWizardFrame();
    // No page counts as active yet, so SetFirstPage finds nothing to deactivate.
    m_nActivePage = -1;
    // The call is queued because exec() has not entered its event loop at this point; closing
    // directly would come too early to end it.
    if (!SetFirstPage() && m_aPages.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { done(IDCANCEL); }, Qt::QueuedConnection);
    // Centring comes after the first page is activated, because FitPanelToPage may have enlarged
    // m_rcWizard. A 500 pixel wide wizard on a 1920 pixel wide screen at 0 lands at x = 710.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - m_rcWizard.width()) / 2,
            area.y() + (area.height() - m_rcWizard.height()) / 2);
    }
    if (m_bNoCancel)
        m_btnCancel->setEnabled(false);
    return 1;
}

QRect WizardManager::CalculateWizardRect() const
{
    const QSize header = GetHeaderSize();
    const QSize panel = GetPagePanelSize();
    const int extra = DialogUnits(font()).GrowY(WIZARD_EXTRA_HEIGHT);
    return QRect(pos(), QSize(header.width(), header.height() + panel.height() + extra));
}

// Pages are laid out in dialog units of the system font, which here is wider than the font the
// panel's pixel sizes were chosen for: the panel grows to the page rather than cut it off.
void WizardManager::FitPanelToPage(const WizardPage* page)
{
    const QSize header = GetHeaderSize();
    const QSize panel = GetPagePanelSize();
    const QSize need = page->size();
    // The panel grows but does not shrink here, and header and panel end up with one common width.
    // With a 500x60 header and a 500x300 panel, a 520x280 page gives a width of 520 and leaves the
    // panel height at 300.
    if (need.width() <= header.width() && need.height() <= panel.height())
        return;
    const int width = std::max(header.width(), need.width());
    SetHeaderSize(QSize(width, header.height()));
    SetPagePanelSize(QSize(width, std::max(panel.height(), need.height())));
    // The rectangle is derived from the sizes just stored, and the next two calls read it, so the
    // order matters.
    m_rcWizard = CalculateWizardRect();
    RepositionWizard();
    InitWizardFrame();
}

void WizardManager::RepositionWizard()
{
    setGeometry(m_rcWizard);
    const int width = m_rcWizard.width();
    const int height = m_rcWizard.height();
    // The button band grows with the font, so that its texts stay whole.
    const DialogUnits units(font());
    const int top = height - units.GrowY(WIZARD_BUTTON_TOP_FROM_BOTTOM);
    const QSize size = units.Grow(QSize(WIZARD_BUTTON_WIDTH, WIZARD_BUTTON_HEIGHT));
    // The distance runs from the dialog's right edge to the button's left edge, so it includes the
    // button's own width.
    const auto place = [&](QPushButton* button, int fromRight) {
        button->setGeometry(QRect(QPoint(width - units.GrowX(fromRight), top), size));
    };
    place(m_btnBack, WIZARD_BACK_FROM_RIGHT);
    place(m_btnNext, WIZARD_NEXT_FROM_RIGHT);
    place(m_btnCancel, WIZARD_CANCEL_FROM_RIGHT);
    place(m_btnFinish, WIZARD_FINISH_FROM_RIGHT);
    // Only the etched frame's bottom edge shows, under the page area.
    m_stcFrame->setGeometry(DrawingTools::RectLTRB(
        -1, -1, width + 10, height - units.GrowY(WIZARD_ETCHED_BOTTOM_FROM_BOTTOM)));
}

void WizardManager::InitWizardFrame()
{
    const QSize header = GetHeaderSize();
    const QSize panel = GetPagePanelSize();
    const QRect frame(0, 0, m_rcWizard.width(), header.height() + panel.height());
    m_pWizardFrame->SetFrameRect(frame);
    m_pWizardFrame->setGeometry(frame);
    // Raised so that the frame covers the etched static, which lies under the same area.
    m_pWizardFrame->raise();
    m_pWizardFrame->show();
}

WizardPage* WizardManager::GetPage(int index) const
{
    // The other getters rely on this check: an empty list, no active page (-1) or a step past the
    // end comes back as null. A page that has been deleted is null too.
    if (index < 0 || index >= m_aPages.size())
        return nullptr;
    return m_aPages[index];
}

WizardPage* WizardManager::GetActivePage() const
{
    return GetPage(m_nActivePage);
}

WizardPage* WizardManager::GetFirstPage() const
{
    return GetPage(0);
}

WizardPage* WizardManager::GetLastPage() const
{
    return GetPage(int(m_aPages.size()) - 1);
}

WizardPage* WizardManager::GetNextPage() const
{
    WizardPage* active = GetActivePage();
    if (!active)
        return nullptr;
    // An explicit next page ID takes precedence over list order; -1 means the following index,
    // which is null after the last page.
    if (active->GetNextPageID() != -1)
        return GetPage(active->GetNextPageID());
    return GetPage(m_nActivePage + 1);
}

WizardPage* WizardManager::GetBackPage() const
{
    WizardPage* active = GetActivePage();
    if (!active)
        return nullptr;
    const int back = active->m_nBackPageID;
    if (back >= 1 && back < m_aPages.size())
        return GetPage(back);
    // With no page recorded, Back means the previous index, and the first page has none.
    if (back == -1 && m_nActivePage >= 1)
        return GetPage(m_nActivePage - 1);
    return nullptr;
}

void WizardManager::EnableBack(int enable)
{
    if (m_btnBack)
        m_btnBack->setEnabled(enable != 0);
}

void WizardManager::EnableNext(int enable)
{
    if (m_btnNext)
        m_btnNext->setEnabled(enable != 0);
}

void WizardManager::EnableFinish(int enable)
{
    if (m_btnFinish)
        m_btnFinish->setEnabled(enable != 0);
}

void WizardManager::SetHeaderBGColor(COLORREF colour)
{
    Q_UNUSED(colour);
}

COLORREF WizardManager::GetHeaderBGColor() const
{
    return 0;
}

int WizardManager::SetFirstPage()
{
    WizardPage* first = GetFirstPage();
    if (!first)
        return 0;
    if (!DeactivateCurrentPage())
        return 0;
    EnableBack(0);
    // OnWizardNext is used here as a question, before the first page's window has been built.
    // Overrides must therefore cope with being called without a press of Next and without their
    // controls.
    if (m_aPages.size() >= 2 && first->OnWizardNext() != WIZARD_SINGLE_PAGE) {
        EnableFinish(0);
        EnableNext(1);
    } else {
        EnableFinish(1);
        EnableNext(0);
    }
    // The button states are set before ActivatePage, so what the page sets while it is created or
    // activated stays in force.
    EnableFinish(first->m_bFinishEnabled);
    return ActivatePage(first);
}

int WizardManager::ActivatePage(WizardPage* page)
{
    if (!page)
        return 0;
    // A page not yet parented to the frame is built now. This comes before the current page is
    // deactivated, so a failed build leaves that page showing.
    if (page->parentWidget() != m_pWizardFrame) {
        // The page reaches its wizard's buttons already while it builds its controls.
        page->m_pWizardManager = this;
        if (!page->CreatePageWindow(m_pWizardFrame))
            return 0;
        page->m_bCreated = 1;
        if (!page->OnCreatePage())
            return 0;
        FitPanelToPage(page);
    }
    if (!DeactivateCurrentPage())
        return 0;
    // Read after FitPanelToPage, which may have recomputed the page rectangle.
    page->move(m_pWizardFrame->m_rcPage.topLeft());

    m_pWizardFrame->ClearHeader();
    m_pWizardFrame->m_aHeaderStrings = page->m_aHeaderStrings;
    m_pWizardFrame->m_nHeaderBGImage = page->m_nHeaderBGImage;
    m_pWizardFrame->update();

    page->setEnabled(true);
    page->show();
    page->update();
    page->OnSetActive();
    page->m_bActive = 1;

    setWindowTitle(page->GetPageCaption());
    // Changed last: during OnSetActive, GetActivePage still returns the page being left.
    m_nActivePage = int(page->GetPageID());
    return 1;
}

int WizardManager::DeactivateCurrentPage()
{
    WizardPage* active = GetActivePage();
    if (!active)
        return 1;
    // The page may refuse to be left, for instance over invalid input; it then stays visible and
    // active, and the callers give up their switch.
    if (!active->OnKillActive())
        return 0;
    active->hide();
    active->m_bActive = 0;
    return 1;
}

void WizardManager::UpdateButtonPanel()
{
    WizardPage* active = GetActivePage();
    EnableNext(active && active->OnWizardNext() != WIZARD_NEXT_IN_ORDER);
    EnableFinish(active && active == GetLastPage());
}

void WizardManager::OnWizardNext()
{
    WizardPage* active = GetActivePage();
    if (!active)
        return;
    // An index in range jumps to that page and records where it came from; a negative answer
    // follows GetNextPage, and an index past the end does nothing. If page 1 answers 4, page 4
    // gets back ID 1, so the default OnWizardBack returns to page 1.
    const int answer = active->OnWizardNext();
    WizardPage* next = nullptr;
    if (answer >= 0 && answer < m_aPages.size()) {
        next = GetPage(answer);
        if (next)
            next->m_nBackPageID = int(active->GetPageID());
    } else if (answer < 0) {
        next = GetNextPage();
    }
    if (!next || !ActivatePage(next))
        return;
    // This runs after the new page's OnSetActive, so the Finish and Back states set here replace
    // those the page chose there.
    if ((next == GetLastPage() && next->m_bFinishEnabled)
        || next->OnWizardNext() == WIZARD_NEXT_IN_ORDER)
        EnableNext(0);
    EnableFinish(next->m_bFinishEnabled);
    EnableBack(1);
}

void WizardManager::OnWizardBack()
{
    WizardPage* active = GetActivePage();
    if (!active)
        return;
    const int answer = active->OnWizardBack();
    WizardPage* back = nullptr;
    if (answer == -1)
        back = GetBackPage();
    else if (answer >= 0 && answer < m_aPages.size())
        back = GetPage(answer);
    if (!back || !ActivatePage(back))
        return;
    if (m_nActivePage == 0) {
        EnableBack(0);
        EnableFinish(0);
    }
    // Next may have been greyed on the page just left, so it is switched on again.
    EnableNext(1);
}

void WizardManager::OnWizardFinish()
{
    WizardPage* active = GetActivePage();
    // The active page is asked but not hidden, so it is still on screen if it or a later check
    // refuses.
    if (active && !active->OnKillActive())
        return;
    // Pages that were never built are skipped. The first refusal stops the loop after earlier
    // pages have already answered, so a page's OnWizardFinish can run again on the next attempt.
    for (const QPointer<WizardPage>& page : std::as_const(m_aPages)) {
        if (page && page->m_bCreated && !page->OnWizardFinish())
            return;
    }
    done(WIZARD_RESULT_FINISHED);
}

void WizardManager::EndWizard()
{
    OnWizardFinish();
}

void WizardManager::CancelWizard()
{
    OnCancel();
}

void WizardManager::OnCancel()
{
    for (const QPointer<WizardPage>& page : std::as_const(m_aPages)) {
        if (page && page->m_bCreated && !page->OnQueryCancel())
            return;
    }
    // Calls done() rather than reject(), because reject() is overridden to come back here and
    // would recurse.
    done(IDCANCEL);
}

void WizardManager::reject()
{
    OnCancel();
}

void WizardManager::OnDestroy()
{
    for (const QPointer<WizardPage>& page : std::as_const(m_aPages)) {
        if (!page || !page->m_bCreated)
            continue;
        // The answer is ignored, as a page cannot veto the teardown. Clearing the parent makes
        // ActivatePage build the page again if it is shown later, and clearing m_bCreated takes it
        // out of the finish and cancel rounds.
        page->OnKillActive();
        page->OnDestroyPage();
        page->hide();
        page->setParent(nullptr);
        page->m_bCreated = 0;
    }
}
