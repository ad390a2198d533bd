/*
 * Gathers system services for the rest of the program: playing one sound at a time, cutting image
 * strips, screen and disk queries, folder creation and deletion, shortcut codes, activity colours
 * and sorting records by date. The sound functions all go through one SoundPlayer, whose mutex
 * orders starts and stops while a worker thread waits for the end of the sound. Shortcut codes and
 * colours are plain arithmetic and table lookups without state. Both public sorts hand a list of
 * dates, read beforehand, to the same recursive partitioning, which moves records and dates
 * together.
 */
#include "utilities/Utility.h"

#include "framework/Focusable.h"
#include "platform/Locks.h"
#include "platform/ProfileStore.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QUrl>

#include <gst/gst.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One sound at a time: a playbin and the thread that waits for its end and frees it.
class SoundPlayer {
public:
    // The player is created on first use and destroyed at program exit, where its destructor ends
    // a sound that is still playing.
    static SoundPlayer& Instance()
    {
        static SoundPlayer player;
        return player;
    }

    // The worker must be joined before m_thread is destroyed, because destroying a joinable
    // std::thread terminates the program.
    ~SoundPlayer()
    {
        std::lock_guard lock(m_mutex);
        StopCurrent();
    }

    // Takes effect with the next Play; a sound already playing keeps the sink it was started with.
    void SetSink(const QString& sinkDescription)
    {
        std::lock_guard lock(m_mutex);
        m_sSink = sinkDescription;
    }

    // Reads the atomic flag without the mutex, so a caller does not have to wait while Play or the
    // destructor holds the lock and joins the worker.
    bool IsPlaying() const { return m_bPlaying; }

    // Ends the current sound before the new path is looked at, so a missing file or a failed start
    // still leaves silence. Errors are not reported; IsPlaying then stays false.
    void Play(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        StopCurrent();
        const QFileInfo info(path);
        if (!info.isFile() || !gst_init_check(nullptr, nullptr, nullptr))
            return;

        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (!playbin)
            return;
        const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
        // Playbin's own flag bits: 0x2 renders audio and 0x10 applies the volume in software. The
        // video and text bits are left out, so a file with pictures plays as sound alone.
        constexpr int AudioWithSoftVolume = 0x2 | 0x10;
        g_object_set(playbin, "uri", uri.constData(), "flags", AudioWithSoftVolume, nullptr);
        // Without a description playbin chooses its audio output itself.
        if (!m_sSink.isEmpty()) {
            GstElement* sink = gst_parse_launch(m_sSink.toUtf8().constData(), nullptr);
            if (!sink) {
                gst_object_unref(playbin);
                return;
            }
            g_object_set(playbin, "audio-sink", sink, nullptr);
        }
        if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // An element has to be back in the NULL state before its last reference goes, even
            // when it failed to start.
            gst_element_set_state(playbin, GST_STATE_NULL);
            gst_object_unref(playbin);
            return;
        }
        // This reference belongs to StopCurrent, while the worker takes a second one of its own.
        // The bus therefore outlives the playbin, and a stop message can still be posted after the
        // worker has freed everything else.
        m_pBus = gst_element_get_bus(playbin);
        // Set before the thread starts; set afterwards, it could overwrite the false of a worker
        // that had already finished.
        m_bPlaying = true;
        m_thread = std::thread([this, playbin, bus = gst_element_get_bus(playbin)] {
            const auto types
                = GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_APPLICATION);
            // Sleeps without a timeout until the sound ends, fails, or StopCurrent posts its
            // application message. Messages of other types are dropped on the way.
            if (GstMessage* msg = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, types))
                gst_message_unref(msg);
            gst_element_set_state(playbin, GST_STATE_NULL);
            gst_object_unref(bus);
            gst_object_unref(playbin);
            m_bPlaying = false;
        });
    }

