#pragma once

#include "LumvioCtrlExport.h"
#include "framework/ResourceController.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"
#include "utilities/Utility.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

class ABrixDB;
class CSoundCodec;
class Focusable;
struct PANELVIEWMESSAGE;

// The playlist controller, controller 29: the user's playlist as records of kind 56 in
// its own store ("Playlist"), an index from the episode each entry was made from to the
// entry, the playlist commands 29901-29917, and the measuring of playing times on its own
// thread. The index, the record list and the duration queue are touched only under the
// controller's lock, which is never held across a store write, a panel message or a
// measurement. The file-type tests are static and need no running controller.
class LUMVIOCTRL_EXPORT SoundCtrl : public ControllerThread, public ResourceController {
public:
    ~SoundCtrl() override;

    // Starts the controller once: returns when its thread runs and controller 29 is
    // registered and loaded; a failure is shown to the user.
    static void Start();
    // The running controller, or null.
    static SoundCtrl* GetInstance();

    // Keeping the playlist entry of an episode in step; each does nothing while the
    // controller is not running or the episode has no entry. Any thread.
    // Copies the episode's changed data into its entry.
    static void CheckForPlayableUpdate(Focusable* episode);
    // After a finished download: points the entry at the moved file.
    static void UpdatePlayable(Focusable* episode);
    // The episode is deleted: so is its entry.
    static void DeleteAssociatedPlayable(Focusable* episode);

    // ResourceController
    int LoadRelatedRelations() override;
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    // Writes a savable entry; with notify the panels get PVNM_ITEM_UPDATED.
    void UpdateFocusable(Focusable* record, int notify) override;
    // Takes the entry out of the index (only where the key names it), the store and the
    // controller; with notify the panels get PVNM_ITEM_DELETED before it is let go.
    void DeleteFocusable(Focusable* record, int notify) override;
    void LoadResources(const QString& runningPath) override;
    void CloseResourceCtrl() override;
    void PerformMaintenance(int key) override;

    // Makes an entry of an episode (or link to one), or takes over a new kind-56 record
    // nothing else holds; releases the source once. With usePartialFile a running
    // download plays its partial file. Null when nothing was added.
    Focusable* AddPlayable(Focusable* source, int usePartialFile);
    // The entry the index names for the episode's located identity, or null.
    Focusable* GetPlayable(Focusable* episode);

    // Queues the record and the records of the array for measuring, each reserved once;
    // any thread. The controller thread measures them in queue order.
    void DetermineDuration(Focusable* record, QList<Focusable*>* records);
    // The handler of WM_CALC_DURATION (controller thread).
    void OnCalcDuration();
    // 1 from the moment a record is taken for measuring until the run has ended.
    int IsCalculatingDuration() const { return m_bCalculatingDuration.load(); }
    // Records waiting, the one being measured included.
    int GetDurationQueueCount();
    // Milliseconds one measurement may take before it counts as failed.
    static void SetDurationTimeout(int milliseconds);
    static int GetDurationTimeout();

    // What 29908 hands to the desktop: a local file (0) or a web address (1). Tests
    // replace it; the default opens through the desktop's own handler.
    using OpenExternalHook = std::function<bool(const QString& target, int isAddress)>;
    static void SetOpenExternalHook(OpenExternalHook hook);
    // An http or https address with a host: the only addresses opened or measured.
    static bool IsHttpAddress(const QString& address);

    // The compressors of the system (the encoder's enumeration into m_aCodecs) and the
    // compressor format the settings name.
    void BuildCodecArray();
    int GetCodecFormat(int& codec, int& format, int& rate);
    int GetCodecCount() const { return int(m_aCodecs.size()); }
    static long InitDirectSound(const std::array<quint8, 16>* device);

    // 1 when the extension (the query cut off, lower-cased) is a playable media type.
    static int IsValidFileTypeToPlay(QString address)
    {
        static constexpr QStringView Playable[]
            = { u"mp3", u"mpg", u"mov", u"avi", u"mp4", u"mpeg", u"wmv", u"ogg", u"m4a", u"asf",
                  u"asx", u"wav", u"rm", u"ram", u"wma", u"wax", u"wm", u"flv", u"swf", u"m4v" };
        return IsOneOf(
            Utility::GetFileExtension(address), std::begin(Playable), std::end(Playable));
    }

