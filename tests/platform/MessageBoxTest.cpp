/*
 * Asks a question from a worker thread while the test's thread, which is the GUI thread, serves
 * events. ScriptedMessageBox stands in for the user: it gives queued answers first, then its
 * default, and records what was asked.
 */
#include "platform/MessageBox.h"
#include "platform/GuiThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

TEST(MessageBox, AskedFromAWorkerThread_IsAnsweredOnTheGuiThread)
{
    ScriptedMessageBox script(IDNO);
    script.QueueAnswer(IDYES);

    std::atomic<int> answer { 0 };
    std::atomic<bool> done { false };
    QThread* askedOn = nullptr;
    std::thread worker([&] {
        RunOnGuiThreadAndWait([&] { askedOn = QThread::currentThread(); });
        answer = LumMessageBox("Delete it?", "Lumvio", MB_YESNO | MB_ICONQUESTION);
        done = true;
    });
    // The GUI thread must keep serving its events for the worker's box to be shown.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();

    EXPECT_EQ(askedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(answer.load(), IDYES);
    ASSERT_EQ(script.AskedBoxes().size(), 1);
    EXPECT_EQ(script.AskedBoxes()[0].text, "Delete it?");
    EXPECT_EQ(script.AskedBoxes()[0].type, unsigned(MB_YESNO | MB_ICONQUESTION));
    // The one queued IDYES is used up, so the default IDNO answers.
    EXPECT_EQ(LumMessageBox("Again?", "Lumvio", MB_YESNO), IDNO) << "then the default answer";
}
