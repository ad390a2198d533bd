#pragma once

#include "LumvioCtrlExport.h"
#include "framework/PANELVIEWMESSAGE.h"

#include <QDialog>
#include <QString>

class BinItem;
class QLabel;
class QProgressBar;
class QTimer;

// The small progress window in which episode files are moved when the user moves the
// base download folder (29147), gives a bin a folder of its own (29148) or moves the
// folder of partial downloads (29175), and copied when the user exports episodes (29119).
// It runs modally on the user interface's thread: counts the files, shows its texts for
// a moment, does the work on its one timer tick and closes itself. The command that
// opened it stores the new folder afterwards.
//
// Nothing is replaced: a file whose name is taken in the target gets a free name, and
// the episode's saved-file field follows it. Symbolic links are never followed, and a
// target equal to the source moves nothing.
class LUMVIOCTRL_EXPORT CMoveBaseDownloadPathDlg : public QDialog {
public:
    enum : int {
        IDD = 6008,
        IDC_UPPER_TEXT = 6000,
        IDC_UPPER_PROGRESS = 6039,
        IDC_LOWER_PROGRESS = 6040,
        IDC_LOWER_TEXT = 6041,
    };
    // The window is this many pixels shorter with only one file.
    static constexpr int OneFileShrink = 80;

    explicit CMoveBaseDownloadPathDlg(QWidget* parent = nullptr);
    ~CMoveBaseDownloadPathDlg() override;

    // The command record that opened the dialog: code, link text (the target), record
    // (the bin) and selection (the episodes to export).
    void SetCommand(const PANELVIEWMESSAGE& command) { m_Command = command; }
    // Initialises, and unless there was nothing to do runs until the work is done: IDOK.
    int DoModal();

    // Tests: how long the initial texts stand before the work starts (one second).
    static void SetStartDelay(int milliseconds);

    // The open dialog, reached by the copy's progress routine; null when none is open.
    static CMoveBaseDownloadPathDlg* GetOpenDialog() { return m_pOpenDialog; }

    // What the dialog shows, for tests.
    QString GetUpperText() const { return m_sUpperText; }
    QString GetLowerText() const { return m_sLowerText; }
    int GetTotalFiles() const { return m_nTotalFiles; }
    int GetFilesDone() const { return m_nFilesDone; }
    bool IsOneFileLayout() const { return m_bOneFile != 0; }

private:
    // Between the labels and their texts.
    void DoDataExchange();
    // Counts, lays out and starts the timer; false when the dialog ended at once.
    bool OnInitDialog();
    void OnTimer();

    bool IsExport() const;
    // The folders a move starts from and goes to, by the command.
    QString SourceFolder() const;
    QString TargetFolder() const;
    int OnlyFiles() const;
    void Export();
    // Moves (or with count only counts) the files of the source that the move takes;
    // recursive into bin folders and the folder of partial downloads.
    int MoveFolderContents(
        const QString& source, const QString& target, int onlyFiles, bool countOnly, int depth);
    // Moves one file into the folder; the name taken, empty on failure.
    QString MoveOneFile(const QString& source, const QString& folder);
    // The saved-file field of the episode that owns a moved file names its new name.
    void FollowMovedFile(BinItem* bin, const QString& oldName, const QString& newName);
    void FollowMovedPartial(const QString& oldName, const QString& newName);
    void BeginFile(const QString& name);
    void EndFile();
    // Progress of the file being copied, in tenths.
    void ShowFileProgress(qint64 copied, qint64 total);

    PANELVIEWMESSAGE m_Command;
    QString m_sUpperText;
    QString m_sLowerText;
    int m_nTotalFiles = 0;
    int m_nFilesDone = 0;
    int m_nFileTenths = 0;
    int m_nTotalTenths = 0;
    int m_bOneFile = 0;
    QLabel* m_pUpperText = nullptr;
    QLabel* m_pLowerText = nullptr;
    QProgressBar* m_pUpperBar = nullptr;
    QProgressBar* m_pLowerBar = nullptr;
    QTimer* m_pTimer = nullptr;

    static CMoveBaseDownloadPathDlg* m_pOpenDialog;
};