private:
    SoundPlayer() = default;

    // Called with the lock held: ends the sound still playing and waits for it to go.
    void StopCurrent()
    {
        // A worker whose sound ended by itself is still joinable, so it is collected here by the
        // next Play or by the destructor. Only a player without a started worker returns at once.
        if (!m_thread.joinable())
            return;
        // Posting has to come before the join: without the message the join would last until the
        // sound ended on its own.
        gst_bus_post(m_pBus,
            gst_message_new_application(nullptr, gst_structure_new_empty("lumvio-stop-sound")));
        m_thread.join();
        gst_object_unref(m_pBus);
        m_pBus = nullptr;
    }

    std::mutex m_mutex;
    QString m_sSink;
    GstBus* m_pBus = nullptr;
    std::thread m_thread;
    // Written by Play and by the worker, and read by IsPlaying from whichever thread asks.
    std::atomic<bool> m_bPlaying { false };
};

// Guards g_sOSVersion, which GetOSVersion fills on the first call.
std::mutex g_osVersionLock;
QString g_sOSVersion; // the cached version name

// The colours of one band as 0xRRGGBB: the plain one and two darker shades.
struct ActivityColors {
    quint32 nPlain;
    quint32 nShade1;
    quint32 nShade2;
};

// Both shades are equal here, which is why the callers can return nShade1 whichever shade flag is
// set.
constexpr ActivityColors NeverColors = { 0xF5F5F5, 0xD2D2D2, 0xD2D2D2 };
constexpr int ActivityBandCount = 20;
// Upper bounds in minutes of bands 0 to 18; band 19 has none.
constexpr long ActivityBandBounds[ActivityBandCount - 1] = { 5, 10, 30, 60, 120, 240, 480, 720,
    1080, 1440, 2880, 5760, 11520, 23040, 44640, 89280, 184320, 273600, 525600 };
// Indexed by band, from blue for the most recent activity through green and yellow to red for the
// oldest. The order must match ActivityBandBounds.
constexpr ActivityColors ActivityBandColors[ActivityBandCount] = {
    { 0x0000FF, 0x0000E1, 0x001ED2 },
    { 0x0033FF, 0x002CE1, 0x0015D2 },
    { 0x0066FF, 0x005AE1, 0x0048D2 },
    { 0x0099FF, 0x0089E1, 0x007BD2 },
    { 0x00CCFF, 0x00AEE1, 0x00AED2 },
    { 0x00FFFF, 0x00E1E1, 0x00E1D2 },
    { 0x00FFCC, 0x00E1BE, 0x00D2AE },
    { 0x00FF99, 0x00E189, 0x00D27B },
    { 0x00FF66, 0x00E15A, 0x00D248 },
    { 0x00FF33, 0x00E12C, 0x00D215 },
    { 0x00FF00, 0x00E100, 0x00B400 },
    { 0x33FF00, 0x2DE100, 0x15D200 },
    { 0x66FF00, 0x54E100, 0x48D200 },
    { 0x99FF00, 0x86E100, 0x7BD200 },
    { 0xCCFF00, 0xB5E100, 0xAED200 },
    { 0xFFFF00, 0xE1E100, 0xE1D200 },
    { 0xFFCC00, 0xE1BC00, 0xD2AE00 },
    { 0xFF9900, 0xE18600, 0xD27B00 },
    { 0xFF6600, 0xE15A00, 0xD24800 },
    { 0xFF3300, 0xE12800, 0xD21500 },
};

// shade1 wins when both flags are set.
quint32 PickShade(const ActivityColors& colors, int shade1, int shade2)
{
    if (shade1)
        return colors.nShade1;
    if (shade2)
        return colors.nShade2;
    return colors.nPlain;
}

// A shortcut code is modifier * 1000 + key: 2065 is modifier 2 (CTRL) with key 65, the letter A.
// Function keys stand alone without a modifier, 59 to 70 for F1 to F12.
constexpr int ShortcutModifierFactor = 1000;
constexpr int ShortcutCtrlAlt = 3;
constexpr int ShortcutCtrl = 2;
constexpr int ShortcutAlt = 1;
constexpr int FunctionKeyCodeF1 = 59;
constexpr int FunctionKeyCodeF12 = 70;
const QString KeyboardShortcutsSection = QStringLiteral("User-LumvioUser\\KeyboardShortcuts");

