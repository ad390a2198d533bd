/*
 * Checks the two XML forms of a record: the backup form from PrintFocusableBackup and the display
 * form from DecorateFocusable. Both return a PrintTemplate tree, which Flush turns into text and
 * frees, and both give null until the record is marked as fully loaded. Two tests compare the
 * whole output with fixture files, using the records built by Folder and Post; the others look for
 * single fragments, such as enclosure parts, escaped texts and status attributes.
 */
#include "RecordsTestSupport.h"

#include "database/GlobalRelationsCtrl.h"
#include "database/RelationIds.h"
#include "feeds/PrintTemplate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include <memory>

namespace {
QString Fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMVIO_TEST_DATA "/records/") + name);
    // A missing file gives a text with its name instead of an empty string, so the failed
    // comparison says what is wrong.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing fixture ") + name;
    return QString::fromUtf8(file.readAll());
}

// Takes ownership of the tree and frees it. The added newline is part of what the fixtures are
// compared with, and a null tree becomes the word "null" so that it cannot pass for an empty
// output.
QString Flush(PrintTemplate* tree)
{
    std::unique_ptr<PrintTemplate> owned(tree);
    return owned ? owned->FlushTemplate(false) + u'\n' : QStringLiteral("null");
}

// The values have to agree with folder-backup.xml, so a change here needs the same change there.
// The caption holds angle brackets and an ampersand to bring escaping into the comparison.
std::unique_ptr<Focusable> Folder(ABrixDB* store)
{
    auto folder = std::make_unique<Focusable>(RELATION_FOLDER, store);
    folder->SetGUID(QStringLiteral("R7_G3"));
    folder->SetDBSlotIndex(12);
    folder->SetValueInt(FIELD_STATUS, 0x80, 0);
    folder->SetValueInt(FOLDER_PARENTID, 2, 0);
    folder->SetValueStr(FOLDER_CAPTION, QStringLiteral("Talk <live> & more"), 0);
    folder->SetValueInt(FOLDER_TYPE, 13, 0);
    // Without this mark both printing calls return null.
    folder->SetFullyLoaded(1);
    return folder;
}

// The counterpart of Folder for post-display.xml; the link and title carry ampersands, and the
// enclosure has all three parts.
std::unique_ptr<Focusable> Post()
{
    auto post = std::make_unique<Focusable>(RELATION_RSSPOST, nullptr);
    post->SetGUID(QStringLiteral("R55_G3"));
    post->SetOriginedResourceControllerID(55, 0);
    post->SetValueInt(FIELD_STATUS, 0x11, 0);
    post->SetValueStr(POST_TITLE, QStringLiteral("Episode 1 & more"), 0);
    post->SetValueStr(POST_SOURCECHANNEL, QStringLiteral("The Show"), 0);
    post->SetValueStr(POST_LINK, QStringLiteral("http://example.com/1?a=1&b=2"), 0);
    post->SetValueStr(
        POST_ENCLOSURE, QStringLiteral("http://example.com/1.mp3|1048576|audio/mpeg"), 0);
    post->SetValueInt(POST_FIELD9, 4, 0);
    post->SetFullyLoaded(1);
    return post;
}

TEST(RecordXml, BackupOfAStoredFolder_ByteForByte)
{
    FakeStore store(5);
    auto folder = Folder(&store);
    const QString backup = Flush(folder->PrintFocusableBackup());
    EXPECT_EQ(backup, Fixture(QStringLiteral("folder-backup.xml"))) << backup.toStdString();

    // The same record without a store must no longer write a SysGUID, so that element depends on
    // the store and not on the fields.
    folder->SetDB(nullptr);
    const QString unstored = Flush(folder->PrintFocusableBackup());
    EXPECT_FALSE(unstored.contains(QStringLiteral("SysGUID")));
}

TEST(RecordXml, DisplayOfAPostWithEnclosure_ByteForByte)
{
    auto post = Post();
    const QString display = Flush(post->DecorateFocusable(1));
    EXPECT_EQ(display, Fixture(QStringLiteral("post-display.xml"))) << display.toStdString();
}

