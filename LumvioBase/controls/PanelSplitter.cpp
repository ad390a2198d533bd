/*
 * Lays out two panels with a movable bar between them, side by side or, when m_bHorizontal is set,
 * one above the other. OnCreate takes the panels in as children, and resizeEvent then divides the
 * client area by the share the bar stood at. Dragging, hiding and restoring move the bar through
 * SetSplitterRect, which also places the two buttons and remembers the earlier bar, and then give
 * the panels their new rectangles. SetPanelSize switches to another mode, where one panel keeps
 * its size and neither bar nor dragging takes part. Positions are relative to this widget.
 */
#include "controls/PanelSplitter.h"

#include "controls/DrawingTools.h"

#include <QMouseEvent>

using DrawingTools::Bottom;
using DrawingTools::RectLTRB;
using DrawingTools::Right;

namespace {

// The centre point of a rectangle as the bar and buttons are placed around it.
QPoint CenterOf(const QRect& rect)
{
    return QPoint((rect.x() + Right(rect)) / 2, (rect.y() + Bottom(rect)) / 2);
}

} // namespace

PanelSplitter::PanelSplitter()
{
    // Qt does not clear the background for such a widget, so painting has to cover what the panels
    // leave free.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are needed without a pressed button too, for the cursor and the hover state of the
    // buttons.
    setMouseTracking(true);
}

// The splitter owns its panels, even those set before creation and never made its children. The
// guarded pointers are null for a panel that is already gone. Call ReleaseSplitterPanels first to
// keep the panels alive.
PanelSplitter::~PanelSplitter()
{
    delete m_pFirstPanel.data();
    delete m_pSecondPanel.data();
}

int PanelSplitter::Create(const QRect& rect, QWidget* parent, int id)
{
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    if (OnCreate() != 0)
        return 0;
    // Showing delivers the first resize event, which lays out the panels that OnCreate has just
    // adopted.
    show();
    return 1;
}

// Panels set before creation are adopted here. The flat look's reduction is taken from the width
// at this moment, so a width assigned later is used as it stands.
int PanelSplitter::OnCreate()
{
    m_bCreated = 1;
    if (m_bFlat)
        m_nSplitterWidth -= SPLITTER_FLAT_REDUCTION;
    if (m_pFirstPanel)
        AdoptPanel(m_pFirstPanel, &m_pFirstPanelParent);
    if (m_pSecondPanel)
        AdoptPanel(m_pSecondPanel, &m_pSecondPanelParent);
    return 0;
}

void PanelSplitter::AdoptPanel(QWidget* panel, QPointer<QWidget>* previousParent)
{
    *previousParent = panel->parentWidget();
    // setParent hides the widget, so its state is read before the move; a panel that was hidden
    // stays hidden.
    const bool visible = !panel->isHidden();
    panel->setParent(this);
    if (visible)
        panel->show();
}

QPointer<QObject> PanelSplitter::GetCWnd()
{
    return this;
}

// A null panel is skipped, so callers pass their panel pointers unchecked. SWP_NOREDRAW is the
// only flag read here, and it queues a repaint of the panel.
void PanelSplitter::MovePanel(QWidget* panel, const QRect& rect, unsigned flags)
{
    if (!panel)
        return;
    panel->setGeometry(rect);
    if (flags & SWP_NOREDRAW)
        panel->update();
}

