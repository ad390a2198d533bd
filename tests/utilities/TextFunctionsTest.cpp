/*
 * Pins down the small text helpers by pairing literal inputs with exact results: parameter
 * parsing, address and file kind tests, size and duration formatting, blank clean-up and the
 * string scrambler. The tests share no state and touch no files.
 */
#include "utilities/Utility.h"

#include <gtest/gtest.h>

namespace {

TEST(UtilityText, InterpretParams_ReadsPairsAfterQuestionMark)
{
    QMap<QString, QString> params;
    // Both %20 and + turn into a blank.
    Utility::InterpretParams("cmd?a=1&b=x%20y+z", &params);
    EXPECT_EQ(params.value("a"), "1");
    EXPECT_EQ(params.value("b"), "x y z");

    params.clear();
    // Without a question mark the whole text is read as pairs, so a bare command such as "cmd"
    // gives none.
    Utility::InterpretParams("a=1", &params);
    EXPECT_EQ(params, (QMap<QString, QString> { { "a", "1" } }));

    params.clear();
    Utility::InterpretParams("cmd", &params);
    EXPECT_TRUE(params.isEmpty());

    params.clear();
    // A last name without an equals sign is dropped.
    Utility::InterpretParams("cmd?a=1&b", &params);
    EXPECT_EQ(params, (QMap<QString, QString> { { "a", "1" } }));

    params.clear();
    // The first name runs up to the next equals sign, across the ampersand, and gets an empty
    // value; the pair b=2 is still found.
    Utility::InterpretParams("cmd?a&b=2", &params);
    EXPECT_EQ(params, (QMap<QString, QString> { { "a&b", "" }, { "b", "2" } }));
}

TEST(UtilityText, InterpretParams_LaterNameWinsAndMapIsNotCleared)
{
    QMap<QString, QString> params { { "keep", "k" } };
    // Names are case-sensitive, so x and X stay apart. Entries from before the call survive, so a
    // caller that wants just the new pairs must clear the map.
    Utility::InterpretParams("cmd?x=1&X=2&x=3", &params);
    EXPECT_EQ(params, (QMap<QString, QString> { { "keep", "k" }, { "x", "3" }, { "X", "2" } }));
}

TEST(UtilityText, IsValidWebAddress_TestsTheBeginning)
{
    // Outer blanks and letter case are ignored. A matching beginning is enough, as "httpfoo"
    // shows, but "www" alone is too short.
    EXPECT_EQ(Utility::IsValidWebAddress("  WWW.example.com"), 1);
    EXPECT_EQ(Utility::IsValidWebAddress("httpfoo"), 1);
    EXPECT_EQ(Utility::IsValidWebAddress("ftp://x"), 1);
    EXPECT_EQ(Utility::IsValidWebAddress("mms://x"), 0);
    EXPECT_EQ(Utility::IsValidWebAddress("www"), 0);
}

TEST(UtilityText, Int2ByteSize_FormatsKilobytesAndMegabytes)
{
    EXPECT_EQ(Utility::Int2ByteSize(-5), "");
    EXPECT_EQ(Utility::Int2ByteSize(1023), "");
    EXPECT_EQ(Utility::Int2ByteSize(1024), "1 KBs");
    // Kilobytes are cut, not rounded: 1048575 / 1024 is 1023.99.
    EXPECT_EQ(Utility::Int2ByteSize(1048575), "1023 KBs");
    EXPECT_EQ(Utility::Int2ByteSize(1048576), "1.0 MBs");
    EXPECT_EQ(Utility::Int2ByteSize(1572864), "1.5 MBs");
    // 5LL keeps the product, 5368709120, from overflowing a 32-bit int.
    EXPECT_EQ(Utility::Int2ByteSize(5LL * 1024 * 1048576), "5120.0 MBs");
}

TEST(UtilityText, Int2Duration_FormatsMinutesAndHours)
{
    EXPECT_EQ(Utility::Int2Duration(0), "");
    EXPECT_EQ(Utility::Int2Duration(59), "0:59");
    EXPECT_EQ(Utility::Int2Duration(60), "1:00");
    // Hours appear from 61 minutes on, so one full hour still reads 60:00.
    EXPECT_EQ(Utility::Int2Duration(3600), "60:00");
    EXPECT_EQ(Utility::Int2Duration(3659), "60:59");
    EXPECT_EQ(Utility::Int2Duration(3660), "1:01:00");
    EXPECT_EQ(Utility::Int2Duration(7322), "2:02:02");
}

TEST(UtilityText, ClearWhiteSpaces_CollapsesRunsAndTrimsRight)
{
    // The leading run shrinks to one blank but stays, while the trailing one goes.
    EXPECT_EQ(Utility::ClearWhiteSpaces("\r\n a\t\tb  c \n"), " a b c");
    EXPECT_EQ(Utility::ClearWhiteSpaces(""), "");
}

TEST(UtilityText, GetFileExtension_CutsQueryAndLowerCases)
{
    EXPECT_EQ(Utility::GetFileExtension("http://a.example/show.MP3?x=1.2"), "mp3");
    // The text after the last dot is taken even when a slash follows it.
    EXPECT_EQ(Utility::GetFileExtension("/home/u/my.folder/file"), "folder/file");
    EXPECT_EQ(Utility::GetFileExtension("noextension"), "");
}

TEST(UtilityText, FileKinds_TestTheWholeText)
{
    EXPECT_EQ(Utility::IsImageFile("cover.JPG"), 1);
    // Unlike GetFileExtension, this test does not cut off a query.
    EXPECT_EQ(Utility::IsImageFile("cover.jpg?size=2"), 0);
    EXPECT_EQ(Utility::IsImageFile("cover"), 0);
    EXPECT_EQ(Utility::IsNotPlayableFile("notes.PDF"), 1);
    EXPECT_EQ(Utility::IsNotPlayableFile("show.mp3"), 0);
}

TEST(UtilityText, Scrambler_RoundTripsEveryText)
{
    EXPECT_EQ(Utility::EncriptString(""), "::[");
    EXPECT_EQ(Utility::DecriptString("::["), "");
    EXPECT_EQ(Utility::DecriptString("secret"), "");
    EXPECT_EQ(Utility::DecriptString("x::[abc"), "");

    // Every seventh 16-bit value, including zero and unpaired surrogate halves. The steps end at
    // 65534, so 0xFFFF is added by hand.
    QString all;
    for (int c = 0; c <= 0xFFFF; c += 7)
        all += QChar(static_cast<ushort>(c));
    all += QChar(0xFFFF);
    for (const QString& text : { QString("p4ssw0rd with a long tail of letters"), all }) {
        const QString scrambled = Utility::EncriptString(text);
        EXPECT_TRUE(scrambled.startsWith("::["));
        EXPECT_NE(scrambled.mid(3), text);
        EXPECT_EQ(Utility::DecriptString(scrambled), text);
    }
    EXPECT_EQ(Utility::IsStringEncripted(Utility::EncriptString("x")), 0);
    EXPECT_EQ(Utility::EncriptChar('a', 'b'), 0);
    EXPECT_EQ(Utility::DecriptChar('a', 'b'), 0);
}

} // namespace
