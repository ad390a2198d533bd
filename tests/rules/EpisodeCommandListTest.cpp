#include "controller/EpisodeCommandList.h"

#include <gtest/gtest.h>

namespace {

struct FieldCase {
    const char* name;
    QString value;
};

class EpisodeCommandFieldTest : public testing::TestWithParam<FieldCase> { };

} // namespace

// Every value comes back as written, whatever separators or escape names it holds.
TEST_P(EpisodeCommandFieldTest, RoundTrip_ValueComesBackUnchanged)
{
    const QString value = GetParam().value;
    const QList<EpisodeCommandRecord> records {
        { QStringLiteral("*.mp3"), value, value, 1 },
        { QStringLiteral("*.ogg"), QString(), value, 0 },
    };
    const QString text = EpisodeCommandList::Encode(records);
    EXPECT_EQ(EpisodeCommandList::Decode(text), records) << text.toStdString();
    EXPECT_EQ(EpisodeCommandList::UnescapeField(EpisodeCommandList::EscapeField(value)), value);
}

INSTANTIATE_TEST_SUITE_P(Values, EpisodeCommandFieldTest,
    testing::Values(FieldCase { "Empty", QString() }, FieldCase { "Hash", QStringLiteral("#") },
        FieldCase { "HashInside", QStringLiteral("a # b") },
        FieldCase { "PipeAndAt", QStringLiteral("tar cf - a|gzip > x@y") },
        FieldCase { "EscapeNamesLiterally", QStringLiteral("echo &at; &pipe; &amp; &#35;") },
        FieldCase { "AmpersandAlone", QStringLiteral("a & b &&c &x;") },
        FieldCase { "TrailingAmpersand", QStringLiteral("a&") },
        FieldCase { "OnlySeparators", QStringLiteral("|@|@") },
        FieldCase { "Long", QString(200, u'x') + QStringLiteral("|@&at;") },
        FieldCase { "NonAscii", QStringLiteral("\u00e9cho \u4e2d \"quoted arg\"") }),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(EpisodeCommandListTest, Decode_OlderListsReadAsBefore)
{
    // Written before "&amp;" existed: "&at;" and "&pipe;" were the only escapes, "#" the
    // empty value, and any other "&" was kept as it was.
    const QList<EpisodeCommandRecord> records = EpisodeCommandList::Decode(
        QStringLiteral("*.mp3|2|run a&pipe;b x&at;y & z|1@*.MOV|#|#|0@*.ogg|/m&at;x|#|yes@"));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0],
        (EpisodeCommandRecord {
            QStringLiteral("*.mp3"), QStringLiteral("2"), QStringLiteral("run a|b x@y & z"), 1 }));
    EXPECT_EQ(records[1], (EpisodeCommandRecord { QStringLiteral("*.MOV"), {}, {}, 0 }));
    EXPECT_EQ(records[2],
        (EpisodeCommandRecord { QStringLiteral("*.ogg"), QStringLiteral("/m@x"), {}, 0 }));
}

TEST(EpisodeCommandListTest, Decode_SkipsMalformedRecordsAndCollapsesSeparatorRuns)
{
    const QList<EpisodeCommandRecord> records = EpisodeCommandList::Decode(
        QStringLiteral("@@*.a|1|1@*.b||0|#||1@@*.c|0|x|1|extra@*.d|0|cmd|0"));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].m_sFileType, QStringLiteral("*.b"));
    EXPECT_EQ(records[0].m_sSecond, QStringLiteral("0"));
    EXPECT_EQ(records[0].m_bAddToPlaylist, 1);
    EXPECT_EQ(records[1].m_sCommand, QStringLiteral("cmd"));
    EXPECT_TRUE(EpisodeCommandList::Decode(QString()).isEmpty());
    EXPECT_TRUE(EpisodeCommandList::Encode({}).isEmpty());
}

TEST(EpisodeCommandListTest, Encode_KeepsEveryRecordAfterTheOther)
{
    EXPECT_EQ(
        EpisodeCommandList::Encode({ { QStringLiteral("*.mp3"), QStringLiteral("1"), QString(), 0 },
            { QStringLiteral("*.m4a"), QString(), QStringLiteral("a|b"), 1 },
            { QStringLiteral("*.x|y"), QString(), QString(), 0 } }),
        QStringLiteral("*.mp3|1|#|0@*.m4a|#|a&pipe;b|1@"));
}

TEST(EpisodeCommandListTest, NormalizeFileType_LowerCasesAndRefusesUnstorableTypes)
{
    struct Case {
        const char* typed;
        const char* stored;
    };
    for (const Case& c : { Case { "*.MP3", "*.mp3" }, Case { " *.mov ", "*.mov" },
             Case { "*.tar.gz", "*.tar.gz" }, Case { "*.", "" }, Case { "mp3", "" },
             Case { ".mp3", "" }, Case { "*.m p3", "" }, Case { "*.a|b", "" }, Case { "*.a@b", "" },
             Case { "*.a&b", "" }, Case { "*.#", "" }, Case { "*.*", "" }, Case { "*.mp?", "" } })
        EXPECT_EQ(EpisodeCommandList::NormalizeFileType(QString::fromUtf8(c.typed)),
            QString::fromUtf8(c.stored))
            << c.typed;
}
