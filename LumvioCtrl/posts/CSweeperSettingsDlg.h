#pragma once

#include "LumvioCtrlExport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

// The modal "More Sweeper Settings" dialog of the post sweeper: the rules that protect
// posts from a sweep (enclosures, downloaded episodes, ratings, file sizes), the trash
// bin choice and what happens to the downloaded files of swept posts. It writes the size
// rule and the criteria bits on OK only; the time-range and read-only bits belong to the
// sweeper dialog and are kept as they are.
class LUMVIOCTRL_EXPORT CSweeperSettingsDlg : public QDialog {
public:
    enum : int {
        IDD = 6005,
        IDC_KEEP_ENCLOSURES = 1018,
        IDC_KEEP_DOWNLOADED = 1019,
        IDC_KEEP_RATED = 6023,
        IDC_RATING = 6024,
        IDC_NO_TRASH = 6030,
        IDC_SIZE_RULE = 6031,
        IDC_SIZE_COMPARISON = 6032,
        IDC_SIZE = 6033,
        IDC_SIZE_UNIT = 6034,
        IDC_AUTO_FILES = 6035,
        IDC_FILE_HANDLING = 6036,
    };
    // Entries of the lists, by index.
    enum : int { COMPARE_HIGHER = 0, COMPARE_LESS = 1 };
    enum : int { UNIT_KBS = 0, UNIT_MBS = 1 };
    enum : int { FILES_DELETE = 0, FILES_KEEP = 1 };
    // The size shown when no size rule is set.
    static constexpr int ProposedSizeMBs = 10;
    // The largest size number each unit can take: the rule is stored in kilobytes in 32
    // bits, and the sweeper turns it into bytes in 64.
    static constexpr int MaxSizeKBs = 2147483647;
    static constexpr int MaxSizeMBs = MaxSizeKBs / 1024;

    explicit CSweeperSettingsDlg(QWidget* parent = nullptr);

    // Sets up the controls from the settings and runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();
    void OnInitDialog();
    // OK: the controls into the settings; the dialog stays open when the size is refused.
    void OnOK();
    // The check boxes that switch their lists and boxes on.
    void OnDependencyChanged();

    void accept() override;

private:
    // Controls to members, or members to controls; false when a value is refused.
    bool UpdateData(bool save);

    int m_bKeepEnclosures = 0;
    int m_bKeepDownloaded = 0;
    int m_bKeepRated = 0;
    QComboBox* m_pRating = nullptr;
    int m_bNoTrash = 0;
    int m_bSizeRule = 0;
    QComboBox* m_pSizeComparison = nullptr;
    QLineEdit* m_pSizeEdit = nullptr;
    QComboBox* m_pSizeUnit = nullptr;
    int m_nSize = 0;
    int m_bAutoFiles = 0;
    QComboBox* m_pFileHandling = nullptr;

    QCheckBox* m_pKeepEnclosures = nullptr;
    QCheckBox* m_pKeepDownloaded = nullptr;
    QCheckBox* m_pKeepRated = nullptr;
    QCheckBox* m_pNoTrash = nullptr;
    QCheckBox* m_pSizeRule = nullptr;
    QCheckBox* m_pAutoFiles = nullptr;
};
