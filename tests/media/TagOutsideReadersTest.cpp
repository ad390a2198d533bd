#include "MediaTestSupport.h"

#include "media/MP3TagExtractor.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <iostream>

using namespace MediaTest;

// What other tag readers make of a file our tag writer wrote: a tag that held two year
// frames before a year or genre rule holds one year after it, for every reader.

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
const QString EyeD3 = QStringLiteral("/usr/bin/eyeD3");

// The output of a program that ran to its end with code 0, or an empty text.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool HasMutagen()
{
    return QFile::exists(Python)
        && !Run(Python, { QStringLiteral("-c"), QStringLiteral("import mutagen; print(1)") })
                .isEmpty();
}

// Every date mutagen reads from the tag, as its plain reader gives them.
QStringList MutagenDates(const QString& path)
{
    const QString script
        = QStringLiteral("import sys\n"
                         "from mutagen.easyid3 import EasyID3\n"
                         "print('|'.join(EasyID3(sys.argv[1]).get('date', [])))\n");
    return Run(Python, { QStringLiteral("-c"), script, path })
        .trimmed()
        .split(u'|', Qt::SkipEmptyParts);
}

// Every date eyeD3 lists for the file (recording, release and the others), without repeats.
QStringList EyeD3Dates(const QString& path)
{
    const QString output = Run(EyeD3, { QStringLiteral("--no-color"), path });
    QStringList dates;
    static const QRegularExpression line(QStringLiteral("^[a-z ]*date: *(\\S+)\\s*$"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    for (auto match = line.globalMatch(output); match.hasNext();) {
        const QString date = match.next().captured(1);
        if (!dates.contains(date))
            dates.append(date);
    }
    return dates;
}

struct OutsideCase {
    const char* name;
    int version;
    std::function<void(MP3TagExtractor&)> rule;
    const char* year; // the one year every reader finds afterwards
};

QByteArray TwoYears(int version)
{
    if (version == 4)
        return TagV2(4,
            FrameV24("TIT2", Latin1("T")) + FrameV24("TDRC", Latin1("2004"))
                + FrameV24("TYER", Latin1("1999")));
    return TagV2(3,
        FrameV23("TIT2", Latin1("T")) + FrameV23("TDRC", Latin1("2004"))
            + FrameV23("TYER", Latin1("1999")));
}

class TagOutsideReaders : public MediaFixture,
                          public ::testing::WithParamInterface<OutsideCase> { };

} // namespace

TEST_P(TagOutsideReaders, ReadOneYearAfterTheRule)
{
    const bool mutagen = HasMutagen();
    const bool eyeD3 = QFile::exists(EyeD3);
    if (!mutagen && !eyeD3)
        GTEST_SKIP() << "neither mutagen (for /usr/bin/python3) nor /usr/bin/eyeD3 is installed";
    const OutsideCase& c = GetParam();
    const QByteArray audio = MakeMp3(m_dir.path(), { 22050, 1, 32, 1.0 });
    ASSERT_FALSE(audio.isEmpty());
    WriteAll(Path("a.mp3"), TwoYears(c.version) + audio);
    {
        MP3TagExtractor tags;
        ASSERT_NE(tags.Init(Path("a.mp3")), 0);
        c.rule(tags);
        ASSERT_EQ(tags.Free(), 1);
    }
    if (mutagen)
        EXPECT_EQ(MutagenDates(Path("a.mp3")), QStringList { QLatin1String(c.year) });
    else
        std::cout << "mutagen is not installed: only eyeD3 reads the file\n";
    if (eyeD3)
        EXPECT_EQ(EyeD3Dates(Path("a.mp3")), QStringList { QLatin1String(c.year) });
    else
        std::cout << "/usr/bin/eyeD3 is not installed: only mutagen reads the file\n";
}

// The year rules write the year frame with a text of their own (the rule's text, or the
// episode's title or description); the genre rule writes the genre frame only.
INSTANTIATE_TEST_SUITE_P(Rules, TagOutsideReaders,
    ::testing::Values(
        OutsideCase { "V24_NewYear", 4,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, QStringLiteral("2021")); },
            "2021" },
        OutsideCase { "V24_YearOfTheRecordingTime", 4,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, QStringLiteral("2004")); },
            "2004" },
        OutsideCase { "V24_OlderYear", 4,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, QStringLiteral("1999")); },
            "1999" },
        OutsideCase { "V24_Genre", 4,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_CONTENTTYPE, QStringLiteral("Jazz")); },
            "2004" },
        OutsideCase { "V23_NewYear", 3,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, QStringLiteral("2021")); },
            "2021" },
        OutsideCase { "V23_YearOfTheRecordingTime", 3,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, QStringLiteral("2004")); },
            "2004" },
        OutsideCase { "V23_OlderYear", 3,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_YEAR, QStringLiteral("1999")); },
            "1999" },
        OutsideCase { "V23_Genre", 3,
            [](MP3TagExtractor& t) { t.SetTagString(ID3FID_CONTENTTYPE, QStringLiteral("Jazz")); },
            "1999" }),
    [](const auto& info) { return std::string(info.param.name); });
