/*
 * Decides which dialogs the commands get and implements the real windows. GetCommandDialogs
 * returns the installed pointer or, when that is null, the static g_RealDialogs. The real calls
 * start from an empty or cancelled answer and do their window work in a lambda on the GUI thread
 * while the caller waits, so an early return from the lambda reads as a cancel. Two settings are
 * shared between threads: the atomic dialogs pointer, and the tag page factory guarded by
 * g_csTagPage.
 */
#include "controller/CommandDialogs.h"

#include "controller/CMoveBaseDownloadPathDlg.h"
#include "controller/CTorrentRunTemplateDlg.h"
#include "controls/RavlinManager.h"
#include "controls/SettingsManager.h"
#include "controls/SettingsPage.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "posts/CPostSweeperDlg.h"

#include <QApplication>
#include <QAtomicPointer>
#include <QFileDialog>
#include <QMutex>
#include <QPointer>

namespace {

// Without a widget application no window can be shown: every dialog counts as
// cancelled.
bool CanShowWindows()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication, which cannot show widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The program's main window owns the dialogs; without one, the active window.
QWidget* MainWindow()
{
    if (!CanShowWindows())
        return nullptr;
    if (QWidget* main = RavlinManager::GetMainWnd())
        return main;
    // May be null as well; the dialog then opens without an owner.
    return QApplication::activeWindow();
}

class RealCommandDialogs : public ICommandDialogs {
public:
    QString AskSaveFile(
        const QString& filter, const QString& defaultSuffix, const QString& name) override
    {
        QString path;
        RunOnGuiThreadAndWait([&] {
            if (!CanShowWindows())
                return;
            QFileDialog dialog(MainWindow(), QString(), QString(), filter);
            // Save mode also brings Qt's overwrite prompt, which stays on as long as
            // DontConfirmOverwrite is not set.
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::ReadOnly, false);
            // With the suffix "opml", a typed "list" comes back as "list.opml"; a name that
            // already has a suffix is kept.
            dialog.setDefaultSuffix(defaultSuffix);
            if (!name.isEmpty())
                dialog.selectFile(name);
            // constFirst() must not be called on an empty list, hence the second condition.
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                path = dialog.selectedFiles().constFirst();
        });
        return path;
    }

    QString AskFolder(const QString& title) override
    {
        QString folder;
        RunOnGuiThreadAndWait([&] {
            if (CanShowWindows())
                folder = QFileDialog::getExistingDirectory(MainWindow(), title);
        });
        return folder;
    }

    QString AskOpenFile(const QString& filter, const QString& folder, const QString& title) override
    {
        QString path;
        RunOnGuiThreadAndWait([&] {
            if (CanShowWindows())
                path = QFileDialog::getOpenFileName(MainWindow(), title, folder, filter);
        });
        return path;
    }

    int RunMoveDialog(const PANELVIEWMESSAGE& command) override
    {
        int answer = IDCANCEL;
        RunOnGuiThreadAndWait([&] {
            if (!CanShowWindows())
                return;
            CMoveBaseDownloadPathDlg dialog;
            // Has to come before DoModal, which counts the files by the command's code and target
            // before it shows any progress.
            dialog.SetCommand(command);
            answer = dialog.DoModal();
        });
        return answer;
    }

    int AskTorrentRunTemplate(QString* runTemplate) override
    {
        // No thread switch here: AskForRunTemplate makes its own and checks for a widget
        // application itself.
        return CTorrentRunTemplateDlg::AskForRunTemplate(runTemplate);
    }

    int RunSweeper(const QList<TreeItem*>& items, const QString& caption) override
    {
        int answer = IDCANCEL;
        RunOnGuiThreadAndWait([&] {
            if (!CanShowWindows())
                return;
            CPostSweeperDlg dialog;
            // The sweeper gets its items and caption before it runs; the list is read while the
            // caller is blocked, so the reference stays valid.
            for (TreeItem* item : items)
                dialog.AddItemToSweep(item);
            dialog.m_sDialogTitle = caption;
            answer = dialog.DoModal();
        });
        return answer;
    }

    int EditEpisode(Focusable* copy) override;
};

QMutex g_csTagPage;
TagPageFactory g_TagPageFactory;

int RealCommandDialogs::EditEpisode(Focusable* copy)
{
    TagPageFactory factory;
    {
        // Only the copy is made under the lock. Holding it through the modal sheet would block
        // SetTagPageFactory until the user closed the window.
        QMutexLocker locker(&g_csTagPage);
        factory = g_TagPageFactory;
    }
    int result = SHEET_CANCELLED;
    RunOnGuiThreadAndWait([&] {
        if (!CanShowWindows())
            return;
        SettingsManager sheet;
        sheet.SetPageSize(QSize(455, 475));
        sheet.SetManagerCaption(QStringLiteral("Edit Episode"));
        // The QPointer turns null if the page is destroyed during the sheet's run, so the delete
        // below cannot free it twice; deleting null, as when no factory is set, does nothing.
        QPointer<SettingsPage> page = factory ? factory(copy) : nullptr;
        if (page)
            sheet.AddPage(page, IDD_EPISODE_TAG_PAGE);
        result = sheet.DoModal();
        delete page.data();
    });
    return result;
}

// Has no fields, so one instance can serve calls from several threads.
RealCommandDialogs g_RealDialogs;
QAtomicPointer<ICommandDialogs> g_pDialogs;

} // namespace

ICommandDialogs* GetCommandDialogs()
{
    // The acquire pairs with the ordered exchange in SetCommandDialogs, so a thread that sees a
    // new pointer also sees the object behind it fully built.
    ICommandDialogs* dialogs = g_pDialogs.loadAcquire();
    return dialogs ? dialogs : &g_RealDialogs;
}

ICommandDialogs* SetCommandDialogs(ICommandDialogs* dialogs)
{
    // Gives back the raw pointer, which is null if the real windows were in use; passing that
    // result in again restores the earlier state. Ownership does not move, so the object must
    // outlive its time as the installed one.
    return g_pDialogs.fetchAndStoreOrdered(dialogs);
}

void SetTagPageFactory(TagPageFactory factory)
{
    // A sheet that is already open keeps the copy it took; the new factory counts from the next
    // EditEpisode on.
    QMutexLocker locker(&g_csTagPage);
    g_TagPageFactory = std::move(factory);
}
