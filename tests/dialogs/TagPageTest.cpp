/*
 * Opens the tag editing page on a record and checks what it shows, what marks it as changed and
 * what an apply writes. An episode's texts come from its saved MP3 file and go back there; an
 * iTunes track's are set on the record itself. The fixture joins tag bytes and generated audio
 * into the MP3, gives the page a sheet of its own and initialises it. A test then types into
 * controls, calls OnPrefApply and reads the file or the record back.
 */
#include "../media/MediaTestSupport.h"
#include "SettingsPagesTestSupport.h"

#include "controller/CommandDialogs.h"
#include "items/PodcastItem.h"
#include "media/CIPodFileEditSettingsPage.h"

#include <QFile>
#include <QPlainTextEdit>

#include <vector>

using namespace MediaTest;

namespace {

using Page = CIPodFileEditSettingsPage;

class TagPage : public SettingsPagesTest {
protected:
    void SetUp() override
    {
        SettingsPagesTest::SetUp();
        InitGStreamer();
        m_audio = MakeMp3(m_dir.path());
        ASSERT_FALSE(m_audio.isEmpty());
    }
    void TearDown() override
    {
        m_aSheets.clear();
        m_pEpisode.reset();
        SettingsPagesTest::TearDown();
    }

    // An episode whose downloaded file holds the tag and the audio.
    PodcastItem* EpisodeWithFile(const QByteArray& tag, const QByteArray& v1 = QByteArray())
    {
        // The path is the same for each call, and the former episode is destroyed when m_pEpisode
        // is replaced, so checks on an earlier page must be done before the next call.
        m_sPath = m_dir.filePath(QStringLiteral("episode.mp3"));
        // ID3v2 data stands at the front of an MP3 file and an ID3v1 tag in its last 128 bytes,
        // hence this order.
        WriteAll(m_sPath, tag + m_audio + v1);
        m_pEpisode = std::make_unique<PodcastItem>(nullptr);
        m_pEpisode->SetValueStr(PODCAST_SAVEDFILE, m_sPath, 1);
        m_pEpisode->SetFullyLoaded(1);
        return m_pEpisode.get();
    }
    Page* OpenOn(Page* page, Focusable* record)
    {
        page->SetTaggedFocusable(record);
        // One sheet per page: a page reports its edits to its own sheet.
        m_aSheets.push_back(std::make_unique<SettingsManager>());
        m_aSheets.back()->AddPage(page, Page::IDD_TAG_PAGE);
        page->OnInitDialog();
        return page;
    }