// An enclosure is stored as parts divided by bars, and empty parts are skipped. 1048576 is 1024
// times 1024 and is shown as 1.0 MBs, 2048 as 2 KBs, while 500 gives no size element. A text made
// of bars alone gives no enclosure at all.
TEST(RecordXml, EnclosureForms)
{
    const struct {
        const char* stored;
        const char* children;
    } cases[] = {
        { "m.mp3|1048576|audio/mpeg",
            "<enclosure><link>m.mp3</link>\n<size>1.0 MBs</size>\n<type>audio/mpeg</type>\n"
            "</enclosure>" },
        { "m.mp3|500|audio/mpeg",
            "<enclosure><link>m.mp3</link>\n<type>audio/mpeg</type>\n</enclosure>" },
        { "||m.mp3||2048", "<enclosure><link>m.mp3</link>\n<size>2 KBs</size>\n</enclosure>" },
        { "m.mp3", "<enclosure><link>m.mp3</link>\n</enclosure>" },
        { "|||", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Focusable post(RELATION_RSSPOST, nullptr);
        post.SetValueStr(POST_ENCLOSURE, QString::fromLatin1(c.stored), 0);
        post.SetFullyLoaded(1);
        const QString xml = Flush(post.DecorateFocusable(1));
        const qsizetype at = xml.indexOf(QStringLiteral("<enclosure>"));
        // 12 is the length of the closing tag, so the cut includes it. Without an enclosure the
        // result is empty, which is what the last case expects.
        const QString enclosure = at < 0
            ? QString()
            : xml.mid(at, xml.indexOf(QStringLiteral("</enclosure>")) + 12 - at);
        EXPECT_EQ(enclosure, QString::fromLatin1(c.children));
    }

    // An Atom post writes the same stored text as it stands, without splitting it into child
    // elements.
    Focusable atom(RELATION_ATOMPOST, nullptr);
    atom.SetValueStr(POST_ENCLOSURE, QStringLiteral("m.mp3|1048576|audio/mpeg"), 0);
    atom.SetFullyLoaded(1);
    EXPECT_TRUE(Flush(atom.DecorateFocusable(1))
                    .contains(QStringLiteral("<enclosure>m.mp3|1048576|audio/mpeg</enclosure>")));
}

// The position decides the form: a link is escaped, while a title is wrapped in CDATA. CDATA
// markers already in the title are removed first, so two marked pieces end up in one section.
TEST(RecordXml, DisplayEscaping_ByCDataFlag)
{
    const struct {
        int position;
        const char* stored;
        const char* written;
    } cases[] = {
        { POST_LINK, "x & y", "<link>x &amp; y</link>" },
        { POST_TITLE, "x & y", "<title><![CDATA[x & y]]></title>" },
        { POST_TITLE, "<![CDATA[a]]> and <![CDATA[b]]>", "<title><![CDATA[a and b]]></title>" },
    };
    for (const auto& c : cases) {
        Focusable post(RELATION_RSSPOST, nullptr);
        post.SetValueStr(c.position, QString::fromLatin1(c.stored), 0);
        post.SetFullyLoaded(1);
        EXPECT_TRUE(Flush(post.DecorateFocusable(1)).contains(QString::fromLatin1(c.written)))
            << c.stored;
    }
    // With argument 0 the ampersand of the link comes out as it was stored.
    Focusable raw(RELATION_RSSPOST, nullptr);
    raw.SetValueStr(POST_LINK, QStringLiteral("x & y"), 0);
    raw.SetFullyLoaded(1);
    EXPECT_TRUE(Flush(raw.DecorateFocusable(0)).contains(QStringLiteral("<link>x & y</link>")))
        << "without escaping the tree's own writer escapes";
}

// Reads the display form as a page would: every element name, and the text of each.
QList<QPair<QString, QString>> Elements(const QString& xml)
{
    QList<QPair<QString, QString>> elements;
    QXmlStreamReader reader(xml);
    // The stack of elements now open, the innermost last.
    QStringList open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            open.append(reader.name().toString());
            elements.append({ open.last(), QString() });
        } else if (reader.isCharacters() && !open.isEmpty()) {
            // Text belongs to the innermost open element, which need not be the last one listed: a
            // newline after a closed link inside an enclosure goes to the enclosure. The search
            // therefore runs backwards by name.
            for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
                if (it->first == open.last()) {
                    it->second += reader.text().toString();
                    break;
                }
            }
        } else if (reader.isEndElement()) {
            open.removeLast();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return elements;
}

