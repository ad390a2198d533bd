#pragma once

#include "LumvioBaseExport.h"
#include "controls/FontCtrl.h"

#include <QComboBox>
#include <QHash>
#include <QStringList>

class QKeyEvent;

// An editable combo box that completes the text being typed from its entries, narrows
// its drop-down list to the entries that match, and tells its parent (WM_NOTIFY with an
// NMHDR) of Enter (code 11) and of every completion pass (code 10). Entries are plain
// texts matched by their beginning, or label-colon-value texts matched anywhere whose
// value is what a completion inserts. Typing goes on into the edit while the list is
// open. After Backspace or Delete the list narrows but the text is not completed, so
// that the tail just erased does not come back.
class LUMVIOBASE_EXPORT CRavlinComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CRavlinComboBox(QWidget* parent = nullptr);
    ~CRavlinComboBox() override;

    // Makes the box a visible child of the parent with the rectangle and control id.
    int Create(const QRect& rect, QWidget* parent, int id);
    // The text shown now and brought back by Escape.
    void SetComboText(const QString& text);
    // Opening the list (by the user) fills it with every entry, unless a completion has
    // just filled it.
    void showPopup() override;

    FontCtrl m_Font;
    int m_bSkipDropdownFill = 0;
    int m_bPrefixMatch = 1;
    int m_bClearOnFocus = 0;
    int m_bCtrlDown = 0;
    int m_nSavedSelStart = 0;
    int m_nSavedSelEnd = 0;
    QStringList m_aItems;
    // Not owned; searched after m_aItems.
    const QStringList* m_pExtraItems = nullptr;
    QString m_sText;
    QHash<QString, int> m_mListed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keys handled before the edit sees them; true when consumed.
    bool PreTranslateMessage(QKeyEvent* event);
    void OnEditUpdate();
    void OnCbnDropdown();
    void SendNotify(unsigned code);
    // Replaces the list's items, keeping the edit's text and selection.
    void SetListItems(const QStringList& items);
    void SelectionOf(int* start, int* end) const;

    int m_bErasing = 0;
};
