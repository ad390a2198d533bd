#pragma once

#include "LumvioBaseExport.h"

#include <QString>
#include <QWidget>

class SettingsManager;

// The base of every page of the settings sheet. A page edits a working copy of its
// settings, raises m_bModified and calls the sheet's CheckContentChange after each edit,
// and writes the copy back in OnPrefApply. The page is initialised the first time its tab
// is shown; only initialised pages are applied.
class LUMVIOBASE_EXPORT SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(unsigned dialogId, QWidget* parent = nullptr);
    ~SettingsPage() override;

    void SetDialogID(unsigned id) { m_nDialogID = id; }
    unsigned GetDialogID() const { return m_nDialogID; }
    void SetPageCaption(const QString& caption) { m_sPageCaption = caption; }
    const QString& GetPageCaption() const { return m_sPageCaption; }

    // Runs once, when the page is first shown; sets m_bInitialized.
    virtual int OnInitDialog();
    // Writes the page's edits back and clears m_bModified; 0 refuses and keeps the sheet
    // open (the page tells the user why).
    virtual int OnPrefApply();
    virtual int OnCreatePage();
    virtual long OnPrefOK();
    virtual void OnCancel();

    unsigned m_nDialogID = 0;
    int m_bModified = 0;
    SettingsManager* m_pSettingsManager = nullptr;
    int m_bInitialized = 0;
    QString m_sPageCaption;

protected:
    void showEvent(QShowEvent* event) override;
    // Enter inside a page never closes the sheet.
    void keyPressEvent(QKeyEvent* event) override;
};
