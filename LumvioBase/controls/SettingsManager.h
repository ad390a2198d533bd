#pragma once

#include "LumvioBaseExport.h"
#include "framework/IPanel.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

class QPushButton;
class QTabWidget;
class SettingsPage;

// The modal settings sheet: one tab per page above OK, Cancel and Apply. Its modal
// result is 1000 when settings were applied (now or by an earlier Apply), 1001 when OK
// found nothing ever changed, 2 for Cancel, Esc or the close box. The pages stay the
// caller's and must outlive the modal run.
class LUMVIOBASE_EXPORT SettingsManager : public QDialog, public IPanel {
    Q_OBJECT
public:
    explicit SettingsManager(QWidget* parent = nullptr);
    ~SettingsManager() override;

    void SetPageSize(const QSize& size) { m_szPageSize = size; }
    void SetManagerCaption(const QString& caption) { m_sManagerCaption = caption; }
    void AddPage(SettingsPage* page, unsigned dialogId);
    int DoModal();

    virtual int OnInitDialog();
    // Pages call it after every edit, with their m_bModified raised.
    void CheckContentChange();
    void EnableApply(int enable);
    void OnPrefApply();
    void OnPrefOK();
    virtual void OnCancel();
    void RepositionSettingsManager();
    void ValidateDimensions(SettingsPage* page);
    QPointer<QObject> GetCWnd() override;

    QTabWidget* GetPropertySheet() const { return m_PropertySheet; }
    const QList<QPointer<SettingsPage>>& GetPages() const { return m_aPages; }

    QString m_sManagerCaption;
    int m_bSettingsChanged = 0;
    // A modified page wrote its edits (Apply or OK): what it wrote stays even when the
    // sheet is then cancelled.
    int m_bPageApplied = 0;
    QTabWidget* m_PropertySheet = nullptr;
    QSize m_szPageSize;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnApply = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QList<QPointer<SettingsPage>> m_aPages;
    int m_bContentChanged = 0;
    int m_bDimensionsValidated = 0;

public slots:
    void setVisible(bool visible) override;
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddPageTab(SettingsPage* page);
    // Applies an initialised page; false when it refused.
    bool ApplyPage(SettingsPage* page);
    int m_bInitDone = 0;
};
