/*
 * Tests the small dialog that asks for a folder or playlist name, mostly through AskForName, which
 * blocks until the dialog is closed. Because of that, a test first leaves work with WhenShown,
 * then calls AskForName; a timer running inside the dialog's own event loop finds the dialog and
 * hands it to the work, which types, checks and closes it. AskForName then returns the button's id
 * and fills in the name only for OK. The last test replaces the dialog with scripted answers.
 */
#include "dialogs/CNewFolderSmallDlg.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// The dialog's controls carry their numeric ids as object names, so the id is looked up as text.
// The result is null when there is no such control or it has another type.
template <typename T> T* Control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// Once the dialog is shown (on the GUI thread), hands it to the work, which must close it.
void WhenShown(std::function<void(CNewFolderSmallDlg&)> work)
{
    // The timer has no parent and deletes itself once it has found the dialog. It needs the event
    // loop of the thread that starts it, so this is called on the GUI thread.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = dynamic_cast<CNewFolderSmallDlg*>(QApplication::activeModalWidget());
        // No modal window, one of another type, or one not shown yet: wait for the next tick.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the work runs, because simulated input can let events through and another
        // tick would start the work a second time. The timer is inside its own signal here, so it
        // is deleted later and not at once.
        poll->stop();
        poll->deleteLater();
        work(*dialog);
    });
    poll->start();
}

TEST(NewFolderSmallDlg, EachMode_ShowsItsTextsWithOkDisabled)
{
    const struct {
        const char* name;
        int mode;
        const char* caption;
        const char* prompt;
    } cases[] = {
        { "folder", CNewFolderSmallDlg::MODE_FOLDER, "New Folder", "Enter New Folder Name:" },
        { "iPod playlist", CNewFolderSmallDlg::MODE_IPOD_PLAYLIST,
            "New Playlist to be Added into My iPod", "Enter New Playlist Name:" },
    };
    for (const auto& c : cases) {
        // Shows that the checks inside the work really ran; without it, a dialog that never
        // reached them would go unnoticed.
        bool checked = false;
        WhenShown([&](CNewFolderSmallDlg& dialog) {
            checked = true;
            EXPECT_EQ(dialog.objectName(), "4004") << c.name;
            EXPECT_EQ(dialog.windowTitle(), c.caption) << c.name;
            auto* prompt = Control<QLabel>(dialog, 5018);
            auto* field = Control<QLineEdit>(dialog, 4000);
            auto* ok = Control<QPushButton>(dialog, IDOK);
            auto* cancel = Control<QPushButton>(dialog, IDCANCEL);
            // A failed assertion would only leave this function, with the dialog still open and
            // AskForName still waiting. The failure is therefore recorded by hand and the dialog
            // closed before returning.
            if (!prompt || !field || !ok || !cancel) {
                ADD_FAILURE() << c.name << ": a control is missing";
                dialog.reject();
                return;
            }
            EXPECT_EQ(prompt->text(), c.prompt) << c.name;
            EXPECT_EQ(prompt->textFormat(), Qt::PlainText) << c.name;
            EXPECT_EQ(ok->text(), "OK") << c.name;
            EXPECT_EQ(cancel->text(), "Cancel") << c.name;
            // The member must be the very button on show, as code that enables or disables OK
            // through it would otherwise miss the visible one.
            EXPECT_EQ(ok, dialog.m_ctrlOKButton) << c.name;
            EXPECT_FALSE(ok->isEnabled()) << c.name;
            EXPECT_TRUE(cancel->isEnabled()) << c.name;
            EXPECT_TRUE(field->text().isEmpty()) << c.name;
            // The name is typed at once, and the field lies between the prompt and the buttons.
            EXPECT_EQ(dialog.focusWidget(), field) << c.name;
            EXPECT_GT(field->geometry().top(), prompt->geometry().top()) << c.name;
            EXPECT_LT(field->geometry().bottom(), ok->geometry().top()) << c.name;
            // Ends the dialog's event loop, which lets AskForName return.
            dialog.reject();
        });
        // A known text to start from, which shows that a cancelled dialog leaves the caller's
        // string alone.
        QString name = "before";
        EXPECT_EQ(CNewFolderSmallDlg::AskForName(c.mode, &name), IDCANCEL) << c.name;
        EXPECT_TRUE(checked) << c.name;
        EXPECT_EQ(name, "before") << c.name;
    }
}