// A null argument leaves that side as it is. Before creation the panels are only noted, for
// OnCreate to adopt; afterwards the new panel moves at once into the rectangle its side has now.
void PanelSplitter::SetSplittedPanels(QWidget* first, QWidget* second)
{
    struct Place {
        QWidget* given;
        QPointer<QWidget>* panel;
        QPointer<QWidget>* parent;
        const QRect* rect;
        unsigned flags;
    };
    const Place places[] = {
        { first, &m_pFirstPanel, &m_pFirstPanelParent, &m_rcFirstPanel, m_nFirstPanelSWPFlags },
        { second, &m_pSecondPanel, &m_pSecondPanelParent, &m_rcSecondPanel,
            m_nSecondPanelSWPFlags },
    };
    for (const Place& place : places) {
        if (!place.given)
            continue;
        QWidget* old = *place.panel;
        // The old panel goes back first, because AdoptPanel overwrites the remembered parent with
        // that of the new panel.
        if (old && old != place.given && m_bCreated)
            old->setParent(*place.parent);
        *place.panel = place.given;
        if (m_bCreated) {
            AdoptPanel(place.given, place.parent);
            MovePanel(place.given, *place.rect, place.flags);
        }
    }
}

// Hands the panels back to their former parents, hidden, as setParent leaves them. With the
// pointers cleared the destructor no longer deletes them; a panel left without a parent is then
// the caller's to delete.
void PanelSplitter::ReleaseSplitterPanels()
{
    // A panel that had no parent is taken out all the same, so that it does not go with
    // the splitter's children.
    if (m_pFirstPanel)
        m_pFirstPanel->setParent(m_pFirstPanelParent);
    if (m_pSecondPanel)
        m_pSecondPanel->setParent(m_pSecondPanelParent);
    m_pFirstPanel = nullptr;
    m_pSecondPanel = nullptr;
}

// The bar's start as a share of the length the two panels divide: a bar at 100 in a height of 410
// with a width of 10 gives 100 / 400 = 0.25. Before the first layout the configured ratio is
// returned, and a bar at the very start gives 0.
double PanelSplitter::GetFirstPanelSizeRatio() const
{
    if (m_rcClient.isEmpty())
        return m_dFirstPanelRatio;
    const int d = m_nSplitterWidth;
    if (m_bHorizontal && m_rcSplitter.y() > 0)
        return double(m_rcSplitter.y()) / double(m_rcClient.height() - d);
    if (m_rcSplitter.x() > 0)
        return double(m_rcSplitter.x()) / double(m_rcClient.width() - d);
    return 0;
}

void PanelSplitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar still stands where the old size put it, so that size is needed below to work out its
    // share.
    const QRect previous = m_rcClient;
    m_rcClient = rect();
    const int width = m_rcClient.width();
    const int height = m_rcClient.height();
    const int d = m_nSplitterWidth;

    // With a fixed size the other panel takes up the whole change, and the bar is not placed at
    // all.
    if (m_bFixedPanelSize) {
        if (m_nFirstPanelSize != -1)
            SetPanelSize(m_nFirstPanelSize, 1, 1);
        else if (m_nSecondPanelSize != -1)
            SetPanelSize(m_nSecondPanelSize, 0, 1);
        return;
    }

    double ratio = m_dFirstPanelRatio;
    if (m_bFirstPanelHidden)
        ratio = 0;
    if (m_bSecondPanelHidden)
        ratio = 1;
    // A bar at 100 in a former height of 410 with d = 10 has the share 0.25, so a new height of
    // 810 puts it at 200. A bar at the very start gives no share and falls back to the default
    // ratio. While a panel is hidden the ratio has no effect, as the bar then sits at the edge.
    if (!m_rcSplitter.isEmpty()) {
        // The share the user left the bar at, measured in the previous size.
        if (m_bHorizontal && m_rcSplitter.y() > 0 && previous.height() - d > 0)
            ratio = double(m_rcSplitter.y()) / double(previous.height() - d);
        else if (m_rcSplitter.x() > 0 && previous.width() - d > 0)
            ratio = double(m_rcSplitter.x()) / double(previous.width() - d);
        else
            ratio = SPLITTER_DEFAULT_RATIO;
    }

    QRect first;
    QRect second;
    QRect bar;
    if (m_bHorizontal) {
        const int size = int((height - d) * ratio);
        if (m_bFirstPanelHidden) {
            bar = RectLTRB(0, 0, width, d);
        } else if (m_bSecondPanelHidden) {
            bar = RectLTRB(0, height - d, width, height);
        } else {
            first = RectLTRB(0, 0, width, size);
            bar = RectLTRB(0, size, width, size + d);
            second = RectLTRB(0, size + d, width, height);
        }
    } else {
        const int size = int((width - d) * ratio);
        if (m_bFirstPanelHidden) {
            bar = RectLTRB(0, 0, d, height);
        } else if (m_bSecondPanelHidden) {
            bar = RectLTRB(width - d, 0, width, height);
        } else {
            first = RectLTRB(0, 0, size, height);
            bar = RectLTRB(size, 0, size + d, height);
            second = RectLTRB(size + d, 0, width, height);
        }
    }
    SetSplitterRect(bar.x(), bar.y(), Right(bar), Bottom(bar), 0);

    // The panel left showing gets everything but the bar: a height of 400 with d = 6 leaves it
    // 394.
    if (m_bFirstPanelHidden) {
        second = m_bHorizontal ? RectLTRB(0, d, width, height) : RectLTRB(d, 0, width, height);
        first = QRect();
    } else if (m_bSecondPanelHidden) {
        first
            = m_bHorizontal ? RectLTRB(0, 0, width, height - d) : RectLTRB(0, 0, width - d, height);
        second = QRect();
    }
    // A hidden panel is not moved; only its stored rectangle becomes empty.
    if (!m_bFirstPanelHidden)
        MovePanel(m_pFirstPanel, first, m_nFirstPanelSWPFlags);
    if (!m_bSecondPanelHidden)
        MovePanel(m_pSecondPanel, second, m_nSecondPanelSWPFlags);
    if (!m_bFirstPanelHidden && !m_bSecondPanelHidden)
        update(m_rcSplitter);
    m_rcFirstPanel = first;
    m_rcSecondPanel = second;
}

// Remembers the bar being replaced while both panels show, so that RestoreHidenPanel can bring it
// back. With a panel hidden the bar is at an edge and is not worth keeping, unless save asks for
// it.
void PanelSplitter::SetSplitterRect(int left, int top, int right, int bottom, int save)
{
    if ((!m_bFirstPanelHidden && !m_bSecondPanelHidden) || save)
        m_rcLastSplitter = m_rcSplitter;
    m_rcSplitter = RectLTRB(left, top, right, bottom);
    // The buttons lie mirrored about the middle of the window, within the bar's thickness. Were
    // the offset 5 and the length 20, a middle of 200 would put them at 175 to 195 and 205 to 225.
    const QPoint centre = CenterOf(m_rcClient);
    const int near = SPLITTER_BUTTON_OFFSET;
    const int far = SPLITTER_BUTTON_OFFSET + SPLITTER_BUTTON_LENGTH;
    if (m_bHorizontal) {
        const int buttonBottom = m_bFlat ? bottom : bottom - 1;
        m_rcFirstButton = RectLTRB(centre.x() - far, top, centre.x() - near, buttonBottom);
        m_rcSecondButton = RectLTRB(centre.x() + near, top, centre.x() + far, buttonBottom);
    } else {
        m_rcFirstButton = RectLTRB(left, centre.y() - far, right, centre.y() - near);
        m_rcSecondButton = RectLTRB(left, centre.y() + near, right, centre.y() + far);
    }
}

void PanelSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bFixedPanelSize)
        return;
    const QPoint point = event->position().toPoint();
    // The bar moves first, so that the tests below see it where it is now.
    if (m_bTracking && !m_bFirstPanelHidden && !m_bSecondPanelHidden)
        ResizeTrack(point);
    const bool overButton = m_rcFirstButton.contains(point) || m_rcSecondButton.contains(point);
    if (!m_rcSplitter.contains(point) || m_bFirstPanelHidden || m_bSecondPanelHidden) {
        setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else {
        const int firstHover = m_rcFirstButton.contains(point) ? 1 : 0;
        const int secondHover = m_rcSecondButton.contains(point) ? 1 : 0;
        // Only a button whose hover state changed is repainted, not the whole bar on every move.
        if (firstHover != m_bFirstButtonHover)
            update(m_rcFirstButton);
        if (secondHover != m_bSecondButtonHover)
            update(m_rcSecondButton);
        m_bFirstButtonHover = firstHover;
        m_bSecondButtonHover = secondHover;
        setCursor(overButton    ? Qt::PointingHandCursor
                : m_bHorizontal ? Qt::SizeVerCursor
                                : Qt::SizeHorCursor);
    }
    QWidget::mouseMoveEvent(event);
}

void PanelSplitter::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // With the expansion buttons off, a press on their area falls through to the last branch and
    // drags the bar like any other part of it.
    const bool buttons = !m_bTracking && m_bExpansionButtons && event->button() == Qt::LeftButton;
    if (buttons && m_rcFirstButton.contains(point)) {
        if (m_bFirstPanelHidden)
            RestoreHidenPanel(0);
        else
            FullHidePanel(m_pFirstPanel, 0);
    } else if (buttons && m_rcSecondButton.contains(point)) {
        // Each button hides its own panel or brings it back. Pressing it while the other panel is
        // hidden swaps the two, which FullHidePanel takes care of.
        if (m_bSecondPanelHidden)
            RestoreHidenPanel(0);
        else
            FullHidePanel(m_pSecondPanel, 0);
    } else if (event->button() == Qt::LeftButton && m_rcSplitter.contains(point)
        && !m_bFirstPanelHidden && !m_bSecondPanelHidden) {
        StartResizeTrack(point);
    }
    QWidget::mousePressEvent(event);
}

void PanelSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bTracking)
        EndTrack();
    QWidget::mouseReleaseEvent(event);
}

void PanelSplitter::StartResizeTrack(const QPoint& point)
{
    if (m_bTracking || m_bFixedPanelSize)
        return;
    // The press already routes every move to this window until the release.
    m_bTracking = 1;
    m_ptTrackStart = point;
}

void PanelSplitter::ResizeTrack(const QPoint& point)
{
    const int width = m_rcClient.width();
    const int height = m_rcClient.height();
    const int d = m_nSplitterWidth;
    if (m_bHorizontal && point.y() != m_ptTrackStart.y()) {
        const int delta = point.y() - m_ptTrackStart.y();
        // A step that would push the bar out of the window is dropped whole, and the start point
        // stays. In a height of 400 with the bar at 390 to 396 and the start at 393, a move to 400
        // would end at 403 and is refused; a move to 395 then ends at 398 and is taken.
        if (m_rcSplitter.y() + delta < 0 || Bottom(m_rcSplitter) + delta > height)
            return;
        const int top = m_rcSplitter.y() + delta;
        SetSplitterRect(
            m_rcSplitter.x(), top, Right(m_rcSplitter), Bottom(m_rcSplitter) + delta, 0);
        m_rcFirstPanel = RectLTRB(0, 0, width, top);
        m_rcSecondPanel = RectLTRB(0, top + d, width, height);
        MovePanel(m_pFirstPanel, m_rcFirstPanel, m_nFirstPanelSWPFlags);
        MovePanel(m_pSecondPanel, m_rcSecondPanel, m_nSecondPanelSWPFlags);
    } else if (!m_bHorizontal && point.x() != m_ptTrackStart.x()) {
        const int delta = point.x() - m_ptTrackStart.x();
        if (m_rcSplitter.x() + delta < 0 || Right(m_rcSplitter) + delta > width)
            return;
        const int left = m_rcSplitter.x() + delta;
        SetSplitterRect(
            left, m_rcSplitter.y(), Right(m_rcSplitter) + delta, Bottom(m_rcSplitter), 0);
        m_rcFirstPanel = RectLTRB(0, 0, left, height);
        m_rcSecondPanel = RectLTRB(left + d, 0, width, height);
        if (m_pFirstPanel)
            m_pFirstPanel->setGeometry(m_rcFirstPanel);
        if (m_pSecondPanel)
            m_pSecondPanel->setGeometry(m_rcSecondPanel);
    }
    // The next step is measured from here, since the bar has already moved by this one.
    m_ptTrackStart = point;
    update();
}

