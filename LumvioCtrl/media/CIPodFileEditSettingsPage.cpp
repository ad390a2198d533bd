/*
 * Shows six tags of a library track or a downloaded episode for editing and writes back those that
 * were changed. InstallTagPage registers a factory that gives each new page its record before
 * OnInitDialog reads the texts into the members and boxes. m_aShownTexts keeps them as the
 * baseline: OnTextChanged compares the boxes with it to set m_bModified, and the two apply methods
 * compare with it again to pick what to write. Episodes are written through MP3TagExtractor, other
 * records get their fields set.
 */
#include "media/CIPodFileEditSettingsPage.h"

#include "controller/CommandDialogs.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "items/PodcastItem.h"
#include "media/MP3TagExtractor.h"
#include "platform/MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// The track's fields of the six texts, in the page's order.
constexpr int TrackFields[] = { ITUNESTRACK_TITLE, ITUNESTRACK_ARTIST, ITUNESTRACK_ALBUM,
    ITUNESTRACK_COMPOSER, ITUNESTRACK_GENRE, ITUNESTRACK_COMMENTS };
// The labels, control IDs, boxes, TrackFields and Texts() follow this order, so a new text has to
// take the same place in each. COMMENTS stays last because it also serves as the number of
// single-line boxes before it.
enum TextIndex { NAME, ARTIST, ALBUM, COMPOSER, GENRE, COMMENTS, TEXT_COUNT };
} // namespace

CIPodFileEditSettingsPage::CIPodFileEditSettingsPage()
    : SettingsPage(IDD_TAG_PAGE)
{
    setObjectName(QString::number(IDD_TAG_PAGE));
    SetPageCaption(QStringLiteral("Tags"));
    setWindowTitle(QStringLiteral("Tags"));
    const QString labels[] = { QStringLiteral("Name :"), QStringLiteral("Artist :"),
        QStringLiteral("Album :"), QStringLiteral("Composer :"), QStringLiteral("Genre :"),
        QStringLiteral("Comments :") };
    const int ids[]
        = { IDC_TAG_NAME, IDC_TAG_ARTIST, IDC_TAG_ALBUM, IDC_TAG_COMPOSER, IDC_TAG_GENRE };
    QLineEdit** boxes[] = { &m_pName, &m_pArtist, &m_pAlbum, &m_pComposer, &m_pGenre };
    for (int i = 0; i < TEXT_COUNT; ++i) {
        auto* label = new QLabel(labels[i], this);
        // Rows are 35 apart, starting at 15: the composer, index 3, sits at 15 + 3 * 35 = 120.
        label->setGeometry(15, 15 + i * 35, 90, 24);
    }
    for (int i = 0; i < COMMENTS; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::number(ids[i]));
        box->setGeometry(110, 15 + i * 35, 320, 24);
        // textEdited reports typing but not setText, so these boxes need no m_nExchanging check;
        // textChanged of the comments box reports both and does need it.
        connect(box, &QLineEdit::textEdited, this, [this] { OnTextChanged(); });
        *boxes[i] = box;
    }
    // The comments take Enter as a new line.
    m_pComments = new QPlainTextEdit(this);
    m_pComments->setObjectName(QString::number(IDC_TAG_COMMENTS));
    m_pComments->setGeometry(110, 15 + COMMENTS * 35, 320, 110);
    connect(m_pComments, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_nExchanging)
            OnTextChanged();
    });
    // Six empty entries let the baseline be indexed by TextIndex even before OnInitDialog has run.
    for (int i = 0; i < TEXT_COUNT; ++i)
        m_aShownTexts.append(QString());
}

// The members are destroyed right after this body, so a later signal would run OnTextChanged on
// strings that are gone.
CIPodFileEditSettingsPage::~CIPodFileEditSettingsPage()
{
    // The comments box outlives this part of the page and reports its clearing.
    m_pComments->disconnect(this);
}

void CIPodFileEditSettingsPage::InstallTagPage()
{
    SetTagPageFactory([](Focusable* copy) -> SettingsPage* {
        auto* page = new CIPodFileEditSettingsPage;
        page->SetTaggedFocusable(copy);
        return page;
    });
}

QStringList CIPodFileEditSettingsPage::Texts() const
{
    return { m_sTagName, m_sTagArtist, m_sTagAlbum, m_sTagComposer, m_sTagGenre, m_sTagComments };
}

void CIPodFileEditSettingsPage::ReadBoxes()
{
    m_sTagName = m_pName->text();
    m_sTagArtist = m_pArtist->text();
    m_sTagAlbum = m_pAlbum->text();
    m_sTagComposer = m_pComposer->text();
    m_sTagGenre = m_pGenre->text();
    m_sTagComments = m_pComments->toPlainText();
}

