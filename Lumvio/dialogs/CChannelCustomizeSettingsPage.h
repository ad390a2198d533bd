#pragma once

#include "dialogs/TreeItemSettingsPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The item's "Download" page: what happens by itself to a feed's new and downloaded
// episodes, a command run on every downloaded file, and the item's own download folder,
// whose content moves along when it changes.
class CChannelCustomizeSettingsPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CChannelCustomizeSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

    // The option bits this page writes.
    static constexpr int PageBits = 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000;

protected:
    void OnEdit(int controlID) override;

private:
    // Feeds of every kind have new episodes; folders and bins only the folder section.
    bool HasNewEpisodes() const;
    // The folder the item's episodes go into now: its own, else the default one.
    QString CurrentFolder() const;
    QString CommandFromControls() const;
    // The page's bits as the controls give them.
    int BitsFromControls() const;
    void EnableControls();
    void Browse();
    void OpenFolder();
    // Moves the folder's content when the user agrees; false keeps the sheet open.
    bool ApplyFolder(const QString& folder);

    QLabel* m_pText = nullptr;
    QCheckBox* m_pNewActionOn = nullptr;
    QComboBox* m_pNewAction = nullptr;
    QCheckBox* m_pNewPlaylistOn = nullptr;
    QComboBox* m_pNewPlaylist = nullptr;
    QCheckBox* m_pAddDownloaded = nullptr;
    QCheckBox* m_pRename = nullptr;
    QCheckBox* m_pCommandOn = nullptr;
    QLineEdit* m_pCommand = nullptr;
    QLabel* m_pHintFile = nullptr;
    QLabel* m_pHintName = nullptr;
    QLabel* m_pHintCommand = nullptr;
    QLineEdit* m_pFolder = nullptr;
};
