/*
 * Checks how text files are written, read and decoded, comparing exact bytes on disk with the text
 * read back. Files come from SaveIntoFile_wUTF8 or, where a test needs bytes of its own choosing,
 * from WriteBytes. They are read by ReadFile_wUTF8, which takes them as UTF-8 and keeps a byte
 * order mark, or by ReadFileContent, which picks the charset from the mark or the XML declaration
 * and drops the mark. The later tests cover the charset table and converter behind that choice,
 * and the log writer. Tests that write files do so in a temporary folder of their own.
 */
#include "utilities/Utility.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// An empty result stands for a file that is empty as well as for one that could not be opened, so
// a test that cares must check existence separately.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE leaves just this helper, so after a failed open the calling test is marked failed
// but runs on. The QFile destructor closes the file, so the bytes are there for a reader once the
// call returns.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString Fixture(const char* name)
{
    return QStringLiteral(LUMVIO_TEST_DATA "/utilities/") + QLatin1String(name);
}

// One character outside the 16-bit range, so the QString holds two units, 0xD83D and 0xDE00.
const QString Emoji = QString::fromUcs4(U"\U0001F600");

} // namespace

TEST(TextFiles, Writer_EncodesEachRangeAndSurrogatePairAsFourBytes)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    // 0xD83D is 1101 100000 111101 in binary, which the three-byte form spreads over ED, A0 and
    // BD.
    const QString loneHigh(QChar(0xD83D));
    const Case cases[] = {
        { QString::fromUtf16(u"a\u00E9\u20AC"), QByteArray("\x61\xC3\xA9\xE2\x82\xAC") },
        { QString(QChar(0x7F)), QByteArray("\x7F") },
        { Emoji, QByteArray("\xF0\x9F\x98\x80") },
        // a half without its partner keeps the three-byte form
        { loneHigh + "x", QByteArray("\xED\xA0\xBDx") },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString path = dir.filePath("out.txt");
        // The third argument, 1, replaces the content, so each case can reuse the same file; the
        // fourth, 0, asks for no byte order mark.
        Utility::SaveIntoFile_wUTF8(path, c.text, 1, 0);
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.text.toStdString();
    }
}

TEST(TextFiles, Writer_ByteOrderMarkOnlyAtStartOfNewOrEmptyFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");

    // A requested mark is written even when there is no text, leaving a file of exactly three
    // bytes.
    Utility::SaveIntoFile_wUTF8(path, QString(), 1, 1);
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF"));

    // Overwriting without the mark also removes the one left by the previous call.
    Utility::SaveIntoFile_wUTF8(path, "ab", 1, 0);
    Utility::SaveIntoFile_wUTF8(path, "cd", 0, 1); // appending to content: no mark
    EXPECT_EQ(ReadBytes(path), QByteArray("abcd"));

    Utility::SaveIntoFile_wUTF8(path, "x", 1, 1); // overwrite truncates and marks
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBFx"));

    const QString missing = dir.filePath("new.txt");
    Utility::SaveIntoFile_wUTF8(missing, "y", 0, 1); // append to a missing file creates it
    EXPECT_EQ(ReadBytes(missing), QByteArray("\xEF\xBB\xBFy"));

    const QString empty = dir.filePath("empty.txt");
    // A file that exists with zero length counts as new, so appending to it still puts the mark
    // first.
    WriteBytes(empty, QByteArray());
    Utility::SaveIntoFile_wUTF8(empty, "z", 0, 1);
    EXPECT_EQ(ReadBytes(empty), QByteArray("\xEF\xBB\xBFz"));
}

TEST(TextFiles, Writer_UnwritableFolderFailsSilently)
{
    QTemporaryDir dir;
    // The writer does not create missing parent folders. It reports nothing to the caller, so the
    // absent file is the one sign of the failure.
    Utility::SaveIntoFile_wUTF8(dir.filePath("no/such/folder/f.txt"), "x", 1, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder/f.txt")));
}

TEST(TextFiles, Utf8Reader_KeepsMarkAndReadsBothSurrogateForms)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    const QString text = QStringLiteral("K\u00F6ln \u20AC ") + Emoji + " end";
    Utility::SaveIntoFile_wUTF8(path, text, 1, 1);
    // The mark comes back as the character U+FEFF here, and a caller of this reader has to expect
    // it; ReadFileContent removes it.
    EXPECT_EQ(Utility::ReadFile_wUTF8(path), QChar(0xFEFF) + text);
    EXPECT_EQ(Utility::ReadFileContent(path), text);

    // the older writer's pair of three-byte sequences
    WriteBytes(path, QByteArray("\xED\xA0\xBD\xED\xB8\x80!"));
    // ED A0 BD gives 0xD83D and ED B8 80 gives 0xDE00. Stored side by side, these two units are
    // the same string as the emoji read from its four-byte form.
    EXPECT_EQ(Utility::ReadFile_wUTF8(path), Emoji + "!");
    // The mark makes ReadFileContent take the bytes as UTF-8. That route must accept the paired
    // form too, which a strict UTF-8 decoder would refuse.
    WriteBytes(path, QByteArray("\xEF\xBB\xBF<\xED\xA0\xBD\xED\xB8\x80>"));
    EXPECT_EQ(Utility::ReadFileContent(path), "<" + Emoji + ">");
}

