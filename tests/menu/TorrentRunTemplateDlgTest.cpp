#include "controller/CTorrentRunTemplateDlg.h"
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
#include <thread>

namespace {

template <typename T> T* Control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// Waits on the GUI thread for the dialog, types the text into its field and presses the
// button; notes on which thread the dialog was shown.
void TypeAndPressWhenShown(const QString& text, int button, QThread** shownOn = nullptr)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = dynamic_cast<CTorrentRunTemplateDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        if (shownOn)
            *shownOn = QThread::currentThread();
        auto* field = Control<QLineEdit>(*dialog, CTorrentRunTemplateDlg::IDC_RUN_TEMPLATE);
        EXPECT_TRUE(field->text().isEmpty()) << "never pre-filled";
        QTest::keyClicks(field, text);
        QTest::mouseClick(Control<QPushButton>(*dialog, button), Qt::LeftButton);
    });
    poll->start();
}

TEST(TorrentRunTemplateDlg, Window_HasItsTitleTextsAndControls)
{
    CTorrentRunTemplateDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Torrent Client Run Template");
    EXPECT_EQ(dialog.objectName(), "6002");
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Run Template :"));
    EXPECT_TRUE(texts.contains(
        "( %f : torrent full file path/url , %n torrent file name, %t torrentted file name )"));
    EXPECT_TRUE(texts.contains("In order to direct torrent files to installed torrent client on "
                               "your computer, Lumvio has to know how to call that client. Define "
                               "that call below."));
    auto* ok = Control<QPushButton>(dialog, 1);
    auto* cancel = Control<QPushButton>(dialog, 2);
    auto* field = Control<QLineEdit>(dialog, 6004);
    ASSERT_TRUE(ok && cancel && field);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(field->text().isEmpty());
    // Tab order: OK, Cancel, the field.
    EXPECT_EQ(ok->nextInFocusChain(), cancel);
    EXPECT_EQ(cancel->nextInFocusChain()->nextInFocusChain(), field);
    // The field lies below its label and above the hint, as the template places them.
    EXPECT_GT(field->geometry().width(), field->geometry().height() * 10);
    EXPECT_LT(field->geometry().bottom(), ok->geometry().top());
}

TEST(TorrentRunTemplateDlg, Answer_OkGivesTheTextAsTypedCancelGivesNothing)
{
    const QString longText = "client --add " + QString(487, QChar('x'));
    ASSERT_EQ(longText.size(), 500);
    const struct {
        const char* name;
        QString typed;
        int button;
    } cases[] = {
        { "spaces kept", "  client %f  ", IDOK },
        { "empty", "", IDOK },
        { "cancel", "client %f", IDCANCEL },
        { "500 characters", longText, IDOK },
    };
    for (const auto& c : cases) {
        QString runTemplate = "before";
        TypeAndPressWhenShown(c.typed, c.button);
        EXPECT_EQ(CTorrentRunTemplateDlg::AskForRunTemplate(&runTemplate), c.button) << c.name;
        EXPECT_EQ(runTemplate, c.button == IDOK ? c.typed : QString("before")) << c.name;
    }
}

TEST(TorrentRunTemplateDlg, AskedFromAnotherThread_ShownOnTheGuiThread)
{
    QThread* shownOn = nullptr;
    TypeAndPressWhenShown("client %f", IDOK, &shownOn);
    std::atomic<bool> done = false;
    int answer = 0;
    QString runTemplate;
    std::thread asker([&] {
        answer = CTorrentRunTemplateDlg::AskForRunTemplate(&runTemplate);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    asker.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(runTemplate, "client %f");
    EXPECT_EQ(shownOn, QApplication::instance()->thread());
}

} // namespace
