/*
 * Keeps the home tab's page history and draws the navigation bar above the HTML view. Buttons,
 * crumbs, the start timer and the view's own requests all end in Navigate, which updates the
 * history under m_csHistory, fills the view and then takes the new breadcrumb from it. The history
 * lists own heap copies of page requests, and a copy of a search page also holds references on its
 * records, so entries are made with KeptCopy and destroyed with FreePageRequest. Painting records
 * where each crumb was drawn, and the mouse handlers rely on those rectangles.
 */
#include "home/CLumvioHomeTab.h"

#include "framework/Focusable.h"
#include "home/CLumvioHomeTabHTMLView.h"
#include "home/HomePageConstants.h"
#include "home/HomePageScheme.h"
#include "resources/LumvioSkin.h"
#include "tabs/TabsConstants.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <utility>

CLumvioHomeTab* CLumvioHomeTab::s_pHomeTab = nullptr;

namespace {

constexpr QRgb SpriteTransparent = 0xFF00FF;
constexpr int SpriteTop = 5;
constexpr int SpriteHeight = 23;
constexpr int SeparatorWidth = 12;
constexpr int CrumbExtra = 28;

// A slice of the bitmap strip. The slices lie side by side, each starting where the one before
// ends: 0 + 26 = 26, 26 + 27 = 53, and so on up to the end cap at 146.
struct Sprite {
    int m_nX;
    int m_nWidth;
};
constexpr Sprite BackDisabled { 0, 26 };
constexpr Sprite ForwardDisabled { 26, 27 };
constexpr Sprite BackEnabled { 53, 26 };
constexpr Sprite ForwardEnabled { 79, 27 };
constexpr Sprite HomeSprite { 106, 28 };
constexpr Sprite Separator { 134, SeparatorWidth };
constexpr Sprite EndCap { 146, 5 };
// The first column of the end cap also supplies the crumbs' background, one colour per row.
constexpr int CrumbColourColumn = 146;

// The ratings home: the listing the ratings tab opens with.
bool IsRatingsHome(const PANELVIEWMESSAGE& page)
{
    return page.m_sFirstText.contains(RatingListingScript)
        && page.m_sFirstText.contains(QLatin1String("command=gethome"))
        && page.m_sSecondText == QLatin1String("command=gethome");
}

bool SameListing(const PANELVIEWMESSAGE& a, const PANELVIEWMESSAGE& b)
{
    // The third text is left out: a service answer carries its response there, which doesn't make
    // it another page.
    return a.m_sFirstText == b.m_sFirstText && a.m_sSecondText == b.m_sSecondText
        && a.m_nAttachedObject == b.m_nAttachedObject && a.m_nHistoryIndex == b.m_nHistoryIndex;
}

// The records found by a search travel with the search page: a kept copy holds them.
void ReserveSelection(const PANELVIEWMESSAGE& request)
{
    // ReserveSelection and ReleaseSelection both decide by the command, so the command of a kept
    // request must not change between the two calls or the record references no longer balance.
    if (request.m_nCommand != PVM_SEARCH_INSIDE_PAGE)
        return;
    for (Focusable* record : request.m_aSelection)
        record->Reserve();
}

void ReleaseSelection(const PANELVIEWMESSAGE& request)
{
    if (request.m_nCommand != PVM_SEARCH_INSIDE_PAGE)
        return;
    for (Focusable* record : request.m_aSelection)
        record->Release(nullptr);
}

void DrawSprite(QPainter& painter, const QImage& strip, Sprite sprite, int x, int width)
{
    if (strip.isNull())
        return;
    // The slice is stretched or shrunk to the given width; its height stays 23 rows.
    painter.drawImage(QRect(x, SpriteTop, width, SpriteHeight), strip,
        QRect(sprite.m_nX, 0, sprite.m_nWidth, SpriteHeight));
}

} // namespace

CLumvioHomeTab::CLumvioHomeTab(QWidget* parent, bool withView)
    : QWidget(parent)
    , m_TextFont(QStringLiteral("Tahoma"))
    , m_LinkFont(QStringLiteral("Tahoma"))
{
    // The newest tab takes both registrations. The destructor clears each one only if it still
    // points to this tab.
    s_pHomeTab = this;
    IHomeTab::SetHomeTab(this);
    m_TextFont.setPointSize(8);
    m_LinkFont.setPointSize(8);
    m_LinkFont.setUnderline(true);
    setObjectName(QString::number(IDW_HOME_TAB));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    LoadColours();
    if (withView && HomePageScheme::IsAsked()) {
        m_pHTMLView = new CLumvioHomeTabHTMLView(this);
        m_pHTMLView->Create(QRect(), this, IDC_HOME_VIEW);
    }
    m_nStartTimer = startTimer(StartTimerMs);
}

