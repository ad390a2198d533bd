#include "MP3TagExtractor.h"

#include "ID3RawTag.h"
#include "MediaConstants.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSaveFile>

#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/urllinkframe.h>
#include <taglib/xingheader.h>

#include <algorithm>
#include <limits>

using namespace MediaConstants;

struct MP3TagState {
    ID3RawTag v2;
    ID3v1RawTag v1;
    // Frame id -> text the setters stored, in the order they came.
    QList<QPair<QByteArray, QString>> aChanges;
    TagLib::MPEG::File* pFile = nullptr; // while Init reads the header

    const QString* Change(const QByteArray& id) const
    {
        for (const auto& change : aChanges) {
            if (change.first == id)
                return &change.second;
        }
        return nullptr;
    }
    void SetChange(const QByteArray& id, const QString& text)
    {
        for (auto& change : aChanges) {
            if (change.first == id) {
                change.second = text;
                return;
            }
        }
        aChanges.append({ id, text });
    }
    void DropChange(const QByteArray& id)
    {
        aChanges.removeIf([&](const auto& change) { return change.first == id; });
    }
};

namespace {

constexpr qint64 CopyChunkSize = 1 << 20;
constexpr int Mpeg1MonoSideInfo = 17;
constexpr int Mpeg1SideInfo = 32;
constexpr int Mpeg2MonoSideInfo = 9;
constexpr int Mpeg2SideInfo = 17;
constexpr int MpegHeaderSize = 4;
constexpr int VbriOffset = 36;
// Without a summary frame the frames themselves tell whether the bit rate varies: the
// first ones and a few at spots spread over the file are compared.
constexpr int FirstFramesCompared = 64;
constexpr int SpotsCompared = 8;
constexpr int FramesPerSpot = 3;
constexpr qint64 SpotWindow = 16 * 1024;
constexpr qint64 CountChunkSize = 1 << 20;

// Every tag file read and write of the process, so that no extractor reads a file
// while another one rewrites it, and two rewrites of one file never interleave.
QMutex& TagFileLock()
{
    static QMutex lock;
    return lock;
}

// What one MPEG audio frame header says; a header counts only when it matches the first
// frame's version, layer and sampling frequency, so that sync bytes inside the audio
// are not taken for a frame.
struct MpegFrame {
    int nLength = 0;
    int nSamples = 0;
    int nBitrate = 0; // kbit/s
};

bool ReadMpegFrame(const uchar* header, const uchar* first, int sampleRate, MpegFrame* frame)
{
    static const int bitrates[2][3][16]
        = { { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
                { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
                { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 } },
              { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
                  { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
                  { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } } };
    if (header[0] != 0xFF || (header[1] & 0xFE) != (first[1] & 0xFE)
        || (header[2] & 0x0C) != (first[2] & 0x0C))
        return false;
    const int version = (header[1] >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const int layer = 4 - ((header[1] >> 1) & 3); // 1 to 3; 4 is reserved
    const int index = header[2] >> 4;
    if (version == 1 || layer > 3 || sampleRate <= 0)
        return false;
    const bool mpeg1 = version == 3;
    const int bitrate = bitrates[mpeg1 ? 0 : 1][layer - 1][index];
    if (bitrate == 0)
        return false;
    const int padding = (header[2] >> 1) & 1;
    frame->nBitrate = bitrate;
    if (layer == 1) {
        frame->nSamples = 384;
        frame->nLength = (12 * bitrate * 1000 / sampleRate + padding) * 4;
    } else {
        frame->nSamples = layer == 3 && !mpeg1 ? 576 : 1152;
        frame->nLength = frame->nSamples / 8 * bitrate * 1000 / sampleRate + padding;
    }
    return frame->nLength > MpegHeaderSize;
}

// The bytes of the file from `from` on, at most `count` of them.
QByteArray ReadFileBlock(TagLib::File* file, qint64 from, qint64 count)
{
    file->seek(long(from));
    const TagLib::ByteVector block = file->readBlock(static_cast<unsigned long>(count));
    return QByteArray(block.data(), int(block.size()));
}

// Whether the frames of a file without a summary frame change their bit rate.
bool BitrateVaries(TagLib::File* file, qint64 first, const QByteArray& firstHeader, int sampleRate)
{
    const auto* ref = reinterpret_cast<const uchar*>(firstHeader.constData());
    int seen = 0;
    // Frames from `at` on in the block, chained header to header; -1 where none chain.
    const auto varies = [&](const QByteArray& block, qsizetype at, int frames) {
        const auto* bytes = reinterpret_cast<const uchar*>(block.constData());
        int chained = 0;
        while (chained < frames && at + MpegHeaderSize <= block.size()) {
            MpegFrame frame;
            if (!ReadMpegFrame(bytes + at, ref, sampleRate, &frame))
                break;
            if (seen != 0 && frame.nBitrate != seen)
                return 1;
            seen = frame.nBitrate;
            at += frame.nLength;
            ++chained;
        }
        return chained == frames ? 0 : -1;
    };
    const qint64 size = file->length();
    if (varies(ReadFileBlock(file, first, SpotWindow * 4), 0, FirstFramesCompared) == 1)
        return true;
    for (int spot = 1; spot <= SpotsCompared; ++spot) {
        const qint64 from = first + (size - first) * spot / (SpotsCompared + 1);
        const QByteArray block = ReadFileBlock(file, from, SpotWindow);
        // The first place where a few frames follow one another.
        for (qsizetype at = 0; at + MpegHeaderSize <= block.size(); ++at) {
            const int found = varies(block, at, FramesPerSpot);
            if (found == 1)
                return true;
            if (found == 0)
                break;
        }
    }
    return false;
}

// Samples and bytes of every frame from the first on, up to the first byte that is no
// frame (a tag at the end, or damage).
void CountFrames(TagLib::File* file, qint64 first, const QByteArray& firstHeader, int sampleRate,
    qint64* samples, qint64* bytes)
{
    const auto* ref = reinterpret_cast<const uchar*>(firstHeader.constData());
    const qint64 size = file->length();
    QByteArray block;
    qint64 blockStart = first;
    for (qint64 at = first; at + MpegHeaderSize <= size;) {
        if (at + MpegHeaderSize > blockStart + block.size()) {
            blockStart = at;
            block = ReadFileBlock(file, at, CountChunkSize);
            if (block.size() < MpegHeaderSize)
                return;
        }
        MpegFrame frame;
        if (!ReadMpegFrame(reinterpret_cast<const uchar*>(block.constData()) + (at - blockStart),
                ref, sampleRate, &frame)
            || at + frame.nLength > size)
            return;
        *samples += frame.nSamples;
        *bytes += frame.nLength;
        at += frame.nLength;
    }
}

QByteArray FrameName(ID3_FrameID id)
{
    switch (id) {
    case ID3FID_COMMENT:
        return "COMM";
    case ID3FID_ALBUM:
        return "TALB";
    case ID3FID_COMPOSER:
        return "TCOM";
    case ID3FID_CONTENTTYPE:
        return "TCON";
    case ID3FID_COPYRIGHT:
        return "TCOP";
    case ID3FID_ENCODEDBY:
        return "TENC";
    case ID3FID_TITLE:
        return "TIT2";
    case ID3FID_LANGUAGE:
        return "TLAN";
    case ID3FID_ORIGFILENAME:
        return "TOFN";
    case ID3FID_ORIGARTIST:
        return "TOPE";
    case ID3FID_LEADARTIST:
        return "TPE1";
    case ID3FID_PUBLISHER:
        return "TPUB";
    case ID3FID_TRACKNUM:
        return "TRCK";
    case ID3FID_YEAR:
        return "TYER";
    case ID3FID_WWWUSER:
        return "WXXX";
    default:
        return QByteArray();
    }
}

QString TrimRight(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    text.truncate(end);
    return text;
}

// The leading digits after optional blanks and a sign; 0 when there are none.
int DecimalValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 0x80; ++i)
        value = qMin<qint64>(
            value * 10 + (text[i].unicode() - u'0'), std::numeric_limits<int>::max());
    return int(negative ? -value : value);
}

TagLib::String ToTagLib(const QString& text)
{
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

// Version 2.3 stores text as ISO-8859-1 when every character fits, else as UTF-16.
TagLib::String::Type EncodingFor(const QStringList& texts)
{
    for (const QString& text : texts) {
        for (QChar c : text) {
            if (c.unicode() > 0xFF)
                return TagLib::String::UTF16;
        }
    }
    return TagLib::String::Latin1;
}

// A link holds ISO-8859-1 only: other characters go in as escaped UTF-8.
QString LinkText(const QString& url)
{
    QString out;
    for (QChar c : url) {
        if (c.unicode() <= 0xFF) {
            out.append(c);
            continue;
        }
        for (char byte : QString(c).toUtf8())
            out.append(QStringLiteral("%%1").arg(quint8(byte), 2, 16, QChar(u'0')).toUpper());
    }
    return out;
}

// The frames of a tag in version 2.3 or 2.4 form, without header and padding.
QByteArray RenderedFrames(const TagLib::ID3v2::Tag& tag, int version, bool* ok = nullptr)
{
    const TagLib::ByteVector rendered
        = tag.render(version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
    const QByteArray bytes(rendered.data(), rendered.size());
    const ID3RawTag check = ID3RawTag::Parse(bytes, bytes.size());
    if (ok)
        *ok = check.IsUsable();
    QByteArray frames;
    for (const ID3RawFrame& frame : check.Frames())
        frames += frame.aStored;
    return frames;
}

// Version 2.4 keeps the year in the recording time.
QByteArray StoredId(const QByteArray& id, int version)
{
    return version == 4 && id == "TYER" ? QByteArray("TDRC") : id;
}

// One frame in the tag's version; `stored` is the frame it replaces, or null.
QByteArray RenderFrame(
    const QByteArray& id, const QString& text, const ID3RawFrame* stored, int version)
{
    QByteArray language;
    QString desc;
    if (stored)
        ID3RawTag::FrameDescription(*stored, &language, &desc);
    TagLib::ID3v2::Tag tag;
    if (id == "COMM") {
        auto* frame = new TagLib::ID3v2::CommentsFrame(EncodingFor({ desc, text }));
        tag.addFrame(frame);
        if (language.size() == 3)
            frame->setLanguage(TagLib::ByteVector(language.constData(), 3));
        frame->setDescription(ToTagLib(desc));
        frame->setText(ToTagLib(text));
    } else if (id == "WXXX") {
        auto* frame = new TagLib::ID3v2::UserUrlLinkFrame(EncodingFor({ desc }));
        tag.addFrame(frame);
        frame->setDescription(ToTagLib(desc));
        frame->setUrl(ToTagLib(LinkText(text)));
    } else {
        const QByteArray frameId = StoredId(id, version);
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(
            TagLib::ByteVector(frameId.constData(), frameId.size()), EncodingFor({ text }));
        tag.addFrame(frame);
        frame->setText(ToTagLib(text));
    }
    return RenderedFrames(tag, version);
}

bool IsYearFrame(const ID3RawFrame& frame)
{
    return frame.sId == "TYER" || frame.sId == "TDRC";
}

// The frame that holds the year: version 2.4 keeps it in the recording time, the older
// versions in the year frame; a tag may hold the other one too, read only when the
// proper one is missing.
const ID3RawFrame* FindYear(const ID3RawTag& tag)
{
    const bool v24 = tag.MajorVersion() == 4;
    const ID3RawFrame* frame = tag.Find(v24 ? "TDRC" : "TYER");
    return frame ? frame : tag.Find(v24 ? "TYER" : "TDRC");
}

int CountYears(const ID3RawTag& tag)
{
    return int(std::count_if(tag.Frames().cbegin(), tag.Frames().cend(), IsYearFrame));
}

// The stored frame a change of that id rewrites, or null when it adds a frame.
const ID3RawFrame* TargetFrame(const ID3RawTag& tag, const QByteArray& id)
{
    // Comments with a description (players' own numbers) are left alone.
    if (id == "COMM")
        return tag.FindPlainComment();
    if (id == "TYER")
        return FindYear(tag);
    return tag.Find(id);
}

// Frames of a version 2.3 or 2.4 tag: the stored ones as they are, the changed ones
// rewritten in place, so that no frame the change does not name is lost. Any write
// leaves one year frame, the one read here: other readers pick differently between two.
QByteArray SpliceFrames(
    const ID3RawTag& tag, const QList<QPair<QByteArray, QString>>& changes, int version)
{
    QByteArray frames;
    QList<QByteArray> done;
    const ID3RawFrame* year = FindYear(tag);
    for (const ID3RawFrame& frame : tag.Frames()) {
        if (IsYearFrame(frame) && &frame != year)
            continue;
        bool replaced = false;
        for (const auto& change : changes) {
            if (!done.contains(change.first) && TargetFrame(tag, change.first) == &frame) {
                frames += RenderFrame(change.first, change.second, &frame, version);
                done.append(change.first);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            frames += frame.aStored;
    }
    for (const auto& change : changes) {
        if (!done.contains(change.first))
            frames += RenderFrame(change.first, change.second, nullptr, version);
    }
    return frames;
}

void ApplyChange(TagLib::ID3v2::Tag& tag, const QByteArray& id, const QString& text)
{
    const TagLib::ByteVector frameId(id.constData(), id.size());
    if (id == "COMM") {
        for (TagLib::ID3v2::Frame* frame : tag.frameList("COMM")) {
            auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
            if (comment && comment->description().isEmpty()) {
                comment->setTextEncoding(EncodingFor({ text }));
                comment->setText(ToTagLib(text));
                return;
            }
        }
        auto* comment = new TagLib::ID3v2::CommentsFrame(EncodingFor({ text }));
        comment->setText(ToTagLib(text));
        tag.addFrame(comment);
        return;
    }
    if (id == "WXXX") {
        const TagLib::ID3v2::FrameList links = tag.frameList("WXXX");
        auto* link = links.isEmpty()
            ? nullptr
            : dynamic_cast<TagLib::ID3v2::UserUrlLinkFrame*>(links.front());
        if (!link) {
            link = new TagLib::ID3v2::UserUrlLinkFrame();
            tag.addFrame(link);
        }
        link->setUrl(ToTagLib(LinkText(text)));
        return;
    }
    // The library keeps a year as a recording time; the year frame is stored as given.
    if (id == "TYER") {
        for (const char* name : { "TDRC", "TYER" }) {
            const TagLib::ID3v2::FrameList old = tag.frameList(name);
            for (TagLib::ID3v2::Frame* frame : old)
                tag.removeFrame(frame);
        }
    }
    const TagLib::ID3v2::FrameList frames = tag.frameList(frameId);
    auto* frame = frames.isEmpty()
        ? nullptr
        : dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
    if (!frame) {
        frame = new TagLib::ID3v2::TextIdentificationFrame(frameId, EncodingFor({ text }));
        tag.addFrame(frame);
    }
    frame->setTextEncoding(EncodingFor({ text }));
    frame->setText(ToTagLib(text));
}

// Frames of a version 2.2 tag, converted to version 2.3 by the tag library.
QByteArray ConvertFrames(
    const QByteArray& path, const QList<QPair<QByteArray, QString>>& changes, bool* ok)
{
    TagLib::FileStream stream(path.constData(), true);
    if (!stream.isOpen()) {
        *ok = false;
        return QByteArray();
    }
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false);
    if (!file.isValid() || !tag) {
        *ok = false;
        return QByteArray();
    }
    for (const auto& change : changes)
        ApplyChange(*tag, change.first, change.second);
    return RenderedFrames(*tag, ID3v2WriteVersion, ok);
}

// A whole tag of that version around the frames: it keeps the size of the old tag when
// the frames fit, so that the audio need not move.
QByteArray WrapFrames(const QByteArray& frames, qint64 oldSize, int version)
{
    qint64 bodySize = frames.size() + ID3v2WritePadding;
    if (oldSize > ID3v2HeaderSize && frames.size() <= oldSize - ID3v2HeaderSize)
        bodySize = oldSize - ID3v2HeaderSize;
    QByteArray tag("ID3", 3);
    tag.append(char(version));
    tag.append(char(0));
    tag.append(char(0));
    tag.append(ID3RawTag::SyncSafe(quint32(bodySize)));
    tag.append(frames);
    tag.append(QByteArray(bodySize - frames.size(), '\0'));
    return tag;
}

bool CopyRange(QIODevice& in, QIODevice& out, qint64 from, qint64 to)
{
    if (!in.seek(from))
        return false;
    for (qint64 left = to - from; left > 0;) {
        const QByteArray chunk = in.read(qMin(left, CopyChunkSize));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
        left -= chunk.size();
    }
    return true;
}

} // namespace

MP3TagExtractor::MP3TagExtractor() = default;

MP3TagExtractor::~MP3TagExtractor()
{
    Free();
}

void MP3TagExtractor::ClearMembers()
{
    m_pFilePath.clear();
    m_sOriginalFileName.clear();
    m_bHasLyrics = 0;
    m_bHasV1Tag = 0;
    m_bHasV2Tag = 0;
    m_nFileSize = -1;
    m_nBitrate = 0;
    m_nVBRBitrate = 0;
    m_nEffectiveBitrate = 0;
    m_nFrequency = 0;
    m_nDuration = 0;
    for (QString* text : { &m_sBitrate, &m_sLayer, &m_sVersion, &m_sChannelMode, &m_sArtist,
             &m_sTitle, &m_sAlbum, &m_sComment, &m_sTrack, &m_sYear, &m_sGenre, &m_sComposer,
             &m_sCopyright, &m_sEncodedBy, &m_sOriginalArtist, &m_sURL })
        text->clear();
    m_nTrack = 0;
    m_nYear = 0;
}

int MP3TagExtractor::Init(QString sPath)
{
    Free();
    // Nothing of an earlier file may show through for a file that lacks it.
    ClearMembers();
    m_bOK = 1;
    m_pFilePath = QFile::encodeName(sPath);
    if (!QFileInfo(sPath).isFile()) {
        Free();
        return 0;
    }

    QMutexLocker lock(&TagFileLock());
    QFile raw(sPath);
    TagLib::FileStream stream(m_pFilePath.constData(), true);
    if (!raw.open(QIODevice::ReadOnly) || !stream.isOpen()) {
        Free();
        return 0;
    }
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true);
    m_pTag = std::make_unique<MP3TagState>();
    m_pTag->pFile = &file;
    m_nFileSize = raw.size();
    m_pTag->v2 = ID3RawTag::Read(raw, m_nFileSize);
    m_pTag->v1 = ID3v1RawTag::Read(raw, m_nFileSize);
    m_bHasV2Tag = m_pTag->v2.MajorVersion() != 0;
    m_bHasV1Tag = m_pTag->v1.IsPresent();
    m_bHasLyrics = HasLyrics3Marker(raw, m_nFileSize, m_bHasV1Tag);

    ParseHeader();
    if (!m_bOK)
        return 0;
    m_pTag->pFile = nullptr;

    m_sAlbum = TrimRight(GetTagString(ID3FID_ALBUM));
    m_sArtist = TrimRight(GetTagString(ID3FID_LEADARTIST));
    // A comment frame's text is read whole; the fixed field of an ID3v1 tag is padded.
    m_sComment = GetTagString(ID3FID_COMMENT);
    if (!m_pTag->v2.FindComment())
        m_sComment = TrimRight(m_sComment);
    m_sTitle = TrimRight(GetTagString(ID3FID_TITLE));
    m_sTrack = TrimRight(GetTagString(ID3FID_TRACKNUM));
    m_sYear = TrimRight(GetTagString(ID3FID_YEAR));
    m_sOriginalFileName = TrimRight(GetTagString(ID3FID_ORIGFILENAME));
    m_sComposer = TrimRight(GetTagString(ID3FID_COMPOSER));
    m_sCopyright = TrimRight(GetTagString(ID3FID_COPYRIGHT));
    m_sEncodedBy = TrimRight(GetTagString(ID3FID_ENCODEDBY));
    m_sOriginalArtist = TrimRight(GetTagString(ID3FID_ORIGARTIST));
    m_sURL = TrimRight(GetTagString(ID3FID_WWWUSER));
    ParseGenre();
    if (!m_sYear.isEmpty())
        m_nYear = DecimalValue(m_sYear);
    if (!m_sTrack.isEmpty())
        m_nTrack = DecimalValue(m_sTrack);
    return m_bOK;
}

void MP3TagExtractor::ParseHeader()
{
    const auto noAudio = [this] {
        // Released without writing anything.
        m_pTag.reset();
        m_pFilePath.clear();
        m_bOK = 0;
    };
    TagLib::MPEG::File* file = m_pTag ? m_pTag->pFile : nullptr;
    const TagLib::MPEG::Properties* props = file ? file->audioProperties() : nullptr;
    const long first = props && file->isValid() ? file->firstFrameOffset() : -1;
    if (first < 0) {
        noAudio();
        return;
    }
    const TagLib::MPEG::Header header(file, first, true);
    if (!header.isValid() || header.sampleRate() <= 0) {
        noAudio();
        return;
    }

    // An encoder's summary frame (Xing, Info or VBRI) precedes the audio; "Info" marks a
    // constant bit rate.
    const bool mono = header.channelMode() == TagLib::MPEG::Header::SingleChannel;
    const int sideInfo = header.version() == TagLib::MPEG::Header::Version1
        ? (mono ? Mpeg1MonoSideInfo : Mpeg1SideInfo)
        : (mono ? Mpeg2MonoSideInfo : Mpeg2SideInfo);
    file->seek(first);
    const TagLib::ByteVector frame = file->readBlock(header.frameLength());
    const TagLib::ByteVector marker = frame.mid(MpegHeaderSize + sideInfo, 4);
    const bool vbrSummary = marker == "Xing" || frame.mid(VbriOffset, 4) == "VBRI";
    const bool summary = vbrSummary || marker == "Info";

    m_nBitrate = header.bitrate() * BitsPerKilobit;
    if (summary) {
        const TagLib::MPEG::Header next(file, first + header.frameLength(), true);
        if (next.isValid())
            m_nBitrate = next.bitrate() * BitsPerKilobit;
    }
    m_nVBRBitrate = 0;
    const TagLib::MPEG::XingHeader* xing = props->xingHeader();
    if (vbrSummary && xing && xing->totalFrames() > 0 && header.samplesPerFrame() > 0) {
        const qint64 samples = qint64(xing->totalFrames()) * header.samplesPerFrame();
        const qint64 bitsPerSecond = qint64(xing->totalSize()) * 8 * header.sampleRate() / samples;
        m_nVBRBitrate = int(qMin<qint64>(bitsPerSecond, std::numeric_limits<int>::max()));
    }
    m_nFrequency = header.sampleRate();
    m_nDuration = props->lengthInSeconds();
    // Without a summary the length is guessed from the first frame's bit rate, which for
    // a variable bit rate may be half or twice the truth: the frames are counted then.
    const QByteArray firstHeader(frame.data(), qMin<int>(int(frame.size()), MpegHeaderSize));
    if (!summary && firstHeader.size() == MpegHeaderSize
        && BitrateVaries(file, first, firstHeader, header.sampleRate())) {
        qint64 samples = 0;
        qint64 bytes = 0;
        CountFrames(file, first, firstHeader, header.sampleRate(), &samples, &bytes);
        if (samples > 0) {
            m_nDuration = int(samples / header.sampleRate());
            m_nVBRBitrate = int(qMin<qint64>(
                bytes * 8 * header.sampleRate() / samples, std::numeric_limits<int>::max()));
        }
    }
    if (m_nVBRBitrate > 0) {
        m_sBitrate = QString::asprintf("%i kbit/s (VBR)", m_nVBRBitrate / BitsPerKilobit);
        m_nEffectiveBitrate = m_nVBRBitrate;
    } else {
        m_sBitrate = QString::asprintf("%i kbit/s", m_nBitrate / BitsPerKilobit);
        m_nEffectiveBitrate = m_nBitrate;
    }

    switch (header.layer()) {
    case 3:
        m_sLayer = QStringLiteral("Layer III");
        break;
    case 2:
        m_sLayer = QStringLiteral("Layer II");
        break;
    case 1:
        m_sLayer = QStringLiteral("Layer I");
        break;
    default:
        m_sLayer = QStringLiteral("UNDEFINED");
    }
    switch (header.version()) {
    case TagLib::MPEG::Header::Version1:
        m_sVersion = QStringLiteral("MPEG 1");
        break;
    case TagLib::MPEG::Header::Version2:
        m_sVersion = QStringLiteral("MPEG 2");
        break;
    case TagLib::MPEG::Header::Version2_5:
        m_sVersion = QStringLiteral("MPEG 2.5");
        break;
    }
    switch (header.channelMode()) {
    case TagLib::MPEG::Header::Stereo:
        m_sChannelMode = QStringLiteral("Stereo");
        break;
    case TagLib::MPEG::Header::JointStereo:
        m_sChannelMode = QStringLiteral("Joint Stereo");
        break;
    case TagLib::MPEG::Header::DualChannel:
        m_sChannelMode = QStringLiteral("Dual Channel");
        break;
    case TagLib::MPEG::Header::SingleChannel:
        m_sChannelMode = QStringLiteral("Single Channel");
        break;
    }
}

QString MP3TagExtractor::GetTagString(ID3_FrameID nId)
{
    QString text;
    return IsTagStringGetable(nId, text) ? text : QString();
}

int MP3TagExtractor::IsTagStringGetable(ID3_FrameID nId, QString& sText)
{
    const QByteArray id = FrameName(nId);
    if (!m_pTag || id.isEmpty()) {
        sText = QStringLiteral("[Not Found]");
        return 0;
    }
    if (const QString* changed = m_pTag->Change(id)) {
        sText = *changed;
        return 1;
    }
    const ID3RawTag& tag = m_pTag->v2;
    const ID3RawFrame* frame = id == "COMM" ? tag.FindComment()
        : id == "TYER"                      ? FindYear(tag)
                                            : tag.Find(id);
    if (frame) {
        if (!ID3RawTag::FrameText(*frame, &sText)) {
            sText = QStringLiteral("[Error]");
            return 0;
        }
        if (sText.isEmpty()) {
            sText = QStringLiteral("[Empty]");
            return 0;
        }
        return 1;
    }

    // The ID3v1 tag stands in for the frames it has.
    const ID3v1RawTag& v1 = m_pTag->v1;
    QString v1Text;
    if (id == "TIT2")
        v1Text = v1.Title();
    else if (id == "TPE1")
        v1Text = v1.Artist();
    else if (id == "TALB")
        v1Text = v1.Album();
    else if (id == "COMM")
        v1Text = v1.Comment();
    else if (id == "TYER")
        v1Text = v1.Year();
    else if (id == "TRCK")
        v1Text = v1.Track();
    else if (id == "TCON")
        v1Text = v1.Genre();
    if (v1Text.isEmpty()) {
        sText = QStringLiteral("[Not Found]");
        return 0;
    }
    sText = v1Text;
    return 1;
}

void MP3TagExtractor::ParseGenre()
{
    if (m_bHasV2Tag) {
        m_sGenre = GetTagString(ID3FID_CONTENTTYPE);
        return;
    }
    // The genre byte itself: 0-147 a name, 148-254 its number, 255 none.
    m_sGenre = m_pTag ? m_pTag->v1.Genre() : QString();
}

void MP3TagExtractor::SetTitle(QString sText)
{
    m_sTitle = sText;
    SetTagString(ID3FID_TITLE, sText);
}

void MP3TagExtractor::SetArtist(QString sText)
{
    m_sArtist = sText;
    SetTagString(ID3FID_LEADARTIST, sText);
}

void MP3TagExtractor::SetAlbum(QString sText)
{
    m_sAlbum = sText;
    SetTagString(ID3FID_ALBUM, sText);
}

void MP3TagExtractor::SetComment(QString sText)
{
    m_sComment = sText;
    SetTagString(ID3FID_COMMENT, sText);
}

void MP3TagExtractor::SetGenre(QString sText)
{
    m_sGenre = sText;
    if (m_bHasV2Tag)
        SetTagString(ID3FID_CONTENTTYPE, sText);
}

void MP3TagExtractor::SetComposer(QString sText)
{
    m_sComposer = sText;
    if (m_bHasV2Tag)
        SetTagString(ID3FID_COMPOSER, sText);
}

void MP3TagExtractor::SetTagString(ID3_FrameID nId, QString sText)
{
    const QByteArray id = FrameName(nId);
    if (!m_pTag || id.isEmpty())
        return;
    const ID3RawTag& tag = m_pTag->v2;
    const ID3RawFrame* stored = TargetFrame(tag, id);
    if (!stored && !m_pTag->Change(id) && sText.isEmpty())
        return;
    const QString text = sText.isEmpty() ? QStringLiteral(" ") : sText;
    // A tag with two years, or its year in the frame of another version, is rewritten
    // even for the same year.
    const bool yearAsItShouldBe = id != "TYER"
        || (CountYears(tag) == 1 && stored
            && stored->sId == StoredId(id, tag.MajorVersion() == 4 ? 4 : ID3v2WriteVersion));
    QString current;
    if (stored && yearAsItShouldBe && ID3RawTag::FrameText(*stored, &current) && current == text)
        m_pTag->DropChange(id);
    else
        m_pTag->SetChange(id, text);
}

int MP3TagExtractor::Free()
{
    if (!m_bOK)
        return 1;
    m_bOK = 0;
    int result = 1;
    if (m_pTag && !m_pTag->aChanges.isEmpty())
        result = WriteChanges() ? 1 : 0;
    m_pTag.reset();
    m_pFilePath.clear();
    return result;
}

bool MP3TagExtractor::WriteChanges()
{
    const QString path = QFile::decodeName(m_pFilePath);
    const auto& changes = m_pTag->aChanges;
    QMutexLocker lock(&TagFileLock());
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "MP3 tag not written, cannot open" << path << in.errorString();
        return false;
    }
    const qint64 size = in.size();
    // The file as it is now: another extractor may have written it since Init.
    const ID3RawTag v2 = ID3RawTag::Read(in, size);
    if (v2.IsDamaged()) {
        qWarning() << "MP3 tag not written, the tag of" << path << "is damaged";
        return false;
    }
    ID3v1RawTag v1 = ID3v1RawTag::Read(in, size);
    const QByteArray oldV1 = v1.Bytes();
    for (const auto& [id, text] : changes) {
        if (id == "TIT2")
            v1.SetTitle(text);
        else if (id == "TPE1")
            v1.SetArtist(text);
        else if (id == "TALB")
            v1.SetAlbum(text);
        else if (id == "COMM")
            v1.SetComment(text);
        else if (id == "TYER")
            v1.SetYear(text);
        else if (id == "TCON")
            v1.SetGenre(text);
    }
    const bool v1Changed = v1.Bytes() != oldV1;

    // A tag keeps its version; a new tag, and one of version 2.2 (which the tag library
    // cannot write), become version 2.3.
    bool ok = true;
    QByteArray frames;
    const int version = v2.MajorVersion() == 4 ? 4 : ID3v2WriteVersion;
    if (!v2.IsPresent() || v2.MajorVersion() >= ID3v2WriteVersion)
        frames = SpliceFrames(v2, changes, version);
    else
        frames = ConvertFrames(m_pFilePath, changes, &ok);
    const QByteArray tag = WrapFrames(frames, v2.TotalSize(), version);
    if (!ok || !ID3RawTag::Parse(tag, tag.size()).IsUsable()) {
        qWarning() << "MP3 tag not written, the new tag of" << path << "did not come out whole";
        return false;
    }

    const qint64 audioEnd = v1Changed ? size - ID3v1TagSize : size;
    if (tag.size() == v2.TotalSize()) {
        // Same size: only the tag bytes change, the audio is not touched.
        QFile out(path);
        const bool written = out.open(QIODevice::ReadWrite) && out.write(tag) == tag.size()
            && (!v1Changed || (out.seek(audioEnd) && out.write(v1.Bytes()) == ID3v1TagSize))
            && out.flush();
        if (!written)
            qWarning() << "MP3 tag not written to" << path << out.errorString();
        return written;
    }
    // A new size: a new file holding the new tag and every byte after the old one,
    // which replaces the old file only once it is complete.
    QSaveFile out(path);
    const bool written = out.open(QIODevice::WriteOnly) && out.write(tag) == tag.size()
        && CopyRange(in, out, v2.TotalSize(), audioEnd)
        && (!v1Changed || out.write(v1.Bytes()) == ID3v1TagSize) && out.commit();
    if (!written)
        qWarning() << "MP3 tag not written to" << path << out.errorString();
    return written;
}

QByteArray UnicodeToUTF8(const QString& text)
{
    return text.toUtf8();
}

QString UTF8ToUnicode(const char* bytes, int length)
{
    if (!bytes || length <= 0)
        return QString();
    return QString::fromUtf8(bytes, length);
}
