/*
 * Keeps short lists of recent posts, one each for video, audio and other, ordered from newest to
 * oldest with undated posts last. UpdateLatestPosts first drops stale entries, then offers each
 * incoming post to its list and tells the panels once if something was inserted. GetLatestPosts
 * hands the entries to callers, and ReleaseLatestPosts empties the lists. The lists and their
 * limits are guarded by m_csLatestLock, which ClearLatestPosts and InsertIntoLatests do not take
 * themselves: their caller must hold it. A list owns one reference to each entry.
 */
#include "controller/MainResourcesCtrl.h"

#include "controller/ControllerConstants.h"
#include "framework/FrameworkConstants.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"

namespace {

// One reason is enough: read, no longer marked new, or deleted.
bool IsStale(Focusable* post)
{
    const int status = post->GetFocusableStatus();
    return (status & FOCUSABLE_STATUS_READ) || !(status & EPISODE_STATUS_NEW)
        || post->IsFocusableDeleted();
}

int ListOf(Focusable* post)
{
    auto* episode = dynamic_cast<PodcastItem*>(post);
    if (!episode || episode->GetEnclosureFilePath().isEmpty())
        return LATEST_OTHER;
    // Video is asked first, so an episode that passes both tests is listed as video.
    if (episode->IsVideoEpisode())
        return LATEST_VIDEO;
    return episode->IsAudioEpisode() ? LATEST_AUDIO : LATEST_OTHER;
}

} // namespace

void MainResourcesCtrl::UpdateLatestPosts(int, const QList<Focusable*>& posts)
{
    MainResourcesCtrl* self = GetInstance();
    if (!self)
        return;
    int inserted = 0;
    {
        QMutexLocker locker(&self->m_csLatestLock);
        // Done before the posts are looked at, so that places freed by stale entries count when a
        // list is tested for being full.
        for (int list = 0; list < LATEST_LIST_COUNT; ++list)
            self->ClearLatestPosts(list, &self->m_aLatestLimits[list]);
        // A full list of dated entries takes only a post dated after its oldest entry:
        // the others are passed over here, as the insertion would refuse them, without
        // reading every entry's date again for each post of a refresh.
        std::array<OleDateTime, LATEST_LIST_COUNT> oldest;
        std::array<bool, LATEST_LIST_COUNT> known {};
        for (Focusable* post : posts) {
            if (!post)
                continue;
            const int list = ListOf(post);
            const QList<Focusable*>& entries = self->m_aLatestPosts[list];
            if (!known[list]) {
                oldest[list] = OleDateTime::Invalid();
                // Starts false for a list with room, which skips the scan. The date then stays
                // invalid and turns the filter off, as it does when an entry is undated.
                bool allDated = entries.size() >= LATEST_MAX_POSTS;
                for (qsizetype i = 0; allDated && i < entries.size(); ++i) {
                    const OleDateTime date = entries[i]->GetPublicationDateTime();
                    allDated = date.IsValid();
                    if (allDated && (i == 0 || date < oldest[list]))
                        oldest[list] = date;
                }
                if (!allDated)
                    oldest[list] = OleDateTime::Invalid();
                known[list] = true;
            }
            if (oldest[list].IsValid()) {
                const OleDateTime date = post->GetPublicationDateTime();
                // An equal date is refused as well: if the oldest entry is from 3 May, a post of 3
                // May is passed over and one of 4 May goes on.
                if (!date.IsValid() || !(oldest[list] < date))
                    continue;
            }
            if (self->InsertIntoLatests(post, list, &self->m_aLatestLimits[list])) {
                inserted = 1;
                // The insertion may have filled the list or pushed out its oldest entry, so the
                // date is worked out again for the next post of this list.
                known[list] = false;
            }
        }
    }
    // Sent after the lock has ended, so a panel that fetches the lists in answer does not run into
    // it.
    if (inserted)
        self->TellPanels(PVNM_REFRESH, PVNK_GENERAL, nullptr);
}

int MainResourcesCtrl::ClearLatestPosts(int list, OleDateTime* limit)
{
    QList<Focusable*>& entries = m_aLatestPosts[list];
    int removed = 0;
    // Runs backwards so that a removal does not shift entries still to be checked.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        Focusable* entry = entries[i];
        if (!IsStale(entry))
            continue;
        entries.removeAt(i);
        entry->Release(nullptr);
        removed = 1;
    }
    if (removed && !entries.isEmpty())
        *limit = entries.last()->GetPublicationDateTime();
    return removed;
}

int MainResourcesCtrl::InsertIntoLatests(Focusable* post, int list, OleDateTime* limit)
{
    QList<Focusable*>& entries = m_aLatestPosts[list];
    // A post merged twice is listed once.
    if (entries.contains(post))
        return 0;
    const OleDateTime date = post->GetPublicationDateTime();
    // A quick refusal only; the limit counts just for a full list. A post that gets past it is
    // still refused below when no place is found.
    if (limit->IsValid() && entries.size() >= LATEST_MAX_POSTS
        && (!date.IsValid() || date <= *limit))
        return 0;
    qsizetype place = -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const OleDateTime other = entries[i]->GetPublicationDateTime();
        // With entries of 9 May, 5 May and one undated, a post of 7 May gets place 1. One of 5 May
        // goes behind its equal to place 2, as does an undated one.
        if (!other.IsValid() || (date.IsValid() && other < date)) {
            place = i;
            break;
        }
    }
    if (place < 0) {
        if (entries.size() >= LATEST_MAX_POSTS)
            return 0;
        place = entries.size();
    }
    // The list's own reference, given back when the entry is removed or pushed out.
    post->Reserve();
    entries.insert(place, post);
    if (entries.size() > LATEST_MAX_POSTS)
        entries.takeLast()->Release(nullptr);
    else
        *limit = entries.last()->GetPublicationDateTime();
    return 1;
}

// Appends to records without clearing it; the caller must release each entry received. A purge
// drops read and deleted posts, but unlike IsStale it keeps those that merely lost the new mark.
void MainResourcesCtrl::GetLatestPosts(int list, QList<Focusable*>* records, int purge)
{
    if (!records || list < 0 || list >= LATEST_LIST_COUNT)
        return;
    QMutexLocker locker(&m_csLatestLock);
    QList<Focusable*>& entries = m_aLatestPosts[list];
    for (qsizetype i = 0; i < entries.size();) {
        Focusable* entry = entries[i];
        if (purge
            && ((entry->GetFocusableStatus() & FOCUSABLE_STATUS_READ)
                || entry->IsFocusableDeleted())) {
            entries.removeAt(i);
            entry->Release(nullptr);
            continue;
        }
        // Reserved for the caller: the controller thread may drop its own reference.
        entry->Reserve();
        records->append(entry);
        ++i;
    }
}

void MainResourcesCtrl::ReleaseLatestPosts()
{
    QList<Focusable*> released;
    {
        QMutexLocker locker(&m_csLatestLock);
        for (QList<Focusable*>& entries : m_aLatestPosts) {
            // The references move along with the pointers, so none is added here, and the releases
            // can wait until the lock is given up.
            released += entries;
            entries.clear();
        }
    }
    for (Focusable* entry : std::as_const(released))
        entry->Release(nullptr);
}
