#pragma once

#include "LumvioCtrlExport.h"

#include <QList>
#include <QString>

#include <functional>

class Focusable;
class SettingsPage;
class TreeItem;
struct PANELVIEWMESSAGE;

// The dialogs that the subscription commands open: whoever shows them, the real windows
// or a script in tests. Every call may come from any thread; the real dialogs run on the
// GUI thread and the caller waits. A command holds no lock of the tree while it calls
// one of these.
class LUMVIOCTRL_EXPORT ICommandDialogs {
public:
    // The modal results of the settings sheet (SettingsManager): settings applied, and
    // cancelled.
    enum : int { SHEET_APPLIED = 1000, SHEET_CANCELLED = 2 };
    // The episode's tag page in the sheet.
    enum : unsigned { IDD_EPISODE_TAG_PAGE = 6007 };

    virtual ~ICommandDialogs() = default;

    // A save-file dialog with an overwrite prompt. The filter is in Qt's form
    // ("OPML Files (*.opml)"; empty for every file), the default suffix is added to a name
    // typed without one (empty: none), the name is proposed. The chosen path; empty on
    // Cancel.
    virtual QString AskSaveFile(
        const QString& filter, const QString& defaultSuffix, const QString& name)
        = 0;
    // The folder browser with its title, owned by the main window. The chosen folder;
    // empty on Cancel.
    virtual QString AskFolder(const QString& title) = 0;
    // An open-file dialog for an existing file, with the filter in Qt's form (empty for
    // every file), the folder it starts in (empty: the last one) and its title. The chosen
    // path; empty on Cancel.
    virtual QString AskOpenFile(const QString& filter, const QString& folder, const QString& title)
        = 0;
    // Runs the move dialog (CMoveBaseDownloadPathDlg) on a copy of the command: its code,
    // link text (the target), record and selection. IDOK, or IDCANCEL when nothing ran.
    virtual int RunMoveDialog(const PANELVIEWMESSAGE& command) = 0;
    // The torrent client's run template dialog: IDOK with the text typed, or IDCANCEL.
    virtual int AskTorrentRunTemplate(QString* runTemplate) = 0;
    // The sweeper (CPostSweeperDlg) on the bins and channels, with its caption: IDOK or
    // IDCANCEL (also when it cannot be shown). The items stay the caller's, reserved
    // until the call returns.
    virtual int RunSweeper(const QList<TreeItem*>& items, const QString& caption) = 0;
    // The settings sheet "Edit Episode" (455 x 475) with the tag page 6007 on the copy
    // of an episode, a plain record the caller owns. The sheet's result: SHEET_APPLIED
    // when the page applied its edits into the copy.
    virtual int EditEpisode(Focusable* copy) = 0;
};

// The dialogs in use: the installed ones, else the real windows.
LUMVIOCTRL_EXPORT ICommandDialogs* GetCommandDialogs();
// Installs the dialogs (null restores the real windows); returns the previous ones.
LUMVIOCTRL_EXPORT ICommandDialogs* SetCommandDialogs(ICommandDialogs* dialogs);

// The tag page of an episode (settings page 6007), made for the copy record by whoever
// provides it; without one the real sheet opens without pages. Made and used on the GUI
// thread; the sheet deletes the page after its run.
using TagPageFactory = std::function<SettingsPage*(Focusable* copy)>;
LUMVIOCTRL_EXPORT void SetTagPageFactory(TagPageFactory factory);
