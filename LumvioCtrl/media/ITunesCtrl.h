#pragma once

#include "LumvioCtrlExport.h"
#include "framework/ResourceController.h"
#include "media/itunes/CiTunesEventHandler.h"
#include "media/itunes/ITunesConstants.h"
#include "platform/ControllerThread.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class Focusable;
class IITPlaylist;
class IITTrack;
class IiTunes;
class ITunesTrackItem;
class PlayListItem;
struct PANELVIEWMESSAGE;

// The iPod controller, controller 23: mirrors the user playlists of the music library
// (an iPod's database through libgpod, see ITunesFactory) as playlist nodes under the
// "My iPod" bin, each with its tracks in the node's store, and carries out the iTunes
// commands 29990-29998. Every call into the library runs on its own thread; other threads
// reach its indexes and its connection only under the controller's lock.
class LUMVIOCTRL_EXPORT ITunesCtrl : public ControllerThread, public ResourceController {
public:
    ~ITunesCtrl() override;

    // Starts the controller once and returns when controller 23 is registered; a failure
    // is shown to the user.
    static void Start();
    static ITunesCtrl* GetInstance();

    // ResourceController
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    void UpdateFocusable(Focusable* record, int notify) override;
    void DeleteFocusable(Focusable* record, int notify) override;
    void LoadResources(const QString& runningPath) override;
    // Disconnects the sink and lets go of the nodes on the controller thread, then ends it.
    void CloseResourceCtrl() override;

    // The connection (controller thread).
    int AdviseITunesInterface();
    int UnAdviseITunesInterface();
    void EnableITunesSupport();
    void DisableITunesSupport();
    // 1 while an application is held; any thread.
    int IsConnected();

    // Playlists (controller thread unless said otherwise).
    void LoadCurrentPlayLists(int notify);
    void AddPlayList(PlayListItem* node, int notify);
    void RemoveAllPlayLists();
    // Any thread.
    PlayListItem* GetPlayListItem_wID(int id);
    PlayListItem* GetPlayListItem_wTitle(const QString& title);
    void GetPlayListsInStr(QStringList* titles);
    ITunesTrackItem* ConvertITrack2TrackItem(const std::shared_ptr<IITTrack>& track);
    void UpdateTrack(Focusable* record);
    QString GetLumvioTrackID(Focusable* record);

    // The command copy posted to the controller thread: runs it and lets go of it.
    void OnApplyCommand(std::unique_ptr<PANELVIEWMESSAGE> command);

protected:
    bool InitInstance() override;
    void RunHandedWork(std::function<void()> work) override;
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void ExitInstance() override;

private:
    ITunesCtrl();

    void PostCommand(PANELVIEWMESSAGE* message);
    void CloseOnThread();
    void HandleThreadMessage(unsigned message, WPARAM wParam, MessageRecord* record);
    void CheckDevice();
    std::shared_ptr<IiTunes> Application();
    // The playlist with that id in the library source, or null.
    std::shared_ptr<IITPlaylist> FindPlaylist(qint32 playlistID);
    void UpdateIPodIfAsked();
    void RenamePlaylist(qint32 playlistID, const QString& title);
    void TellPanels(unsigned message, int kind, Focusable* record);

    // The commands, on the controller thread.
    void ReloadPlaylists(PANELVIEWMESSAGE* message);
    void DeletePlaylists(PANELVIEWMESSAGE* message);
    void DeleteTracks(PANELVIEWMESSAGE* message);
    void AddEpisodes(PANELVIEWMESSAGE* message);
    void UpdateIPod();
    void CreatePlaylist(PANELVIEWMESSAGE* message);
    void DisableSupport();
    // 29993's check on the dispatching thread: asks about episodes not downloaded yet.
    bool PruneEpisodes(PANELVIEWMESSAGE* message);
    PlayListItem* TargetOf(PANELVIEWMESSAGE* message);
    // Gives an MP3 file without a title the episode's.
    static void WriteMissingTitle(Focusable* episode, const QString& path);
    // AddFile with its status waited for; the new tracks (if any) join aAdded.
    ITunesConstants::HRESULT AddFile(const std::shared_ptr<class IITUserPlaylist>& playlist,
        const QString& path, QList<Focusable*>& added);

    // Indexes of the nodes; under the controller's lock.
    QHash<int, PlayListItem*> m_mPlayListsByID;
    QHash<int, PlayListItem*> m_mPlayListsByITunesID;
    QHash<QString, PlayListItem*> m_mPlayListsByTitle;
    QHash<PlayListItem*, QString> m_mTitlesByPlayList;
    std::shared_ptr<IiTunes> m_pITunes; // under the controller's lock
    quint32 m_dwAdviseCookie = 0;
    bool m_bAdvised = false;
    CiTunesEventHandler m_EventHandler;
    int m_bPlayListsLoaded = 0;
    std::atomic<int> m_bCloseDone { 0 };
    // Messages that arrived while one was handled (controller thread).
    struct Deferred {
        unsigned m_nMessage;
        WPARAM m_wParam;
        LPARAM m_lParam;
        std::unique_ptr<MessageRecord> m_pRecord;
        // Handed work instead of a message.
        std::function<void()> m_fnWork;
    };
    bool m_bHandling = false;
    std::deque<Deferred> m_aDeferred;
};
