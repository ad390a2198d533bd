/*
 * Completes typed text from two entry lists and narrows the drop-down to the matches. Keys come
 * through eventFilter into PreTranslateMessage, which consumes some and notes erasing; the edit
 * then reports the change, and OnEditUpdate picks a completion, refills the list through
 * SetListItems, opens it, rewrites the edit and notifies the parent. m_bErasing and
 * m_bSkipDropdownFill carry state between these steps and are each cleared by the method that
 * reads them.
 */
#include "controls/CRavlinComboBox.h"

#include "controls/ButtonSupport.h"
#include "controls/ControlsConstants.h"
#include "platform/ControlId.h"
#include "platform/ThreadMessage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace {

// Keys that move inside the open list rather than type into the edit.
bool IsListKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

CRavlinComboBox::CRavlinComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // This has to come first, since lineEdit() is null until the box is editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The box completes by its own rules.
    lineEdit()->setCompleter(nullptr);
    // Keys reach the edit through the box (which hands them on past any filter) or, when
    // sent to it, directly: both are watched.
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    view()->installEventFilter(this);
    view()->setMinimumWidth(RAVLINCOMBO_DROPDOWN_WIDTH);
    m_Font.SetFontInfo(QString::fromLatin1(RAVLINCOMBO_FONT_FACE), BUTTON_FONT_POINTS, 0, 0, 0,
        ButtonSupport::SystemColor(this, QPalette::ButtonText));
    m_Font.CreateFontW(this);
    if (m_Font.GetFont())
        setFont(*m_Font.GetFont());
    // textEdited reports only the user's edits, so the setText calls in OnEditUpdate and
    // SetListItems do not start another pass.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditUpdate(); });
}

CRavlinComboBox::~CRavlinComboBox() = default;

int CRavlinComboBox::Create(const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return 0;
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    show();
    return 1;
}

void CRavlinComboBox::SetComboText(const QString& text)
{
    m_sText = text;
    setEditText(text);
}