void PanelSplitter::EndTrack()
{
    m_ptTrackStart = QPoint(-1, -1);
    m_bTracking = 0;
    if (m_pFirstPanel)
        m_pFirstPanel->update();
    if (m_pSecondPanel)
        m_pSecondPanel->update();
}

// Hides one of the two panels and gives its room to the other. A nonzero withBar takes the bar
// away as well, so the other panel fills the client area. A null or foreign panel changes nothing
// and only causes a repaint.
void PanelSplitter::FullHidePanel(QWidget* panel, int withBar)
{
    const int width = m_rcClient.width();
    const int height = m_rcClient.height();
    const int d = m_nSplitterWidth;
    const bool first = panel && panel == m_pFirstPanel;
    const bool second = panel && !first && panel == m_pSecondPanel;
    if (first || second) {
        // References pick the side once, so the steps below serve both panels.
        int& hidden = first ? m_bFirstPanelHidden : m_bSecondPanelHidden;
        int& otherHidden = first ? m_bSecondPanelHidden : m_bFirstPanelHidden;
        QWidget* other = first ? m_pSecondPanel : m_pFirstPanel;
        QRect& hiddenRect = first ? m_rcFirstPanel : m_rcSecondPanel;
        QRect& otherRect = first ? m_rcSecondPanel : m_rcFirstPanel;
        const unsigned otherFlags = first ? m_nSecondPanelSWPFlags : m_nFirstPanelSWPFlags;

        // Hiding one panel while the other is hidden shows the other again and keeps the
        // bar position remembered from before.
        int save = 1;
        if (otherHidden) {
            otherHidden = 0;
            save = 0;
        }
        // Set before SetSplitterRect runs, which therefore no longer remembers the bar by itself;
        // save = 1 makes it keep the place the user left before the bar jumps to the edge.
        hidden = 1;
        m_bSplitterHidden = withBar;
        panel->hide();
        if (other)
            other->show();
        hiddenRect = QRect();
        // Before the first layout only the flags and the visibility change; the resize event
        // places things by them later.
        if (!m_rcClient.isEmpty()) {
            if (withBar) {
                otherRect = m_rcClient;
            } else {
                QRect bar;
                if (first) {
                    bar = m_bHorizontal ? RectLTRB(0, 0, width, d) : RectLTRB(0, 0, d, height);
                    otherRect = m_bHorizontal ? RectLTRB(0, d, width, height)
                                              : RectLTRB(d, 0, width, height);
                } else {
                    bar = m_bHorizontal ? RectLTRB(0, height - d, width, height)
                                        : RectLTRB(width - d, 0, width, height);
                    otherRect = m_bHorizontal ? RectLTRB(0, 0, width, height - d)
                                              : RectLTRB(0, 0, width - d, height);
                }
                SetSplitterRect(bar.x(), bar.y(), Right(bar), Bottom(bar), save);
            }
            MovePanel(other, otherRect, otherFlags);
            // Painted at once instead of with the next round of events.
            if (other && (otherFlags & SWP_NOREDRAW))
                other->repaint();
        }
    }
    if (!m_bFirstPanelHidden && !m_bSecondPanelHidden)
        update(m_rcSplitter);
    update();
}

