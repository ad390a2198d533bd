/*
 * Checks how SafeShell passes text from outside to programs, the file system and the desktop. Pure
 * functions run through tables of input and expected result. For started commands a helper program
 * writes the arguments it received to a file; the tests wait for that file and compare it, which
 * shows what really arrived after splitting and starting. Links go to a LinkCatcher registered in
 * place of the desktop's handlers, so no browser or mail program opens. The path checks work on
 * real folders and symbolic links in a temporary directory.
 */
#include "platform/SafeShell.h"

#include "common/ArgWriterOutput.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace {

using Placeholders = QHash<QString, QString>;

// Looks every 20 ms, because a started program writes its file in its own time. After 20 seconds
// it gives up and returns false, so a program that never started fails the test instead of hanging
// it.
bool WaitForFile(const QString& path)
{
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// QDesktopServices calls its handler by method name, so Open has to be invokable and the class
// needs Q_OBJECT. As it is declared in a .cpp file, the generated moc code is included at the end.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Open(const QUrl& url) { m_opened.append(url.toString()); }
    QStringList m_opened;
};

} // namespace

TEST(SafeShell, SplitCommandTemplate_SplitsOnceAndKeepsEachValueInItsArgument)
{
    // Splitting comes first and values are put in afterwards, so blanks and quotes inside a value
    // never split or close an argument. With "%1" and "%10" the longer name wins where it fits,
    // and a value that reads "%2" is not replaced again. An empty value or a quoted "" still
    // counts as an argument, while an unclosed quote runs to the end of the template.
    const struct {
        QString commandTemplate;
        Placeholders values;
        QStringList expected;
    } cases[] = {
        { "client %1", { { "%1", "a b \"c\" 'd'" } }, { "client", "a b \"c\" 'd'" } },
        { "\"/opt/my client/run\" --add=\"%1\" -q", { { "%1", "x y" } },
            { "/opt/my client/run", "--add=x y", "-q" } },
        { "client pre%1post", { { "%1", " v " } }, { "client", "pre v post" } },
        { "client %1 %10", { { "%1", "one" }, { "%10", "ten" } }, { "client", "one", "ten" } },
        { "client %1 %2", { { "%1", "%2" }, { "%2", "two" } }, { "client", "%2", "two" } },
        { "client %1", { { "%1", "" } }, { "client", "" } },
        { "client \"\" x", {}, { "client", "", "x" } },
        { "  client \t a   b  ", {}, { "client", "a", "b" } },
        { "client \"un closed", {}, { "client", "un closed" } },
        { "", { { "%1", "x" } }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeShell::SplitCommandTemplate(c.commandTemplate, c.values), c.expected)
            << c.commandTemplate.toStdString();
}

TEST(SafeShell, StartCommandTemplate_HandsEachValueToTheProgramAsOneArgument)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The blank is deliberate: "%out" stands unquoted in the template, yet the path must arrive in
    // one piece.
    const QString out = tmp.path() + "/arguments out.txt";
    // Quotes, ";", "$(...)", "|" and "&" would all be acted on by a shell. Here they must arrive
    // as plain characters.
    const QString hostile = "Episode 1 \"The Start\"; rm -rf ~ $(touch pwned) | cat &";
    const Placeholders values = {
        { "%out", out },
        { "%1", hostile },
        { "%2", "http://example.com/a b.torrent" },
    };
    ASSERT_TRUE(SafeShell::StartCommandTemplate(
        LUMVIO_TEST_TOOLS "/lumvio_argwriter %out --file=%1 \"%2\" last", values));
    ASSERT_TRUE(WaitForFile(out));
    // The helper's own output path is not in the list. "--file=" and the value form one argument,
    // since the placeholder sits inside that word.
    EXPECT_EQ(ReadArgWriterOutput(out),
        QStringList({ "--file=" + hostile, "http://example.com/a b.torrent", "last" }));
    // A shell running in the current folder would have created this file through the "$(touch
    // pwned)" part.
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/pwned"));
}

TEST(SafeShell, StartCommandTemplate_WithoutProgram_StartsNothing)
{
    EXPECT_FALSE(SafeShell::StartCommandTemplate("", {}));
    // The template is not empty here, but its program name would be once the value is put in.
    EXPECT_FALSE(SafeShell::StartCommandTemplate("%1 x", { { "%1", "" } }));
    // A program that cannot be started is reported as false as well, so the caller learns of it.
    EXPECT_FALSE(SafeShell::StartCommandTemplate("/nonexistent/lumvio-program x", {}));
}

