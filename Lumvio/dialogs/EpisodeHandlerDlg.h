#pragma once

#include "controller/EpisodeCommandList.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the two episode handler dialogs share: the mode (one set of commands for every
// episode, kept in single settings, or one set per file type, kept as a list in one text
// setting), the file type list with "Add Type" and "Remove", the run-command check and
// edit and the playlist check. The dialogs add their own values (the action of new
// episodes, the export folder of downloaded ones) and write the current settings on OK.
class EpisodeHandlerDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDC_MODE_ALL_TYPES = 1038,
        IDC_MODE_PER_TYPE = 1039,
        IDC_FILE_TYPE = 1035,
        IDC_ADD_TYPE = 1032,
        IDC_REMOVE_TYPE = 1034,
        IDC_ADD_TO_PLAYLIST = 4111,
    };
    enum : int { MODE_ALL_TYPES = 0, MODE_PER_TYPE = 1 };

    // Runs the dialog modally on the GUI thread: IDOK or IDCANCEL.
    int DoModal();
    void accept() override;

    // The types shown when no list is stored, each with empty values.
    static QStringList DefaultFileTypes();

    int m_nApplyMode = MODE_ALL_TYPES;
    int m_nCurrentType = -1;
    // The per-type list being edited, in list order.
    QList<EpisodeCommandRecord> m_aFileTypes;
    QString m_sCommandsCaption;

protected:
    struct Texts {
        int dialogId;
        QString caption;
        QString groupCaption;
        QString explanation;
        int groupId;
        int runCheckId;
        QString runCheckText;
        int commandEditId;
        QString playlistText;
    };
    EpisodeHandlerDlg(const Texts& texts, int listSetting, int reloadCommand, QWidget* parent);

    // The dialogs' own controls go into the commands group from this top and left (dialog
    // units) down to the run-command row; built by the dialog's constructor, which then
    // puts them into the tab order. Like every control they are the dialog's children.
    static constexpr int OWN_ROWS_TOP = 126;
    static constexpr int OWN_ROWS_LEFT = 14;
    void PlaceOwnControls(QWidget* first, QWidget* last);
    // Stores the shown values into the record.
    virtual void StoreShownValues(EpisodeCommandRecord& record) = 0;
    // Shows the single settings of the all-types mode, or one record's values.
    virtual void ShowAllTypesValues() = 0;
    virtual void ShowTypeValues(const EpisodeCommandRecord& record) = 0;
    // Sets the own derived checks and enables the own controls.
    virtual void UpdateOwnControls() = 0;
    // Writes the single settings of the all-types mode, or clears them in the per-type mode.
    virtual void WriteAllTypesSettings() = 0;
    virtual void ClearAllTypesSettings() = 0;
    // Whether a mode radio refreshes the shown values or only the enabling and caption.
    virtual bool RadioRefreshes() const = 0;

    void OnInitDialog();
    void Refresh();
    void OnModeChanged();
    void UpdateModeControls();
    void OnAddType();
    void OnRemoveType();
    void StoreCurrentType();
    QString ShownCommand() const;
    void ShowCommand(const QString& command);

    QRadioButton* m_pAllTypes = nullptr;
    QRadioButton* m_pPerType = nullptr;
    QComboBox* m_ctrlFileTypeCombo = nullptr;
    QPushButton* m_pAddType = nullptr;
    QPushButton* m_pRemoveType = nullptr;
    QGroupBox* m_pCommandsGroup = nullptr;
    QCheckBox* m_pRunCommand = nullptr;
    QLineEdit* m_ctrlCommandEdit = nullptr;
    QCheckBox* m_pAddToPlaylist = nullptr;

private:
    int m_nListSetting;
    int m_nReloadCommand;
    // Set while values move into the controls, so their change handlers stay quiet.
    bool m_bShowing = false;
};