// Shows both panels again with the bar where it was last remembered, or at the default ratio when
// reset is nonzero.
void PanelSplitter::RestoreHidenPanel(int reset)
{
    const int width = m_rcClient.width();
    const int height = m_rcClient.height();
    const int d = m_nSplitterWidth;
    const QPoint centre = CenterOf(m_rcClient);
    if (m_rcLastSplitter.isEmpty()) {
        // Without a remembered bar, a thin bar through the middle, along the layout.
        m_rcLastSplitter = m_bHorizontal ? RectLTRB(0, centre.y() - SPLITTER_LAST_BAR_HALF, width,
                               centre.y() + SPLITTER_LAST_BAR_HALF)
                                         : RectLTRB(centre.x() - SPLITTER_LAST_BAR_HALF, 0,
                                             centre.x() + SPLITTER_LAST_BAR_HALF, height);
    }
    if (reset) {
        const int h = int(height * SPLITTER_DEFAULT_RATIO);
        const int w = int(width * SPLITTER_DEFAULT_RATIO);
        m_rcLastSplitter
            = m_bHorizontal ? RectLTRB(0, h, width, h + d) : RectLTRB(w, 0, w + d, height);
    }
    const QRect bar = m_rcLastSplitter;
    // Runs while the hidden flags are still set, so the bar at the edge does not replace the
    // remembered one.
    SetSplitterRect(bar.x(), bar.y(), Right(bar), Bottom(bar), 0);
    m_bSplitterHidden = 0;
    m_bFirstPanelHidden = 0;
    m_bSecondPanelHidden = 0;
    // The panels follow the edges of the bar itself and not m_nSplitterWidth, because the bar
    // through the middle made above has a thickness of its own.
    if (m_bHorizontal) {
        m_rcFirstPanel = RectLTRB(0, 0, width, m_rcSplitter.y());
        m_rcSecondPanel = RectLTRB(0, Bottom(m_rcSplitter), width, height);
    } else {
        m_rcFirstPanel = RectLTRB(0, 0, m_rcSplitter.x(), height);
        m_rcSecondPanel = RectLTRB(Right(m_rcSplitter), 0, width, height);
    }
    if (m_pFirstPanel)
        m_pFirstPanel->show();
    if (m_pSecondPanel)
        m_pSecondPanel->show();
    MovePanel(m_pFirstPanel, m_rcFirstPanel, m_nFirstPanelSWPFlags);
    MovePanel(m_pSecondPanel, m_rcSecondPanel, m_nSecondPanelSWPFlags);
    update();
}

// Fixes the size of one panel and leaves the rest to the other; -1 marks the side that is not
// fixed, which is how resizeEvent knows which one to keep. With apply at 0 the rectangles are only
// stored and the panels move at the next resize.
void PanelSplitter::SetPanelSize(int size, int forFirst, int apply)
{
    const int width = m_rcClient.width();
    const int height = m_rcClient.height();
    if (forFirst) {
        m_nFirstPanelSize = size;
        m_nSecondPanelSize = -1;
    } else {
        m_nSecondPanelSize = size;
        m_nFirstPanelSize = -1;
    }
    if (m_bHorizontal) {
        const int split = forFirst ? size : height - size;
        m_rcFirstPanel = RectLTRB(0, 0, width, split);
        m_rcSecondPanel = RectLTRB(0, split, width, height);
    } else {
        // No room is left for a bar: in a width of 300 a second panel of 80 splits at 220, so the
        // first covers 0 to 220 and the second 220 to 300.
        const int split = forFirst ? size : width - size;
        m_rcFirstPanel = RectLTRB(0, 0, split, height);
        m_rcSecondPanel = RectLTRB(split, 0, width, height);
    }
    if (apply) {
        MovePanel(m_pFirstPanel, m_rcFirstPanel, m_nFirstPanelSWPFlags);
        MovePanel(m_pSecondPanel, m_rcSecondPanel, m_nSecondPanelSWPFlags);
    }
    // From here on resizing keeps the size, and dragging and hover handling are off.
    m_bFixedPanelSize = 1;
}