TEST(SafeShell, StartCommandTemplate_ValueAsProgramOrOption_StartsNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString tool = LUMVIO_TEST_TOOLS "/lumvio_argwriter";
    const QString out = tmp.path() + "/out.txt";
    // The program part may hold no placeholder, not even one whose value names an existing tool. A
    // value that begins with "-" at the start of an argument is refused with or without quotes,
    // and one such value among several stops the whole command.
    const struct {
        const char* name;
        QString commandTemplate;
        Placeholders values;
    } cases[] = {
        { "ProgramIsPlaceholder", "%t " + out, { { "%t", tool } } },
        { "ProgramHoldsPlaceholder", LUMVIO_TEST_TOOLS "/%t " + out,
            { { "%t", "lumvio_argwriter" } } },
        { "ValueLooksLikeOption", tool + " " + out + " %1", { { "%1", "-rf" } } },
        { "OptionInsideQuotes", tool + " " + out + " \"%1\"", { { "%1", "--help" } } },
        { "OneOfSeveralValues", tool + " " + out + " %1 %2", { { "%1", "a" }, { "%2", "-x" } } },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(SafeShell::StartCommandTemplate(c.commandTemplate, c.values)) << c.name;

    // A value the template does not use is never handed on, whatever it holds.
    ASSERT_TRUE(SafeShell::StartCommandTemplate(
        tool + " " + out + " %1 -q", { { "%1", "a-b" }, { "%2", "-x" } }));
    // The dash in "a-b" is not at the start and "-q" is the template's own option, so both are let
    // through.
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(ReadArgWriterOutput(out), QStringList({ "a-b", "-q" }));
}

TEST(SafeShell, SanitizeFileName_LeavesOneSafeComponent)
{
    // Separators, colons, control characters and broken surrogates each become "_", and leading
    // dots go. "../x" first reads as ".._x" and ends as "_x". Names made only of dots give an
    // empty string, so a caller must be ready to supply a name itself.
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        { "Episode 12 - Intro.mp3", "Episode 12 - Intro.mp3" },
        { "../x", "_x" },
        { "a/b", "a_b" },
        { "a\\b:c", "a_b_c" },
        { ".hidden", "hidden" },
        { ".", "" },
        { "..", "" },
        { "", "" },
        { QString::fromUtf16(u"a\0b", 3), "a_b" },
        { "tab\there\n\x7f", "tab_here__" },
        { QString(QChar(0xD800)) + "x", "_x" },
        { "Grüße \U0001F600.mp3", "Grüße \U0001F600.mp3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeShell::SanitizeFileName(c.name), c.expected) << c.name.toStdString();
}

TEST(SafeShell, SanitizeFileName_RemovesWhatHidesOrMisleads)
{
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        // C1 controls and the Unicode line and paragraph separators are breaks like "\n".
        { QString::fromUtf16(u"a\u0085b\u009Bc.mp3"), "a_b_c.mp3" },
        { QString::fromUtf16(u"line\u2028break\u2029.mp3"), "line_break_.mp3" },
        // Bidirectional controls go: "\u202E3pm.exe" shows as "exe.mp3".
        { QString::fromUtf16(u"photo\u202E3pm.exe"), "photo3pm.exe" },
        { QString::fromUtf16(u"\u2066name\u2069 \u202A\u202D.mp3"), "name .mp3" },
        // A leading "-" is never read as an option.
        { "-rf.mp3", "_-rf.mp3" },
        { "--help", "_--help" },
        { ".-x", "_-x" },
        { QString::fromUtf16(u"\u202E-x"), "_-x" },
        { "a-b", "a-b" },
        { "..", "" },
        // Cut to 255 bytes, the extension stays.
        { QString(296, 'a') + ".mp3", QString(251, 'a') + ".mp3" },
        { QString(148, QChar(0xE9)) + ".mp3", QString(125, QChar(0xE9)) + ".mp3" },
        { "-" + QString(300, 'a') + ".mp3", "_-" + QString(249, 'a') + ".mp3" },
        // An "extension" too long to be one is cut with the rest.
        { "a." + QString(300, 'x'), "a." + QString(253, 'x') },
    };
    // The limit counts UTF-8 bytes, including an added "_". With ".mp3" taking 4 of the 255, 251
    // remain: 251 times "a", but only 125 times the two-byte "é", giving 254 in all. For "-aaa..."
    // the "_-" takes 2 more and leaves 249.
    for (const auto& c : cases)
        EXPECT_EQ(SafeShell::SanitizeFileName(c.name), c.expected) << c.name.toStdString();
}

TEST(SafeShell, SanitizeFileName_CutsAt255BytesOnACharacterBoundary)
{
    // A character that would cross byte 255 is left out whole. 127 two-byte characters make 254, a
    // leading "a" brings that to 255, and 63 four-byte characters make 252, as a 64th would end at
    // 256.
    const struct {
        QString name;
        int expectedBytes;
    } cases[] = {
        { QString(150, QChar(0xE9)), 254 }, // 300 bytes of two-byte characters
        { "a" + QString(150, QChar(0xE9)), 255 },
        { QString("\U0001F600").repeated(70), 252 }, // four-byte characters
        { QString(255, 'x'), 255 },
        { QString(256, 'x'), 255 },
    };
    for (const auto& c : cases) {
        const QString result = SafeShell::SanitizeFileName(c.name);
        EXPECT_EQ(result.toUtf8().size(), c.expectedBytes);
        // The cut may only shorten the name, never replace or add anything.
        EXPECT_TRUE(c.name.startsWith(result));
        // Half a surrogate pair would not survive the trip through UTF-8, so this catches a cut
        // inside a character.
        EXPECT_EQ(QString::fromUtf8(result.toUtf8()), result);
    }
}

TEST(SafeShell, IsPathInside_ResolvesDotDotAndSymbolicLinks)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    QDir(root).mkpath("folder/a");
    QDir(root).mkpath("outside");
    QDir(root).mkpath("folderX");
    // Opening for writing is enough to create the empty file; the temporary QFile closes it at
    // once.
    QFile(root + "/folder/b.mp3").open(QIODevice::WriteOnly);
    QFile(root + "/outside/secret").open(QIODevice::WriteOnly);
    // A relative target counts from the folder that holds the link, so "escape" leads to
    // root/outside. "loop" below names itself and can never be resolved.
    ASSERT_TRUE(QFile::link("../outside", root + "/folder/escape"));
    ASSERT_TRUE(QFile::link(root + "/outside/secret", root + "/folder/abs"));
    ASSERT_TRUE(QFile::link("a", root + "/folder/inner"));
    ASSERT_TRUE(QFile::link("loop", root + "/folder/loop"));
    ASSERT_TRUE(QFile::link("folder", root + "/folderlink"));

    const QString folder = root + "/folder";
    // Links are followed before ".." is applied. "folder/escape/../outside/secret" goes to
    // root/outside, up to root and on to root/outside/secret, although shortening the text alone
    // would give a path within the folder. Names that do not exist yet, such as "new.mp3", are
    // allowed, the folder counts as inside itself, and "folderX" shows that a shared beginning of
    // the name is not enough.
    const struct {
        QString path;
        bool inside;
    } cases[] = {
        { folder + "/b.mp3", true },
        { folder + "/a/../b.mp3", true },
        { folder + "/./a//new.mp3", true },
        { folder, true },
        { folder + "/inner/new.mp3", true },
        { root + "/folderlink/b.mp3", true },
        { folder + "/../outside/secret", false },
        { folder + "/new/../../outside", false },
        { folder + "/escape/secret", false },
        { folder + "/abs", false },
        { folder + "/escape/../folder/b.mp3", true }, // ".." after a link leaves its target
        { folder + "/escape/../outside/secret", false },
        { folder + "/loop/x", false },
        { root + "/folderX/f", false },
        { root, false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeShell::IsPathInside(c.path, folder), c.inside) << c.path.toStdString();

    // The folder argument is resolved too, so a link to the folder is as good as the folder. An
    // empty folder name contains nothing.
    EXPECT_TRUE(SafeShell::IsPathInside(folder + "/b.mp3", root + "/folderlink"));
    EXPECT_FALSE(SafeShell::IsPathInside(folder + "/b.mp3", ""));
}

TEST(SafeShell, IsOpenableLink_AllowsOnlyWebAndMailAddressesThatParse)
{
    // The scheme is compared without regard to case; web links need a host and mail links a
    // recipient. Mail field names are judged after decoding, so "%61ttach" counts as "attach", and
    // a single field outside the permitted ones refuses the whole link.
    const struct {
        const char* url;
        bool openable;
    } cases[] = {
        { "http://example.com/feed.xml", true },
        { "https://example.com", true },
        { "HTTPS://Example.com/a?b=c#d", true },
        { "mailto:someone@example.com", true },
        { "mailto:", false },
        { "http://", false },
        { "http:///path", false },
        { "http://exa mple.com/", false },
        { "https://example.com/a b", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.com/", false },
        { "podcast://example.com/feed", false },
        { "/usr/bin/xterm", false },
        { "/home/x", false },
        { "\\\\host\\x", false },
        { "javascript:", false },
        { "", false },
        // A mail link may carry only its subject, body, cc and bcc to the mail program.
        { "mailto:x@example.com?subject=Hello", true },
        { "mailto:x@example.com?body=Hi%20there&Subject=Hello", true },
        { "mailto:x@example.com?cc=a@example.com&bcc=b@example.com", true },
        { "mailto:x@example.com?attach=/home/u/.ssh/id_rsa", false },
        { "mailto:x@example.com?subject=Hi&ATTACH=%2Fetc%2Fpasswd", false },
        { "mailto:x@example.com?%61ttach=/etc/passwd", false },
        { "mailto:x@example.com?from=boss@example.com", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeShell::IsOpenableLink(c.url), c.openable) << c.url;
}

TEST(SafeShell, OpenableLink_KeepsTheRecipientsAndOnlyTheMailFieldsAllowed)
{
    // Where IsOpenableLink refuses a mail link for one bad field, OpenableLink drops that field
    // and keeps the rest. Field names come out in lower case, and "%26" in a body stays encoded,
    // since a bare "&" would begin a new field. An empty result means that nothing may be opened.
    const struct {
        const char* url;
        const char* openable;
    } cases[] = {
        { "mailto:x@example.com?attach=/home/u/.ssh/id_rsa", "mailto:x@example.com" },
        { "mailto:x@example.com,y@example.com?subject=Hi%20there&attach=%2Fetc%2Fpasswd"
          "&body=A%26B&BCC=z@example.com",
            "mailto:x@example.com,y@example.com?subject=Hi%20there&body=A%26B&bcc=z@example.com" },
        // A value cannot start a field of its own once it is encoded anew.
        { "mailto:x@example.com?subject=a%3Fattach%3D%2Fetc%2Fpasswd",
            "mailto:x@example.com?subject=a%3Fattach%3D%2Fetc%2Fpasswd" },
        { "mailto:?attach=/etc/passwd", "" },
        { "https://example.com/a?b=c", "https://example.com/a?b=c" },
        { "file:///etc/passwd", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeShell::OpenableLink(c.url), QString::fromUtf8(c.openable)) << c.url;
}

TEST(SafeShell, OpenLink_HandsOnlyAllowedLinksToTheDesktop)
{
    LinkCatcher catcher;
    // The schemes that must be refused get the catcher as well, so a link that slipped through
    // would be recorded and not reach a real program.
    for (const char* scheme : { "https", "file", "javascript", "mailto" })
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");

    EXPECT_TRUE(SafeShell::OpenLink("https://example.com/episode"));
    EXPECT_FALSE(SafeShell::OpenLink("file:///etc/passwd"));
    EXPECT_FALSE(SafeShell::OpenLink("javascript:alert(1)"));
    // Succeeds although the link carries a field that is not permitted, because the cleaned link
    // is what gets opened, as the list below shows.
    EXPECT_TRUE(SafeShell::OpenLink("mailto:host@example.com?subject=Hi&attach=/etc/passwd"));
    EXPECT_EQ(catcher.m_opened,
        QStringList({ "https://example.com/episode", "mailto:host@example.com?subject=Hi" }));

    // Handlers are registered for the whole process and point at a local object, so they are
    // removed before it goes out of scope.
    for (const char* scheme : { "https", "file", "javascript", "mailto" })
        QDesktopServices::unsetUrlHandler(scheme);
}

#include "SafeShellTest.moc"
