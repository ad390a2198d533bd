/*
 * Checks the completing combo box by typing into it: which entries get listed, what is put into
 * the edit and which notifications go out. Entries are stored directly in the control's item list,
 * and keys go to the widget that would receive them from a user. A completed tail stays selected,
 * so the next letter overwrites it; much of the typing below depends on this. The window has to be
 * active first, since the keys follow the focus.
 */
#include "Controls2Support.h"

#include "controls/CRavlinComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

constexpr int ComboId = 1200;

class ComboBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(400, 300);
        m_combo = new CRavlinComboBox;
        ASSERT_EQ(m_combo->Create(QRect(10, 10, 200, 24), &m_window, ComboId), 1);
        m_window.show();
        m_window.activateWindow();
        // Focus takes effect only in an active window; without this wait the edit might never
        // receive it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_combo->setFocus();
    }
    // A test may end with its list open, so the list is closed while the combo box still exists.
    void TearDown() override { m_combo->hidePopup(); }

    // Where typing goes, as it would for the user: the open list or the edit.
    QWidget* TypingTarget()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup->focusWidget() ? popup->focusWidget() : popup;
        return QApplication::focusWidget() ? QApplication::focusWidget() : m_combo->lineEdit();
    }
    void Type(const QString& text)
    {
        // The target is looked up again for each character, because the first one may open the
        // list and so move the keyboard input to the popup.
        for (QChar c : text)
            QTest::keyClick(TypingTarget(), c.toLatin1());
    }
    void Key(Qt::Key key) { QTest::keyClick(TypingTarget(), key); }
    // Reads the rows now in the drop-down, which are the filtered entries and not the full item
    // list.
    QStringList Listed() const
    {
        QStringList items;
        for (int i = 0; i < m_combo->count(); ++i)
            items.append(m_combo->itemText(i));
        return items;
    }
    MessageCatcher m_window;
    CRavlinComboBox* m_combo = nullptr;
    QList<unsigned> m_codes;
};

// The NMHDR lives only during the send: the codes are read while it is handled.
void RecordCodes(MessageCatcher& window, QList<unsigned>* codes)
{
    window.onMessage = [codes](const MessageCatcher::Message& m) {
        if (m.message == WM_NOTIFY)
            codes->append(reinterpret_cast<const NMHDR*>(m.lParam)->code);
    };
}

TEST_F(ComboBox, PrefixEntries_ShortestCompletes_TailSelected_TypingGoesOnWhileListOpen)
{
    RecordCodes(m_window, &m_codes);
    m_combo->m_aItems
        = { QStringLiteral("Alpha"), QStringLiteral("alphabet"), QStringLiteral("Beta") };
    // Case is ignored, so both Alpha and alphabet match; the shorter one completes the text.
    Type(QStringLiteral("a"));
    EXPECT_TRUE(m_combo->view()->isVisible()) << "the list opens";
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("Alpha"));
    Type(QStringLiteral("l"));
    EXPECT_EQ(Listed(), QStringList({ QStringLiteral("Alpha"), QStringLiteral("alphabet") }));
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("Alpha"));
    // The typed "al" is kept and the remaining "pha" is selected.
    EXPECT_EQ(m_combo->lineEdit()->selectedText(), QStringLiteral("pha"));
    // Code 10 comes once for each of the two keys: the text that the completion itself inserts
    // must not start another pass.
    EXPECT_EQ(m_codes, QList<unsigned>({ 10u, 10u })) << "one completion pass per key";

    // Each letter replaces the selected tail. At "alphab" Alpha no longer fits, so alphabet
    // completes with "et" selected, and the "x" then overwrites that.
    Type(QStringLiteral("phab"));
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("alphabet"));
    EXPECT_EQ(Listed(), QStringList({ QStringLiteral("alphabet") }));
    Type(QStringLiteral("x"));
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("alphabx"));
    EXPECT_FALSE(m_combo->view()->isVisible()) << "no match: the list closes";

    Key(Qt::Key_Return);
    EXPECT_EQ(m_codes.last(), 11u) << "Enter";
}

TEST_F(ComboBox, BackspaceAndDelete_NarrowTheListButDoNotRetypeTheTail)
{
    m_combo->m_aItems
        = { QStringLiteral("Alpha"), QStringLiteral("alphabet"), QStringLiteral("Beta") };
    Type(QStringLiteral("alp"));
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("Alpha"));
    EXPECT_EQ(m_combo->lineEdit()->selectedText(), QStringLiteral("ha"));
    // Backspace removes the selected "ha" and leaves "Alp". Completing again at once would put the
    // tail back and make it impossible to erase.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("Alp")) << "the erased tail stays erased";
    Key(Qt::Key_Backspace);
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("Al"));
    EXPECT_EQ(Listed(), QStringList({ QStringLiteral("Alpha"), QStringLiteral("alphabet") }));
    Type(QStringLiteral("p"));
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("Alpha")) << "typing completes again";
}

TEST_F(ComboBox, LabelledEntries_MatchAnywhere_ValueInsertedOnlyOnSameFirstLetter)
{
    // With prefix matching off an entry is searched anywhere and its colon is listed as a space,
    // so "mor" finds the title and the host.
    m_combo->m_bPrefixMatch = 0;
    m_combo->m_aItems = { QStringLiteral("Title:Morning Show"), QStringLiteral("Host:Ann Morning"),
        QStringLiteral("Genre:News") };
    Type(QStringLiteral("mor"));
    EXPECT_EQ(Listed(),
        QStringList({ QStringLiteral("Title Morning Show"), QStringLiteral("Host Ann Morning") }));
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("mor"));
    m_combo->lineEdit()->clear();
    m_combo->hidePopup();
    Type(QStringLiteral("g"));
    // "g" also occurs in both "Morning" entries, but only Genre begins with it. That entry's
    // value, the part after the colon, goes into the edit without its label.
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("News"));
}

TEST_F(ComboBox, Slash_StaysASlash_EscapeRestoresTheSetText_UserDropDownListsAll)
{
    m_combo->m_aItems = { QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("apple") };
    QStringList extra = { QStringLiteral("/tmp") };
    // The control refers to this second list by address. Its entry counts in the full drop-down, 3
    // + 1 = 4, and takes part in completion as well.
    m_combo->m_pExtraItems = &extra;
    m_combo->showPopup();
    EXPECT_EQ(Listed().size(), 4) << "a drop-down by the user lists every entry";
    m_combo->hidePopup();

    m_combo->SetComboText(QStringLiteral("start"));
    // Clearing the edit directly does not change the text remembered by SetComboText, which Escape
    // brings back below.
    m_combo->lineEdit()->clear();
    Type(QStringLiteral("/"));
    // The slash stays bare although longer entries also begin with it.
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("/"));
    Type(QStringLiteral("t"));
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("/tmp"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(m_combo->lineEdit()->text(), QStringLiteral("start"));
    EXPECT_FALSE(m_combo->view()->isVisible());
}

TEST_F(ComboBox, ClearOnFocus_EmptiesTheText)
{
    m_combo->m_bClearOnFocus = 1;
    m_combo->SetComboText(QStringLiteral("typed"));
    auto* other = new QLineEdit(&m_window);
    other->show();
    // The focus must leave first, because setting it on a widget that already has it causes no
    // focus-in event.
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(other->hasFocus());
    m_combo->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(m_combo->lineEdit()->text().isEmpty());
}

}