CLumvioHomeTab::~CLumvioHomeTab()
{
    // Releases the records of a search page on show; the lists below release those of their own
    // entries.
    ClearCurrentPage();
    if (s_pHomeTab == this)
        s_pHomeTab = nullptr;
    if (IHomeTab::GetHomeTab() == this)
        IHomeTab::SetHomeTab(nullptr);
    // The view goes first: it may still ask the tab for nothing once its pages are gone.
    delete std::exchange(m_pHTMLView, nullptr);
    m_mCrumbRects.clear();
    for (QList<PANELVIEWMESSAGE*>* list : { &m_aPath, &m_aBackHistory, &m_aForwardHistory }) {
        for (PANELVIEWMESSAGE* entry : std::exchange(*list, {}))
            FreePageRequest(entry);
    }
}

void CLumvioHomeTab::LoadColours()
{
    LoadLumvioSkin();
    const QImage strip(QStringLiteral(":/bitmaps/190.png"));
    if (strip.isNull())
        return;
    // Sprites keep their corners: the transparent colour becomes see-through.
    m_NavigationBar = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < m_NavigationBar.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_NavigationBar.scanLine(y));
        for (int x = 0; x < m_NavigationBar.width(); ++x) {
            // The mask ignores alpha, so a pixel matches by colour alone; 0 makes it fully
            // transparent.
            if ((row[x] & 0xFFFFFF) == SpriteTransparent)
                row[x] = 0;
        }
    }
    // Read from the untouched strip, not from the copy whose transparent pixels were zeroed.
    // Without the bitmap the list stays empty and DrawCrumb uses its fallback colour.
    m_aCrumbColours.clear();
    for (int y = 0; y < SpriteHeight && y < strip.height(); ++y)
        m_aCrumbColours.append(strip.pixel(CrumbColourColumn, y));
}

// The caller owns the copy and must hand it to FreePageRequest; a plain delete would leak the
// references on the records.
PANELVIEWMESSAGE* CLumvioHomeTab::KeptCopy(const PANELVIEWMESSAGE& request)
{
    auto* copy = new PANELVIEWMESSAGE(request);
    ReserveSelection(*copy);
    return copy;
}

// Accepts null. Breadcrumb entries pass through here too, so an entry for a search page must hold
// its own references on its records.
void CLumvioHomeTab::FreePageRequest(PANELVIEWMESSAGE* request)
{
    if (!request)
        return;
    ReleaseSelection(*request);
    delete request;
}

void CLumvioHomeTab::SetCurrentPage(const PANELVIEWMESSAGE& request)
{
    // Reserve comes before release: if the old and new page share a record, its count can't drop
    // to zero in between.
    ReserveSelection(request);
    ReleaseSelection(m_CurrentPage);
    m_CurrentPage = request;
}

void CLumvioHomeTab::ClearCurrentPage()
{
    // Must run before the command is reset, since ReleaseSelection looks at the command. A command
    // of 0 afterwards means that no page is on show.
    ReleaseSelection(m_CurrentPage);
    m_CurrentPage.m_nAttachedObject = 0;
    m_CurrentPage.m_nCommand = 0;
    m_CurrentPage.m_nFollowUpCommand = 0;
    m_CurrentPage.m_nParam = 0;
    m_CurrentPage.m_sFirstText.clear();
    m_CurrentPage.m_sSecondText.clear();
    m_CurrentPage.m_sThirdText.clear();
    m_CurrentPage.m_aSelection.clear();
}

