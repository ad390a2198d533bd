#include "items/PodcastItem.h"

#include "controller/ControllerCommands.h"
#include "database/Item.h"
#include "database/RelationIds.h"
#include "feeds/FeedText.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/ItemConstants.h"
#include "items/RecordHold.h"
#include "media/SoundCtrl.h"
#include "platform/SafeShell.h"
#include "posts/PostCtrl.h"
#include "utilities/Utility.h"

#include <QFileInfo>

#include <iterator>

namespace {
// The values of an episode made from a post: status, two dates, nine texts, duration, the
// enclosure's address, length and type, downloaded size, saved file, and the post GUID its
// store adds.
constexpr int ConvertedValueCount = 19;

struct ExtensionType {
    std::initializer_list<QStringView> m_aExtensions;
    int m_iType;
};

// In the order they are tried; the audio bit of the episode is tried between audio and
// image.
const ExtensionType VideoExtensions {
    { u".mpg", u".avi", u".mpeg", u".mov", u".mp4", u".wmv", u".asf", u".asx", u".wax", u".wm",
        u".m4v", u".wmd", u".wmp", u".rm", u".ram", u".flv", u".swf", u".m1v", u".m2v", u".m3v" },
    EPISODE_TYPE_VIDEO
};
const ExtensionType AudioExtensions { { u".mp3", u".wav", u".wma", u".ogg", u".m4a" },
    EPISODE_TYPE_AUDIO };
const ExtensionType OtherExtensions[] = {
    { { u".gif", u".jpg", u".png" }, EPISODE_TYPE_IMAGE },
    { { u".pdf" }, EPISODE_TYPE_PDF },
    { { u".doc" }, EPISODE_TYPE_DOCUMENT },
    { { u".xls" }, EPISODE_TYPE_SPREADSHEET },
    { { u".ppt" }, EPISODE_TYPE_PRESENTATION },
    { { u".zip", u".tar", u".rar" }, EPISODE_TYPE_ARCHIVE },
};

bool IsListed(const ExtensionType& list, QStringView extension)
{
    // The last letter first: it tells most listed extensions apart at once, and every new
    // post's type is asked for once.
    if (extension.isEmpty())
        return false;
    const QChar last = extension.back();
    for (QStringView listed : list.m_aExtensions) {
        if (listed.back() == last && extension == listed)
            return true;
    }
    return false;
}

// A piece of an address lowered for the lists above: short ASCII text, as every listed
// extension is, into the buffer without a text of its own, anything else into spill.
template <qsizetype N>
QStringView LowerExtension(QStringView piece, char16_t (&buffer)[N], QString& spill)
{
    if (piece.size() <= N) {
        qsizetype i = 0;
        for (; i < piece.size(); ++i) {
            const char16_t c = piece[i].unicode();
            if (c >= 0x80)
                break;
            buffer[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        }
        if (i == piece.size())
            return QStringView(buffer, piece.size());
    }
    spill = piece.toString().toLower();
    return spill;
}

// The leading decimal number of a duration text ("01:02:03" gives 1); 0 without one.
int LeadingNumber(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int number = text.left(end).toInt(&ok);
    return ok ? number : 0;
}

// Whether the text holds "audio" in any case of its letters. Only ASCII letters lower to
// those five, so this answers as lowering the whole text and searching it would.
bool MentionsAudio(QStringView text)
{
    static constexpr char16_t Word[] = u"audio";
    constexpr qsizetype Length = std::size(Word) - 1;
    for (qsizetype at = 0; at + Length <= text.size(); ++at) {
        qsizetype i = 0;
        while (i < Length && (text[at + i].unicode() | 0x20) == Word[i])
            ++i;
        if (i == Length)
            return true;
    }
    return false;
}

// The first three pieces of a "|"-joined text, found in one pass; empty past the last one.
struct EnclosurePieces {
    QStringView m_aPieces[3];

    explicit EnclosurePieces(QStringView text)
    {
        qsizetype from = 0;
        for (int index = 0; index < 3 && from <= text.size(); ++index) {
            qsizetype bar = from;
            while (bar < text.size() && text[bar] != u'|')
                ++bar;
            m_aPieces[index] = text.mid(from, bar - from);
            from = bar + 1;
        }
    }
};
}

PodcastItem::PodcastItem(ABrixDB* database)
    : Focusable(RELATION_EPISODE, database)
{
}

PodcastItem::~PodcastItem() = default;

int PodcastItem::IsPostFocusable()
{
    return 1;
}

QString PodcastItem::GetFocusableTitle()
{
    return GetFieldString(PODCAST_TITLE, 0);
}

Focusable* PodcastItem::CreateCopyFocusable(int full)
{
    auto* copy = new PodcastItem(nullptr);
    copy->CopyFocusable(this, full);
    copy->m_iEpisodeType = m_iEpisodeType.load();
    return copy;
}

void PodcastItem::SetValueStr(int position, const QString& value, int changed)
{
    Focusable::SetValueStr(position, value, changed);
    if (position == PODCAST_ENCLOSURE || position == PODCAST_FILETYPE)
        m_iEpisodeType = EPISODE_TYPE_UNKNOWN;
}

void PodcastItem::SetValue_wStr(int position, int kind, const QString& text)
{
    Focusable::SetValue_wStr(position, kind, text);
    if (position == PODCAST_ENCLOSURE || position == PODCAST_FILETYPE)
        m_iEpisodeType = EPISODE_TYPE_UNKNOWN;
}

void PodcastItem::SetEpisodeFileDeletable(int deletable)
{
    m_bFileDeletable = deletable;
}

QString PodcastItem::GetAuthorName()
{
    return GetFieldString(PODCAST_AUTHOR, 0);
}

QString PodcastItem::GetEncodedContent()
{
    return GetFieldString(PODCAST_ENCODEDCONTENT, 0);
}

QString PodcastItem::GetPostDescription()
{
    return GetFieldString(PODCAST_DESC, 0);
}

QString PodcastItem::GetEnclosureFilePath()
{
    const RecordHold hold(this);
    return GetFieldString(PODCAST_ENCLOSURE, 0);
}

int PodcastItem::IsDownloadable()
{
    return GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty() ? 0 : 1;
}

int PodcastItem::IsPlayable()
{
    const QString enclosure = GetFieldString(PODCAST_ENCLOSURE, 0);
    return enclosure.isEmpty() ? 0 : SoundCtrl::IsValidFileTypeToPlay(enclosure);
}

int PodcastItem::GetEpisodeType()
{
    if (m_iEpisodeType == EPISODE_TYPE_UNKNOWN)
        DefineEpisodeType();
    return m_iEpisodeType;
}

int PodcastItem::IsAudioEpisode()
{
    return GetEpisodeType() == EPISODE_TYPE_AUDIO ? 1 : 0;
}

int PodcastItem::IsVideoEpisode()
{
    return GetEpisodeType() == EPISODE_TYPE_VIDEO ? 1 : 0;
}

void PodcastItem::DefineEpisodeType()
{
    // Asked of every row a list shows: the three fields it needs, not the whole record.
    static constexpr int Fields[] = { FIELD_STATUS, PODCAST_ENCLOSURE, PODCAST_FILETYPE };
    const FieldsHold hold(this, Fields);
    QString address = GetFieldString(PODCAST_ENCLOSURE, 0).trimmed();
    if (address.isEmpty()) {
        m_iEpisodeType = EPISODE_TYPE_NONE;
        return;
    }
    const bool audioBit = GetFocusableStatus() & EPISODE_STATUS_AUDIO;
    // Only the extension is lowered: no character lowers to or from a dot or a question
    // mark, so both are where they would be in the lowered address.
    // Asked once for every new episode: the extension is lowered without texts of its own.
    constexpr qsizetype ExtensionRoom = 16;
    char16_t lowered[ExtensionRoom];
    QString spill;
    QStringView extension;
    for (;;) {
        const qsizetype dot = address.lastIndexOf(u'.');
        if (dot >= 0)
            extension = LowerExtension(QStringView(address).mid(dot), lowered, spill);
        if (extension == u".torrent" && dot > 0) {
            const qsizetype before = address.lastIndexOf(u'.', dot - 1);
            if (before >= 0)
                extension = LowerExtension(
                    QStringView(address).mid(before, dot - before), lowered, spill);
        }
        if (IsListed(VideoExtensions, extension)) {
            m_iEpisodeType = EPISODE_TYPE_VIDEO;
            return;
        }
        if (IsListed(AudioExtensions, extension) || audioBit) {
            m_iEpisodeType = EPISODE_TYPE_AUDIO;
            return;
        }
        for (const ExtensionType& list : OtherExtensions) {
            if (IsListed(list, extension)) {
                m_iEpisodeType = list.m_iType;
                return;
            }
        }
        const qsizetype query = address.indexOf(u'?');
        if (query < 0)
            break;
        address.truncate(query);
    }
    const QString mime = GetFieldString(PODCAST_FILETYPE, 0).toLower();
    if (mime.contains(u"video"))
        m_iEpisodeType = EPISODE_TYPE_VIDEO;
    else if (mime.contains(u"image"))
        m_iEpisodeType = EPISODE_TYPE_IMAGE;
    else if (mime.contains(u"audio"))
        m_iEpisodeType = EPISODE_TYPE_AUDIO;
    else
        m_iEpisodeType = EPISODE_TYPE_OTHER;
}

int PodcastItem::IsAssociatedWebPageAvailable()
{
    const QString link = GetFieldString(PODCAST_LINK, 0).toLower().trimmed();
    const QString enclosure = GetFieldString(PODCAST_ENCLOSURE, 0).toLower().trimmed();
    if (link.isEmpty() || link == enclosure)
        return 0;
    return link.startsWith(u"http") || link.startsWith(u"www") || link.startsWith(u"ftp") ? 1 : 0;
}

int PodcastItem::GetFocusableImage()
{
    if (GetFocusableStatus() & EPISODE_STATUS_WEB_PAGE)
        return LISTIMAGE_WEB_PAGE;
    switch (GetEpisodeType()) {
    case EPISODE_TYPE_NONE:
        return LISTIMAGE_NO_ENCLOSURE;
    case EPISODE_TYPE_AUDIO:
        return LISTIMAGE_AUDIO;
    case EPISODE_TYPE_VIDEO:
        return LISTIMAGE_VIDEO;
    case EPISODE_TYPE_IMAGE:
        return LISTIMAGE_IMAGE;
    case EPISODE_TYPE_PDF:
        return LISTIMAGE_PDF;
    case EPISODE_TYPE_SPREADSHEET:
        return LISTIMAGE_SPREADSHEET;
    case EPISODE_TYPE_DOCUMENT:
        return LISTIMAGE_DOCUMENT;
    case EPISODE_TYPE_PRESENTATION:
        return LISTIMAGE_PRESENTATION;
    case EPISODE_TYPE_ARCHIVE:
        return LISTIMAGE_ARCHIVE;
    case EPISODE_TYPE_OTHER:
        return LISTIMAGE_OTHER;
    default:
        return FOCUSABLE_IMAGE_NONE;
    }
}

int PodcastItem::ConvertPost(Focusable* post, int addedStatus, bool takeTexts)
{
    if (!post || !post->IsPostFocusable())
        return 0;
    // Every value below, the post GUID its store adds, and nothing more: the table is
    // made once at its final size.
    ReserveValues(ConvertedValueCount);
    static_assert(int(PODCAST_ENCLOSURE) == int(POST_ENCLOSURE));
    static constexpr int Texts[]
        = { POST_TITLE, POST_AUTHORS, POST_CATEGORIES, POST_DESC, POST_SOURCECHANNEL, POST_LINK,
              POST_ENCODEDCONTENT, POST_COMMENTLINK, POST_TRACKBACK, POST_ENCLOSURE };
    constexpr int TextCount = int(std::size(Texts));
    constexpr int LinkAt = 5;
    constexpr int EnclosureAt = TextCount - 1;
    static_assert(Texts[LinkAt] == POST_LINK && Texts[EnclosureAt] == POST_ENCLOSURE);
    // A post about to be deleted gives up its text values rather than having them copied.
    Item* taken[TextCount] = {};
    if (takeTexts)
        post->TakeTextValues(Texts, taken);
    QString texts[TextCount];
    for (int i = 0; i < TextCount; ++i)
        texts[i] = taken[i] ? taken[i]->GetItemText() : post->GetFieldString(Texts[i], 0);

    // Address, length and type joined by "|"; a feed without length leaves its piece
    // empty, so the pieces are taken by position.
    const QString& enclosure = texts[EnclosureAt];
    const EnclosurePieces pieces(enclosure);
    const QStringView type = pieces.m_aPieces[2];
    int status = post->GetFocusableStatus() | addedStatus;
    if (MentionsAudio(type))
        status |= EPISODE_STATUS_AUDIO;
    SetGUID(post->GetGUID());

    // All values go in at once, in position order.
    PositionedValue values[ConvertedValueCount - 1];
    int count = 0;
    const auto put = [&values, &count](int position, Item* value) {
        values[count++] = { position, value };
    };
    const auto putText = [&put, &taken](int at, const QString& text) {
        Item* value = taken[at];
        if (value)
            value->SetItemText(text);
        else
            value = NewTextValue(text);
        put(Texts[at], value);
    };
    put(FIELD_STATUS, NewIntValue(status));
    put(FIELD_RECEIVEDATE, NewDateValue(post->GetFieldDate(FIELD_RECEIVEDATE)));
    put(FIELD_PUBLICATIONDATE, NewDateValue(post->GetFieldDate(FIELD_PUBLICATIONDATE)));
    // Relative links and images of the show notes point into the post's own page.
    const QString& address = texts[LinkAt];
    for (int at = 0; at < EnclosureAt; ++at) {
        const int field = Texts[at];
        // A link is an address, not HTML: it is kept as the reader decoded it.
        const bool link
            = field == POST_LINK || field == POST_COMMENTLINK || field == POST_TRACKBACK;
        putText(at, link ? texts[at] : Utility::ValidateString(texts[at], address));
    }
    const QStringView file = pieces.m_aPieces[0];
    putText(EnclosureAt, file.size() == enclosure.size() ? enclosure : file.toString());
    put(PODCAST_FILESIZE, NewLongValue(pieces.m_aPieces[1].trimmed().toLongLong()));
    put(PODCAST_FILETYPE, NewTextValue(type.toString()));
    put(PODCAST_DOWNLOADSIZE, NewLongValue(0));
    const int tags
        = post->GetFocusableRelation() == RELATION_RSSPOST ? RSSPOST_TAGS : ATOMPOST_TAGS;
    put(PODCAST_DURATION, NewIntValue(LeadingNumber(post->GetFieldString(tags, 0))));
    put(PODCAST_SAVEDFILE, NewTextValue(QString()));
    PutValues(std::span(values, size_t(count)), 1);
    return 1;
}

PodcastItem* PodcastItem::GetPodcastItem_wGUID(const QString& located)
{
    const qsizetype separator = located.indexOf(u';');
    if (separator < 0)
        return nullptr;
    const int databaseID = LeadingNumber(located.left(separator).trimmed());
    if (databaseID <= 0)
        return nullptr;
    ResourceController* store = GlobalResourceCtrl::GetPostCtrl(databaseID);
    if (!store || store->GetResourceControllerType() != RCTYPE_POST_STORE)
        return nullptr;
    Focusable* record = store->CheckFocusable(located.mid(separator + 1), 0);
    if (!record || record->GetFocusableRelation() != RELATION_EPISODE)
        return nullptr;
    return dynamic_cast<PodcastItem*>(record);
}

int PodcastItem::OpenFocusable()
{
    if (!GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty()
        || !GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty()) {
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_PLAYLIST_PLAY;
        message.m_pFocusable = this;
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        return 1;
    }
    // Links stored before the reader decoded them still hold their references.
    const QString link = GetFieldString(PODCAST_LINK, 0);
    if (!link.isEmpty())
        SafeShell::OpenLink(FeedText::DecodeXmlEntities(link));
    return 1;
}

int IsPodcastFileURL(const QString& text)
{
    static constexpr QStringView MediaEndings[] = { u".mp3", u".avi", u".mpeg", u".mov", u".mpg",
        u".mp4", u".wmv", u".wav", u".asf", u".wax", u".wm", u".wma", u".wmd", u".wmp", u".rm",
        u".ram", u".m4a", u".ogg", u".m1v", u".m2v", u".m3v", u".m4v", u".asx", u".torrent" };
    const QString lower = text.toLower();
    for (QStringView ending : MediaEndings) {
        if (lower.endsWith(ending))
            return 1;
    }
    return 0;
}