void CRavlinComboBox::SendNotify(unsigned code)
{
    // The header lives in this stack frame, so a receiver must not keep its pointer.
    NMHDR header;
    header.hwndFrom = this;
    header.idFrom = quintptr(ControlId::GetControlId(this));
    header.code = code;
    SendWindowMessage(parentWidget(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// Without a selection both ends are the cursor position, so restoring start with length 0 puts the
// cursor back.
void CRavlinComboBox::SelectionOf(int* start, int* end) const
{
    const QLineEdit* edit = lineEdit();
    if (edit->hasSelectedText()) {
        *start = edit->selectionStart();
        *end = edit->selectionEnd();
        return;
    }
    *start = *end = edit->cursorPosition();
}

void CRavlinComboBox::SetListItems(const QStringList& items)
{
    // Changing the items of an editable box rewrites its edit: keep what the user sees.
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    int start = 0;
    int end = 0;
    SelectionOf(&start, &end);
    const bool blocked = blockSignals(true);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    blockSignals(blocked);
    edit->setText(text);
    edit->setSelection(start, end - start);
}

void CRavlinComboBox::OnEditUpdate()
{
    const bool erasing = m_bErasing != 0;
    m_bErasing = 0;
    if (m_aItems.isEmpty() && !m_pExtraItems)
        return;
    QLineEdit* edit = lineEdit();
    const QString typed = edit->text();
    const int typedLength = int(typed.length());
    const QString lower = typed.toLower();
    int selStart = 0;
    int selEnd = 0;
    SelectionOf(&selStart, &selEnd);

    QString best;
    QString bestKey;
    // Seeding best with the typed text keeps a longer match from displacing it.
    if (typed == QLatin1String(RAVLINCOMBO_ROOT_TEXT)) {
        best = typed;
        bestKey = typed;
    }
    QStringList matches;
    // Collects a matching entry and keeps the shortest completion, the earlier one on a tie: for
    // "ab", "abc" beats "abcde". Without m_bPrefixMatch, "home:abc" is matched as a whole but
    // completes to "abc".
    const auto consider = [&](const QString& entry) {
        const QString key = entry.toLower();
        QString completion = entry;
        bool match = false;
        if (m_bPrefixMatch) {
            match = key.startsWith(lower);
        } else {
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                completion = entry.mid(colon + 1);
            match = key.contains(lower);
        }
        if (!match)
            return;
        matches.append(entry);
        if (bestKey.isEmpty() || completion.length() < best.length()) {
            best = completion;
            bestKey = key;
        }
    };
    for (const QString& entry : m_aItems)
        consider(entry);
    if (m_pExtraItems) {
        for (const QString& entry : *m_pExtraItems)
            consider(entry);
    }

    // m_mListed holds the entries behind the narrowed list. OnCbnDropdown empties it when it shows
    // every entry, so the next pass with a match rebuilds the list.
    const bool sameList = matches.size() == m_mListed.size()
        && std::all_of(matches.begin(), matches.end(),
            [this](const QString& entry) { return m_mListed.contains(entry); });
    if (!sameList) {
        m_mListed.clear();
        QStringList shown;
        for (const QString& entry : matches) {
            m_mListed.insert(entry, 1);
            QString display = entry;
            if (!m_bPrefixMatch) {
                // Only the shown text changes, "home:abc" to "home abc"; m_mListed keeps the raw
                // entry for the comparison above.
                const qsizetype colon = display.indexOf(QLatin1Char(':'));
                if (colon >= 0)
                    display[colon] = QLatin1Char(' ');
            }
            shown.append(display);
        }
        SetListItems(shown);
    }

    if (count() > 0) {
        // Must be set before showPopup, which runs OnCbnDropdown and would otherwise put back
        // every entry.
        m_bSkipDropdownFill = 1;
        if (!view()->isVisible())
            showPopup();
    } else {
        hidePopup();
    }

    QString text = best;
    // The typed text stays after erasing, without a match, when empty, or when the best entry
    // starts with another letter: "bc" found inside "abc:x" is not completed.
    if (erasing || best.isEmpty() || lower.isEmpty() || bestKey.at(0) != lower.at(0))
        text = typed;
    edit->setText(text);
    // With the cursor at the end, the completed tail is selected so that the next key replaces it:
    // "ab" completed to "abcd" selects 2 characters from position 2. With the cursor inside the
    // text, the user's own selection returns.
    if (selEnd >= typedLength)
        edit->setSelection(typedLength, int(text.length()) - typedLength);
    else
        edit->setSelection(selStart, selEnd - selStart);

    SendNotify(RAVLINCOMBO_NOTIFY_COMPLETED);
}

void CRavlinComboBox::OnCbnDropdown()
{
    if (m_bSkipDropdownFill) {
        m_bSkipDropdownFill = 0;
        return;
    }
    m_mListed.clear();
    QStringList all = m_aItems;
    if (m_pExtraItems)
        all += *m_pExtraItems;
    SetListItems(all);
}

void CRavlinComboBox::showPopup()
{
    OnCbnDropdown();
    QComboBox::showPopup();
}

bool CRavlinComboBox::PreTranslateMessage(QKeyEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        if (event->key() == Qt::Key_Control)
            m_bCtrlDown = 0;
        return false;
    }
    QLineEdit* edit = lineEdit();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        hidePopup();
        SendNotify(RAVLINCOMBO_NOTIFY_ENTER);
        return true;
    case Qt::Key_Escape:
        if (parentWidget())
            parentWidget()->setFocus();
        hidePopup();
        // Escape returns to the last SetComboText, not to the text before this edit.
        setEditText(m_sText);
        return true;
    case Qt::Key_Control:
        // Key repeat sends Ctrl again and again; only the first press records the selection, which
        // Ctrl+C and Ctrl+V then restore before acting.
        if (!m_bCtrlDown) {
            SelectionOf(&m_nSavedSelStart, &m_nSavedSelEnd);
            m_bCtrlDown = 1;
        }
        return false;
    case Qt::Key_C:
    case Qt::Key_V:
        if (!m_bCtrlDown || !(event->modifiers() & Qt::ControlModifier))
            break;
        edit->setSelection(m_nSavedSelStart, m_nSavedSelEnd - m_nSavedSelStart);
        if (event->key() == Qt::Key_C) {
            edit->copy();
        } else {
            // Pasting emits textEdited at once, so a leftover erasing flag must go first or the
            // pasted text would not be completed.
            m_bErasing = 0;
            edit->paste();
        }
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_bErasing = 1;
        return false;
    default:
        break;
    }
    m_bErasing = 0;
    return false;
}

bool CRavlinComboBox::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == view() && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enterOrEscape = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
            || key->key() == Qt::Key_Escape;
        if (IsListKey(key) || (key->modifiers() & Qt::AltModifier))
            return QComboBox::eventFilter(watched, event);
        if (!enterOrEscape && key->text().isEmpty() && key->key() != Qt::Key_Backspace
            && key->key() != Qt::Key_Delete && key->key() != Qt::Key_Left
            && key->key() != Qt::Key_Right && key->key() != Qt::Key_Home
            && key->key() != Qt::Key_End && key->key() != Qt::Key_Control)
            return QComboBox::eventFilter(watched, event);
        // While the list is open the typing goes on into the edit.
        QKeyEvent copy(type, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
            ushort(key->count()));
        // The copy passes this filter again as an event of the edit, so Enter and Escape work with
        // the list open too.
        QApplication::sendEvent(lineEdit(), &copy);
        return true;
    }
    if (watched != lineEdit() && watched != this)
        return QComboBox::eventFilter(watched, event);
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        return PreTranslateMessage(static_cast<QKeyEvent*>(event));
    // Focus returning from a closed popup is left out, or opening the list would cost the user the
    // text.
    if (type == QEvent::FocusIn && m_bClearOnFocus
        && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        lineEdit()->clear();
    return QComboBox::eventFilter(watched, event);
}
