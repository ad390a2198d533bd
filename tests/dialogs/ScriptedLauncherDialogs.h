/*
 * Stands in for the launcher's dialogs so that tests can run code that opens them without a window
 * appearing. The constructor makes the object current and keeps the one it replaced, which the
 * destructor puts back, so nested instances must end in reverse order. Each call is logged first,
 * then its arguments are kept where a test may want them, and last the scripted function, if one
 * is set, supplies the result.
 */
#pragma once

#include "dialogs/LauncherDialogs.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

#include <QList>
#include <QStringList>

#include <functional>

class SettingsManager;
class WizardManager;

// The launcher's dialogs as a test scripts them, installed while it lives: each kind of
// dialog answers through its function (none given: Cancel) and every opening is kept,
// with whether it ran on the GUI thread.
class ScriptedLauncherDialogs : public LauncherDialogs {
public:
    // The mode stays -1 for kinds of dialog that have none.
    struct Opening {
        QString m_sKind;
        int m_nMode = -1;
        bool m_bOnGuiThread = false;
    };

    ScriptedLauncherDialogs()
        : m_pPrevious(Set(this))
    {
    }
    ~ScriptedLauncherDialogs() override { Set(m_pPrevious); }
    // A copy would put the previous dialogs back a second time when destroyed, so copying is ruled
    // out.
    ScriptedLauncherDialogs(const ScriptedLauncherDialogs&) = delete;
    ScriptedLauncherDialogs& operator=(const ScriptedLauncherDialogs&) = delete;

    int RunNewFolder(BinItem* folder, TreeItem* proposedParent) override
    {
        Open(QStringLiteral("new folder"));
        return m_fnNewFolder ? m_fnNewFolder(folder, proposedParent) : IDCANCEL;
    }
    // The target is cleared before the script runs, so a script that ignores it leaves null. The
    // pointer is written without a check and must not be null.
    int RunTransfer(int mode, TreeItem* movedFolder, QWidget* parent, TreeItem** target) override
    {
        Open(QStringLiteral("transfer"), mode);
        m_pTransferParent = parent;
        m_pMovedFolder = movedFolder;
        *target = nullptr;
        return m_fnTransfer ? m_fnTransfer(mode, target) : IDCANCEL;
    }
    int RunSubscription(const QList<ChannelItem*>& offered, QList<ChannelItem*>* chosen) override
    {
        Open(QStringLiteral("subscription"));
        m_aOffered = offered;
        return m_fnSubscription ? m_fnSubscription(offered, chosen) : IDCANCEL;
    }
    int RunNewFolderSmall(int mode, QString* name) override
    {
        Open(QStringLiteral("name"), mode);
        return m_fnName ? m_fnName(name) : IDCANCEL;
    }
    // No script can be set here: the answer is Cancel each time, and a test inspects the episodes
    // that were put up for deletion.
    int RunDeletionConfirmation(const QList<PodcastItem*>& episodes) override
    {
        Open(QStringLiteral("deletion"));
        m_aConfirmed = episodes;
        return IDCANCEL;
    }
    int RunSheet(SettingsManager* sheet) override
    {
        Open(QStringLiteral("sheet"));
        return m_fnSheet ? m_fnSheet(sheet) : 2;
    }
    int RunWizard(WizardManager* wizard) override
    {
        Open(QStringLiteral("wizard"));
        return m_fnWizard ? m_fnWizard(wizard) : 2;
    }

    // Kinds come back in order of opening, repeats included, so a test can compare the whole
    // sequence at once.
    QStringList Kinds() const
    {
        QStringList kinds;
        for (const Opening& opening : m_aOpenings)
            kinds.append(opening.m_sKind);
        return kinds;
    }

    std::function<int(BinItem*, TreeItem*)> m_fnNewFolder;
    std::function<int(int mode, TreeItem** target)> m_fnTransfer;
    std::function<int(const QList<ChannelItem*>&, QList<ChannelItem*>*)> m_fnSubscription;
    std::function<int(QString*)> m_fnName;
    std::function<int(SettingsManager*)> m_fnSheet;
    std::function<int(WizardManager*)> m_fnWizard;

    QList<Opening> m_aOpenings;
    // These hold the arguments of the latest call only; a later dialog of the same kind overwrites
    // them. The objects pointed to are not owned.
    QWidget* m_pTransferParent = nullptr;
    TreeItem* m_pMovedFolder = nullptr;
    QList<ChannelItem*> m_aOffered;
    QList<PodcastItem*> m_aConfirmed;

private:
    // Runs before the script, so a dialog opened from within a script is listed after the one that
    // opened it. The thread check is made on the calling thread.
    void Open(const QString& kind, int mode = -1)
    {
        m_aOpenings.append({ kind, mode, IsGuiThread() });
    }

    LauncherDialogs* m_pPrevious;
};