    // 1 when the extension (the query cut off, lower-cased) is a video type.
    static int IsVideoFile(QString address)
    {
        static constexpr QStringView Video[] = { u"mpg", u"mov", u"avi", u"mp4", u"mpeg", u"wmv",
            u"asf", u"asx", u"m4v", u"swf", u"flv" };
        return IsOneOf(Utility::GetFileExtension(address), std::begin(Video), std::end(Video));
    }

    // 1 when the text after the last "." is exactly "torrent": no query is cut off and
    // case counts.
    static int IsTorrentFile(QString address)
    {
        const qsizetype dot = address.lastIndexOf(u'.');
        return dot >= 0 && QStringView(address).mid(dot + 1) == u"torrent" ? 1 : 0;
    }

protected:
    bool InitInstance() override;
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void ExitInstance() override;

private:
    SoundCtrl();

    template <class It> static int IsOneOf(const QString& extension, It first, It last)
    {
        if (extension.isEmpty())
            return 0;
        return std::find(first, last, QStringView(extension)) != last ? 1 : 0;
    }

    // Status bits changed in memory, not marked for writing.
    static void SetStatusInMemory(Focusable* record, int set, int clear);
    // Writes an entry without its "play on arrival" bit.
    static void SaveEntry(Focusable* record);
    // The running controller with a hold on it, or null; the caller releases it.
    static SoundCtrl* HoldInstance();
    // Runs the work on the running controller for an episode record; nothing otherwise.
    static void ForEpisode(Focusable* episode, void (SoundCtrl::*work)(Focusable*));
    void RemoveOlderPlaylistFile();
    void ReadEntries();
    // Registers and writes a new entry; false (the entry destroyed) when it could not
    // be registered.
    bool RegisterEntry(Focusable* entry, const QString& indexKey, bool indexed);
    // The entry of the episode with a reference taken under the lock; null when none.
    Focusable* HoldEntryOf(Focusable* episode);
    void CheckEntryForUpdate(Focusable* episode);
    void PointEntryAtFile(Focusable* episode);
    void DeleteEntryOf(Focusable* episode);
    // The play target of an episode: its downloaded file when there is one, else its
    // enclosure address (with usePartialFile, the partial file of a running download).
    static QString PlayTargetOf(Focusable* episode, int usePartialFile);

    // Commands (SoundCtrlCommands.cpp).
    void AddSelection(PANELVIEWMESSAGE* message, int playFirst, int playAll);
    void AddNodes(PANELVIEWMESSAGE* message, bool newOnly);
    void AddNodeEpisodes(Focusable* node, int filterStatus, bool repair, int playFirst);
    void AddNewEpisodes();
    int PlayLast(int actionKind);
    void PlayLink(const QString& link);
    int OpenExternal(Focusable* record);
    void Announce(Focusable* entry, bool play);
    void AnnounceAll(QList<Focusable*>& entries, int playFirst);

    // Durations (SoundCtrlDurations.cpp).
    void MeasureOne(Focusable* record);

    QHash<int, void*> m_mSeekingByKey; // never filled
    QHash<int, Focusable*> m_mPlayingByKey; // never filled
    // Entry index: the source episode's located identity -> its newest entry.
    QHash<QString, Focusable*> m_mPlayables;
    std::vector<std::unique_ptr<CSoundCodec>> m_aCodecs;
    std::array<quint8, 16> m_guidDevice {};
    ABrixDB* m_pPlaylistDB = nullptr;
    QList<Focusable*> m_aDurationQueue;
    int m_nMeasuring = 0; // under the controller lock
    std::atomic<int> m_bCalculatingDuration { 0 };
    QMutex m_csDuration;
    std::atomic<int> m_bClosing { 0 };
    std::atomic<int> m_bCloseDone { 0 };
    WaitableEvent m_evStarted;
};
