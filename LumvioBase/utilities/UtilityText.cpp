/*
 * Text helpers that work on their arguments alone: taking query parameters apart, recognising
 * addresses and file types by their text, formatting sizes and durations, collapsing blanks and
 * scrambling strings. The file-type tests share one routine that finds the lower-case tail after
 * the last dot. Scrambling and unscrambling share a key and a prefix, so a change to one side has
 * to be made in the other as well.
 */
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/TextScan.h"
#include "utilities/Utility.h"
#include "utilities/UtilityConstants.h"

namespace {

// The scrambler's fixed key; changing it makes every stored scrambled text unreadable.
constexpr char16_t ScramblerKey[] = u"marigoldtea";
// Must equal the number of characters in ScramblerKey without its closing zero, as the key is
// repeated with this period.
constexpr int ScramblerKeyLength = 11;
const QLatin1String ScrambledPrefix("::[");

// The lower-case text after the last "." of the whole text; empty without a ".".
QString TailAfterLastDot(const QString& text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return TextScan::LowerSameLength(text.mid(dot + 1));
}

} // namespace

// Adds the name=value pairs of an address or of a bare parameter text to the map. The map is not
// cleared first, and a repeated name keeps its last value. Values are URL-decoded, names are
// stored as they stand.
void Utility::InterpretParams(const QString& text, QMap<QString, QString>* params)
{
    if (!params)
        return;
    qsizetype p = text.indexOf(QLatin1Char('?'));
    if (p < 0) {
        if (!text.contains(QLatin1Char('=')))
            return;
        // p marks the character before the next name, so -1 makes the first name start at index 0.
        // For "a=1&b=2" it goes from -1 to 3, the position of the "&".
        p = -1; // the whole text holds the pairs
    }
    for (;;) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), p + 1);
        if (equals < 0)
            return;
        const QString name = text.mid(p + 1, equals - (p + 1));
        const qsizetype amp = text.indexOf(QLatin1Char('&'), p + 1);
        QString value;
        if (amp < 0)
            value = text.mid(equals + 1);
        else if (amp > equals)
            value = text.mid(equals + 1, amp - equals - 1);
        params->insert(name, LumtekHTMLCtrl::URLDecode(value, 1));
        if (amp < 0)
            return;
        p = amp;
    }
}

// Looks just at the start of the text, after leading blanks and without regard to case. "http"
// covers https as well.
int Utility::IsValidWebAddress(const QString& text)
{
    QString lower = TextScan::LowerSameLength(text);
    qsizetype start = 0;
    while (start < lower.size() && lower[start].isSpace())
        ++start;
    // The view points into lower, which therefore has to stay alive and unchanged until the tests
    // are done.
    const QStringView view = QStringView(lower).mid(start);
    return (view.startsWith(QLatin1String("http")) || view.startsWith(QLatin1String("ftp"))
               || view.startsWith(QLatin1String("www.")))
        ? 1
        : 0;
}

// Sizes below one MB are shown in whole KBs, rounded down, and larger ones in MBs with one
// decimal. Anything under one KB, negative sizes included, gives an empty text.
QString Utility::Int2ByteSize(qint64 bytes)
{
    using namespace UtilityConstants;
    if (bytes < BytesPerMB) {
        const qint64 kb = bytes / BytesPerKB;
        return kb > 0 ? QString::asprintf("%lld KBs", static_cast<long long>(kb)) : QString();
    }
    return QString::asprintf(
        "%1.1f MBs", static_cast<double>(bytes) / static_cast<double>(BytesPerMB));
}

