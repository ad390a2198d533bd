#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QFrame;
class QPushButton;
class WizardFrameWnd;
class WizardPage;

// A sequence of pages in one modal dialog with a painted header above the page and
// "< Back", "Next >", "Cancel" and "Finish" below it. The modal result is 12325 when the
// wizard finished and 2 when it was cancelled (Cancel, Esc or the close box), or when it
// has no pages. Pages stay the caller's.
class LUMVIOBASE_EXPORT WizardManager : public QDialog {
    Q_OBJECT
public:
    explicit WizardManager(QWidget* parent = nullptr);
    ~WizardManager() override;

    void SetHeaderSize(const QSize& size);
    void SetPagePanelSize(const QSize& size);
    QSize GetHeaderSize() const;
    QSize GetPagePanelSize() const;
    void AddPage(WizardPage* page, unsigned dialogId);
    int DoModal();

    void EnableBack(int enable);
    void EnableNext(int enable);
    void EnableFinish(int enable);
    void CancelWizard();
    void EndWizard();
    void UpdateButtonPanel();
    int ActivatePage(WizardPage* page);
    int DeactivateCurrentPage();
    int SetFirstPage();
    WizardPage* GetActivePage() const;
    WizardPage* GetFirstPage() const;
    WizardPage* GetLastPage() const;
    WizardPage* GetPage(int index) const;
    WizardPage* GetBackPage() const;
    WizardPage* GetNextPage() const;
    void SetWizardCaption(const QString& caption) { m_sWizardCaption = caption; }
    void SetHeaderBGColor(COLORREF colour);
    COLORREF GetHeaderBGColor() const;
    int GetHeaderBGImage() const { return -1; }
    WizardFrameWnd* GetWizardFrame() const { return m_pWizardFrame; }

    virtual int OnInitDialog();
    virtual void OnCancel();
    void OnWizardBack();
    void OnWizardNext();
    void OnWizardFinish();
    void OnDestroy();

    QFrame* m_stcFrame = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnNext = nullptr;
    QPushButton* m_btnFinish = nullptr;
    QPushButton* m_btnBack = nullptr;
    QList<QPointer<WizardPage>> m_aPages;
    int m_nActivePage = -1;
    WizardFrameWnd* m_pWizardFrame = nullptr;
    QRect m_rcWizard;
    QString m_sWizardCaption;
    int m_bNoCancel = 0;

public slots:
    void setVisible(bool visible) override;
    void reject() override;

private:
    QRect CalculateWizardRect() const;
    void FitPanelToPage(const WizardPage* page);
    void RepositionWizard();
    void InitWizardFrame();
    void DetachPages();
    int m_bInitDone = 0;
};