    QByteArray m_audio;
    QString m_sPath;
    std::unique_ptr<PodcastItem> m_pEpisode;
    // Held through pointers, so that a growing vector moves only the pointers and each page's
    // sheet keeps its address.
    std::vector<std::unique_ptr<SettingsManager>> m_aSheets;
};

// An ID3v2.3 tag with one frame for each of the six texts checked on the page; the 0 in front of a
// text selects ISO-8859-1.
QByteArray FullTag()
{
    return TagV2(3,
        FrameV23("TIT2", Text(0, "Show 12")) + FrameV23("TPE1", Text(0, "Ann"))
            + FrameV23("TALB", Text(0, "Season")) + FrameV23("TCOM", Text(0, "Bo"))
            + FrameV23("TCON", Text(0, "Podcast")) + FrameV23("COMM", Comment("", "notes")));
}

TEST_F(TagPage, Episode_ShowsTheTagsTexts_NameFromOriginalFileWithoutTitle)
{
    Page full;
    OpenOn(&full, EpisodeWithFile(FullTag()));
    EXPECT_EQ(Control<QLineEdit>(&full, Page::IDC_TAG_NAME)->text(), "Show 12");
    EXPECT_EQ(Control<QLineEdit>(&full, Page::IDC_TAG_ARTIST)->text(), "Ann");
    EXPECT_EQ(Control<QLineEdit>(&full, Page::IDC_TAG_ALBUM)->text(), "Season");
    EXPECT_EQ(Control<QLineEdit>(&full, Page::IDC_TAG_COMPOSER)->text(), "Bo");
    EXPECT_EQ(Control<QLineEdit>(&full, Page::IDC_TAG_GENRE)->text(), "Podcast");
    EXPECT_EQ(Control<QPlainTextEdit>(&full, Page::IDC_TAG_COMMENTS)->toPlainText(), "notes");

    // With TOFN as the only frame there is no title, so the name falls back to the original file
    // name.
    Page untitled;
    OpenOn(&untitled, EpisodeWithFile(TagV2(3, FrameV23("TOFN", Text(0, "show12.mp3")))));
    EXPECT_EQ(Control<QLineEdit>(&untitled, Page::IDC_TAG_NAME)->text(), "show12.mp3");
}

TEST_F(TagPage, Episode_WritesOnlyTheChangedTexts)
{
    // No title: the name shown is the original file name, and stays out of the file.
    const QByteArray tag = TagV2(3,
        FrameV23("TOFN", Text(0, "show12.mp3")) + FrameV23("TPE1", Text(0, "Ann"))
            + FrameV23("TALB", Text(0, "Season")));
    Page page;
    OpenOn(&page, EpisodeWithFile(tag));
    Type(&page, Page::IDC_TAG_ARTIST, QStringLiteral("Bea"));
    ASSERT_EQ(page.m_bModified, 1);
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_TRUE(m_boxes.AskedBoxes().isEmpty());
    const QByteArray file = ReadAll(m_sPath);
    EXPECT_EQ(FindFrameV23(file, "TPE1").body, Text(0, "Bea"));
    EXPECT_EQ(FindFrameV23(file, "TALB").body, Text(0, "Season"));
    EXPECT_FALSE(FindFrameV23(file, "TIT2").found);
    EXPECT_EQ(file.right(m_audio.size()), m_audio);
}

// An emptied text is not dropped from the tag: the frame stays, with a single space as its text.
TEST_F(TagPage, Episode_ClearedArtistLeavesOneBlank)
{
    Page page;
    OpenOn(&page, EpisodeWithFile(FullTag()));
    Type(&page, Page::IDC_TAG_ARTIST, QString());
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(FindFrameV23(ReadAll(m_sPath), "TPE1").body, Text(0, " "));
}

// ID3v1 has no composer field, so the composer can only be kept in a new ID3v2 tag, while the
// genre goes to both places.
TEST_F(TagPage, Episode_GenreAndComposerOfAVersion1OnlyFileAreWritten)
{
    // Reported as written, so written: the genre byte and a new tag that holds both.
    const QByteArray v1 = V1Tag("Show", "Ann", "Season", "notes", 3, 12);
    Page page;
    OpenOn(&page, EpisodeWithFile(QByteArray(), v1));
    Type(&page, Page::IDC_TAG_GENRE, QStringLiteral("Jazz"));
    Type(&page, Page::IDC_TAG_COMPOSER, QStringLiteral("Bo"));
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_TRUE(m_boxes.AskedBoxes().isEmpty());
    const QByteArray file = ReadAll(m_sPath);
    // Only the genre number differs from the tag written at the start: 12 becomes 8, which is Jazz
    // in the ID3v1 list.
    EXPECT_EQ(file.right(128), V1Tag("Show", "Ann", "Season", "notes", 3, 8));
    EXPECT_EQ(FindFrameV23(file, "TCON").body, Text(0, "Jazz"));
    EXPECT_EQ(FindFrameV23(file, "TCOM").body, Text(0, "Bo"));
    EXPECT_TRUE(file.contains(m_audio));
}

// The apply returns 1 even though nothing was written, which lets the sheet close; the user learns
// of the failure from one warning box.
TEST_F(TagPage, Episode_FileNotWritten_ToldSoAndTheSheetCloses)
{
    struct Case {
        const char* name;
        const char* fixture; // null: the file is gone by the time of the apply
    };
    const Case cases[] = { { "damaged tag", "frame-past-tag.mp3" }, { "file gone", nullptr } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBox boxes;
        PodcastItem* episode = EpisodeWithFile(FullTag());
        if (c.fixture) {
            QFile::remove(m_sPath);
            ASSERT_TRUE(
                QFile::copy(QStringLiteral(LUMVIO_TEST_DATA "/mp3tag/") + c.fixture, m_sPath));
        }
        Page page;
        OpenOn(&page, episode);
        // Removed only after the page has been opened on it, so that the apply is the first to
        // miss the file.
        if (!c.fixture)
            QFile::remove(m_sPath);
        const QByteArray before = ReadAll(m_sPath);
        Type(&page, Page::IDC_TAG_ALBUM, QStringLiteral("Other"));
        EXPECT_EQ(page.OnPrefApply(), 1);
        ASSERT_EQ(boxes.AskedBoxes().size(), 1);
        EXPECT_EQ(boxes.AskedBoxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));
        EXPECT_TRUE(boxes.AskedBoxes()[0].text.startsWith("Failed to write tags into '"));
        EXPECT_EQ(ReadAll(m_sPath), before);
    }
}