// Formats seconds as m:ss or h:mm:ss: 75 becomes "1:15", and 3725 becomes 62 minutes 5 seconds and
// then "1:02:05". Zero and negative values give an empty text.
QString Utility::Int2Duration(qint64 seconds)
{
    using namespace UtilityConstants;
    if (seconds <= 0)
        return QString();
    qint64 minutes = 0;
    qint64 hours = 0;
    if (seconds >= SecondsPerMinute) {
        minutes = seconds / SecondsPerMinute;
        seconds %= SecondsPerMinute;
        if (minutes > MinutesPerHour) {
            hours = minutes / MinutesPerHour;
            minutes %= MinutesPerHour;
        }
    }
    if (hours > 0)
        return QString::asprintf("%lld:%.2lld:%.2lld", static_cast<long long>(hours),
            static_cast<long long>(minutes), static_cast<long long>(seconds));
    return QString::asprintf(
        "%lld:%.2lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
}

// Turns line breaks and tabs into blanks, folds each run of blanks into one and cuts the end. A
// single leading blank survives: "  a\t\tb " becomes " a b".
QString Utility::ClearWhiteSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool lastWasBlank = false;
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        const bool blank = c == QLatin1Char(' ');
        if (blank && lastWasBlank)
            continue;
        lastWasBlank = blank;
        out += c;
    }
    qsizetype end = out.size();
    while (end > 0 && out[end - 1].isSpace())
        --end;
    out.truncate(end);
    return out;
}

// The query is cut off first, because a dot in it would be taken for the extension's:
// "show.MP3?v=1.2" gives "mp3".
QString Utility::GetFileExtension(const QString& path)
{
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    return TailAfterLastDot(query < 0 ? path : path.left(query));
}

int Utility::IsImageFile(const QString& path)
{
    // The entries must be lower case, as the tail they are compared with has been lowered.
    static const QStringList extensions = { "png", "jpg", "img", "gif", "bmp", "jpeg", "pbm", "pgm",
        "sgi", "wmf", "jif", "tif", "tiff", "dib" };
    const QString ext = TailAfterLastDot(path);
    return !ext.isEmpty() && extensions.contains(ext) ? 1 : 0;
}

// A name without an extension gives 0, so it is not ruled out as playable.
int Utility::IsNotPlayableFile(const QString& path)
{
    static const QStringList extensions
        = { "pdf", "exe", "com", "ps", "html", "htm", "txt", "xsl", "zip", "lnk" };
    const QString ext = TailAfterLastDot(path);
    return !ext.isEmpty() && extensions.contains(ext) ? 1 : 0;
}

// Each character is XORed with the repeating key and then raised by 1, behind the "::[" prefix.
// With key character m (0x6D), "a" (0x61) becomes 0x0C and then 0x0D. Without the added 1, a
// character equal to its key character would turn into a null character.
QString Utility::EncriptString(const QString& text)
{
    QString out = ScrambledPrefix;
    out.reserve(text.size() + ScrambledPrefix.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto key = static_cast<quint16>(ScramblerKey[i % ScramblerKeyLength]);
        out += QChar(static_cast<quint16>((text[i].unicode() ^ key) + 1));
    }
    return out;
}

// Undoes EncriptString in reverse order, first subtracting 1 and then applying the XOR: 0x0D,
// 0x0C, 0x61. Text without the prefix gives an empty string, not the text itself.
QString Utility::DecriptString(const QString& text)
{
    if (!text.startsWith(ScrambledPrefix))
        return QString();
    QString out;
    out.reserve(text.size() - ScrambledPrefix.size());
    for (qsizetype i = ScrambledPrefix.size(); i < text.size(); ++i) {
        // The key position counts from the first character after the prefix, as it did when
        // scrambling.
        const qsizetype k = (i - ScrambledPrefix.size()) % ScramblerKeyLength;
        const auto key = static_cast<quint16>(ScramblerKey[k]);
        // The inner cast wraps 0 - 1 to 0xFFFF, matching the wrap of the addition in
        // EncriptString.
        out += QChar(static_cast<quint16>(static_cast<quint16>(text[i].unicode() - 1) ^ key));
    }
    return out;
}

int Utility::IsStringEncripted(const QString&)
{
    return 0;
}

int Utility::EncriptChar(int, int)
{
    return 0;
}

int Utility::DecriptChar(int, int)
{
    return 0;
}
