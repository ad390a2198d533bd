#pragma once

#include "LumvioCtrlExport.h"
#include "controls/SettingsPage.h"

#include <QString>

class Focusable;
class QLineEdit;
class QPlainTextEdit;

// The "Tags" page of the "Edit Episode" sheet: name, artist, album, composer, genre and
// comments of a music-library track (kept in the record) or of a downloaded episode
// (kept in the ID3 tag of its MP3 file). It edits the opener's copy of the record; for
// an episode it writes the file itself, and only the texts the user changed.
class LUMVIOCTRL_EXPORT CIPodFileEditSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    enum : unsigned { IDD_TAG_PAGE = 6007 };
    enum : int {
        IDC_TAG_NAME = 6005,
        IDC_TAG_ARTIST = 6006,
        IDC_TAG_ALBUM = 6007,
        IDC_TAG_COMPOSER = 6038,
        IDC_TAG_GENRE = 6009,
        IDC_TAG_COMMENTS = 6008,
    };

    CIPodFileEditSettingsPage();
    ~CIPodFileEditSettingsPage() override;

    void SetTaggedFocusable(Focusable* record) { m_pTaggedFocusable = record; }
    // Installs this page as the tag page of the "Edit Episode" sheet.
    static void InstallTagPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

    Focusable* m_pTaggedFocusable = nullptr;
    QString m_sTagName;
    QString m_sTagArtist;
    QString m_sTagAlbum;
    QString m_sTagComposer;
    QString m_sTagGenre;
    QString m_sTagComments;

private:
    // The six texts in the order name, artist, album, composer, genre, comments.
    QStringList Texts() const;
    void ReadBoxes();
    void OnTextChanged();
    int ApplyToEpisode(const QStringList& texts);
    void ApplyToRecord(const QStringList& texts);

    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pArtist = nullptr;
    QLineEdit* m_pAlbum = nullptr;
    QLineEdit* m_pComposer = nullptr;
    QLineEdit* m_pGenre = nullptr;
    QPlainTextEdit* m_pComments = nullptr;
    // The texts as the page showed them first; what differs from them is an edit.
    QStringList m_aShownTexts;
    int m_nExchanging = 0;
};