TEST(TextFiles, Utf8Reader_StrayBytesSkippedCutSequenceTakesZeros)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    // The literal is split because "\x80b" would be read as one hex escape, b being a hex digit.
    // The lone 80 is skipped. C3 lacks its second byte, which counts as zero: the low five bits of
    // C3 are 3, and 3 shifted left by 6 is 0xC0.
    WriteBytes(path,
        QByteArray("a\x80"
                   "b\xC3"));
    EXPECT_EQ(Utility::ReadFile_wUTF8(path), QStringLiteral("ab\u00C0"));
    EXPECT_EQ(Utility::ReadFile_wUTF8(dir.filePath("missing.txt")), QString());
    EXPECT_EQ(Utility::ReadFileContent(dir.filePath("missing.txt")), QString());
}

TEST(TextFiles, Readers_StopEachChunkAtNulByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    // The NUL at offset 5 hides the rest of its chunk, and "tail" starts at offset 10000. The
    // expected text therefore fixes the chunk size at 10000 bytes: a smaller chunk would let more
    // of the a's through, a larger one would lose "tail".
    QByteArray bytes(10000, 'a');
    bytes[5] = '\0';
    bytes += "tail";
    WriteBytes(path, bytes);
    EXPECT_EQ(Utility::ReadFile_wUTF8(path), QString("aaaaatail"));
}

TEST(TextFiles, DetectingReader_DecodesFixturesByDeclaredCharset)
{
    struct Case {
        const char* file;
        QString expected;
    };
    const Case cases[] = {
        { "latin1.xml", QStringLiteral("Café à Zürich") },
        { "windows1251.xml", QStringLiteral("Привет, мир") },
        { "iso8859-2.xml", QStringLiteral("Zażółć gęślą jaźń") },
        { "shiftjis.xml", QStringLiteral("日本語のテキスト") },
        { "koi8r.xml", QStringLiteral("Съешь же ещё") },
        { "utf8-nobom.xml", QStringLiteral("naïve ☕ text") }, // "UTF-8" in capitals
        { "utf8-bom.xml", QStringLiteral("naïve ☕ text") }, // the mark wins over "iso-8859-1"
    };
    // The dot does not match a line break, so each fixture needs its <t> element on one line.
    // Without a match captured(1) is empty and the comparison fails.
    const QRegularExpression element("<t>(.*)</t>");
    for (const Case& c : cases) {
        const QString text = Utility::ReadFileContent(Fixture(c.file));
        EXPECT_FALSE(text.startsWith(QChar(0xFEFF))) << c.file;
        EXPECT_EQ(element.match(text).captured(1), c.expected) << c.file;
    }
}

