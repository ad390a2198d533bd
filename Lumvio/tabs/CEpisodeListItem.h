#pragma once

#include "platform/OleDateTime.h"
#include "tabs/CLumvioListItem.h"

#include <QList>
#include <QPixmap>
#include <QString>

class ABrixDB;
class Focusable;

// One row of the episode list: an episode or post, an outline of a dynamic OPML list or
// a track of an iPod playlist, as a 48-pixel band with its icon, title, age, one line of
// description and the rating, duration, size and download-state columns.
//
// Titles and descriptions come from feeds: they are cleaned to plain text (markup gone,
// entities decoded, "&" doubled for the mnemonic rule of the menus) and always drawn as
// plain text by the painter.
class CEpisodeListItem : public CLumvioListItem {
public:
    // Reads what sorting and the columns need (and the sort key of an order factor 0-6);
    // the texts are read when the row is first drawn. A fill that holds the store's file
    // open names it.
    explicit CEpisodeListItem(Focusable* record, int orderFactor = -1, ABrixDB* openFile = nullptr);
    ~CEpisodeListItem() override;

    int DrawItem(
        QPainter* dc, QRect rowRect, int index, const QList<LumListColumn*>& columns) override;
    // Shows the record's own context menu at the point.
    int OnItemAuxPress(int x, int y) override;
    int OnItemAuxRelease(int x, int y) override;
    int OnItemMouseMove(int x, int y) override;
    // The area name that tells the list whether a column shows.
    QString GetItemColumnText(int column) override;
    // Reloads everything from the record; 1 when something shown changed.
    int UpdateItemContent(int refresh) override;
    int IsKeyJumpTarget() override { return m_bUnread ? 1 : 0; }

    // Fills the sort key that the order factor (0-6) uses.
    void FillSortKey(int orderFactor, ABrixDB* openFile = nullptr);

    // A feed text as a row shows it: "%XX" decoded ("+" stays unless plusAsSpace),
    // markup removed, white space cleared, entities decoded, every "&" doubled.
    static QString CleanText(const QString& text, int plusAsSpace = 0);
    // A cleaned text as drawn: a doubled "&" is one "&".
    static QString ShownText(const QString& text);

    // The record a link record points at; any other record itself.
    static Focusable* LinkTarget(Focusable* record);

    // The two image lists shared by the rows, the list and the card.
    static const QList<QPixmap>& RowIcons();
    static const QList<QPixmap>& SmallIcons();

    Focusable* GetRecord() const { return m_pRecord; }
    // The cleaned title and description, read from the record on first use.
    const QString& GetTitle();
    const QString& GetDescription();
    // The duration and size columns' texts.
    const QString& GetDurationText();
    const QString& GetSizeText();

    QString m_sDescription;
    QString m_sAgeText;
    OleDateTime m_dtDate = OleDateTime::Invalid();
    bool m_bUnread = false;
    int m_nNew = 0;
    qint64 m_nSize = 0;
    int m_nDuration = 0;
    int m_nStatus = 0;
    int m_nRating = -1;
    int m_nIcon = -1;
    int m_nDownloadIcon = -1;
    // The title as shown (the base's m_sSpare is not used).
    QString m_sTitle;

private:
    // Status, icons, size, duration, date and rating: what sorting and columns need.
    void ReadValues(Focusable* record);
    // Title, description and age: what drawing needs.
    void ReadTexts(Focusable* record);
    void EnsureTexts();
    // The key of the order factor, from a record whose fields are held.
    void ReadSortKey(Focusable* record, int orderFactor);
    // The key of the order factor from the values just read, where it is one of them.
    bool SortKeyFromValues(Focusable* record, int orderFactor);
    // The colour of the last text, which the rating number takes.
    QRgb DrawContent(QPainter* dc, int x, int top, int width, bool hot);

    Focusable* m_pRecord = nullptr;
    bool m_bTextsRead = false;
    // Made from m_nDuration and m_nSize when first asked for.
    QString m_sDurationText;
    QString m_sSizeText;
    // Bit 1: m_sDurationText made; bit 2: m_sSizeText.
    int m_nValueTextsMade = 0;
};
