/*
 * Drives the real Qt dialogs without a user. Each test arms a poll timer first and then makes the
 * blocking call; the callback runs inside the dialog's own event loop and ends it, as otherwise
 * the call would not return. Outcomes come back both as the return value and through locals
 * captured by reference.
 */
#include "controller/CommandDialogs.h"
#include "controls/SettingsManager.h"
#include "controls/SettingsPage.h"
#include "framework/Focusable.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Once the real dialog is up, hands it to the function, which ends it.
void WhenModal(const std::function<void(QWidget*)>& act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before act runs, so events pumped while the dialog closes cannot call act
            // again; deleteLater because this slot belongs to the timer itself.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(10);
}

TEST(RealCommandDialogs, SaveFile_AddsTheDefaultSuffixToATypedName)
{
    QTemporaryDir dir;
    QString filter;
    WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        filter = dialog->nameFilters().join(u';');
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->selectFile(dir.filePath(QStringLiteral("talk")));
        // QFileDialog declares accept() protected, so it is called through the QDialog base, where
        // it is public and virtual.
        static_cast<QDialog*>(dialog)->accept();
    });
    const QString path = GetCommandDialogs()->AskSaveFile(
        QStringLiteral("mp3 (*.mp3)"), QStringLiteral("mp3"), QStringLiteral("proposed"));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("talk.mp3")));
    EXPECT_EQ(filter, QStringLiteral("mp3 (*.mp3)"));

    WhenModal([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
    EXPECT_EQ(GetCommandDialogs()->AskSaveFile(QString(), QString(), QString()), QString());
}

TEST(RealCommandDialogs, EditEpisode_OpensTheSheetWithTheRegisteredTagPage)
{
    Focusable copy;
    Focusable* handed = nullptr;
    SetTagPageFactory([&](Focusable* record) {
        handed = record;
        return new SettingsPage(ICommandDialogs::IDD_EPISODE_TAG_PAGE);
    });
    QString caption;
    int pages = -1;
    WhenModal([&](QWidget* widget) {
        auto* sheet = qobject_cast<SettingsManager*>(widget);
        ASSERT_NE(sheet, nullptr);
        caption = sheet->m_sManagerCaption;
        pages = int(sheet->GetPages().size());
        EXPECT_EQ(sheet->m_szPageSize, QSize(455, 475));
        sheet->reject();
    });
    EXPECT_EQ(GetCommandDialogs()->EditEpisode(&copy), ICommandDialogs::SHEET_CANCELLED);
    // The factory captured handed by reference, so it is taken back before that local goes out of
    // scope.
    SetTagPageFactory(nullptr);
    EXPECT_EQ(handed, &copy);
    EXPECT_EQ(caption, QStringLiteral("Edit Episode"));
    EXPECT_EQ(pages, 1);
}

} // namespace
