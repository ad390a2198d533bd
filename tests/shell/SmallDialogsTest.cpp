/*
 * Tests what two small dialogs show on opening: the version text of one and the screen position of
 * the other.
 */
#include "ShellTestSupport.h"

#include "dialogs/CAboutDlg.h"
#include "dialogs/CDeskbarModeIntroDlg.h"
#include "platform/ControlId.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(SmallDialogsTest, AboutShowsTheVersion)
{
    CAboutDlg about;
    EXPECT_EQ(about.objectName(), "100");
    EXPECT_EQ(about.windowTitle(), "About Lumvio");
    // The cast gives null for a missing control as well as for one that is no label, so one
    // assertion covers both.
    auto* version = qobject_cast<QLabel*>(ControlId::FindControl(&about, CAboutDlg::IDC_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), "Lumvio version 1.0");
}

TEST(SmallDialogsTest, DeskbarIntroOpensCentredWhateverItsOwner)
{
    QWidget owner;
    // Kept small and near the corner, so that centring on the owner would miss the screen's
    // centre.
    owner.setGeometry(10, 10, 200, 150);
    owner.show();
    CDeskbarModeIntroDlg intro(&owner);
    intro.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(intro.windowTitle(), "First Look : Lumvio in Deskbar Mode ");
    // One pixel of tolerance covers the rounding of the halves.
    EXPECT_NEAR(intro.pos().x(), screen.x() + (screen.width() - intro.width()) / 2, 1);
    EXPECT_NEAR(intro.pos().y(), screen.y() + (screen.height() - intro.height()) / 2, 1);
}

} // namespace
