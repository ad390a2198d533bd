#pragma once

#include "media/MediaTestSupport.h"

#include "media/itunes/IITPlaylist.h"
#include "media/itunes/IITSource.h"
#include "media/itunes/IITTrack.h"
#include "media/itunes/IITUserPlaylist.h"
#include "media/itunes/IiTunes.h"
#include "media/itunes/IiTunesEvents.h"
#include "media/itunes/MountedVolumeProvider.h"

#include <QMutex>
#include <QThread>
#include <functional>
#include <memory>

#include <gpod/itdb.h>

namespace ITunesTest {

// Volumes that are plain folders; a test takes one away to unplug its device.
class FolderVolumes : public MountedVolumeProvider {
public:
    explicit FolderVolumes(QStringList aRoots)
        : m_aRoots(std::move(aRoots))
    {
    }
    QStringList MountedVolumes() const override;
    void Remove(const QString& sRoot);

private:
    mutable QMutex m_lock;
    QStringList m_aRoots;
};

// Records which events arrived, and on which thread.
class RecordingSink : public IiTunesEvents {
public:
    void OnDatabaseChangedEvent(const QVariant&, const QVariant&) override { Record(1); }
    void OnPlayerPlayEvent(const QVariant&) override { Record(2); }
    void OnPlayerStopEvent(const QVariant&) override { Record(3); }
    void OnPlayerPlayingTrackChangedEv(const QVariant&) override { Record(4); }
    void OnUserInterfaceEnabledEvent() override { Record(5); }
    void OnCOMCallsDisabledEvent(qint16) override { Record(6); }
    void OnCOMCallsEnabled() override { Record(7); }
    void OnQuittingEvent() override { Record(8); }
    void OnAboutToPromptUserToQuitEvent() override { Record(9); }
    void OnSoundVolumeChangedEvent(qint32) override { Record(10); }

    QList<int> Events() const;
    QList<QThread*> Threads() const;
    std::function<void(int)> onEvent; // runs inside the handler

private:
    void Record(int nDispID);
    mutable QMutex m_lock;
    QList<int> m_aEvents;
    QList<QThread*> m_aThreads;
};

// libgpod's database, freed with its owner.
struct DatabaseDeleter {
    void operator()(Itdb_iTunesDB* pDB) const { itdb_free(pDB); }
};
using Database = std::unique_ptr<Itdb_iTunesDB, DatabaseDeleter>;

// Reads the device's database as any other program would.
Database ParseDevice(const QString& sRoot);
Itdb_Playlist* FindPlaylist(Itdb_iTunesDB* pDB, const QString& sName);
Itdb_Track* FindTrack(Itdb_iTunesDB* pDB, const QString& sTitle);
QStringList MemberTitles(Itdb_Playlist* pPlaylist);

// Walking the interface; failures fail the test.
std::shared_ptr<IITPlaylistCollection> PlaylistsOf(IiTunes& app);
std::shared_ptr<IITPlaylist> PlaylistNamed(IiTunes& app, const QString& sName);
std::shared_ptr<IITUserPlaylist> UserPlaylistNamed(IiTunes& app, const QString& sName);
QList<std::shared_ptr<IITTrack>> TracksOf(IITPlaylist& playlist);
QString NameOf(IITTrack& track);
qint32 TrackIDOf(IITTrack& track);

// A fresh iPod database (no model) in a folder of the test's temporary folder, listed by a
// folder volume provider after an empty volume; the factory looks through that provider.
class DeviceFixture : public MediaTest::MediaFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Changes the device's database with libgpod directly, as another program would.
    void Rewrite(const std::function<void(Itdb_iTunesDB*)>& change);
    // The usual library: "Podcasts" (the podcasts playlist), "Party Shuffle", a smart
    // "Smart", "Walks" with "First" and "Second", and "podcasts".
    void Populate();
    QByteArray DatabaseBytes() const;
    QString DatabasePath() const;
    // Files under the device's music folder.
    QStringList MusicFiles() const;
    // An MP3 file made by GStreamer whose ID3 title is sTitle (none when empty).
    QString MakeMp3File(const QString& sName, const QString& sTitle);

    QString m_sDevice;
    std::shared_ptr<FolderVolumes> m_pVolumes;
};

} // namespace ITunesTest
