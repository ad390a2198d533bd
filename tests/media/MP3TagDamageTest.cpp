/*
 * Changes tags in damaged MP3 files and from two threads at once, and checks that the audio bytes
 * come through. In the damage table Init decides whether a file opens, the setters run regardless,
 * and Free stores the change, refuses it or has nothing to do; the file is then compared with its
 * earlier bytes. The thread test relies on each extractor storing its change when it is destroyed.
 */
#include "MediaTestSupport.h"

#include "media/MP3TagExtractor.h"

#include <QDir>
#include <QFile>
#include <thread>

using namespace MediaTest;

// --- Damaged tags: no crash, and a change never costs an audio byte --------------------

struct DamageCase {
    const char* file;
    bool opens; // MPEG audio is found
    // False where the tag cannot be rewritten safely: the file stays as it is.
    bool writable;
};

class MP3TagDamage : public MediaFixture, public ::testing::WithParamInterface<DamageCase> { };

TEST_P(MP3TagDamage, TitleChangeKeepsEveryAudioByte)
{
    const DamageCase& c = GetParam();
    const QString path = Path("a.mp3");
    ASSERT_TRUE(QFile::copy(QStringLiteral(LUMVIO_TEST_DATA "/mp3tag/") + c.file, path));
    const QByteArray before = ReadAll(path);

    MP3TagExtractor tag;
    EXPECT_EQ(tag.Init(path) != 0, c.opens);
    tag.SetTitle("Changed");
    tag.SetGenre("Genre");
    // Free gives 1 both for a stored change and after a failed Init, when there is nothing to
    // store.
    const int written = tag.Free();
    const QByteArray after = ReadAll(path);
    if (!c.opens || !c.writable) {
        EXPECT_EQ(after, before);
        EXPECT_EQ(written, c.opens ? 0 : 1); // a refused write is reported
        return;
    }
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(after.endsWith(before.mid(TagSizeOf(before))));
    MP3TagExtractor again;
    ASSERT_NE(again.Init(path), 0);
    EXPECT_EQ(again.m_sTitle, "Changed");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MP3TagDamage,
    ::testing::Values(DamageCase { "size-past-end.mp3", false, false },
        DamageCase { "size-into-audio.mp3", true, false },
        DamageCase { "bad-syncsafe.mp3", true, false },
        DamageCase { "frame-past-tag.mp3", true, false },
        DamageCase { "bogus-extended-header.mp3", true, false },
        DamageCase { "bad-encoding-byte.mp3", true, false },
        DamageCase { "short-v1.mp3", true, true }),
    [](const auto& info) {
        // Test names cannot hold dots or hyphens: "short-v1.mp3" becomes "shortv1".
        std::string name = info.param.file;
        name.erase(name.find('.'));
        std::erase(name, '-');
        return name;
    });

// --- Two threads on one file -------------------------------------------------------------

using MP3TagThreads = MediaFixture;

// Each thread changes one frame and has to carry the other's latest text along; a stale copy
// written back would undo a change. Both end at round 25 with 1000 letters 'z', 25 places after
// 'a'.
TEST_F(MP3TagThreads, ChangesOfBothThreadsArriveWhole)
{
    const QByteArray audio = MakeMp3(m_dir.path(), { 22050, 1, 32, 1.0 });
    const QString path = Path("a.mp3");
    WriteAll(path, audio);
    constexpr int Rounds = 25;
    const auto writer = [&](ID3_FrameID frame) {
        for (int i = 1; i <= Rounds; ++i) {
            MP3TagExtractor tag;
            if (!tag.Init(path))
                continue;
            // Every round makes the tag grow, so each write is a whole new file.
            tag.SetTagString(frame, QString(i * 40, QChar(u'a' + i % 26)));
        }
    };
    std::thread first(writer, ID3FID_TITLE);
    std::thread second(writer, ID3FID_ALBUM);
    // The threads use locals of this test by reference and must end before it does.
    first.join();
    second.join();

    const QByteArray after = ReadAll(path);
    EXPECT_TRUE(after.endsWith(audio));
    MP3TagExtractor tag;
    ASSERT_NE(tag.Init(path), 0);
    EXPECT_EQ(tag.m_sTitle, QString(Rounds * 40, QChar(u'a' + Rounds % 26)));
    EXPECT_EQ(tag.m_sAlbum, QString(Rounds * 40, QChar(u'a' + Rounds % 26)));
}
