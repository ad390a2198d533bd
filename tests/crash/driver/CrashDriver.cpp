// Does, through the program's own stores, what a crash test records: a refresh of many
// channels and what follows it, or saving the settings again and again.
//   lumvio_crashdriver refresh|settings FOLDER MARKS
// Before each operation a "B ..." line goes to MARKS, and an "E" line once it returned;
// the recording layer logs those writes in order with the writes to the folder.

#include "../CrashRuns.h"

#include "database/ABrixDB.h"
#include "database/BoolItem.h"
#include "database/DBTaskItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "posts/GUIDCacheFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

int g_marks = -1;
QString g_root;

void Note(const QString& line)
{
    const QByteArray bytes = line.toLatin1() + '\n';
    if (::write(g_marks, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::exit(4);
}

[[noreturn]] void Fail(int code)
{
    std::exit(code);
}

struct Channel {
    std::unique_ptr<ABrixDB> store;
    // Slot of each item's record.
    std::map<int, int> slotOf;
    // Every GUID the channel has seen, in the order seen: what a rewrite of its cache holds.
    QStringList known;
};

std::unique_ptr<Focusable> Post(const QString& guid)
{
    auto post = std::make_unique<Focusable>(RELATION_RSSPOST, nullptr);
    post->SetGUID(guid);
    post->SetValueStr(POST_TITLE, CrashRuns::Title(guid), 1);
    post->SetValueStr(POST_LINK, guid, 1);
    return post;
}

// A refresh that finds new items: the store takes them in one batch, then the GUID cache
// learns them.
void Refresh(Channel& channel, int index, int from, int to)
{
    Note(QStringLiteral("B R %1 %2 %3").arg(index).arg(from).arg(to));
    std::vector<std::unique_ptr<Focusable>> posts;
    QList<Focusable*> batch;
    QStringList guids;
    for (int item = from; item < to; ++item) {
        guids.append(CrashRuns::Guid(index, item));
        posts.push_back(Post(guids.last()));
        batch.append(posts.back().get());
    }
    DBTaskItem all;
    all.m_bAllFields = 1;
    if (!channel.store->writeFocusablesSlot(&batch, nullptr, &all))
        Fail(5);
    for (int i = 0; i < batch.size(); ++i)
        channel.slotOf[from + i] = batch[i]->GetDBSlotIndex();
    if (!GUIDCacheFile::Append(
            CrashRuns::CachePath(g_root, index), GUIDCacheFile::FormatAppend(guids)))
        Fail(6);
    channel.known += guids;
    Note(QStringLiteral("E"));
}

void Delete(Channel& channel, int index, int item)
{
    Note(QStringLiteral("B D %1 %2").arg(index).arg(item));
    Focusable record(RELATION_RSSPOST, nullptr);
    record.SetGUID(CrashRuns::Guid(index, item));
    record.SetDBSlotIndex(channel.slotOf.at(item));
    if (!channel.store->deleteFocusableSlot(&record, nullptr, nullptr))
        Fail(7);
    channel.slotOf.erase(item);
    Note(QStringLiteral("E"));
}

// Moving an episode to another channel: the other store takes it first, then this one
// lets it go, so that a crash between the two leaves it in both rather than in neither.
void Move(Channel& from, int index, Channel& to, int toIndex, int item)
{
    Note(QStringLiteral("B M %1 %2 %3").arg(index).arg(item).arg(toIndex));
    const QString guid = CrashRuns::Guid(index, item);
    auto post = Post(guid);
    if (!to.store->writeFocusableSlot(post.get(), nullptr, nullptr))
        Fail(8);
    to.slotOf[-1 - item - 1000 * index] = post->GetDBSlotIndex();
    Focusable record(RELATION_RSSPOST, nullptr);
    record.SetGUID(guid);
    record.SetDBSlotIndex(from.slotOf.at(item));
    if (!from.store->deleteFocusableSlot(&record, nullptr, nullptr))
        Fail(9);
    from.slotOf.erase(item);
    Note(QStringLiteral("E"));
}

// A cache grown by appends is written anew as a whole, as a store does when it compacts it.
void RewriteCache(Channel& channel, int index)
{
    Note(QStringLiteral("B W %1").arg(index));
    const int capacity = int(channel.known.size()) * 2;
    if (!GUIDCacheFile::Rewrite(CrashRuns::CachePath(g_root, index),
            GUIDCacheFile::FormatRewrite(capacity, channel.known)))
        Fail(10);
    Note(QStringLiteral("E"));
}

int RunRefresh()
{
    std::vector<Channel> channels(CrashRuns::Channels);
    for (int c = 0; c < CrashRuns::Channels; ++c) {
        if (!QDir().mkpath(CrashRuns::ChannelFolder(g_root, c)))
            return 3;
        channels[size_t(c)].store = std::make_unique<ABrixDB>(
            CrashRuns::ChannelFolder(g_root, c), CrashRuns::StoreName(), 10, 1);
    }
    // The first refresh, and one that finds a few new items in every channel.
    for (int c = 0; c < CrashRuns::Channels; ++c)
        Refresh(channels[size_t(c)], c, 0, CrashRuns::FirstItems);
    for (int c = 0; c < CrashRuns::Channels; ++c)
        Refresh(channels[size_t(c)], c, CrashRuns::FirstItems,
            CrashRuns::FirstItems + CrashRuns::AddedItems);
    for (int c = 0; c < CrashRuns::EditedChannels; ++c) {
        Channel& channel = channels[size_t(c)];
        for (int item = 0; item < CrashRuns::DeletedItems; ++item)
            Delete(channel, c, item);
        for (int item = CrashRuns::DeletedItems;
             item < CrashRuns::DeletedItems + CrashRuns::MovedItems; ++item)
            Move(channel, c, channels[size_t(c + 1)], c + 1, item);
        RewriteCache(channel, c);
    }
    return 0;
}

int RunSettings()
{
    GlobalResourceCtrl::SetGlobalLumPath(g_root);
    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    for (int save = 1; save <= CrashRuns::SettingsSaves; ++save) {
        Note(QStringLiteral("B S %1").arg(save));
        settings.SetValueInt(Setting::ProxyPort, 1000 + save, 1);
        // Some saves carry a long text, so that the file grows and shrinks across blocks.
        settings.SetValueStr(Setting::DailyRetrievalStatistics,
            QString((save % 3) * 5000, QChar(u'0' + save % 10)), 1);
        if (!settings.SaveFocusable())
            return 11;
        Note(QStringLiteral("E"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    Item::InitializeItemCache();
    DoubleItem::InitializeDoubleItemCache();
    DateItem::InitializeDateItemCache();
    IntItem::InitializeIntItemCache();
    BoolItem::InitializeBoolItemCache();
    LongItem::InitializeLongItemCache();
    std::unique_ptr<GlobalResourceCtrl> registry(GlobalResourceCtrl::GetGlobalResourceCtrl());
    const QByteArray run = argv[1];
    g_root = QString::fromLocal8Bit(argv[2]);
    g_marks = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (g_marks < 0)
        return 2;
    int code = 2;
    if (run == "refresh")
        code = RunRefresh();
    else if (run == "settings")
        code = RunSettings();
    ::close(g_marks);
    return code;
}