// The change mark follows a comparison with the starting text, not the mere fact of typing: Ann to
// Annie sets it, back to Ann clears it.
TEST_F(TagPage, TypedAndRestored_ClearsTheChange_ForEpisodesAndTracks)
{
    Focusable track(RELATION_ITUNESTRACK, nullptr);
    track.SetValueStr(ITUNESTRACK_ARTIST, QStringLiteral("Ann"), 0);
    Page onTrack;
    Page onEpisode;
    OpenOn(&onTrack, &track);
    OpenOn(&onEpisode, EpisodeWithFile(FullTag()));
    for (Page* page : { &onTrack, &onEpisode }) {
        Type(page, Page::IDC_TAG_ARTIST, QStringLiteral("Annie"));
        EXPECT_EQ(page->m_bModified, 1);
        Type(page, Page::IDC_TAG_ARTIST, QStringLiteral("Ann"));
        EXPECT_EQ(page->m_bModified, 0);
    }
}

// The apply puts the typed texts on the record and leaves it needing a save; the untouched title
// stays as it was.
TEST_F(TagPage, Track_SetsTheRecordsFields)
{
    Focusable track(RELATION_ITUNESTRACK, nullptr);
    track.SetValueStr(ITUNESTRACK_TITLE, QStringLiteral("Song"), 0);
    track.SetValueStr(ITUNESTRACK_GENRE, QStringLiteral("Rock"), 0);
    Page page;
    OpenOn(&page, &track);
    EXPECT_EQ(Control<QLineEdit>(&page, Page::IDC_TAG_NAME)->text(), "Song");
    Type(&page, Page::IDC_TAG_COMPOSER, QStringLiteral("Cy"));
    Type(&page, Page::IDC_TAG_GENRE, QStringLiteral("Jazz"));
    ASSERT_EQ(page.OnPrefApply(), 1);
    EXPECT_EQ(track.GetFieldString(ITUNESTRACK_COMPOSER, 1), "Cy");
    EXPECT_EQ(track.GetFieldString(ITUNESTRACK_GENRE, 1), "Jazz");
    EXPECT_EQ(track.GetFieldString(ITUNESTRACK_TITLE, 1), "Song");
    EXPECT_EQ(track.NeedToSave(), 1);
}

TEST_F(TagPage, Installed_TheEditEpisodeSheetShowsIt)
{
    CIPodFileEditSettingsPage::InstallTagPage();
    // Takes the scripted dialogs out, so that GetCommandDialogs gives the real ones; the old
    // pointer is kept to put them back.
    ICommandDialogs* scripted = SetCommandDialogs(nullptr);
    Focusable track(RELATION_ITUNESTRACK, nullptr);
    track.SetValueStr(ITUNESTRACK_TITLE, QStringLiteral("Song"), 0);
    QString shownName;
    // Registered before EditEpisode, which blocks until its modal sheet closes; the callback
    // therefore has to read the name and cancel the sheet itself.
    WhenModal(QStringLiteral("Edit Episode"), [&](QWidget* sheet) {
        auto* tabs = static_cast<SettingsManager*>(sheet)->GetPropertySheet();
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0), "Tags");
        if (auto* name
            = tabs->widget(0)->findChild<QLineEdit*>(QString::number(Page::IDC_TAG_NAME)))
            shownName = name->text();
        static_cast<SettingsManager*>(sheet)->OnCancel();
    });
    GetCommandDialogs()->EditEpisode(&track);
    SetCommandDialogs(scripted);
    SetTagPageFactory(nullptr);
    EXPECT_EQ(shownName, "Song");
}

} // namespace
