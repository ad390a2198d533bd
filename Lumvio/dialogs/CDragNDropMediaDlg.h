#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QRadioButton;

// "Drag'N'Drop Media": what to do with a media link dropped on the main window. The
// host builds the episode record for the address and sends the commands GetCommands
// names.
class CDragNDropMediaDlg : public QDialog {
public:
    enum : int {
        IDD = 5029,
        IDC_DOWNLOAD_NOW = 5007,
        IDC_ADD_TO_DOWNLOAD_LIST = 5008,
        IDC_PLAY_NOW = 5009,
        IDC_ADD_TO_PLAYLIST = 5010,
        IDC_AND_PLAY = 5011,
    };
    enum : int {
        ACTION_DOWNLOAD_NOW = 0,
        ACTION_ADD_TO_DOWNLOAD_LIST = 1,
        ACTION_PLAY_NOW = 2,
        ACTION_ADD_TO_PLAYLIST = 3,
    };

    explicit CDragNDropMediaDlg(QWidget* parent = nullptr);

    int DoModal();
    void accept() override;
    // The GUI commands for the choice, in order: adding to the playlist "and play" also
    // plays the item.
    QList<int> GetCommands() const;

    int m_nDropAction = ACTION_DOWNLOAD_NOW;
    int m_bAndPlay = 0;
    QCheckBox* m_ctrlAndPlayCheck = nullptr;

private:
    void OnActionChanged();

    QList<QRadioButton*> m_aActions;
};