TEST(TextFiles, DetectingReader_UndeclaredTextIsWindows1252)
{
    // The curly quotes, the dash and the euro sign tell Windows-1252 from Latin-1, which has
    // control characters at those byte values.
    EXPECT_EQ(Utility::ReadFileContent(Fixture("windows1252.txt")),
        QStringLiteral("He said “quoted” and ‘single’ — 5 €\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath("f.xml");
    struct Case {
        QByteArray bytes;
        QString expected;
    };
    // In the first case C3 A9 would be one é if the declaration counted; two characters show that
    // it was ignored. An unknown charset name falls back to Windows-1252 in the same way, where E9
    // is é.
    const Case cases[] = {
        // the declaration counts only in lower case with a blank after "<?xml"
        { "<?XML VERSION=\"1.0\" ENCODING=\"UTF-8\"?>\xC3\xA9", QStringLiteral("\u00C3\u00A9") },
        { "<?xml version=\"1.0\" encoding=\"x-unknown\"?>\xE9", QStringLiteral("\u00E9") },
        { "\xEF\xBB\xBF", QStringLiteral("\u00EF\u00BB\u00BF") }, // three bytes are not a mark
        // a byte that Windows-1252 leaves undefined is replaced, the rest kept
        { "a\x81z", QStringLiteral("a\uFFFDz") },
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        const QString text = Utility::ReadFileContent(path);
        // The first two cases keep their declaration in the text, so just the end is compared.
        EXPECT_TRUE(text.endsWith(c.expected)) << c.bytes.toStdString();
    }
}

TEST(TextFiles, GetCodePage_LowerCasesButDoesNotTrim)
{
    EXPECT_EQ(Utility::GetCodePage("UTF-8"), 65001u);
    EXPECT_EQ(Utility::GetCodePage("uTf-8"), 65001u);
    // Zero means an unknown name. A single leading blank is enough for that, so callers have to
    // trim first.
    EXPECT_EQ(Utility::GetCodePage(" utf-8"), 0u);
    EXPECT_EQ(Utility::GetCodePage(""), 0u);
    EXPECT_EQ(Utility::GetCodePage("latin1"), 28591u);
    EXPECT_EQ(Utility::GetCodePage("Shift_JIS"), 932u);
    EXPECT_EQ(Utility::GetCodePage("cp037"), 37u);
    EXPECT_EQ(Utility::GetCodePage("x-unicode-2-0-utf-8"), 65001u);
}

TEST(TextFiles, CharsetTable_EveryConverterNameOpensInIconv)
{
    int rows = 0;
    // The table ends at a row with an empty name, not at a known length. Code pages for which
    // GetIconvName gives nothing are passed over.
    for (const Utility::CharsetCodePage* p = Utility::CharsetCodePageTable; p->m_szName[0]; ++p) {
        ++rows;
        QString text;
        if (Utility::GetIconvName(p->m_nCodePage)) {
            EXPECT_TRUE(Utility::ConvertFromCodePage("abc", p->m_nCodePage, text)) << p->m_szName;
        }
    }
    // The named rows are 0 to 406, so index 407 is the closing row and its code page must be 0.
    EXPECT_EQ(rows, 407);
    EXPECT_EQ(Utility::CharsetCodePageTable[407].m_nCodePage, 0u);
}

TEST(TextFiles, ConvertFromCodePage_StatefulAndMultiByteEncodings)
{
    QString text;
    // ESC $ B switches to two-byte characters and ESC ( B back to ASCII, so the decoder must carry
    // its state along. The final "!" shows that it switched back.
    ASSERT_TRUE(Utility::ConvertFromCodePage(
        QByteArray("\x1B$B$3$s$K$A$O\x1B(B!"), Utility::GetCodePage("iso-2022-jp"), text));
    EXPECT_EQ(text, QStringLiteral("こんにちは!"));
    // a double-byte character cut at the end is replaced, not dropped with its text
    ASSERT_TRUE(Utility::ConvertFromCodePage(QByteArray("ok\x82"), 932, text));
    // 0x82 opens a double-byte character in code page 932. The same variable held the Japanese
    // text before, so this also shows that the output is replaced and not appended to.
    EXPECT_EQ(text, QStringLiteral("ok\uFFFD"));
    EXPECT_FALSE(Utility::ConvertFromCodePage("abc", 57002, text)); // no converter here
}

TEST(TextFiles, EmojiRoundTripThroughWriterAndBothReaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    const QString text = Emoji + QStringLiteral(" \U0001F3A7 podcast \U0001F30D");
    Utility::SaveIntoFile_wUTF8(path, text, 1, 0);
    EXPECT_EQ(ReadBytes(path), text.toUtf8()); // standard UTF-8, readable by anyone
    EXPECT_EQ(Utility::ReadFile_wUTF8(path), text);
    // Without a mark or this declaration ReadFileContent would take the bytes as Windows-1252 and
    // break up the emoji.
    Utility::SaveIntoFile_wUTF8(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + text, 1, 0);
    EXPECT_TRUE(Utility::ReadFileContent(path).endsWith(text));
}

TEST(TextFiles, KeepLog_AppendsTimeStampedLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Dump.log");
    Utility::KeepLog(path, "first");
    Utility::KeepLog(path, "second");
    // Both log lines end with a line feed, so splitting gives a third, empty part.
    const QStringList lines = QString::fromUtf8(ReadBytes(path)).split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The time differs on each run, so the pattern checks just the layout of the digits.
    const QRegularExpression form(R"(^\d\d:\d\d:\d{4}:\d\d:\d\d : (first|second)$)");
    EXPECT_TRUE(form.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" : second"));
    EXPECT_FALSE(ReadBytes(path).startsWith("\xEF\xBB\xBF"));
}