// Deletes depth first, since rmdir removes only an empty folder. It stops at the first failure,
// and what was removed by then stays removed.
bool DeleteTree(const QString& path)
{
    QDir dir(path);
    if (!dir.exists())
        return false;
    // Hidden and system entries have to be listed too, because one left behind would make the
    // final rmdir fail. On Unix the system filter also brings in broken links.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // A link is removed itself; what it points to is never touched.
        if (entry.isSymLink() || !entry.isDir()) {
            if (!QFile::remove(entry.absoluteFilePath()))
                return false;
        } else if (!DeleteTree(entry.absoluteFilePath())) {
            return false;
        }
    }
    return dir.rmdir(dir.absolutePath());
}

} // namespace

void Utility::PlaySoundFile(const QString& path)
{
    SoundPlayer::Instance().Play(path);
}

void Utility::SetSoundSink(const QString& sinkDescription)
{
    SoundPlayer::Instance().SetSink(sinkDescription);
}

bool Utility::IsSoundPlaying()
{
    return SoundPlayer::Instance().IsPlaying();
}

void Utility::PeekAndPump()
{
    ::PeekAndPump();
}

// Cuts a horizontal strip into pictures of the given width and appends them to the list. Pixels in
// the mask colour become transparent. Returns 0 when the image cannot be loaded or the width is
// not positive, and the list is then unchanged.
int Utility::GetTrueColorImageList(QList<QPixmap>& imageList, const QString& imagePath, int width)
{
    QImage image(imagePath);
    if (image.isNull() || width <= 0)
        return 0;
    // The loop below reads each line as QRgb values, which needs 32 bits per pixel and an alpha
    // channel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The corner pixel that a bottom-up bitmap stores first.
    const QRgb mask = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == mask)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    // Columns left over at the right edge are dropped: a strip 70 pixels wide with width 16 gives
    // 4 pictures and ignores the last 6 columns.
    const int count = image.width() / width;
    for (int i = 0; i < count; ++i)
        imageList.append(QPixmap::fromImage(image.copy(i * width, 0, width, image.height())));
    return 1;
}

namespace {
// 0 means no override, so SetDPIForTesting(0) returns GetDPI to the real screen.
std::atomic<int> g_nTestDPI { 0 };
} // namespace

void Utility::SetDPIForTesting(int dpi)
{
    g_nTestDPI = dpi;
}

// Returns the override if one is set, else the horizontal logical DPI of the primary screen,
// rounded. The result is -1 without a GUI application or a screen, so callers must check before
// scaling with it.
int Utility::GetDPI()
{
    if (const int dpi = g_nTestDPI.load())
        return dpi;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return -1;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return -1;
    return qRound(screen->logicalDotsPerInchX());
}

// Whole megabytes of 1048576 bytes, rounded down, that the current user can still write. The
// result is -1 when the path is missing or its volume is not ready, which keeps failure apart from
// a full disk's 0.
int Utility::GetFreeDiskSpaceInMB(const QString& root)
{
    if (root.isEmpty() || !QFileInfo::exists(root))
        return -1;
    const QStorageInfo storage(root);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return int(storage.bytesAvailable() / 1048576);
}

// Creates a folder with all its missing parents. Returns 1 when the path exists already or every
// level could be made, and 0 otherwise.
int Utility::ValidateFolderExistance(const QString& path)
{
    if (path.isEmpty())
        return 0;
    if (QFileInfo::exists(path))
        return 1;

    // Trailing blanks and one closing slash are cut, so that the last slash found below separates
    // a real folder name.
    QString current = path;
    while (!current.isEmpty() && current.back().isSpace())
        current.chop(1);
    if (current.endsWith('/'))
        current.chop(1);

    // Walks up to the nearest existing parent and collects the missing levels, topmost first. With
    // only /a present, /a/b/c gives /a/b and then /a/b/c.
    QStringList missing;
    for (;;) {
        missing.prepend(current);
        const qsizetype slash = current.lastIndexOf('/');
        // A relative path without an existing parent ends here, before anything has been created.
        if (slash < 0)
            return 0;
        current = current.left(slash);
        if (QFileInfo::exists(current.isEmpty() ? QStringLiteral("/") : current))
            break;
    }

    int result = 1;
    // Parents come first in the list, as mkdir makes just one level. A failure is remembered, but
    // the remaining levels are still tried.
    for (const QString& level : missing) {
        if (!QDir().mkdir(level))
            result = 0;
    }
    return result;
}

