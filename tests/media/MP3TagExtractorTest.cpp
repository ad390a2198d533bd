/*
 * Checks what MP3TagExtractor reads from MP3 files and what it leaves on disk after a change.
 * Audio from MakeMp3 is wrapped in hand-built ID3v2 and ID3v1 tags; an extractor goes through
 * Init, setters and Free, or its destructor, and a second extractor or a frame search then
 * examines the file. The edge table holds the storage rules, and each of its entries must leave
 * the audio between the tags untouched. Other tests cover header texts, scripts, duration, failed
 * opens, repeated Init, rewriting and the ID3v1 genre byte.
 */
#include "MediaTestSupport.h"

#include "media/MP3TagExtractor.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <functional>

using namespace MediaTest;

namespace {

// The bytes between the ID3v2 tag and the ID3v1 tag.
QByteArray AudioOf(const QByteArray& file)
{
    const qint64 start = TagSizeOf(file);
    // An ID3v1 tag is the last 128 bytes of a file and starts with "TAG". A file of 5228 bytes
    // with a 100-byte tag in front and this one behind has 5228 - 100 - 128 = 5000 bytes of audio.
    const bool v1 = file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG";
    return file.mid(start, file.size() - start - (v1 ? 128 : 0));
}

// Decodes a text frame's body independently of the extractor. The first byte names the encoding: 0
// is Latin-1, and anything else is taken as UTF-16 with a byte-order mark. The units are used as
// they lie in memory, so the text must have the host's byte order.
QString DecodeBody(const QByteArray& body)
{
    if (body.isEmpty())
        return QString();
    if (body[0] == 0)
        return QString::fromLatin1(body.mid(1));
    // Three bytes go: the encoding and the two of the mark. "5 €" is stored in 9 bytes, and the 6
    // left give 3 units. A stored terminator would show up as an extra character.
    QByteArray utf16 = body.mid(3); // after the byte-order mark
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

// Makes the inherited lookup public so that a test can call it directly.
struct TagProbe : MP3TagExtractor {
    using MP3TagExtractor::IsTagStringGetable;
};

} // namespace

// --- MPEG header texts -------------------------------------------------------------

struct HeaderCase {
    const char* name;
    Mp3Options options;
    bool infoHeader; // the Xing frame rewritten as the "Info" of a constant bit rate
    // In bits per second. Zero marks a file of variable bit rate, whose average the test works out
    // from the Xing header instead.
    int bitrate;
    const char* version;
    const char* channelMode;
};

class MP3Header : public MediaFixture, public ::testing::WithParamInterface<HeaderCase> { };

TEST_P(MP3Header, ReadsTheTextsByMeaning)
{
    const HeaderCase& c = GetParam();
    QByteArray mp3 = MakeMp3(m_dir.path(), c.options);
    ASSERT_FALSE(mp3.isEmpty());
    if (c.infoHeader) {
        // Both words have four letters, so the replacement moves no byte and the header's fields
        // stay where they were.
        const qsizetype xing = mp3.indexOf("Xing");
        ASSERT_GE(xing, 0);
        mp3.replace(xing, 4, "Info");
    }
    WriteAll(Path("a.mp3"), mp3);

    MP3TagExtractor tag;
    ASSERT_NE(tag.Init(Path("a.mp3")), 0);
    EXPECT_EQ(tag.m_sLayer, "Layer III");
    EXPECT_EQ(tag.m_sVersion, c.version);
    EXPECT_EQ(tag.m_sChannelMode, c.channelMode);
    EXPECT_EQ(tag.m_nFrequency, c.options.rate);
    // Whole seconds, cut and not rounded: 2.5 gives 2.
    EXPECT_EQ(tag.m_nDuration, int(c.options.seconds));
    EXPECT_EQ(tag.m_nFileSize, mp3.size());
    if (c.bitrate > 0) {
        EXPECT_EQ(tag.m_nBitrate, c.bitrate);
        // Zero or less means that no variable rate was found; the effective rate is then the
        // constant one.
        EXPECT_LE(tag.m_nVBRBitrate, 0);
        EXPECT_EQ(tag.m_nEffectiveBitrate, c.bitrate);
        EXPECT_EQ(tag.m_sBitrate, QString::asprintf("%i kbit/s", c.bitrate / 1000));
        return;
    }
    // Average from the Xing header: bytes x 8 / playing time.
    const qsizetype xing = mp3.indexOf("Xing");
    ASSERT_GE(xing, 0);
    // After the four letters come four bytes of flags, then the frame count at offset 8 and the
    // byte count at 12, both big-endian.
    const quint32 frames = qFromBigEndian<quint32>(mp3.constData() + xing + 8);
    const quint32 bytes = qFromBigEndian<quint32>(mp3.constData() + xing + 12);
    // An MPEG 1 Layer III frame holds 1152 samples, which fits the 44100 Hz case that gets here.
    // With 96 frames and 40000 bytes the rate is 40000 x 8 x 44100 / 110592 = 127604, shown as 127
    // kbit/s. The product is far above what 32 bits hold, hence qint64.
    const int expected = int(qint64(bytes) * 8 * c.options.rate / (qint64(frames) * 1152));
    EXPECT_EQ(tag.m_nVBRBitrate, expected);
    EXPECT_EQ(tag.m_nEffectiveBitrate, expected);
    EXPECT_EQ(tag.m_sBitrate, QString::asprintf("%i kbit/s (VBR)", expected / 1000));
}

// The sampling rate settles the version: 44100 Hz is MPEG 1, 22050 Hz is MPEG 2 and 8000 Hz is
// MPEG 2.5. The last case shows that an "Info" header does not make a file count as variable.
INSTANTIATE_TEST_SUITE_P(Files, MP3Header,
    ::testing::Values(HeaderCase { "Cbr128Mono44k", { 44100, 1, 128, 2.5 }, false, 128000, "MPEG 1",
                          "Single Channel" },
        HeaderCase {
            "Cbr64Stereo22k", { 22050, 2, 64, 2.5 }, false, 64000, "MPEG 2", "Joint Stereo" },
        HeaderCase { "Cbr8Mono8k", { 8000, 1, 8, 2.5 }, false, 8000, "MPEG 2.5", "Single Channel" },
        HeaderCase { "VbrWithXing", { 44100, 1, 0, 2.5 }, false, 0, "MPEG 1", "Single Channel" },
        HeaderCase { "InfoMeansConstant", { 44100, 1, 128, 2.5, true }, true, 128000, "MPEG 1",
            "Single Channel" }),
    [](const auto& info) { return std::string(info.param.name); });

// --- What the tag texts read and how changes are stored ------------------------------

struct EdgeCase {
    const char* name;
    // Puts the tags around the given audio and returns the whole file.
    std::function<QByteArray(const QByteArray& audio)> file;
    std::function<void(MP3TagExtractor&)> change; // null: read only
    // The extractor as Init left it (after the change), the file read again after the
    // release, and the bytes before and after.
    std::function<void(const MP3TagExtractor& first, const MP3TagExtractor& again,
        const QByteArray& before, const QByteArray& after)>
        check;
};

class MP3TagEdge : public MediaFixture, public ::testing::WithParamInterface<EdgeCase> { };

// Runs one table entry. Free must report success even when there was nothing to store, and it
// comes before the second Init so that the change is on disk by then. The members of the first
// extractor remain readable after Free, as the checks use them.
TEST_P(MP3TagEdge, ReadsAndWrites)
{
    const EdgeCase& c = GetParam();
    const QByteArray audio = MakeMp3(m_dir.path(), { 22050, 1, 32, 1.0 });
    ASSERT_FALSE(audio.isEmpty());
    const QByteArray before = c.file(audio);
    WriteAll(Path("a.mp3"), before);

    MP3TagExtractor first;
    ASSERT_NE(first.Init(Path("a.mp3")), 0);
    if (c.change)
        c.change(first);
    EXPECT_EQ(first.Free(), 1);
    const QByteArray after = ReadAll(Path("a.mp3"));
    // Holds for every entry, whether the tag grew, stayed or was newly made.
    EXPECT_EQ(AudioOf(after), AudioOf(before));
    MP3TagExtractor again;
    ASSERT_NE(again.Init(Path("a.mp3")), 0);
    c.check(first, again, before, after);
}

// A version 2.4 tag's frames: texts and a picture, and frames version 2.3 has not.
static QByteArray V24Frames()
{
    // The order matters to the checks: they cut this block at "TMOO" and at "TDRC" and look for
    // the remaining run of bytes unchanged. The picture needs its length of 21 given, because it
    // contains zero bytes.
    return FrameV24("TIT2", Latin1("Old")) + FrameV24("TMOO", Text(3, "calm"))
        + FrameV24("TDRC", Latin1("2021")) + FrameV24("TDRL", Latin1("2021-05-01"))
        + FrameV24("TSST", Latin1("Side A"))
        + FrameV24("APIC", QByteArray("\0image/png\0\x03\0\x89PNG\r\n\x1a\n", 21));
}

static QByteArray WithV23(const QByteArray& frames, const QByteArray& audio)
{
    return TagV2(3, frames) + audio;
}

INSTANTIATE_TEST_SUITE_P(Cases, MP3TagEdge,
    ::testing::Values(
        EdgeCase { "EmptyTitleOnTitleFrame_StoresOneBlank",
            [](const QByteArray& a) { return WithV23(FrameV23("TIT2", Latin1("Old")), a); },
            [](MP3TagExtractor& t) { t.SetTitle(QString()); },
            [](auto&, auto& again, auto&, auto& after) {
                // The encoding byte and one blank. Trailing blanks are dropped on reading, so the
                // title comes back empty although the frame still has text.
                EXPECT_EQ(FindFrameV23(after, "TIT2").body, QByteArray("\0 ", 2));
                EXPECT_EQ(again.m_sTitle, "");
            } },
        EdgeCase { "EmptyTitleWithoutTitleFrame_AddsNothing",
            [](const QByteArray& a) { return WithV23(FrameV23("TALB", Latin1("Album")), a); },
            [](MP3TagExtractor& t) { t.SetTitle(QString()); },
            [](auto&, auto&, auto& before, auto& after) { EXPECT_EQ(after, before); } },
        EdgeCase { "AccentedLetter_StoredAsIso88591",
            [](const QByteArray& a) { return WithV23(FrameV23("TIT2", Latin1("x")), a); },
            [](MP3TagExtractor& t) { t.SetTitle(QString::fromUtf8("caf\xC3\xA9")); },
            [](auto&, auto& again, auto&, auto& after) {
                // The letter takes two bytes in UTF-8 but the single byte E9 here, so the body is
                // 1 + 4 bytes long.
                EXPECT_EQ(FindFrameV23(after, "TIT2").body, QByteArray("\0caf\xE9", 5));
                EXPECT_EQ(again.m_sTitle, QString::fromUtf8("caf\xC3\xA9"));
            } },
        EdgeCase { "OldUtf8InIsoFrame_ReadsAsUtf8",
            [](const QByteArray& a) { return WithV23(FrameV23("TIT2", Latin1("caf\xC3\xA9")), a); },
            nullptr,
            [](auto& first, auto&, auto& before, auto& after) {
                // C3 A9 is valid UTF-8 for one letter, and that reading wins over the two Latin-1
                // characters the frame's encoding byte claims. Reading alone does not convert the
                // stored bytes.
                EXPECT_EQ(first.m_sTitle, QString::fromUtf8("caf\xC3\xA9"));
                EXPECT_EQ(after, before);
            } },
        EdgeCase { "IsoByteThatIsNoUtf8_ReadsAsIso",
            [](const QByteArray& a) { return WithV23(FrameV23("TIT2", Latin1("caf\xE9")), a); },
            nullptr,
            [](auto& first, auto&, auto&, auto&) {
                // A lone E9 at the end is an incomplete UTF-8 sequence, so the text falls back to
                // Latin-1 and gives the same word as the case before.
                EXPECT_EQ(first.m_sTitle, QString::fromUtf8("caf\xC3\xA9"));
            } },
        EdgeCase { "V24Utf8AndRecordingTime_Read",
            [](const QByteArray& a) {
                // Covers the two encodings that only version 2.4 has: 3 is UTF-8, and 2 is
                // big-endian UTF-16 without a mark, where 00 41 20 AC reads as "A€".
                return TagV2(4,
                           FrameV24("TIT2", Text(3, "\xD0\x9F\xD1\x80\xD0\xB8"))
                               + FrameV24("TDRC", Latin1("2021-05-01"))
                               + FrameV24("TPE1", Text(2, QByteArray("\x00\x41\x20\xAC", 4))))
                    + a;
            },
            nullptr,
            [](auto& first, auto&, auto&, auto&) {
                EXPECT_EQ(first.m_sTitle, QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8"));
                EXPECT_EQ(first.m_sArtist, QString::fromUtf8("A\xE2\x82\xAC"));
                // The text keeps the full date, while the number takes just the year in front.
                EXPECT_EQ(first.m_sYear, "2021-05-01");
                EXPECT_EQ(first.m_nYear, 2021);
            } },
        EdgeCase { "V24Tag_StaysV24WithEveryOtherFrame",
            [](const QByteArray& a) { return TagV2(4, V24Frames()) + a; },
            [](MP3TagExtractor& t) { t.SetTitle("New"); },
            [](auto&, auto& again, auto&, auto& after) {
                // The fourth byte of the file, after "ID3", is the tag's major version.
                EXPECT_EQ(after[3], 4);
                EXPECT_EQ(again.m_sTitle, "New");
                EXPECT_EQ(again.m_sYear, "2021");
                EXPECT_TRUE(after.contains(FrameV24("TIT2", Latin1("New"))));
                // Compares everything from the mood frame to the picture as one run, so a lost,
                // altered or reordered frame fails.
                EXPECT_TRUE(after.contains(V24Frames().mid(V24Frames().indexOf("TMOO"))))
                    << "a frame version 2.3 cannot hold was lost";
            } },
        EdgeCase { "V24Year_WrittenAsRecordingTime",
            [](const QByteArray& a) { return TagV2(4, V24Frames()) + a; },
            [](MP3TagExtractor& t) {
                // In a version 2.4 tag the year is kept in TDRC; TYER is the frame of version 2.3
                // and must not appear.
                t.SetTagString(ID3FID_YEAR, "1999");
                t.SetArtist(QString::fromUtf8("\xD0\x9F"));
            },
            [](auto&, auto& again, auto&, auto& after) {
                EXPECT_EQ(after[3], 4);
                EXPECT_EQ(again.m_sYear, "1999");
                EXPECT_EQ(again.m_sArtist, QString::fromUtf8("\xD0\x9F"));
                EXPECT_TRUE(after.contains(FrameV24("TDRC", Latin1("1999"))));
                EXPECT_FALSE(after.contains("TYER"));
                EXPECT_TRUE(after.contains(V24Frames().left(V24Frames().indexOf("TDRC"))));
            } },
        EdgeCase { "V24TwoYears_RecordingTimeRead",
            [](const QByteArray& a) {
                // The older frame stands first here, so the result shows that TDRC wins by its
                // kind and not by its place.
                return TagV2(4, FrameV24("TYER", Latin1("1999")) + FrameV24("TDRC", Latin1("2004")))
                    + a;
            },
            nullptr,
            [](auto& first, auto&, auto& before, auto& after) {
                EXPECT_EQ(first.m_sYear, "2004");
                EXPECT_EQ(first.m_nYear, 2004);
                // Only a change tidies up the second year; reading leaves both frames.
                EXPECT_EQ(after, before);
            } },
        EdgeCase { "V24TwoYears_NewYearLeavesOne",
            [](const QByteArray& a) {
                return TagV2(4,
                           FrameV24("TIT2", Latin1("T")) + FrameV24("TDRC", Latin1("2004"))
                               + FrameV24("TYER", Latin1("1999")))
                    + a;
            },
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, "2021"); },
            [](auto&, auto& again, auto&, auto& after) {
                EXPECT_EQ(again.m_sYear, "2021");
                // Found side by side, the two frames show that the new year took the place of the
                // old TDRC right after the title.
                EXPECT_TRUE(after.contains(
                    FrameV24("TIT2", Latin1("T")) + FrameV24("TDRC", Latin1("2021"))));
                EXPECT_EQ(after.count("TDRC"), 1);
                EXPECT_FALSE(after.contains("TYER"));
            } },
        EdgeCase { "V24TwoYears_SameYearStillLeavesOne",
            [](const QByteArray& a) {
                // The new year equals the one already read, so comparing the texts is not enough
                // to skip the write: the leftover TYER still has to go.
                return TagV2(4, FrameV24("TYER", Latin1("1999")) + FrameV24("TDRC", Latin1("2004")))
                    + a;
            },
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, "2004"); },
            [](auto&, auto& again, auto&, auto& after) {
                EXPECT_EQ(again.m_sYear, "2004");
                EXPECT_EQ(after.count("TDRC"), 1);
                EXPECT_FALSE(after.contains("TYER"));
            } },
        EdgeCase { "V23OnlyRecordingTime_ReplacedByYear",
            [](const QByteArray& a) {
                return WithV23(FrameV23("TDRC", Latin1("2004")) + FrameV23("TIT2", Latin1("T")), a);
            },
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, "2021"); },
            [](auto&, auto& again, auto&, auto& after) {
                // In a version 2.3 tag the change goes the other way: the year moves to TYER and
                // the TDRC frame is removed, so one year is left to read.
                EXPECT_EQ(again.m_sYear, "2021");
                EXPECT_EQ(FindFrameV23(after, "TYER").body, Latin1("2021"));
                EXPECT_FALSE(after.contains("TDRC"));
                EXPECT_EQ(FindFrameV23(after, "TIT2").body, Latin1("T"));
            } },
        EdgeCase { "CommentFrame_ReadWhole",
            [](const QByteArray& a) {
                return WithV23(FrameV23("COMM", Comment("", "Notes here \n"))
                        + FrameV23("TIT2", Latin1("Title \n")),
                    a);
            },
            nullptr,
            [](auto& first, auto&, auto&, auto&) {
                // A comment keeps its trailing blank and line break, while a title with the same
                // ending loses them.
                EXPECT_EQ(first.m_sComment, "Notes here \n");
                EXPECT_EQ(first.m_sTitle, "Title");
            } },
        EdgeCase { "V1OnlyGenre17_Rock",
            [](const QByteArray& a) { return a + V1Tag("T", "A", "B", "C", 1, 17); }, nullptr,
            [](auto& first, auto&, auto&, auto&) {
                // Genre byte 17 is looked up in the ID3v1 list and given as its name.
                EXPECT_EQ(first.m_sGenre, "Rock");
                EXPECT_EQ(first.m_sTitle, "T");
                EXPECT_EQ(first.m_nTrack, 1);
                EXPECT_EQ(first.m_nYear, 2004);
            } },
        EdgeCase { "V1OnlyGenre141_KeepsItsBlank",
            [](const QByteArray& a) { return a + V1Tag("T", "", "", "", 0, 141); }, nullptr,
            [](auto& first, auto&, auto&, auto&) {
                // The name in the list ends with a blank, and names from the list are not trimmed
                // as frame texts are.
                EXPECT_EQ(first.m_sGenre, "Christian Rock ");
            } },
        EdgeCase { "V1OnlyGenre200_Number",
            [](const QByteArray& a) { return a + V1Tag("T", "", "", "", 0, 200); }, nullptr,
            [](auto& first, auto&, auto&, auto&) { EXPECT_EQ(first.m_sGenre, "200"); } },
        EdgeCase { "V1OnlyGenre255_Empty",
            [](const QByteArray& a) { return a + V1Tag("T", "", "", "", 0, 255); }, nullptr,
            [](auto& first, auto&, auto&, auto&) { EXPECT_EQ(first.m_sGenre, ""); } },
        EdgeCase { "V2GenreText_AsStoredAndKeptOnWrite",
            [](const QByteArray& a) {
                return WithV23(
                    FrameV23("TCON", Latin1("(17)Rock")) + FrameV23("TYER", Latin1("2004")), a);
            },
            [](MP3TagExtractor& t) { t.SetTitle("New"); },
            [](auto& first, auto& again, auto&, auto& after) {
                // The genre text is passed on as stored: "(17)" is neither resolved nor removed,
                // and changing the title leaves the frame's bytes alone.
                EXPECT_EQ(first.m_sGenre, "(17)Rock");
                EXPECT_EQ(again.m_sGenre, "(17)Rock");
                EXPECT_EQ(FindFrameV23(after, "TCON").body, Latin1("(17)Rock"));
                EXPECT_EQ(FindFrameV23(after, "TYER").body, Latin1("2004"));
            } },
        EdgeCase { "GenreAndComposerWithV1Only_MembersOnly",
            [](const QByteArray& a) { return a + V1Tag("T", "", "", "", 0, 17); },
            [](MP3TagExtractor& t) {
                // With no ID3v2 tag in the file these two setters change just the members.
                // SetTitle behaves differently: on such a file it creates a tag, as a later entry
                // shows.
                t.SetGenre("Jazz");
                t.SetComposer("Someone");
            },
            [](auto& first, auto&, auto& before, auto& after) {
                EXPECT_EQ(first.m_sGenre, "Jazz");
                EXPECT_EQ(first.m_sComposer, "Someone");
                EXPECT_EQ(after, before);
            } },
        EdgeCase { "TrailingBlanksGo_LeadingStay",
            [](const QByteArray& a) {
                return WithV23(
                    FrameV23("TIT2", Latin1("  Title \r\n")) + FrameV23("TRCK", Latin1("3/12")), a);
            },
            nullptr,
            [](auto& first, auto&, auto&, auto&) {
                // Blanks in front stay, since only the end is trimmed. For the track, the number
                // is the part before the slash: "3/12" gives 3.
                EXPECT_EQ(first.m_sTitle, "  Title");
                EXPECT_EQ(first.m_sTrack, "3/12");
                EXPECT_EQ(first.m_nTrack, 3);
            } },
        EdgeCase { "SameText_FileUntouched",
            [](const QByteArray& a) { return WithV23(FrameV23("TIT2", Latin1("Same")), a); },
            [](MP3TagExtractor& t) {
                // Neither call may cause a write: the title is the same, and an empty publisher
                // has no frame that it could blank.
                t.SetTitle("Same");
                t.SetTagString(ID3FID_PUBLISHER, QString());
            },
            [](auto&, auto&, auto& before, auto& after) { EXPECT_EQ(after, before); } },
        EdgeCase { "PlainCommentPreferred_NumbersKept",
            [](const QByteArray& a) {
                // The comment with a description comes first in the tag, yet the one with an empty
                // description is the one to be read and changed.
                return WithV23(FrameV23("COMM", Comment("iTunNORM", " 00000"))
                        + FrameV23("COMM", Comment("", "Real")),
                    a);
            },
            [](MP3TagExtractor& t) { t.SetComment("New"); },
            [](auto& first, auto& again, auto&, auto& after) {
                EXPECT_EQ(first.m_sComment, "New");
                EXPECT_EQ(again.m_sComment, "New");
                // The last argument picks among frames of the same name, counted from 0. The
                // described comment must keep both its bytes and its place.
                EXPECT_EQ(FindFrameV23(after, "COMM", 0).body, Comment("iTunNORM", " 00000"));
                EXPECT_EQ(FindFrameV23(after, "COMM", 1).body, Comment("", "New"));
            } },
        EdgeCase { "OnlyNumbersComment_CommentAddedBeside",
            [](const QByteArray& a) {
                return WithV23(FrameV23("COMM", Comment("iTunNORM", " 00000")), a);
            },
            [](MP3TagExtractor& t) { t.SetComment("Words"); },
            [](auto&, auto& again, auto&, auto& after) {
                EXPECT_EQ(again.m_sComment, "Words");
                EXPECT_EQ(FindFrameV23(after, "COMM", 0).body, Comment("iTunNORM", " 00000"));
                // Skips the encoding byte and the three language letters, so the language is left
                // open. What remains is the empty description's terminator and the text, 1 + 5
                // bytes.
                EXPECT_EQ(FindFrameV23(after, "COMM", 1).body.mid(4), QByteArray("\0Words", 6));
            } },
        EdgeCase { "V1TagGetsTheTextsToo",
            [](const QByteArray& a) {
                return WithV23(FrameV23("TIT2", Latin1("Old")), a)
                    + V1Tag("Old", "", "", "", 7, 101);
            },
            [](MP3TagExtractor& t) {
                t.SetTitle("New title");
                t.SetArtist("Artist");
                t.SetAlbum("Album");
                t.SetComment("Comment");
                t.SetTagString(ID3FID_YEAR, "1999");
                t.SetTagString(ID3FID_CONTENTTYPE, "Jazz");
            },
            [](auto&, auto& again, auto&, auto& after) {
                // V1Tag fills in the year 2004, so the expected year is patched in at offset 93,
                // after "TAG" and three fields of 30 bytes. The track stays 7, and "Jazz" becomes
                // genre byte 8.
                EXPECT_EQ(after.right(128),
                    V1Tag("New title", "Artist", "Album", "Comment", 7, 8).replace(93, 4, "1999"));
                EXPECT_EQ(again.m_sAlbum, "Album");
                EXPECT_EQ(again.m_sYear, "1999");
                EXPECT_EQ(again.m_sGenre, "Jazz");
            } },
        EdgeCase { "V1OnlyTitle_MakesV23Tag",
            [](const QByteArray& a) { return a + V1Tag("Old", "", "", "", 0, 12); },
            [](MP3TagExtractor& t) { t.SetTitle("New"); },
            [](auto&, auto& again, auto&, auto& after) {
                // A file without an ID3v2 tag gets one of version 2.3. The ID3v1 title is changed
                // along with it, and the genre byte 12 stays.
                EXPECT_EQ(FindFrameV23(after, "TIT2").body, Latin1("New"));
                EXPECT_EQ(after.right(128), V1Tag("New", "", "", "", 0, 12));
                EXPECT_EQ(again.m_bHasV2Tag, 1);
            } },
        EdgeCase { "FramesOfBinRules_AddedAndKept",
            [](const QByteArray& a) {
                // The private frame contains a zero byte and therefore needs its length of 8
                // given. Both frames have to survive byte for byte, next to each other, while four
                // others are added.
                return WithV23(FrameV23("PRIV", QByteArray("owner\0\x01\x02", 8))
                        + FrameV23("TXXX", Latin1("x")),
                    a);
            },
            [](MP3TagExtractor& t) {
                t.SetTagString(ID3FID_PUBLISHER, "Publisher");
                t.SetTagString(ID3FID_LANGUAGE, "eng");
                t.SetTagString(ID3FID_YEAR, "1999");
                t.SetTagString(ID3FID_WWWUSER, "http://example.invalid/");
            },
            [](auto&, auto& again, auto&, auto& after) {
                EXPECT_TRUE(after.contains(FrameV23("PRIV", QByteArray("owner\0\x01\x02", 8))
                    + FrameV23("TXXX", Latin1("x"))));
                EXPECT_EQ(FindFrameV23(after, "TPUB").body, Latin1("Publisher"));
                EXPECT_EQ(FindFrameV23(after, "TLAN").body, Latin1("eng"));
                EXPECT_EQ(again.m_sYear, "1999");
                EXPECT_EQ(again.m_sURL, "http://example.invalid/");
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Texts in other scripts: stored as version 2.3 allows, read alike by GStreamer ----

struct ScriptCase {
    const char* name;
    const char* utf8;
    // The encoding byte expected in the file: 0 for Latin-1, 1 for UTF-16 with a byte-order mark.
    quint8 encoding;
};

class MP3TagScript : public MediaFixture, public ::testing::WithParamInterface<ScriptCase> { };

// Stores one text as title and comment, then reads it in three ways: from the raw frame, with a
// new extractor, and through GStreamer's tags. A mistake made alike in writing and reading would
// still show in the other two.
TEST_P(MP3TagScript, RoundTripsAndReadsAlikeInGStreamer)
{
    const ScriptCase& c = GetParam();
    const QString text = QString::fromUtf8(c.utf8);
    WriteAll(Path("a.mp3"), MakeMp3(m_dir.path(), { 44100, 1, 64, 1.0 }));
    {
        // There is no call to Free: leaving the block destroys the extractor, and that stores the
        // changes before the file is read.
        MP3TagExtractor tag;
        ASSERT_NE(tag.Init(Path("a.mp3")), 0);
        tag.SetTitle(text);
        tag.SetComment(text);
    }
    const QByteArray file = ReadAll(Path("a.mp3"));
    const QByteArray body = FindFrameV23(file, "TIT2").body;
    ASSERT_FALSE(body.isEmpty());
    EXPECT_EQ(quint8(body[0]), c.encoding);
    if (c.encoding == 1) {
        EXPECT_EQ(body.mid(1, 2), QByteArray("\xFF\xFE"));
    }
    EXPECT_EQ(DecodeBody(body), text);

    MP3TagExtractor again;
    ASSERT_NE(again.Init(Path("a.mp3")), 0);
    EXPECT_EQ(again.m_sTitle, text);
    EXPECT_EQ(again.m_sComment, text);
    const QMap<QString, QString> tags = DiscoveredTags(Path("a.mp3"));
    EXPECT_EQ(tags.value("title"), text);
    EXPECT_EQ(tags.value("comment"), text);
}

// Text stays in Latin-1 as long as each character fits one byte; the euro sign, U+20AC, does not.
// The last text needs a surrogate pair, two UTF-16 units for one character.
INSTANTIATE_TEST_SUITE_P(Texts, MP3TagScript,
    ::testing::Values(ScriptCase { "Latin1", "Caf\xC3\xA9 cr\xC3\xA8me", 0 },
        ScriptCase { "Euro", "5 \xE2\x82\xAC", 1 },
        ScriptCase { "Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1 },
        ScriptCase { "OutsideBmp", "smile \xF0\x9F\x98\x80", 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// --- Opening and releasing ------------------------------------------------------------

using MP3Tag = MediaFixture;

TEST_F(MP3Tag, ReadOnlyUse_KeepsBytesAndModificationTime)
{
    const QByteArray bytes = WithV23(FrameV23("TIT2", Latin1("Title")), MakeMp3(m_dir.path()));
    WriteAll(Path("a.mp3"), bytes);
    // Set well into the past, so that any write during the test would move the time visibly.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        // The file has to be open for its time to be set, and the block closes it again before
        // Init.
        QFile file(Path("a.mp3"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    MP3TagExtractor tag;
    ASSERT_NE(tag.Init(Path("a.mp3")), 0);
    EXPECT_EQ(tag.m_sTitle, "Title");
    EXPECT_EQ(tag.Free(), 1);
    EXPECT_EQ(ReadAll(Path("a.mp3")), bytes);
    EXPECT_EQ(QFileInfo(Path("a.mp3")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
}

TEST_F(MP3Tag, VbrWithoutSummary_LengthAndAverageFromTheFrames)
{
    // Loud first and silent after: the first frame's bit rate makes the length far too
    // short, as a guess from it would.
    const auto part = [&](const char* wave, double seconds) {
        // One file for each wave, so that the second part does not overwrite the first. Two
        // seconds come to int(88200 / 1024) = 86 buffers, about 1.997 seconds of sound.
        const QString path = Path(QStringLiteral("part-%1.mp3").arg(QLatin1String(wave)));
        // An ASSERT would not compile here, because it returns without a value and this lambda
        // returns the bytes.
        EXPECT_TRUE(
            RunPipeline(QStringLiteral("audiotestsrc wave=%1 num-buffers=%2 "
                                       "samplesperbuffer=1024 ! "
                                       "audio/x-raw,rate=44100,channels=1 ! lamemp3enc "
                                       "target=quality quality=2 ! filesink location=\"%3\"")
                            .arg(QLatin1String(wave))
                            .arg(int(seconds * 44100 / 1024))
                            .arg(path)));
        return ReadAll(path);
    };
    const QByteArray mp3 = part("white-noise", 2.0) + part("silence", 6.0);
    // Makes sure of the precondition: with either header present the length could be taken from
    // there, and the frames would not need to be walked.
    ASSERT_FALSE(mp3.contains("Xing"));
    ASSERT_FALSE(mp3.contains("Info"));
    WriteAll(Path("vbr.mp3"), mp3 + V1Tag("T", "", "", "", 0, 12));
    const double decoded = DecodedSeconds(Path("vbr.mp3"));
    // The two parts come to about 8 seconds. A decoder that stopped after the first one would give
    // a useless reference.
    ASSERT_GT(decoded, 7.5);

    MP3TagExtractor tag;
    ASSERT_NE(tag.Init(Path("vbr.mp3")), 0);
    EXPECT_NEAR(tag.m_nDuration, decoded, 1.0);
    // The 128 bytes of the ID3v1 tag are left out, as they are not audio. The average may be off
    // by a twentieth, 5 percent.
    const double average = double(mp3.size()) * 8 / decoded;
    EXPECT_NEAR(tag.m_nVBRBitrate, average, average / 20);
    EXPECT_EQ(tag.m_nEffectiveBitrate, tag.m_nVBRBitrate);
    EXPECT_EQ(tag.m_sBitrate, QString::asprintf("%i kbit/s (VBR)", tag.m_nVBRBitrate / 1000));
}

TEST_F(MP3Tag, NoMpegAudio_InitFailsAndFileUntouched)
{
    // The filler has no byte FF, with which an MPEG frame header starts, so no audio can be found
    // behind the valid tag.
    const QByteArray bytes = TagV2(3, FrameV23("TIT2", Latin1("Title"))) + QByteArray(5000, 'x');
    WriteAll(Path("a.mp3"), bytes);
    MP3TagExtractor tag;
    EXPECT_EQ(tag.Init(Path("a.mp3")), 0);
    EXPECT_FALSE(tag.isOK());
    tag.SetTitle("Other");
    // The setter had no open file to act on, so nothing is pending and Free reports success.
    EXPECT_EQ(tag.Free(), 1);
    EXPECT_EQ(ReadAll(Path("a.mp3")), bytes);
    EXPECT_EQ(tag.Init(Path("missing.mp3")), 0);
    EXPECT_EQ(tag.Init(m_dir.path()), 0);
}

// Uses one extractor for two files without Free in between. The second file has no tag at all, so
// any value still there could only come from the first.
TEST_F(MP3Tag, SecondInit_ClearsWhatTheFirstFileHad)
{
    const QByteArray audio = MakeMp3(m_dir.path(), { 22050, 1, 32, 1.0 });
    WriteAll(Path("tagged.mp3"),
        WithV23(FrameV23("TCON", Latin1("Jazz")) + FrameV23("TYER", Latin1("1999")), audio)
            + V1Tag("T", "", "", "", 4, 8));
    WriteAll(Path("bare.mp3"), audio);
    MP3TagExtractor tag;
    ASSERT_NE(tag.Init(Path("tagged.mp3")), 0);
    EXPECT_EQ(tag.m_sGenre, "Jazz");
    EXPECT_EQ(tag.m_nTrack, 4);
    ASSERT_NE(tag.Init(Path("bare.mp3")), 0);
    EXPECT_EQ(tag.m_sGenre, "");
    EXPECT_EQ(tag.m_sYear, "");
    EXPECT_EQ(tag.m_nYear, 0);
    EXPECT_EQ(tag.m_nTrack, 0);
    EXPECT_EQ(tag.m_bHasV1Tag, 0);
    EXPECT_EQ(tag.m_bHasV2Tag, 0);
}

TEST_F(MP3Tag, GrowingTag_RewritesFileKeepingAudioAndPermissions)
{
    const QByteArray audio = MakeMp3(m_dir.path());
    WriteAll(Path("a.mp3"), WithV23(FrameV23("TIT2", Latin1("Short")), audio));
    // A longer tag means writing the file anew, and a newly created file would not have these
    // permissions by itself.
    QFile::setPermissions(Path("a.mp3"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString longTitle(3000, u'x');
    {
        MP3TagExtractor tag;
        ASSERT_NE(tag.Init(Path("a.mp3")), 0);
        tag.SetTitle(longTitle);
        EXPECT_EQ(tag.Free(), 1);
    }
    const QByteArray after = ReadAll(Path("a.mp3"));
    EXPECT_EQ(AudioOf(after), audio);
    // QFile::permissions also reports what the current user may do, in separate flags. The mask
    // keeps owner, group and others, the ones that were set.
    const QFile::Permissions classes = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(Path("a.mp3")) & classes,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    MP3TagExtractor again;
    ASSERT_NE(again.Init(Path("a.mp3")), 0);
    EXPECT_EQ(again.m_sTitle, longTitle);

    // Three passes as download filing makes them: fill, blank, and again.
    for (const char* text : { "testyfilled", "", "x" }) {
        // A new extractor for each pass, so that each one starts from what the last left on disk.
        MP3TagExtractor pass;
        ASSERT_NE(pass.Init(Path("a.mp3")), 0);
        pass.SetTagString(ID3FID_COMPOSER, text);
        EXPECT_EQ(pass.Free(), 1);
    }
    const QByteArray last = ReadAll(Path("a.mp3"));
    EXPECT_EQ(last.size(), after.size()); // the padding took every change
    EXPECT_EQ(AudioOf(last), audio);
    EXPECT_EQ(FindFrameV23(last, "TCOM").body, Latin1("x"));
}

TEST_F(MP3Tag, LyricsBeforeV1Tag_Detected)
{
    const QByteArray audio = MakeMp3(m_dir.path(), { 22050, 1, 32, 1.0 });
    // The lyrics block has to end right before the ID3v1 tag. This file is opened first, so the
    // second Init also shows that the flag is cleared again.
    WriteAll(Path("lyrics.mp3"),
        audio + "LYRICSBEGININD00003110000011LYRICS200" + V1Tag("T", "", "", "", 0, 1));
    WriteAll(Path("plain.mp3"), audio + V1Tag("T", "", "", "", 0, 1));
    MP3TagExtractor tag;
    ASSERT_NE(tag.Init(Path("lyrics.mp3")), 0);
    EXPECT_EQ(tag.m_bHasLyrics, 1);
    ASSERT_NE(tag.Init(Path("plain.mp3")), 0);
    EXPECT_EQ(tag.m_bHasLyrics, 0);
}

TEST_F(MP3Tag, GenreWritten_V1ByteFollows)
{
    const QByteArray audio = MakeMp3(m_dir.path(), { 22050, 1, 32, 1.0 });
    // Names match without regard to case and to the blank at the end of list entry 141, and "(17)"
    // is taken as a number. An unknown name and a number outside the list both give 12, and an
    // empty text gives 255. The files start with byte 0, which no case expects, so an unchanged
    // byte fails.
    const struct {
        const char* genre;
        int byte;
    } cases[] = { { "Jazz", 8 }, { "classic rock", 1 }, { "Christian Rock", 141 }, { "(17)", 17 },
        { "Podcast", 12 }, { "(200)", 12 }, { "", 255 } };
    for (const auto& c : cases) {
        WriteAll(Path("a.mp3"),
            WithV23(FrameV23("TCON", Latin1("Blues")), audio) + V1Tag("T", "", "", "", 1, 0));
        {
            MP3TagExtractor tag;
            ASSERT_NE(tag.Init(Path("a.mp3")), 0);
            tag.SetTagString(ID3FID_CONTENTTYPE, c.genre);
        }
        // The genre is the last byte of an ID3v1 tag and so of the file.
        EXPECT_EQ(quint8(ReadAll(Path("a.mp3")).back()), c.byte) << c.genre;
    }
}

TEST_F(MP3Tag, FrameLookup_SaysWhyTextIsMissing)
{
    // The title frame holds just its encoding byte, and the flag on the album frame marks it as
    // compressed. There is no composer frame, so the three lookups below fail for three different
    // reasons.
    WriteAll(Path("a.mp3"),
        WithV23(FrameV23("TIT2", Latin1("")) + FrameV23("TALB", Latin1("x"), 0x0080),
            MakeMp3(m_dir.path(), { 22050, 1, 32, 1.0 })));
    TagProbe tag;
    ASSERT_NE(tag.Init(Path("a.mp3")), 0);
    QString text;
    // The result is 0 for each kind of failure; the reason is told by the bracketed text alone.
    EXPECT_EQ(tag.IsTagStringGetable(ID3FID_TITLE, text), 0);
    EXPECT_EQ(text, "[Empty]");
    EXPECT_EQ(tag.IsTagStringGetable(ID3FID_ALBUM, text), 0); // compressed
    EXPECT_EQ(text, "[Error]");
    EXPECT_EQ(tag.IsTagStringGetable(ID3FID_COMPOSER, text), 0);
    EXPECT_EQ(text, "[Not Found]");
}

TEST(MP3TagText, Utf8ConversionsAreStandard)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The character becomes one four-byte sequence. Converting its two UTF-16 units separately
    // would give six bytes that are not valid UTF-8.
    EXPECT_EQ(UnicodeToUTF8(smile), QByteArray("\xF0\x9F\x98\x80"));
    EXPECT_EQ(UnicodeToUTF8(QString::fromUtf8("\xC3\xA9")), QByteArray("\xC3\xA9"));
    EXPECT_EQ(UTF8ToUnicode("\xF0\x9F\x98\x80", 4), smile);
    // C3 announces a second byte that the given length cuts off, so U+FFFD takes its place and the
    // letters before it are kept.
    EXPECT_EQ(UTF8ToUnicode("ab\xC3", 3), QString::fromUtf8("ab\xEF\xBF\xBD"));
    // A null pointer gives an empty string even though the length says 3.
    EXPECT_EQ(UTF8ToUnicode(nullptr, 3), QString());
}
