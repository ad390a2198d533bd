#include "RulesTestSupport.h"

#include "controller/ControllerConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include <QThread>
#include <QWaitCondition>

namespace {

int KindOf(Focusable* record)
{
    auto* episode = dynamic_cast<PodcastItem*>(record);
    if (!episode)
        return 0;
    if (episode->IsVideoEpisode())
        return 2;
    return episode->IsAudioEpisode() ? 1 : 0;
}

} // namespace

struct CountersCase {
    const char* name;
    int trash;
};

class CountersWithStoresTest : public ControllerTest,
                               public ::testing::WithParamInterface<CountersCase> {
protected:
    BinItem* AddBin()
    {
        auto* bin = new BinItem(nullptr, RELATION_TREEITEM);
        bin->SetTreeItemType(TREETYPE_BIN);
        bin->SetTreeItemCaption("Keep");
        bin->SetParentFocusableID(-1);
        EXPECT_EQ(m_pController->AddTreeItem(bin), 1);
        return bin;
    }
};

TEST_P(CountersWithStoresTest, InsertsOnOneThreadChangesOnAnotherKeepCountersExact)
{
    SetBool(Setting::TrashBinActivity, GetParam().trash);
    StartController();
    QList<ChannelItem*> channels { AddChannel(m_pController, "http://a.example/feed"),
        AddChannel(m_pController, "http://b.example/feed") };
    BinItem* keep = AddBin();

    constexpr int Posts = 90;
    QMutex mutex;
    QWaitCondition ready;
    QList<Focusable*> inserted;
    bool finished = false;
    std::unique_ptr<QThread> inserter(QThread::create([&] {
        const char* enclosures[3] = { "", ".mp3", ".mp4" };
        for (int i = 0; i < Posts; ++i) {
            auto* post = new PodcastItem;
            post->SetGUID(QStringLiteral("g%1").arg(i));
            if (i % 3)
                post->SetValueStr(PODCAST_ENCLOSURE,
                    QStringLiteral("http://h/%1%2").arg(i).arg(enclosures[i % 3]), 1);
            post->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
            _struct_RESCTRLNOTIFMSG insert;
            insert.m_iChangeKind = 1;
            insert.m_aFocusables = { post };
            post->Reserve();
            channels[i % 2]->GetPostCtrl(0)->InsertMsg(&insert);
            QMutexLocker locker(&mutex);
            inserted.append(post);
            ready.wakeAll();
        }
        QMutexLocker locker(&mutex);
        finished = true;
        ready.wakeAll();
    }));
    std::unique_ptr<QThread> changer(QThread::create([&] {
        for (int i = 0;; ++i) {
            Focusable* post = nullptr;
            {
                QMutexLocker locker(&mutex);
                while (inserted.isEmpty() && !finished)
                    ready.wait(&mutex);
                if (inserted.isEmpty())
                    return;
                post = inserted.takeFirst();
            }
            switch (i % 4) {
            case 0:
                PostCtrl::UpdateFocusables(
                    post, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
                break;
            case 1:
                PostCtrl::DeleteFocusables(post, nullptr, 1, 0);
                break;
            case 2:
                PostCtrl::MoveFocusables(keep, post, nullptr);
                break;
            default:
                break;
            }
            post->Release(nullptr);
        }
    }));
    inserter->start();
    changer->start();
    inserter->wait();
    changer->wait();

    BinItem* trash = MainResourcesCtrl::GetBin_wID(BIN_TRASH);
    ASSERT_EQ(trash != nullptr, GetParam().trash != 0);
    if (trash) {
        EXPECT_GT(trash->GetPostCtrl(0)->GetTotalPostCount(), 0);
    }

    int unread[3] = {};
    // Posts in the Trash Bin count as read.
    for (BinItem* item :
        { static_cast<BinItem*>(channels[0]), static_cast<BinItem*>(channels[1]), keep }) {
        QList<Focusable*> records;
        item->GetPostCtrl(0)->GetFocusables_wFilter(&records, nullptr);
        for (Focusable* record : std::as_const(records)) {
            if (record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD)
                ++unread[KindOf(record)];
            record->Release(nullptr);
        }
    }
    const int settings[3] = { Setting::Stat_UPC, Setting::Stat_UAC, Setting::Stat_UVC };
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(MainResourcesCtrl::GetUnreadCount(kind), unread[kind]) << kind;
        EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(settings[kind]), unread[kind]) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Counters, CountersWithStoresTest,
    ::testing::Values(CountersCase { "TrashOn", 1 }, CountersCase { "TrashOff", 0 }),
    [](const auto& info) { return std::string(info.param.name); });
