#pragma once

#include "LumvioCtrlExport.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class Focusable;
class PostCtrl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TreeItem;
class UseHold;

// The modal dialog in which the user deletes unwanted posts from a set of bins and
// channels in one go: all of them, or only those older than a time span, only read
// ones, and not those the further sweeper settings protect. The sweep runs on the GUI
// thread inside the Sweep handler, pumping messages between units of work, and the
// dialog closes with IDOK when it ends; Cancel during a sweep only stops it.
//
// The dialog holds every item it is given until it is destroyed, so that a channel
// deleted by a handler run inside the pump cannot leave a freed item behind; an item
// whose store has been closed meanwhile is passed over.
class LUMVIOCTRL_EXPORT CPostSweeperDlg : public QDialog {
public:
    enum : int {
        IDD = 155,
        IDC_READ_ONLY = 1021,
        IDC_TIME_UNIT = 1023,
        IDC_TIME_AMOUNT = 6003,
        IDC_PROGRESS = 6026,
        IDC_NO_TIME_RANGE = 6027,
        IDC_OLDER_THAN = 6028,
        IDC_MORE_SETTINGS = 6029,
    };

    // Bits of the criteria setting: a set bit switches its rule on.
    enum : int {
        SWEEP_TIME_RANGE = 0x1,
        SWEEP_READ_ONLY = 0x2,
        SWEEP_KEEP_ENCLOSURES = 0x4,
        SWEEP_KEEP_DOWNLOADED = 0x8,
        SWEEP_KEEP_RATED_5 = 0x10,
        SWEEP_KEEP_RATED_4 = 0x20,
        SWEEP_KEEP_RATED_3 = 0x40,
        SWEEP_KEEP_RATED_2 = 0x80,
        SWEEP_KEEP_RATED_1 = 0x100,
        SWEEP_NO_TRASH = 0x200,
        SWEEP_DELETE_FILES = 0x400,
        SWEEP_KEEP_FILES = 0x800,
    };
    // Units of the time span, as the unit list orders them.
    enum : int { UNIT_MINUTES = 0, UNIT_HOURS = 1, UNIT_DAYS = 2 };
    static constexpr int MinAmount = 1;
    static constexpr int MaxAmount = 100000;

    explicit CPostSweeperDlg(QWidget* parent = nullptr);
    ~CPostSweeperDlg() override;

    // Adds a bin or channel to sweep; the dialog holds it until it is destroyed.
    void AddItemToSweep(TreeItem* item);
    const QList<TreeItem*>& GetItemsToSweep() const { return m_aItemsToSweep; }

    // Sets up the controls from the settings and runs the dialog modally: IDOK after a
    // sweep, IDCANCEL when the user cancelled before one.
    int DoModal();
    void OnInitDialog();

    // The window title; "Sweep unnecessary items inside Lumvio" unless the opener sets
    // another before DoModal.
    QString m_sDialogTitle;

    // The Sweep button.
    void OnOK();
    // The Cancel button, Escape and the close button.
    void OnCancel();
    // The radio group: the amount and the unit only with "Delete posts older than".
    void OnTimeRangeChoice();
    void OnMoreSettings();

    bool IsSweepRunning() const { return m_bRunning != 0; }
    int GetProgressPosition() const { return m_nProgressPos; }

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Controls to members, or members to controls; false when a value is refused.
    bool UpdateData(bool save);
    void EnableTimeControls();
    void SweepEverything();
    void SweepByCriteria(int params, qint64 sizeLimit, bool useTimeRange, double cutOff);
    // True when one of the rules keeps the post.
    static bool IsPostKept(Focusable* post, int params, qint64 sizeLimit, bool useTimeRange,
        double cutOff, bool cutOffValid);
    void SweepSelection(PostCtrl* store, const QList<Focusable*>& selection, int params);
    void AdvanceProgress();
    // The item's store when the sweep may enter it: a store that is there and open.
    static PostCtrl* OpenStoreOf(TreeItem* item);
    static bool IsNeverSwept(TreeItem* item);

    QList<TreeItem*> m_aItemsToSweep;
    std::vector<std::unique_ptr<UseHold>> m_aItemHolds;
    int m_bStop = 0;
    int m_bRunning = 0;
    int m_bReadPostsOnly = 0;
    int m_nAmount = 0;
    int m_nTimeRangeChoice = 0;
    QLineEdit* m_pAmountEdit = nullptr;
    QComboBox* m_pUnitCombo = nullptr;
    QProgressBar* m_pProgress = nullptr;
    int m_nProgressPos = 0;
    int m_nProcessed = 0;
    int m_nTotal = 0;

    QRadioButton* m_pNoTimeRange = nullptr;
    QRadioButton* m_pOlderThan = nullptr;
    QButtonGroup* m_pTimeRangeGroup = nullptr;
    QCheckBox* m_pReadOnly = nullptr;
    QPushButton* m_pSweepButton = nullptr;
    int m_nResult = 0;
};