// OK is enabled only while the field holds text, and the name comes back exactly as typed, with
// its blanks and markup. In the erased case "ab" and two backspaces leave the field empty, so the
// click on OK does nothing, the dialog stays open, and the later cancel leaves "before" in place.
TEST(NewFolderSmallDlg, TypingAndClosing_OkOnlyWithANameAndTheNameAsTyped)
{
    enum Close { ClickOk, PressEnter, ClickCancel, PressEscape };
    // The okEnabled column is the state after typing and erasing; answer and result are what the
    // caller gets once the dialog has closed.
    const struct {
        const char* name;
        QString typed;
        int erased; // backspaces after typing
        Close close;
        bool okEnabled;
        int answer;
        QString result;
    } cases[] = {
        { "ok", "Morning Shows", 0, ClickOk, true, IDOK, "Morning Shows" },
        { "enter", "Talk", 0, PressEnter, true, IDOK, "Talk" },
        { "blanks and markup kept", "  <b>x</b> & y ", 0, ClickOk, true, IDOK, "  <b>x</b> & y " },
        { "one character", "a", 0, ClickOk, true, IDOK, "a" },
        { "erased again: ok does nothing", "ab", 2, ClickOk, false, IDCANCEL, "before" },
        { "empty: enter does nothing", "", 0, PressEnter, false, IDCANCEL, "before" },
        { "cancel keeps the caller's name", "Talk", 0, ClickCancel, true, IDCANCEL, "before" },
        { "escape", "Talk", 0, PressEscape, true, IDCANCEL, "before" },
    };
    for (const auto& c : cases) {
        WhenShown([&](CNewFolderSmallDlg& dialog) {
            auto* field = Control<QLineEdit>(dialog, CNewFolderSmallDlg::IDC_FOLDER_NAME);
            auto* ok = Control<QPushButton>(dialog, IDOK);
            QTest::keyClicks(field, c.typed);
            for (int i = 0; i < c.erased; ++i)
                QTest::keyClick(field, Qt::Key_Backspace);
            // Checked before the closing action, while the dialog is still open.
            EXPECT_EQ(ok->isEnabled(), c.okEnabled) << c.name;
            switch (c.close) {
            case ClickOk:
                QTest::mouseClick(ok, Qt::LeftButton);
                break;
            case PressEnter:
                QTest::keyClick(field, Qt::Key_Return);
                break;
            case ClickCancel:
                QTest::mouseClick(Control<QPushButton>(dialog, IDCANCEL), Qt::LeftButton);
                break;
            case PressEscape:
                QTest::keyClick(field, Qt::Key_Escape);
                break;
            }
            // A disabled OK leaves the dialog open; the user then cancels.
            if (c.answer == IDCANCEL && (c.close == ClickOk || c.close == PressEnter)) {
                // Only the rows where OK or Enter is expected to do nothing get here: they use the
                // OK route and yet end in IDCANCEL. The dialog has to be closed by hand or
                // AskForName would not return.
                EXPECT_TRUE(dialog.isVisible()) << c.name;
                dialog.reject();
            }
        });
        QString name = "before";
        EXPECT_EQ(
            CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_IPOD_PLAYLIST, &name), c.answer)
            << c.name;
        EXPECT_EQ(name, c.result) << c.name;
    }
}

// A call from a worker thread must be passed to the GUI thread, where the dialog is created, while
// the worker waits for the answer.
TEST(NewFolderSmallDlg, AskedFromAnotherThread_ShownOnTheGuiThread)
{
    QThread* shownOn = nullptr;
    WhenShown([&](CNewFolderSmallDlg& dialog) {
        shownOn = QThread::currentThread();
        QTest::keyClicks(Control<QLineEdit>(dialog, CNewFolderSmallDlg::IDC_FOLDER_NAME), "Car");
        QTest::mouseClick(Control<QPushButton>(dialog, IDOK), Qt::LeftButton);
    });
    // Read here while the other thread sets it, hence atomic. The answer and the name are plain
    // variables, because they are read only after the join.
    std::atomic<bool> done = false;
    int answer = 0;
    QString name;
    std::thread asker([&] {
        answer = CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_FOLDER, &name);
        done = true;
    });
    // This thread has to keep handling events, as the dialog runs on it. Joining straight away
    // would leave both threads waiting for each other.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    asker.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(name, "Car");
    // The application object lives on the GUI thread, so its thread is the one to compare with.
    EXPECT_EQ(shownOn, QApplication::instance()->thread());
}

TEST(NewFolderSmallDlg, Scripted_AnswersInOrderThenCancelsAndRestoresTheDialog)
{
    {
        // While this object lives, AskForName takes its answers from it and shows no dialog; the
        // inner block sets where that ends.
        ScriptedNewFolderSmallDlg script;
        script.QueueAnswer(IDOK, "Gym");
        script.QueueAnswer(IDCANCEL);
        QString name = "before";
        EXPECT_EQ(
            CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_IPOD_PLAYLIST, &name), IDOK);
        EXPECT_EQ(name, "Gym");
        // Set back after the first answer filled it in, so that the two cancelled calls can be
        // seen to leave it alone.
        name = "before";
        EXPECT_EQ(CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_FOLDER, &name), IDCANCEL);
        // Both queued answers are used up by now, so this cancel is what the script gives when its
        // queue is empty.
        EXPECT_EQ(CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_FOLDER, &name), IDCANCEL);
        EXPECT_EQ(name, "before");
        // The modes are recorded for the unqueued call as well: two answers were queued and three
        // calls are listed.
        EXPECT_EQ(script.AskedModes(),
            QList<int>({ CNewFolderSmallDlg::MODE_IPOD_PLAYLIST, CNewFolderSmallDlg::MODE_FOLDER,
                CNewFolderSmallDlg::MODE_FOLDER }));
    }
    // Without the script the real dialog is shown again.
    bool shown = false;
    // The script is gone, so AskForName blocks on a real dialog again and needs someone to close
    // it.
    WhenShown([&](CNewFolderSmallDlg& dialog) {
        shown = true;
        dialog.reject();
    });
    QString name;
    EXPECT_EQ(CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_FOLDER, &name), IDCANCEL);
    EXPECT_TRUE(shown);
}

} // namespace