int CLumvioHomeTab::IsSamePage(const PANELVIEWMESSAGE& a, const PANELVIEWMESSAGE& b)
{
    if (a.m_nCommand != b.m_nCommand)
        return 0;
    switch (a.m_nCommand) {
    case PVM_SERVICE_LISTING_PAGE:
    case PVM_DIRECTORY_PAGE:
    case PVM_TAG_LISTING_PAGE:
        return SameListing(a, b) ? 1 : 0;
    case PVM_RATINGS_PAGE:
        // The order of the arguments matters here: a is the page on show, b the request. A ratings
        // request without texts counts as the ratings home already on show.
        if (IsRatingsHome(a) && b.m_sFirstText.isEmpty() && b.m_sSecondText.isEmpty())
            return 1;
        return SameListing(a, b) ? 1 : 0;
    case PVM_SEARCH_INSIDE_PAGE:
        return a.m_sFirstText == b.m_sFirstText && a.m_nHistoryIndex == b.m_nHistoryIndex;
    case PVM_RESERVED_PAGE:
        return a.m_nHistoryIndex == b.m_nHistoryIndex
            && a.m_nFollowUpCommand == b.m_nFollowUpCommand && a.m_nOption6 == b.m_nOption6;
    case PVM_HELP_PAGE:
        return a.m_pFocusable == b.m_pFocusable && a.m_nParam == b.m_nParam
            && a.m_sFirstText == b.m_sFirstText;
    default:
        // Other pages, the home page among them, are told apart by their command alone.
        return 1;
    }
}

void CLumvioHomeTab::Navigate(const PANELVIEWMESSAGE* request, int mode)
{
    if (!request)
        return;
    {
        RecursiveLockGuard lock(m_csHistory);
        // A request for the page already on show leaves the history alone, but the view below is
        // still filled again.
        if (m_CurrentPage.m_nCommand == 0 || !IsSamePage(m_CurrentPage, *request)) {
            // NavInPlace and NavBack add nothing to the back list. That lets a service answer
            // replace the page that asked for it without a second history entry, and Back has
            // already filed the page it leaves.
            if (mode == NavNew) {
                // A new page ends the forward branch. The request must therefore not be an entry
                // still in that list; Forward takes its entry out first.
                for (PANELVIEWMESSAGE* entry : std::exchange(m_aForwardHistory, {}))
                    FreePageRequest(entry);
                if (!m_aBackHistory.isEmpty()) {
                    // A page equal to the newest back entry is dropped instead of filed twice:
                    // with A, B behind and B on show, going to C leaves A, B.
                    if (IsSamePage(m_CurrentPage, *m_aBackHistory.last())
                        || IsSamePage(m_CurrentPage, *request))
                        ClearCurrentPage();
                    else
                        m_aBackHistory.append(KeptCopy(m_CurrentPage));
                } else if (m_CurrentPage.m_nCommand != 0) {
                    m_aBackHistory.append(KeptCopy(m_CurrentPage));
                }
            } else if (mode == NavForward && m_CurrentPage.m_nCommand != 0) {
                m_aBackHistory.append(KeptCopy(m_CurrentPage));
            }
            SetCurrentPage(*request);
        }
    }
    if (m_pHTMLView) {
        // The view gets a copy through a non-const pointer, so the caller's request stays as it
        // was.
        PANELVIEWMESSAGE shown(*request);
        m_pHTMLView->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&shown));
        QList<PANELVIEWMESSAGE*> path;
        m_pHTMLView->GetPagePath(&path);
        // SetPath takes ownership of the entries, so they are not freed here.
        SetPath(path);
    }
    update(0, 0, width(), BarHeight);
}

void CLumvioHomeTab::Back()
{
    PANELVIEWMESSAGE* entry = nullptr;
    {
        RecursiveLockGuard lock(m_csHistory);
        if (m_aBackHistory.isEmpty())
            return;
        // Prepended, so the nearest page is first in the forward list. With A, B behind and C on
        // show, Back shows B and leaves A behind and C ahead.
        if (m_CurrentPage.m_nCommand != 0)
            m_aForwardHistory.prepend(KeptCopy(m_CurrentPage));
        entry = m_aBackHistory.takeLast();
    }
    Navigate(entry, NavBack);
    // The entry left the list above and Navigate keeps its own copy, so this is its last use.
    FreePageRequest(entry);
}

void CLumvioHomeTab::Forward()
{
    PANELVIEWMESSAGE* entry = nullptr;
    {
        RecursiveLockGuard lock(m_csHistory);
        if (m_aForwardHistory.isEmpty())
            return;
        entry = m_aForwardHistory.takeFirst();
    }
    // The page being left is filed by Navigate in NavForward mode, not here, unlike in Back.
    Navigate(entry, NavForward);
    FreePageRequest(entry);
}

void CLumvioHomeTab::Home()
{
    PANELVIEWMESSAGE home;
    home.m_nCommand = PVM_HOME_PAGE;
    home.m_nParam = 0;
    Navigate(&home, NavNew);
}

void CLumvioHomeTab::Refresh()
{
    if (m_pHTMLView)
        m_pHTMLView->RefreshPage();
}