// Deletes a folder and everything in it. An empty path, a path with a ".." part, a link and
// anything that is no folder are refused with 0. With insideFolder given, the target must also lie
// below that folder; with it empty, that test is skipped.
int Utility::DeleteDirectory(const QString& path, const QString& insideFolder)
{
    if (path.isEmpty()
        || QDir::fromNativeSeparators(path).split('/').contains(QStringLiteral("..")))
        return 0;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return 0;
    if (!insideFolder.isEmpty()) {
        // Canonical paths have their links resolved, so a target reached through a linked parent
        // is judged by where it really is. The result is empty for a folder that does not exist.
        const QString folder = QFileInfo(insideFolder).canonicalFilePath();
        const QString target = info.canonicalFilePath();
        // The added slash keeps /data/pods2 from passing as part of /data/pods, and it also
        // refuses the folder itself.
        if (folder.isEmpty() || !target.startsWith(folder + '/'))
            return 0;
    }
    return DeleteTree(info.absoluteFilePath()) ? 1 : 0;
}

int Utility::IsDots(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..") ? 1 : 0;
}

QString Utility::GetOSVersion()
{
    std::lock_guard lock(g_osVersionLock);
    if (g_sOSVersion.isEmpty())
        g_sOSVersion = QSysInfo::prettyProductName();
    return g_sOSVersion;
}

// Returns the modifier part of a shortcut code, or -1 when the code has no modifier or no key. The
// tests run from the largest modifier down: 3065 is above 3000 and gives 3, while 2000 has no key
// and gives -1.
int Utility::GetKeyboardShortcut_inMOD(int code)
{
    if (code % ShortcutModifierFactor == 0)
        return -1;
    if (code > ShortcutCtrlAlt * ShortcutModifierFactor)
        return ShortcutCtrlAlt;
    if (code > ShortcutCtrl * ShortcutModifierFactor)
        return ShortcutCtrl;
    if (code > ShortcutAlt * ShortcutModifierFactor)
        return ShortcutAlt;
    return -1;
}

// The key part of the code: 2065 - 2 * 1000 = 65. A code without a modifier gives 0, and that
// includes the bare function-key codes.
unsigned int Utility::GetVirtualKey(int code)
{
    const int modifier = GetKeyboardShortcut_inMOD(code);
    if (modifier < 0)
        return 0;
    return unsigned(code - modifier * ShortcutModifierFactor);
}

// Turns a code into the text shown for it: 3049 becomes "CTRL + ALT + 1" and 61 becomes "F3" (61 -
// 59 + 1). Codes that name no shortcut, such as the stored default -1, give an empty text.
QString Utility::GetKeyboardShortcut_inString(int code)
{
    if (code % ShortcutModifierFactor == 0)
        return QString();
    const int modifier = GetKeyboardShortcut_inMOD(code);
    if (modifier < 0) {
        if (code >= FunctionKeyCodeF1 && code <= FunctionKeyCodeF12)
            return QStringLiteral("F%1").arg(code - FunctionKeyCodeF1 + 1);
        return QString();
    }
    QString text;
    if (modifier == ShortcutCtrlAlt)
        text = QStringLiteral("CTRL + ALT");
    else if (modifier == ShortcutCtrl)
        text = QStringLiteral("CTRL");
    else
        text = QStringLiteral("ALT");
    text += QStringLiteral(" + ");
    const int key = int(GetVirtualKey(code));
    if (key >= '0' && key <= '9')
        text += QString::number(key - '0');
    else if (key >= 'A' && key <= 'Z')
        text += QChar(key);
    return text;
}

// A command without an entry gives -1, and text that is no number gives 0. The functions above
// treat both as no shortcut.
int Utility::GetKeyboardShortcut_wCommandID(int commandId)
{
    return ProfileStore::GetProfileString(
        KeyboardShortcutsSection, QString::number(commandId), QStringLiteral("-1"))
        .toInt();
}

// Maps an age in minutes to a colour, where -1 stands for no activity at all. A band ends just
// below its bound: 5 minutes is already band 1, and 45 minutes passes 5, 10 and 30 to land in band
// 3, plain colour 0x0099FF.
quint32 Utility::SelectActivityColor(long minutes, int shade1, int shade2)
{
    if (minutes == -1)
        return shade1 || shade2 ? NeverColors.nShade1 : NeverColors.nPlain;
    int band = 0;
    // The first test keeps the index inside the bounds table; ages of 525600 minutes or more stop
    // at band 19.
    while (band < ActivityBandCount - 1 && minutes >= ActivityBandBounds[band])
        ++band;
    return PickShade(ActivityBandColors[band], shade1, shade2);
}