TEST(RecordXml, FeedTextsWithMarkup_NeverAddElementsToThePage)
{
    const QString script = QStringLiteral("<script>alert(1)</script>");
    Focusable post(RELATION_RSSPOST, nullptr);
    // The leading marker would end a CDATA section early and let the rest count as markup, so it
    // has to come back as plain text.
    post.SetValueStr(POST_TITLE, QStringLiteral("]]>") + script, 0);
    post.SetValueStr(POST_SOURCECHANNEL, QStringLiteral("Feed ") + script, 0);
    post.SetValueStr(POST_LINK, QStringLiteral("<![CDATA[x]]>") + script, 0);
    post.SetValueStr(POST_ENCLOSURE, script + QStringLiteral("|2048|") + script, 0);
    post.SetFullyLoaded(1);
    const QString xml = Flush(post.DecorateFocusable(1));
    QMap<QString, QString> texts;
    for (const auto& [name, text] : Elements(xml)) {
        EXPECT_NE(name, QStringLiteral("script"));
        // A later element of the same name replaces an earlier one. Both the post and its
        // enclosure have a link, so the link check below compares just the ending, which the two
        // share.
        texts.insert(name, text);
    }
    EXPECT_EQ(texts.value(QStringLiteral("title")), QStringLiteral("]]>") + script);
    EXPECT_EQ(texts.value(QStringLiteral("sourcechannel")), QStringLiteral("Feed ") + script);
    EXPECT_EQ(texts.value(QStringLiteral("link")).right(script.size()), script);
    EXPECT_EQ(texts.value(QStringLiteral("type")), script);

    Focusable channel(RELATION_CHANNEL, nullptr);
    channel.SetValueStr(CHANNEL_LANGUAGE, script, 0);
    channel.SetFullyLoaded(1);
    EXPECT_TRUE(Flush(channel.DecorateFocusable(1))
                    .contains(QStringLiteral("<language>&lt;script&gt;alert(1)&lt;/script&gt;")));
}

TEST(RecordXml, StatusAttributesAndUnnamedFields)
{
    // The title field of an activity has no element name, so its text is left out of the display
    // form.
    Focusable activity(RELATION_ACTIVITY, nullptr);
    activity.SetValueStr(ACTIVITY_TITLE, QStringLiteral("hidden"), 0);
    activity.SetFullyLoaded(1);
    const QString xml = Flush(activity.DecorateFocusable(1));
    EXPECT_FALSE(xml.contains(QStringLiteral("hidden")));

    Focusable folder(RELATION_FOLDER, nullptr);
    // 0x11 is written in decimal as 17. Marking the folder as deleted adds an attribute but leaves
    // that number as it is.
    folder.SetValueInt(FIELD_STATUS, 0x11, 0);
    folder.SetFocusableDeleted(1);
    folder.SetFullyLoaded(1);
    EXPECT_TRUE(Flush(folder.DecorateFocusable(1))
                    .startsWith(QStringLiteral(
                        R"(<folder deleted="true" read="true" statusvalue="17" trashed="true">)")));

    // Both calls return null for a record that is not fully loaded, so a caller has to check
    // before using the tree.
    Focusable notLoaded(RELATION_FOLDER, nullptr);
    EXPECT_EQ(notLoaded.DecorateFocusable(1), nullptr);
    EXPECT_EQ(notLoaded.PrintFocusableBackup(), nullptr);
}

TEST(RecordXml, BackupForm_SkipsEmptyValuesAndEscapesAngles)
{
    Focusable settings(RELATION_SETTINGS, nullptr);
    // The backup form escapes the angle brackets but keeps the ampersand, unlike the display form
    // of a link.
    settings.SetValueStr(4, QStringLiteral("a<b>&c"), 0);
    // A bool of 0 is a value and not an empty one, so it must be written.
    settings.SetValue_wStr(8, FIELD_BOOL, QStringLiteral("0"));
    settings.SetValueBOOL(26, 1, 0);
    settings.SetFullyLoaded(1);
    const QString xml = Flush(settings.PrintFocusableBackup());
    // In these tags the field's position follows the colon, and the fields come in order of
    // position: 4, 8, 26.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<R28><4:4>a&lt;b&gt;&c</4:4>\n<3:8>0</3:8>\n"
                                              "<3:26>1</3:26>\n")))
        << xml.toStdString();
}
}
