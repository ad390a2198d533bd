#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class WizardManager;

// The base of every wizard page. The page's window is made the first time the wizard
// shows it (as a child of the wizard's header frame); the virtual operations decide the
// navigation: an index from OnWizardNext or OnWizardBack selects that page, -1 the next
// or previous one; 0 from OnKillActive, OnCreatePage, OnWizardFinish or OnQueryCancel
// keeps the wizard where it is.
class LUMVIOBASE_EXPORT WizardPage : public QWidget {
    Q_OBJECT
public:
    WizardPage(unsigned dialogId, WizardManager* manager);
    WizardPage(unsigned dialogId, QWidget* parent);
    ~WizardPage() override;

    virtual int OnQueryCancel();
    virtual int OnWizardBack();
    virtual int OnWizardNext();
    virtual int OnWizardFinish();
    virtual int OnKillActive();
    virtual void OnSetActive();
    virtual int OnCreatePage();
    virtual void OnDestroyPage();
    virtual void OnCancel();
    // Makes the page's window a child of the frame and builds its controls
    // (OnInitDialog); 0 when it cannot be made.
    virtual int CreatePageWindow(QWidget* frame);
    virtual int OnInitDialog();

    void AddHeaderString(const QString& text) { m_aHeaderStrings.append(text); }
    void SetPageCaption(const QString& caption) { m_sPageCaption = caption; }
    const QString& GetPageCaption() const { return m_sPageCaption; }
    void SetHeaderBGImage(unsigned id) { m_nHeaderBGImage = id; }
    unsigned GetPageID() const { return m_nPageID; }
    void SetPageID(unsigned id) { m_nPageID = id; }
    unsigned GetDialogID() const { return m_nDialogID; }
    void SetDialogID(unsigned id) { m_nDialogID = id; }
    int GetBackPageID() const { return m_nBackPageID; }
    void SetBackPageID(int id) { m_nBackPageID = id; }
    void SetNextPageID(int id) { m_nNextPageID = id; }
    int GetNextPageID() const { return m_nNextPageID; }
    void AddCaseID(int first, int second);
    void ActivateNextButton(int enable);
    void ActivateFinishButton(int enable);
    void ActivateBackButton(int enable);

    unsigned m_nHeaderBGImage = 0;
    QString m_sPageCaption;
    WizardManager* m_pWizardManager = nullptr;
    int m_nBackPageID = -1;
    unsigned m_nPageID = 0;
    int m_nNextPageID = -1;
    int m_bCreated = 0;
    int m_bActive = 0;
    int m_bFinishEnabled = 0;
    unsigned m_nDialogID = 0;
    QList<int> m_aCaseIDs[2];
    QStringList m_aHeaderStrings;
};
