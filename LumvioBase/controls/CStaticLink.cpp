/*
 * Makes an existing label act as a link by watching its events. SubclassWindow installs the event
 * filter and the look; a left press or an activating key then reaches OnLButtonDown, which tries
 * up to three targets through TryNavigate. Each target passes through m_link, and success switches
 * m_color to the visited colour, which CtlColor puts on the label.
 */
#include "controls/CStaticLink.h"

#include "controls/DrawingTools.h"
#include "platform/ControlId.h"
#include "platform/SafeShell.h"
#include "platform/StringTable.h"
#include "platform/SystemBeep.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>

const COLORREF CStaticLink::g_colorUnvisited = STATICLINK_CLR_UNVISITED;
const COLORREF CStaticLink::g_colorVisited = STATICLINK_CLR_VISITED;

CStaticLink::CStaticLink(const QString& link, int deleteOnDestroy)
    : m_link(link)
    , m_bDeleteOnDestroy(deleteOnDestroy)
{
}

CStaticLink::~CStaticLink()
{
    if (m_pLabel)
        m_pLabel->removeEventFilter(this);
}

int CStaticLink::SubclassDlgItem(int id, QWidget* parent, const QString& link)
{
    // The link is replaced even when no label is found and the attachment fails.
    m_link = link;
    return SubclassWindow(qobject_cast<QLabel*>(ControlId::FindControl(parent, id)));
}

int CStaticLink::SubclassWindow(QLabel* label)
{
    // One label at a time: once it is destroyed the QPointer is null and another can be attached.
    if (!label || m_pLabel)
        return 0;
    m_pLabel = label;
    label->installEventFilter(this);
    label->setFocusPolicy(Qt::TabFocus);
    label->setCursor(Qt::PointingHandCursor);
    // As a child of the label this object is deleted by Qt, so it must have been created with new.
    if (m_bDeleteOnDestroy)
        setParent(label);
    CtlColor();
    return 1;
}

QString CStaticLink::NavigableForm(const QString& link)
{
    const QString text = link.trimmed();
    if (text.startsWith(QLatin1String(STATICLINK_WEB_PREFIX), Qt::CaseInsensitive))
        return QLatin1String(STATICLINK_WEB_SCHEME) + text;
    return text;
}

QString CStaticLink::MailForm(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // A text that has a scheme keeps it, so an address already starting with "mailto:" is not
    // prefixed twice.
    if (!text.contains(QLatin1Char('@')) || scheme.match(text.trimmed()).hasMatch())
        return text;
    return QLatin1String(STATICLINK_MAIL_SCHEME) + text.trimmed();
}

int CStaticLink::TryNavigate()
{
    if (m_link.isEmpty())
        return 0;
    // Outside text (a feed's homepage) opens only as a web or mail address.
    if (!SafeShell::OpenLink(NavigableForm(m_link)))
        return 0;
    m_color = g_colorVisited;
    CtlColor();
    if (m_pLabel)
        m_pLabel->update();
    return 1;
}

// Each fallback overwrites m_link, so a target that was refused is not tried again on the next
// click.
void CStaticLink::OnLButtonDown()
{
    if (TryNavigate())
        return;
    const QLabel* label = GetLabel();
    m_link = label ? MailForm(label->text()) : QString();
    if (TryNavigate())
        return;
    m_link = StringTable::GetString(unsigned(ControlId::GetControlId(m_pLabel)));
    if (!TryNavigate())
        SystemBeep::MessageBeep();
}

bool CStaticLink::IsTextLabel() const
{
    const QLabel* label = GetLabel();
    if (!label)
        return false;
    return label->pixmap().isNull() && label->picture().isNull() && !label->movie();
}

void CStaticLink::CtlColor()
{
    if (!IsTextLabel())
        return;
    // The underlined font is derived once, while the colour below is applied on every call.
    if (!m_bFontMade) {
        m_font = m_pLabel->font();
        m_font.setUnderline(true);
        m_bFontMade = 1;
        m_pLabel->setFont(m_font);
    }
    QPalette palette = m_pLabel->palette();
    palette.setColor(QPalette::WindowText, DrawingTools::ColorFromRef(m_color));
    m_pLabel->setPalette(palette);
}

bool CStaticLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pLabel)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a quick pair as a double click, so both types are handled.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        OnLButtonDown();
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Holding a key down opens the link once, not on each repeat.
        if (key->isAutoRepeat())
            return false;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter
            && key->key() != Qt::Key_Space)
            return false;
        OnLButtonDown();
        return true;
    }
    default:
        return false;
    }
}
