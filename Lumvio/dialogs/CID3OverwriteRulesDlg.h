#pragma once

#include "platform/DialogUnits.h"

#include <QDialog>
#include <QList>
#include <QString>

class BinItem;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

// "Automated Overwrite": per ID3 tag, whether the tags of a feed's or folder's downloaded
// MP3 files are overwritten, and with what. The dialog edits its own copy of the item's
// rules: the item takes them, and writes them into field 15, only on OK.
class CID3OverwriteRulesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CID3OverwriteRulesDlg(QWidget* parent = nullptr);

    void SetItem(BinItem* item) { m_pItem = item; }
    int DoModal();
    // A stored rule changed (read after OK).
    int IsChanged() const { return m_bChanged; }

    virtual int OnInitDialog();

    // The tags in their slot order.
    static const QStringList& TagNames();

public slots:
    void accept() override;

private:
    struct Rule {
        int m_bOn = 0;
        int m_nMode = 0;
        QString m_sText;
    };
    // Stores the shown tag into its rule, then shows the tag selected now.
    void OnChangeTag();
    void StoreShownTag();
    void ShowTag(int index);
    void EnableControls();
    void SetRadio(int radio);
    int Radio() const;

    BinItem* m_pItem = nullptr;
    QList<Rule> m_aRules;
    int m_nShownTag = -1;
    int m_bChanged = 0;

    DialogUnits m_units;
    QComboBox* m_pTag = nullptr;
    QCheckBox* m_pOn = nullptr;
    QRadioButton* m_pWithPost = nullptr;
    QComboBox* m_pPostValue = nullptr;
    QLabel* m_pPostText = nullptr;
    QRadioButton* m_pWithText = nullptr;
    QPlainTextEdit* m_pText = nullptr;
    QButtonGroup* m_pRadios = nullptr;
};