// Takes the band directly instead of the minutes. A band outside the table counts as the oldest
// one, 19.
quint32 Utility::SelectActivityLevelColor(int band, int shade1, int shade2)
{
    if (band == -1)
        return shade1 || shade2 ? NeverColors.nShade1 : NeverColors.nPlain;
    if (band < 0 || band >= ActivityBandCount)
        band = ActivityBandCount - 1;
    return PickShade(ActivityBandColors[band], shade1, shade2);
}

namespace {
// Invalid dates sort below every other date; a comparison with a null date is false
// both ways.
bool DateBelow(const OleDateTime& a, const OleDateTime& b)
{
    if (a.GetStatus() == OleDateTime::invalid)
        return b.GetStatus() != OleDateTime::invalid;
    if (b.GetStatus() == OleDateTime::invalid)
        return false;
    if (a.GetStatus() == OleDateTime::null || b.GetStatus() == OleDateTime::null)
        return false;
    return a.GetValue() < b.GetValue();
}

// The records' dates are read once: reading a link's date goes to its store's file, and
// a sort compares each record many times. The partitioning is the one the records were
// always sorted by, so records of equal dates keep the order it gives them.
void SortByDates(QList<Focusable*>& records, std::vector<OleDateTime>& dates, int offset, int low,
    int high, int ascending)
{
    // dates[0] belongs to records[offset], so list positions have to be shifted before they are
    // looked up.
    auto key = [&](int index) -> const OleDateTime& { return dates[size_t(index - offset)]; };
    auto before = [&](const OleDateTime& a, const OleDateTime& b) {
        return ascending ? DateBelow(a, b) : DateBelow(b, a);
    };
    // A copy is needed, since the swaps below move the dates around while the pivot is still being
    // compared.
    const OleDateTime pivot = key((low + high) / 2);
    int i = low;
    int j = high;
    while (i <= j) {
        // The range checks stop both scans at the ends of the part being sorted. Null dates
        // compare false both ways, so the comparison alone should not be relied on for that.
        while (i < high && before(key(i), pivot))
            ++i;
        while (j > low && before(pivot, key(j)))
            --j;
        if (i <= j) {
            if (i != j) {
                records.swapItemsAt(i, j);
                // Dates have to move with their records, or later comparisons would use the date
                // of another record.
                std::swap(dates[size_t(i - offset)], dates[size_t(j - offset)]);
            }
            // Both indices move on even when they met on one record; otherwise the loop would not
            // end.
            ++i;
            --j;
        }
    }
    if (low < j)
        SortByDates(records, dates, offset, low, j, ascending);
    if (i < high)
        SortByDates(records, dates, offset, i, high, ascending);
}
}

// Sorts the records from low to high, both included, by publication or receive date. A range
// outside the list or with fewer than two records changes nothing. The records in the range must
// not be null.
void Utility::QuickSortFocusables_wDate(
    QList<Focusable*>& records, int low, int high, int ascending, int byPublication)
{
    if (low < 0 || high >= records.size() || low >= high)
        return;
    std::vector<OleDateTime> dates;
    dates.reserve(size_t(high - low + 1));
    for (int index = low; index <= high; ++index) {
        Focusable* record = records[index];
        dates.push_back(
            byPublication ? record->GetPublicationDateTime() : record->GetReceiveDateTime());
    }
    SortByDates(records, dates, low, low, high, ascending);
}

// Sorts the whole list by dates the caller has already read, dates[i] belonging to records[i]. The
// dates are taken by value because sorting reorders them. Lists of different lengths are left
// unsorted.
void Utility::SortFocusablesByDates(
    QList<Focusable*>& records, std::vector<OleDateTime> dates, int ascending)
{
    if (records.size() < 2 || dates.size() != size_t(records.size()))
        return;
    SortByDates(records, dates, 0, 0, int(records.size()) - 1, ascending);
}
