#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the name of one new thing: a folder of the subscription tree (the transfer
// dialog creates it on the spot) or, in the playlist mode, a playlist to be created on
// the iPod. OK stays disabled while the name is empty; the caller reads the name.
class CNewFolderSmallDlg : public QDialog {
public:
    enum : int {
        IDD = 4004,
        IDC_FOLDER_NAME = 4000,
        IDC_NAME_PROMPT = 5018,
    };
    enum : int {
        MODE_FOLDER = 0,
        MODE_IPOD_PLAYLIST = 1,
    };

    explicit CNewFolderSmallDlg(QWidget* parent = nullptr);

    // Runs the dialog modally in m_nMode, on the GUI thread: IDOK or IDCANCEL.
    int DoModal();
    // Between the field and the member: into the member when saving, else into the field.
    void DoDataExchange(bool saveAndValidate);
    void accept() override;

    // Shows the dialog in the mode on the GUI thread and waits for it: IDOK with the name
    // as typed, or IDCANCEL with the name untouched (also when no window can be shown).
    // An installed answerer answers in place of the user.
    static int AskForName(int mode, QString* name, QWidget* parent = nullptr);

    // Answers AskForName in place of the user (tests): gets the mode and the name to
    // fill, gives IDOK or IDCANCEL. Runs on the GUI thread. Returns the previous one;
    // an empty answerer restores the real dialog.
    using Answerer = std::function<int(int mode, QString* name)>;
    static Answerer SetAnswerer(Answerer answerer);

    // Set by the caller before DoModal.
    int m_nMode = MODE_FOLDER;
    // The name: read by the caller after OK.
    QString m_sFolderName;
    QPushButton* m_ctrlOKButton = nullptr;

private:
    // Texts of the mode; OK disabled until a name is typed.
    void OnInitDialog();
    void OnChangeFolderName();

    QLabel* m_pPrompt = nullptr;
    QLineEdit* m_pFolderName = nullptr;
};

// The test answerer for the name dialog, installed while it lives: gives the queued
// answers in order (then Cancel) and keeps the mode of every ask.
class ScriptedNewFolderSmallDlg {
public:
    ScriptedNewFolderSmallDlg();
    ~ScriptedNewFolderSmallDlg(); // restores the previous answerer
    ScriptedNewFolderSmallDlg(const ScriptedNewFolderSmallDlg&) = delete;
    ScriptedNewFolderSmallDlg& operator=(const ScriptedNewFolderSmallDlg&) = delete;

    // IDOK with the name, or IDCANCEL.
    void QueueAnswer(int answer, const QString& name = {});
    QList<int> AskedModes() const { return m_aAskedModes; }

private:
    struct Answer {
        int m_nAnswer;
        QString m_sName;
    };
    QList<Answer> m_aAnswers;
    QList<int> m_aAskedModes;
    CNewFolderSmallDlg::Answerer m_fnPrevious;
};