void CLumvioHomeTab::SetPath(const QList<PANELVIEWMESSAGE*>& path)
{
    // These pointers and the rectangle keys refer to entries freed below. A later entry could get
    // the same address and inherit an old rectangle.
    m_pHoveredCrumb = nullptr;
    m_pPressedCrumb = nullptr;
    m_mCrumbRects.clear();
    // The new list is in place before the old entries go; the two lists must not share an entry.
    for (PANELVIEWMESSAGE* entry : std::exchange(m_aPath, path))
        FreePageRequest(entry);
    update(0, 0, width(), BarHeight);
}

// ---------------------------------------------------------------------------------------
// The bar

void CLumvioHomeTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The view fills the space under the bar; in a tab lower than the bar its height is 0, not
    // negative.
    if (m_pHTMLView)
        m_pHTMLView->setGeometry(0, BarHeight, width(), qMax(0, height() - BarHeight));
}

void CLumvioHomeTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBar(painter);
}

int CLumvioHomeTab::CrumbTextWidth(const PANELVIEWMESSAGE* crumb) const
{
    const QFontMetrics metrics(m_TextFont);
    const QString text = crumb ? crumb->m_sThirdText : QStringLiteral("...");
    // Wider captions are cut to 320 pixels here and elided when drawn.
    return qMin(int(metrics.horizontalAdvance(text)), int(CrumbTextLimit));
}

void CLumvioHomeTab::PaintBar(QPainter& painter)
{
    // The header band under the bar's pieces.
    QLinearGradient band(0, 0, 0, BarHeight);
    band.setColorAt(0, QColor(0xF4, 0xF2, 0xFA));
    band.setColorAt(1, QColor(0xD6, 0xD0, 0xE8));
    painter.fillRect(0, 0, width(), BarHeight, band);
    painter.setPen(QColor(0x9A, 0x90, 0xB8));
    painter.drawLine(0, BarHeight - 1, width(), BarHeight - 1);

    DrawSprite(
        painter, m_NavigationBar, m_aBackHistory.isEmpty() ? BackDisabled : BackEnabled, 15, 26);
    DrawSprite(painter, m_NavigationBar,
        m_aForwardHistory.isEmpty() ? ForwardDisabled : ForwardEnabled, 41, 27);
    DrawSprite(painter, m_NavigationBar, HomeSprite, 80, 28);
    int x = 108;

    painter.setFont(m_TextFont);
    int total = 0;
    for (const PANELVIEWMESSAGE* entry : std::as_const(m_aPath))
        total += CrumbTextWidth(entry) + CrumbExtra;
    m_rcEllipsis = QRect();
    // In a bar 500 wide, three crumbs with 100-pixel texts need 3 * 128 = 384, more than 500 - 108
    // - 20 = 372, so the ellipsis is drawn first. If it takes 38, the total is 422; dropping the
    // oldest crumb leaves 294, below 500 - 130 = 370, and the other two are drawn from x = 146. In
    // a very narrow bar even the last crumb goes.
    if (total > width() - x - 20) {
        const int used = DrawCrumb(painter, nullptr, x);
        x += used;
        total += used;
        for (PANELVIEWMESSAGE* entry : std::as_const(m_aPath)) {
            const int w = CrumbTextWidth(entry);
            if (total > width() - 130) {
                // The oldest crumbs give way first.
                m_mCrumbRects.remove(entry);
                total -= w + CrumbExtra;
                continue;
            }
            x += DrawCrumb(painter, entry, x);
        }
    } else {
        for (PANELVIEWMESSAGE* entry : std::as_const(m_aPath))
            x += DrawCrumb(painter, entry, x);
    }
    DrawSprite(painter, m_NavigationBar, EndCap, x, 5);
}

