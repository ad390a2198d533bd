/*
 * Gives the episode tests a running controller with prepared bins, and short helpers to make files
 * and episodes and to read them back. Settings and bins are stored before the controller starts,
 * and the helpers that reach a bin, its folder or its store need SetUp to have succeeded. Write
 * and Read go straight to the disk, so a check does not lean on the code being tested.
 */
#pragma once

#include "controller/ControllerTestSupport.h"
#include "download/CommunicationCtrl.h"
#include "items/BinItem.h"
#include "items/EpisodeFiles.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The subscriptions controller with bins 12 and 15 and the Downloaded Episodes bin, its
// base download folder in the test's own folder, and episodes put into the bins' stores.
class EpisodesTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        SetBool(Setting::DownloadedEpsBinEnabled, 1);
        SetBool(Setting::AutoSynchAtStartup, 0);
        StoreNodes(QStringLiteral("Bins.54"),
            { { 12, -1, TREETYPE_BIN, "Twelve" }, { 15, -1, TREETYPE_BIN, "Fifteen" } });
        StartController();
        // The helpers below use this pointer unchecked, so SetUp ends here if there is no
        // controller.
        ASSERT_NE(m_pController, nullptr);
        ASSERT_NE(MainResourcesCtrl::GetBin_wID(BIN_DOWNLOADED_EPISODES), nullptr);
    }
    void TearDown() override
    {
        // The replacement belongs to the whole process and not to one episode; left in place, it
        // would also move the files of later tests.
        EpisodeFiles::SetRenameFunction(nullptr);
        ControllerTest::TearDown();
    }

    QString Base() const { return MainResourcesCtrl::GetDownloadBase(); }
    QString Incomplete() const { return MainResourcesCtrl::GetIncompleteFolder(); }
    BinItem* Bin(int id) const { return MainResourcesCtrl::GetBin_wID(id); }
    QString BinFolder(int id) const { return m_pController->GetBinDownloadFolder(Bin(id)); }
    PostCtrl* Store(int id) const { return Bin(id)->GetPostCtrl(0); }

    // An episode stored in the bin; the store holds it.
    PodcastItem* AddEpisode(int binID, const QString& guid, const QString& saved = QString(),
        int status = 0, const QString& enclosure = QStringLiteral("http://host/show.mp3"))
    {
        auto* episode = new PodcastItem;
        // The GUID and the feed's own GUID are kept different, "a" and "feed-a", so that mixing
        // them up shows.
        episode->SetGUID(guid);
        episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Episode ") + guid, 1);
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-") + guid, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        episode->SetValueStr(PODCAST_SAVEDFILE, saved, 1);
        episode->SetValueInt(FIELD_STATUS, status, 1);
        return InsertEpisode(Store(binID), episode);
    }

    // Looks the episode up by its GUID and not by its address, so it does not matter whether that
    // bin holds the same object.
    bool IsInDownloadedEpisodes(Focusable* episode) const
    {
        return Store(BIN_DOWNLOADED_EPISODES)->CheckFocusable(episode->GetGUID(), 0) != nullptr;
    }

    // Creates missing folders on the way and replaces what an existing file held. A failed
    // assertion leaves just this helper; the failure is recorded, but the calling test goes on.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(bytes);
    }
    // A file that cannot be opened reads as "<missing>", so it differs from an empty file and
    // shows plainly in a failure message.
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static QString Saved(Focusable* episode)
    {
        return episode->GetFieldString(PODCAST_SAVEDFILE, 0);
    }
};
