#pragma once

#include "controls/WizardPage.h"

#include <QString>

class OPMLItem;
class QLabel;
class QLineEdit;
class QPushButton;
class WizardPageFetch;

// First page of the OPML import: a local file or a web address of a reading list. A web
// address is fetched through the download engine before the selection page shows; the
// text held belongs to the address that fetched it.
class CWizardLocateOPMLFile : public WizardPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 4027,
        IDC_LOCATION = 4120,
        IDC_BROWSE = 1032,
        IDC_STATUS = 1050,
    };
    // What OnWizardNext answers to keep the wizard on this page: an index past its pages.
    static constexpr int STAY_ON_PAGE = 2;

    explicit CWizardLocateOPMLFile(QWidget* parent = nullptr);
    ~CWizardLocateOPMLFile() override;

    int OnInitDialog() override;
    int OnWizardNext() override;
    int OnQueryCancel() override;
    void DoDataExchange(bool saveAndValidate);

    // "http:" or "https:" in any letter case.
    static bool IsWebAddress(const QString& location);

    QString m_sOPMLLocation;
    QString m_sStatus;
    // The fetched text and the address it came from; empty while nothing is held.
    QString m_sOPMLContent;
    QString m_sContentAddress;
    int m_bRetrieving = 0;
    // Set by the host: a monitored OPML list whose address the page starts from.
    OPMLItem* m_pSourceOPMLItem = nullptr;

protected:
    // Enter presses Next while a location is typed; it never closes the wizard.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnBrowse();
    void OnLocationChanged();
    void OnFetched(int status, const QString& text);
    void ShowStatus(const QString& text);
    void EnableEntry(bool enable);

    QLineEdit* m_ctrlLocationEdit = nullptr;
    QPushButton* m_ctrlBrowseButton = nullptr;
    QLabel* m_pStatus = nullptr;
    WizardPageFetch* m_pFetch = nullptr;
};
