#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

// Turns a text label into a hyperlink: blue underlined text, a hand cursor, Tab focus;
// a click (or Enter or Space) opens the link, else the label's text (a mail address when
// it has no scheme and holds "@"), else the string resource of the label's control id.
// Only web and mail links are opened; after a successful open the text turns purple.
class LUMVIOBASE_EXPORT CStaticLink : public QObject {
    Q_OBJECT
public:
    static const COLORREF g_colorUnvisited;
    static const COLORREF g_colorVisited;

    // With deleteOnDestroy set, the object goes with the label it is attached to.
    explicit CStaticLink(const QString& link = QString(), int deleteOnDestroy = 0);
    ~CStaticLink() override;

    // Attaches to the parent's label that carries the control id; 1 on success.
    int SubclassDlgItem(int id, QWidget* parent, const QString& link = QString());
    int SubclassWindow(QLabel* label);
    // Opens m_link; 1 on success.
    int TryNavigate();
    QLabel* GetLabel() const { return qobject_cast<QLabel*>(m_pLabel.data()); }
    // The form in which a text is handed to the desktop: a bare "www." address gets
    // "http://".
    static QString NavigableForm(const QString& link);
    // A text with "@" and no scheme of its own is a mail address.
    static QString MailForm(const QString& text);

    QString m_link;
    COLORREF m_color = STATICLINK_CLR_UNVISITED;
    QFont m_font;
    int m_bFontMade = 0;
    int m_bDeleteOnDestroy = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnLButtonDown();
    // Colours and underlines a text label; other labels keep the parent's look.
    void CtlColor();
    bool IsTextLabel() const;

    // Kept as a widget: the label may be part-way through its destruction when this goes.
    QPointer<QWidget> m_pLabel;
};