int CIPodFileEditSettingsPage::OnInitDialog()
{
    SettingsPage::OnInitDialog();
    const int kind = m_pTaggedFocusable ? m_pTaggedFocusable->GetFocusableRelation() : -1;
    if (kind == RELATION_ITUNESTRACK) {
        QStringList texts;
        for (int field : TrackFields)
            texts.append(m_pTaggedFocusable->GetFieldString(field, 1));
        m_sTagName = texts[NAME];
        m_sTagArtist = texts[ARTIST];
        m_sTagAlbum = texts[ALBUM];
        m_sTagComposer = texts[COMPOSER];
        m_sTagGenre = texts[GENRE];
        m_sTagComments = texts[COMMENTS];
    } else if (auto* episode = dynamic_cast<PodcastItem*>(m_pTaggedFocusable);
               episode && kind == RELATION_EPISODE) {
        // When Init fails the boxes show the members as they stand, which on a new page means
        // empty.
        MP3TagExtractor tag;
        if (tag.Init(episode->GetSavedFileFullPath())) {
            // A file without a title shows its original file name. That name goes into the
            // baseline too, so leaving the box untouched does not write it as a title.
            m_sTagName = tag.m_sTitle.isEmpty() ? tag.m_sOriginalFileName : tag.m_sTitle;
            m_sTagArtist = tag.m_sArtist;
            m_sTagAlbum = tag.m_sAlbum;
            m_sTagComposer = tag.m_sComposer;
            m_sTagComments = tag.m_sComment;
            m_sTagGenre = tag.m_sGenre;
        }
    }
    m_aShownTexts = Texts();
    // setPlainText fires textChanged; the counter keeps that from being taken for the user's edit.
    ++m_nExchanging;
    m_pName->setText(m_sTagName);
    m_pArtist->setText(m_sTagArtist);
    m_pAlbum->setText(m_sTagAlbum);
    m_pComposer->setText(m_sTagComposer);
    m_pGenre->setText(m_sTagGenre);
    m_pComments->setPlainText(m_sTagComments);
    --m_nExchanging;
    return 1;
}

// All six texts are compared with the baseline, so typing a text back to what it was clears the
// flag again. The flag is set before the manager is called, which therefore finds it up to date.
void CIPodFileEditSettingsPage::OnTextChanged()
{
    ReadBoxes();
    m_bModified = Texts() != m_aShownTexts ? 1 : 0;
    if (m_pSettingsManager)
        m_pSettingsManager->CheckContentChange();
}

// Writes nothing when there are no edits or no record; otherwise the record's relation decides
// between the file's tag and the record's fields.
int CIPodFileEditSettingsPage::OnPrefApply()
{
    if (m_bModified != 1)
        return 1;
    ReadBoxes();
    const QStringList texts = Texts();
    const int kind = m_pTaggedFocusable ? m_pTaggedFocusable->GetFocusableRelation() : -1;
    if (kind == RELATION_EPISODE)
        ApplyToEpisode(texts);
    else if (m_pTaggedFocusable)
        ApplyToRecord(texts);
    m_bModified = 0;
    return 1;
}

// Returns what Free reports, or 0 when the record is no PodcastItem, has no file path or Init
// fails. A 0 from any of these leads to the one message at the end.
int CIPodFileEditSettingsPage::ApplyToEpisode(const QStringList& texts)
{
    auto* episode = dynamic_cast<PodcastItem*>(m_pTaggedFocusable);
    const QString path = episode ? episode->GetSavedFileFullPath() : QString();
    MP3TagExtractor tag;
    int written = 0;
    if (!path.isEmpty() && tag.Init(path)) {
        // Only what the user changed: an untouched box keeps the file's own frame.
        auto changed = [&](int index) { return texts[index] != m_aShownTexts[index]; };
        if (changed(NAME))
            tag.SetTitle(texts[NAME]);
        if (changed(ARTIST))
            tag.SetArtist(texts[ARTIST]);
        if (changed(ALBUM))
            tag.SetAlbum(texts[ALBUM]);
        if (changed(COMMENTS))
            tag.SetComment(texts[COMMENTS]);
        // Composer and genre as the bin rules write them: a file with only the short
        // tag gets a full one, rather than the change being dropped unseen.
        if (changed(COMPOSER))
            tag.SetTagString(ID3FID_COMPOSER, texts[COMPOSER]);
        if (changed(GENRE))
            tag.SetTagString(ID3FID_CONTENTTYPE, texts[GENRE]);
        written = tag.Free();
    }
    if (!written)
        LumMessageBox(
            QStringLiteral("Failed to write tags into '%1'!")
                .arg(path.isEmpty() && episode ? episode->GetFieldString(PODCAST_SAVEDFILE, 1)
                                               : path),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
    return written;
}

// Needs a record, which OnPrefApply has checked. Text i belongs to TrackFields[i].
void CIPodFileEditSettingsPage::ApplyToRecord(const QStringList& texts)
{
    for (int i = 0; i < TEXT_COUNT; ++i) {
        if (texts[i] != m_aShownTexts[i])
            m_pTaggedFocusable->SetValueStr(TrackFields[i], texts[i], 1);
    }
}
