/*
 * Checks a link object that takes over a label and opens an address when the label is clicked or
 * gets a key. The fixture routes the desktop's URL opening and the beep into counters, so each
 * test can tell an opened address from a refused one. The address comes from the preset link, then
 * the label text, then the string table, and what is opened must be a web or mail address. The
 * label's colour records the outcome: blue before, purple after a successful opening.
 */
#include "Controls2Support.h"

#include "controls/CStaticLink.h"
#include "platform/StringTable.h"
#include "platform/SystemBeep.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

constexpr int LinkId = 4032;

// Catches what would be handed to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by name at run time, since SetUp passes "Open" as a string. Renaming the slot would
    // still compile, but no address would be recorded.
    void Open(const QUrl& url) { opened.append(url); }
};

class StaticLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // URL handlers are kept per scheme for the whole process, so TearDown must remove each one
        // or a later test could reach a destroyed catcher. The schemes that should be refused are
        // registered as well, so that a link that did open would show up in the list.
        for (const char* scheme : { "http", "https", "mailto", "file", "javascript" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_catcher, "Open");
        // The handler captures this and would outlive the fixture, which is why TearDown clears
        // it.
        SystemBeep::SetBeepHandler([this] { ++m_beeps; });
        m_label = new QLabel(&m_window);
        // The object name is the control id as text, and SubclassDlgItem finds the label by it.
        m_label->setObjectName(QString::number(LinkId));
        m_window.show();
    }
    void TearDown() override
    {
        for (const char* scheme : { "http", "https", "mailto", "file", "javascript" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        SystemBeep::SetBeepHandler(nullptr);
        StringTable::RemoveString(LinkId);
    }

    QColor TextColour() const { return m_label->palette().color(QPalette::WindowText); }

    QWidget m_window;
    QLabel* m_label = nullptr;
    UrlCatcher m_catcher;
    int m_beeps = 0;
};

TEST_F(StaticLink, Click_OpensLinkOrLabelText_MailAddressGetsMailto_PurpleAfter)
{
    const struct {
        const char* name;
        const char* link;
        const char* text;
        const char* opened;
    } cases[] = {
        { "preset link, text never looked at", "https://example.org/feed", "listener@example.org",
            "https://example.org/feed" },
        { "label text", "", "https://example.org/show", "https://example.org/show" },
        { "mail address", "", "listener@example.org", "mailto:listener@example.org" },
        { "web address with @ in its path", "", "https://social.example/@show",
            "https://social.example/@show" },
        { "bare www address", "", "www.example.org/podcast", "http://www.example.org/podcast" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_catcher.opened.clear();
        // Each round puts a new link object on the same label. The colour must be blue again
        // although the round before left it purple.
        CStaticLink link;
        m_label->setText(QString::fromLatin1(c.text));
        ASSERT_EQ(link.SubclassDlgItem(LinkId, &m_window, QString::fromLatin1(c.link)), 1);
        EXPECT_EQ(TextColour(), QColor(0, 0, 255));
        EXPECT_TRUE(m_label->font().underline());
        // In the first case the label text is a valid mail address too, so taking the wrong source
        // would show as a mailto address.
        Click(m_label, QPoint(2, 2));
        ASSERT_EQ(m_catcher.opened.size(), 1);
        EXPECT_EQ(m_catcher.opened[0], QUrl(QString::fromLatin1(c.opened)));
        EXPECT_EQ(TextColour(), QColor(128, 0, 128));
        EXPECT_EQ(m_beeps, 0);
    }
}

TEST_F(StaticLink, OutsideTextThatIsNoWebOrMailAddress_IsRefusedWithABeep)
{
    for (const char* text : { "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "" }) {
        SCOPED_TRACE(text);
        m_catcher.opened.clear();
        m_beeps = 0;
        CStaticLink link;
        m_label->setText(QString::fromLatin1(text));
        link.SubclassDlgItem(LinkId, &m_window, QString::fromLatin1(text));
        Click(m_label, QPoint(2, 2));
        EXPECT_TRUE(m_catcher.opened.isEmpty());
        EXPECT_EQ(m_beeps, 1);
        EXPECT_EQ(TextColour(), QColor(0, 0, 255)) << "the colour stays";
    }
}

TEST_F(StaticLink, StringResourceIsTheLastSource_KeysOpenToo)
{
    StringTable::SetString(LinkId, QStringLiteral("https://example.org/help"));
    // This text is no address, so the search goes on to the string stored under the control's id.
    m_label->setText(QStringLiteral("Help"));
    CStaticLink link;
    link.SubclassDlgItem(LinkId, &m_window);
    EXPECT_EQ(m_label->focusPolicy(), Qt::TabFocus);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_label, &enter);
    ASSERT_EQ(m_catcher.opened.size(), 1);
    EXPECT_EQ(m_catcher.opened[0], QUrl(QStringLiteral("https://example.org/help")));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(m_label, &space);
    EXPECT_EQ(m_catcher.opened.size(), 2) << "the link that opened is used first";
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(StaticLink, PictureLabel_KeepsTheParentsColours_DeleteOnDestroyGoesWithTheLabel)
{
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    m_label->setPixmap(picture);
    const QColor before = TextColour();
    CStaticLink link;
    link.SubclassDlgItem(LinkId, &m_window);
    EXPECT_EQ(TextColour(), before);
    EXPECT_FALSE(m_label->font().underline());
    EXPECT_EQ(link.SubclassDlgItem(9999, &m_window), 0) << "no such control";

    auto* label = new QLabel(QStringLiteral("https://example.org"), &m_window);
    // The 1 ties the link's life to the label: deleting the label deletes the link, and the
    // QPointer turns null. The test must not delete the link itself.
    QPointer<CStaticLink> owned(new CStaticLink(QString(), 1));
    owned->SubclassWindow(label);
    delete label;
    EXPECT_TRUE(owned.isNull());
}

}

#include "StaticLinkTest.moc"