int CLumvioHomeTab::DrawCrumb(QPainter& painter, PANELVIEWMESSAGE* crumb, int x)
{
    DrawSprite(painter, m_NavigationBar, Separator, x, SeparatorWidth);
    const QString text = crumb ? crumb->m_sThirdText : QStringLiteral("...");
    const QFontMetrics metrics(m_TextFont);
    const int w = CrumbTextWidth(crumb);
    const int cy = metrics.height();
    const int top = SpriteTop + (SpriteHeight - cy) / 2 - 1;
    // The extra 28 pixels are the 12 of the separator and 16 of padding. At x = 108 with a text of
    // 100 the box covers 120 to 235 and the next crumb starts at 236.
    QRect box(QPoint(x + SeparatorWidth, top), QPoint(x + w + CrumbExtra - 1, top + cy - 1));
    for (int y = SpriteTop; y < SpriteTop + SpriteHeight; ++y) {
        const int row = y - SpriteTop;
        painter.setPen(QColor::fromRgb(m_aCrumbColours.value(row, 0x4A3A88)));
        painter.drawLine(box.left(), y, box.right(), y);
    }
    const bool hovered = crumb && crumb == m_pHoveredCrumb;
    if (crumb) {
        // Stored before the pressed shift below, so the area that reacts to the mouse doesn't move
        // with the text.
        m_mCrumbRects.insert(crumb, box);
        if (hovered && crumb == m_pPressedCrumb)
            box.adjust(0, 1, 0, 2);
    } else {
        m_rcEllipsis = box;
    }
    painter.setFont(hovered ? m_LinkFont : m_TextFont);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, box.width()));
    painter.setFont(m_TextFont);
    return w + CrumbExtra;
}

PANELVIEWMESSAGE* CLumvioHomeTab::CrumbFromPoint(const QPoint& point) const
{
    // Hits depend on the last paint: until a new path has been painted, no crumb is found.
    for (PANELVIEWMESSAGE* entry : m_aPath) {
        const auto it = m_mCrumbRects.constFind(entry);
        if (it != m_mCrumbRects.cend() && it->contains(point))
            return entry;
    }
    return nullptr;
}

void CLumvioHomeTab::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // At most one of the three flags is set, and a press on a button clears any pressed crumb.
        m_bHomePressed = m_rcHome.contains(point);
        m_bBackPressed = !m_bHomePressed && m_rcBack.contains(point);
        m_bForwardPressed = !m_bHomePressed && !m_bBackPressed && m_rcForward.contains(point);
        if (m_bHomePressed || m_bBackPressed || m_bForwardPressed) {
            m_pPressedCrumb = nullptr;
        } else if ((m_pPressedCrumb = CrumbFromPoint(point))) {
            update(m_mCrumbRects.value(m_pPressedCrumb).adjusted(-1, -1, 1, 1));
            setCursor(Qt::PointingHandCursor);
        }
    }
    QWidget::mousePressEvent(event);
}

void CLumvioHomeTab::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The flag is cleared wherever the button is released, but the action runs only if that is
        // still over the same button.
        if (std::exchange(m_bBackPressed, false)) {
            update(m_rcBack);
            if (m_rcBack.contains(point))
                Back();
        } else if (std::exchange(m_bForwardPressed, false)) {
            update(m_rcForward);
            if (m_rcForward.contains(point))
                Forward();
        } else if (std::exchange(m_bHomePressed, false)) {
            update(m_rcHome);
            if (m_rcHome.contains(point))
                Home();
        }
        if (PANELVIEWMESSAGE* pressed = std::exchange(m_pPressedCrumb, nullptr)) {
            if (CrumbFromPoint(point) == pressed && m_aPath.contains(pressed)) {
                // A copy is needed because Navigate replaces the path and so frees the pressed
                // entry.
                PANELVIEWMESSAGE request(*pressed);
                // An answered listing carries 1 here and SameListing compares the field, so this
                // request counts as a different page from the answered one.
                request.m_nAttachedObject = 0;
                request.m_nParam = request.m_sFirstText.contains(SiteListingScript) ? 1 : 0;
                Navigate(&request, NavNew);
            }
            update(0, 0, width(), BarHeight);
            unsetCursor();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CLumvioHomeTab::mouseMoveEvent(QMouseEvent* event)
{
    PANELVIEWMESSAGE* crumb = CrumbFromPoint(event->position().toPoint());
    // The bar is repainted only when the crumb under the mouse changes, not on every move.
    if (crumb != m_pHoveredCrumb) {
        m_pHoveredCrumb = crumb;
        update(0, 0, width(), BarHeight);
    }
    if (crumb)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void CLumvioHomeTab::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        Refresh();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CLumvioHomeTab::timerEvent(QTimerEvent* event)
{
    // Qt timers repeat, so this one is stopped at its first tick and the home page is opened once.
    killTimer(event->timerId());
    if (event->timerId() != m_nStartTimer)
        return;
    m_nStartTimer = 0;
    PANELVIEWMESSAGE home;
    home.m_nCommand = PVM_HOME_PAGE;
    home.m_nParam = 0;
    Navigate(&home, NavNew);
}
