/*
 * Exercises ABrixDB through its public calls: records are built in memory, written to slots of a
 * file in a temporary folder, then read back into fresh objects and compared. A null task argument
 * makes a read or write cover the whole record, while a DBTaskItem narrows it to listed fields or,
 * in a load loop, goes along from call to call. Results come back as 1 or 0, with the reason in
 * GetLastDBErrorMsgCode. The later tests reach the same store through Focusable and FocusableLink,
 * which need their store, and for links the global registry, set up first.
 */
#include "StoreTestSupport.h"

#include "framework/FocusableLink.h"
#include "framework/ResourceController.h"

namespace {
const OleDateTime Received(2007, 3, 5, 14, 20, 0);

// Builds a post bound to no store, so a test must pass it to a store's write itself. The values
// are chosen to strain the text encoding and the slot size; several tests rely on them, such as
// status 0x2 and the description's length.
std::unique_ptr<Focusable> NewPost(const QString& guid)
{
    auto post = std::make_unique<Focusable>(RELATION_RSSPOST, nullptr);
    post->SetGUID(guid);
    post->SetValueInt(FIELD_STATUS, 0x2, 1);
    post->SetValueDate(FIELD_RECEIVEDATE, Received, 1);
    // Mixes characters that take one, two, three and four bytes in UTF-8; the last is also a
    // surrogate pair in a QString, so counting characters as bytes, or cutting a pair, would
    // change the title.
    post->SetValueStr(POST_TITLE, QStringLiteral("Caf\u00e9 \u4e2d\u6587 \U0001F600 title"), 1);
    // 1500 letters and one control character make 1501 characters, the length a later test expects
    // back.
    post->SetValueStr(POST_DESC, QString(1500, u'd') + QChar(0x7F), 1);
    post->SetValueStr(POST_LINK, QStringLiteral("http://example.org/p?a=1&b=2"), 1);
    post->SetValueInt(POST_FIELD9, -42, 1);
    return post;
}

// A controller that keeps the records registered with it by GUID.
class StoreOwner : public ResourceController {
public:
    StoreOwner() { SetResourceControllerID(-1); }
};
}

TEST_F(StoreTest, Record_SavedAndReadIntoNewObject_KeepsEveryValue)
{
    auto store = OpenStore();
    auto post = NewPost("R51_G1");
    auto activity = NewRecord(RELATION_ACTIVITY, "R19_G2");
    // A size over 4 GiB: wider than the field's declared width and than 32 bits.
    activity->SetValueLong(ACTIVITY_TOTALSIZE, 5368709127LL, 1);
    activity->SetValueDouble(ACTIVITY_SPEED, 12.5, 1);
    // A null string is stored as no value at all: after the reload the field is expected to be
    // inactive, not active and empty.
    activity->SetValueStr(ACTIVITY_TITLE, QString(), 1);
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    ASSERT_EQ(store->writeFocusableSlot(activity.get(), nullptr, nullptr), 1);
    // A successful write binds the record to the store and clears its change marks, so a record
    // made without a store has one from here on.
    EXPECT_EQ(post->GetDB(), store.get());
    EXPECT_EQ(post->NeedToSave(), 0);
    EXPECT_EQ(post->IsItemChanged(POST_TITLE, 1), 0);
    // The first store object has to be gone before the file is opened again, so that what is
    // compared below can come only from the file.
    store.reset();

    store = OpenStore();
    int error = 0;
    auto records = LoadAll(store.get(), &error);
    // Running out of records is reported as an error code too; this one means the loop reached the
    // end and did not stop at a failure.
    EXPECT_EQ(error, ABrixDB::DBERR_NO_VALID_ENTRY);
    ASSERT_EQ(records.size(), 2u);
    Focusable* back = records[0].get();
    EXPECT_EQ(back->GetFocusableRelation(), RELATION_RSSPOST);
    EXPECT_EQ(back->IsFullyLoaded(0), 1);
    for (int field : { 0, 1, 2, int(POST_TITLE), int(POST_DESC), int(POST_LINK), int(POST_FIELD9) })
        EXPECT_EQ(back->GetFieldString(field, 0), post->GetFieldString(field, 0)) << field;
    EXPECT_EQ(back->GetFieldDate(FIELD_RECEIVEDATE), Received);
    EXPECT_EQ(back->GetFieldInt(POST_FIELD9), -42);
    EXPECT_EQ(records[1]->GetFieldLong(ACTIVITY_TOTALSIZE), 5368709127LL);
    EXPECT_DOUBLE_EQ(records[1]->GetFieldDouble(ACTIVITY_SPEED), 12.5);
    EXPECT_EQ(records[1]->IsFieldActive(ACTIVITY_TITLE, 0), 0);
}

TEST_F(StoreTest, LoadLoop_ReturnsRecordsInSlotOrder_ThenNoValidEntry)
{
    auto store = OpenStore();
    std::vector<std::unique_ptr<Focusable>> written;
    for (int i = 0; i < 42; ++i) {
        written.push_back(NewRecord(TEST_NARROW_STRING, QString::number(i)));
        ASSERT_EQ(store->writeFocusableSlot(written.back().get(), nullptr, nullptr), 1);
    }
    for (int i = 0; i < 42; ++i) {
        // Leaves slots 0, 3 and 41. The load must step over a short gap (1 and 2) and a long one
        // (4 to 40, 37 slots) without taking either for the end.
        if (i != 0 && i != 3 && i != 41) {
            ASSERT_EQ(store->deleteFocusableSlot(written[i].get(), nullptr, nullptr), 1);
        }
    }
    int error = 0;
    const auto records = LoadAll(store.get(), &error);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->GetDBSlotIndex(), 0);
    EXPECT_EQ(records[1]->GetDBSlotIndex(), 3);
    EXPECT_EQ(records[2]->GetGUID(), "41");
    EXPECT_EQ(error, ABrixDB::DBERR_NO_VALID_ENTRY);

    // A freed slot is the next one taken.
    auto again = NewRecord(TEST_NARROW_STRING, "again");
    ASSERT_EQ(store->writeFocusableSlot(again.get(), nullptr, nullptr), 1);
    // Slot 1 is both the lowest free slot and the first one freed, so this does not tell which of
    // the two rules the store follows.
    EXPECT_EQ(again->GetDBSlotIndex(), 1);
}

TEST_F(StoreTest, TaskLists_WriteAndReadOnlyTheirFields)
{
    auto store = OpenStore();
    auto post = NewPost("R51_G1");
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);

    // Both fields change in memory but only the title is put in the task list, so the link in the
    // file must keep its old value.
    post->SetValueStr(POST_TITLE, QStringLiteral("new title"), 0);
    post->SetValueStr(POST_LINK, QStringLiteral("http://other"), 0);
    DBTaskItem write;
    write.DefineFieldTaskType(POST_TITLE, DBTaskItem::TASK_WRITE);
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, &write), 1);
    // The store puts the slot it used into the task.
    EXPECT_EQ(write.m_iSlotIndex, 0);

    // Kind -1 and a null GUID make an empty shell; the slot index set next tells the store which
    // record to read, and the kind comes from the file.
    auto back = NewRecord(-1, QString());
    back->SetDBSlotIndex(0);
    DBTaskItem read;
    read.DefineFieldTaskType(POST_TITLE, DBTaskItem::TASK_READ);
    ASSERT_EQ(store->readFocusableSlot(back.get(), nullptr, &read), 1);
    EXPECT_EQ(back->GetFieldString(POST_TITLE, 0), "new title");
    // The status is in the file, since the first write stored it, but it was not asked for and so
    // stays inactive. The record therefore does not count as fully loaded either.
    EXPECT_EQ(back->IsFieldActive(FIELD_STATUS, 0), 0);
    EXPECT_EQ(back->IsFullyLoaded(0), 0);

    auto full = NewRecord(-1, QString());
    full->SetDBSlotIndex(0);
    ASSERT_EQ(store->readFocusableSlot(full.get(), nullptr, nullptr), 1);
    // A full read shows what the file really holds: the link from the first write, although the
    // object in memory had already been given another.
    EXPECT_EQ(full->GetFieldString(POST_LINK, 0), "http://example.org/p?a=1&b=2");
    EXPECT_EQ(full->GetFieldString(POST_DESC, 0).size(), 1501);
}

// A reader of a few fields learns from the store which of them a record lacks, until
// anything is written to the file: then the record may have them.
TEST_F(StoreTest, AbsentFields_NotedByARead_ForgottenByTheNextWrite)
{
    // One bit for each field number, so this form only serves fields numbered below 32.
    constexpr quint32 Title = 1U << POST_TITLE;
    constexpr quint32 Link = 1U << POST_LINK;
    auto store = OpenStore();
    auto post = NewPost("R51_G1");
    // Replaces the link with a null string before the first write, which leaves slot 0 without
    // that field while slot 1 has it.
    post->SetValueStr(POST_LINK, QString(), 1);
    auto other = NewPost("R51_G2");
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    ASSERT_EQ(store->writeFocusableSlot(other.get(), nullptr, nullptr), 1);
    // Reads two fields of one slot, one that may be missing and one that is there. Requiring the
    // title to be active proves that the read worked, so a missing link is a finding and not a
    // failed read.
    auto readLinkAndTitle = [&](int slot) {
        auto back = NewRecord(-1, QString());
        back->SetDBSlotIndex(slot);
        DBTaskItem read;
        read.DefineFieldTaskType(POST_LINK, DBTaskItem::TASK_READ);
        read.DefineFieldTaskType(POST_TITLE, DBTaskItem::TASK_READ);
        return store->readFocusableSlot(back.get(), nullptr, &read) == 1
            && back->IsFieldActive(POST_TITLE, 0);
    };
    EXPECT_FALSE(store->AreFieldsAbsent(0, Link)) << "nothing read yet";
    ASSERT_TRUE(readLinkAndTitle(0));
    EXPECT_TRUE(store->AreFieldsAbsent(0, Link));
    // The answer is yes only if all the fields in the mask are known to be absent; the title was
    // found, so the pair is not.
    EXPECT_FALSE(store->AreFieldsAbsent(0, Link | Title));
    EXPECT_FALSE(store->AreFieldsAbsent(1, Link)) << "another record, not read";

    // A write of another record: the notes go, and a read makes them again.
    other->SetValueStr(POST_TITLE, QStringLiteral("changed"), 1);
    ASSERT_EQ(store->writeFocusableSlot(other.get(), nullptr, nullptr), 1);
    // The write went to slot 1, yet the note for slot 0 is gone: notes are dropped for the whole
    // store, not record by record.
    EXPECT_FALSE(store->AreFieldsAbsent(0, Link));
    ASSERT_TRUE(readLinkAndTitle(0));
    EXPECT_TRUE(store->AreFieldsAbsent(0, Link));

    // The record itself gets the field.
    post->SetValueStr(POST_LINK, QStringLiteral("http://example.org/now"), 1);
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    EXPECT_FALSE(store->AreFieldsAbsent(0, Link));
    // Without this read the answer would be no merely because the write dropped the notes. After
    // it, the answer is no because the link was found.
    ASSERT_TRUE(readLinkAndTitle(0));
    EXPECT_FALSE(store->AreFieldsAbsent(0, Link));
}

TEST_F(StoreTest, Delete_WithClearSwitchFreesNothing_ReadOfFreedSlotIsEmpty)
{
    auto store = OpenStore();
    auto post = NewPost("R51_G1");
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    DBTaskItem task;
    // With a default task the call succeeds and fills in the slot index, but the record stays: the
    // load below still finds it. Passing no task is what frees the slot.
    ASSERT_EQ(store->deleteFocusableSlot(post.get(), nullptr, &task), 1);
    EXPECT_EQ(task.m_iSlotIndex, 0);
    EXPECT_EQ(LoadAll(store.get(), nullptr).size(), 1u);

    ASSERT_EQ(store->deleteFocusableSlot(post.get(), nullptr, nullptr), 1);
    auto back = NewRecord(-1, QString());
    back->SetDBSlotIndex(0);
    // Asking for a freed slot by its index fails with its own code, distinct from the one that
    // ends a load loop.
    EXPECT_EQ(store->readFocusableSlot(back.get(), nullptr, nullptr), 0);
    EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_EMPTY_READ);
    // Offset 1042 lies past the 1000-byte file header and before the first slot, so this checks
    // that the delete also updated the sub-table's description.
    EXPECT_EQ(FileBytes().mid(1000 + 42, 2), "[0");

    // A record that was never stored is deleted without touching the file.
    auto fresh = NewRecord(RELATION_RSSPOST, "new");
    const QByteArray before = FileBytes();
    EXPECT_EQ(store->deleteFocusableSlot(fresh.get(), nullptr, nullptr), 1);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(StoreTest, WriteOverSlotOfAnotherKind_IsRefused)
{
    auto store = OpenStore();
    auto atom = NewRecord(RELATION_ATOMPOST, "a");
    ASSERT_EQ(store->writeFocusableSlot(atom.get(), nullptr, nullptr), 1);
    auto rss = NewRecord(RELATION_RSSPOST, "r");
    // Giving the index by hand makes the write aim at that slot instead of taking a free one.
    rss->SetDBSlotIndex(atom->GetDBSlotIndex());
    // The RSS kind has no sub-table of its own; the slot lies in the Atom one.
    EXPECT_EQ(store->writeFocusableSlot(rss.get(), nullptr, nullptr), 0);
    EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_WRITE);
}

TEST_F(StoreTest, DeletedStore_RefusesOperations_FileGoesWithTheObject)
{
    auto store = OpenStore();
    auto post = NewPost("R51_G1");
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    store->openDB(0);
    store->deleteDB();
    // Deleting only marks the store while the object lives: the file is still there, but opening
    // and writing are refused with DBERR_DELETED.
    EXPECT_TRUE(QFile::exists(PathOf()));
    EXPECT_EQ(store->openDB(0), ABrixDB::DBERR_DELETED);
    EXPECT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 0);
    EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_DELETED);
    store->closeDB();
    store.reset();
    EXPECT_FALSE(QFile::exists(PathOf()));
}

TEST_F(StoreTest, RenameDB_OntoAnExistingFile_IsRefused)
{
    auto store = OpenStore();
    auto post = NewPost("R51_G1");
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    auto other = OpenStore(QStringLiteral("Other"));
    // Gives the second store an id of its own before its bytes are taken, so that a rename
    // replacing the file would show in the comparison.
    other->SetDBID(9, 1);
    const QByteArray otherBytes = FileBytes(QStringLiteral("Other"));

    store->renameDB(QStringLiteral("Other"), m_dir.path());
    EXPECT_EQ(store->GetLastDBErrorMsgCode(), ABrixDB::DBERR_WRITE);
    EXPECT_EQ(FileBytes(QStringLiteral("Other")), otherBytes);
    // A refused rename must leave the store on its old path and usable, which the second rename,
    // to a free name, then relies on.
    EXPECT_EQ(store->GetDBPath(), PathOf());

    store->renameDB(QStringLiteral("Moved"), m_dir.path());
    EXPECT_EQ(store->GetDBPath(), PathOf(QStringLiteral("Moved")));
    EXPECT_FALSE(QFile::exists(PathOf()));
    EXPECT_EQ(LoadAll(store.get(), nullptr).size(), 1u);
}

TEST_F(StoreTest, ClearDB_LeavesTheHeaderWithItsIdAlone)
{
    auto store = OpenStore();
    store->SetDBID(4, 1);
    auto post = NewPost("R51_G1");
    ASSERT_EQ(store->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    store->clearDB();
    // The seven characters of the text, 992 zero bytes and a line feed make exactly 1000 bytes.
    // The 4 is the id set above, which clearing must keep; comparing the whole file shows that no
    // sub-table is left behind it.
    QByteArray expected = QByteArray("[11:4:]").leftJustified(999, '\0') + '\n';
    EXPECT_EQ(FileBytes(), expected);
    EXPECT_TRUE(LoadAll(store.get(), nullptr).empty());
    auto again = NewPost("R51_G2");
    ASSERT_EQ(store->writeFocusableSlot(again.get(), nullptr, nullptr), 1);
    EXPECT_EQ(again->GetDBSlotIndex(), 0);
}

TEST_F(StoreTest, Focusable_SaveLoadDeleteAndStatusOnDemand)
{
    auto store = OpenStore();
    auto* post = new Focusable(RELATION_RSSPOST, store.get());
    post->SetGUID("R51_G7");
    post->SetFocusableStatus(0x6);
    post->SetValueStr(POST_TITLE, "title", 1);
    ASSERT_EQ(post->SaveFocusable(), 1);
    EXPECT_EQ(post->NeedToSave(), 0);
    // The slot index is all that is carried over; the object is deleted, so the next one can get
    // its values only from the store.
    const int slot = post->GetDBSlotIndex();
    delete post;

    auto* held = new Focusable(-1, store.get());
    held->SetDBSlotIndex(slot);
    held->ReserveHeader(7);
    EXPECT_EQ(held->GetFocusableStatus(), 0x6);
    // Read on demand and dropped again: the record holds no values.
    EXPECT_EQ(held->IsFieldActive(FIELD_STATUS, 0), 0);
    EXPECT_EQ(held->LoadFocusable(nullptr, 0), 1);
    EXPECT_EQ(held->GetFieldString(POST_TITLE, 0), "title");
    // A second load of a record already loaded returns 0, which here does not mean that loading
    // failed.
    EXPECT_EQ(held->LoadFocusable(nullptr, 1), 0);
    // One release for each of the two LoadFocusable calls, including the one that returned 0.
    held->Release(nullptr);
    held->Release(nullptr);
    EXPECT_EQ(held->DeleteFocusable(), 1);
    // Deleting also unbinds the object from its store and slot, so it no longer points at a slot
    // another record may take.
    EXPECT_EQ(held->GetDB(), nullptr);
    EXPECT_EQ(held->GetDBSlotIndex(), -1);
    // Gives back the reservation made with the same 7. The object is not touched after this, and
    // code added below should not count on it still existing.
    EXPECT_EQ(held->ReleaseHeader(7), 1);
    EXPECT_TRUE(LoadAll(store.get(), nullptr).empty());
}

TEST_F(StoreTest, LinkRecord_StoredWithItsTargetLocation_ReadsThroughToTheTarget)
{
    auto* posts = new ABrixDB(m_dir.path(), "Posts", 10, 1);
    auto* links = new ABrixDB(m_dir.path(), "Links", 10, 0);
    auto* owner = new StoreOwner;
    ASSERT_EQ(GlobalResourceCtrl::RegisterResourceCtrl(owner), 1);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(posts, owner), 1);
    ASSERT_EQ(GlobalResourceCtrl::RegisterDBCtrl(links, owner), 1);

    auto post = NewPost("R51_G9");
    // The post must be stored before the link is made: the write binds it to its store, whose id
    // the link takes as its target location.
    ASSERT_EQ(posts->writeFocusableSlot(post.get(), nullptr, nullptr), 1);
    auto* link = new FocusableLink(post.get(), 0);
    EXPECT_EQ(link->GetFieldString(LINK_TARGETDBID, 1), QString::number(posts->GetDBID()));
    ASSERT_EQ(links->writeFocusableSlot(link, nullptr, nullptr), 1);
    EXPECT_EQ(link->IsItemChanged(0, 1), 0);
    delete link;
    // With both objects gone, the target below has to be found from the stored location.
    post.reset();

    // The store reader fills a plain record from the link slot; the link resolves it.
    auto plain = NewRecord(-1, QString());
    plain->SetDBSlotIndex(0);
    ASSERT_EQ(links->readFocusableSlot(plain.get(), nullptr, nullptr), 1);
    EXPECT_EQ(plain->GetFocusableRelation(), RELATION_LINK);
    auto* loaded = new FocusableLink(nullptr, 1);
    loaded->SetFocusableLink(plain.get());
    loaded->SetDB(links);
    // Resolving needs the link's stored values and its store, so both are set before this call.
    ASSERT_EQ(loaded->PreLoading(), 1);
    Focusable* target = loaded->GetLinkedFocusable();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(loaded->GetGUID(), "R51_G9");
    EXPECT_EQ(loaded->GetFieldString(POST_TITLE, 0), target->GetFieldString(POST_TITLE, 0));
    EXPECT_EQ(loaded->GetFocusableStatus(), 0x2);
    // Resolving registered the target with the controller under its GUID, and a lookup gives the
    // same object, not a second copy.
    EXPECT_EQ(owner->CheckFocusable("R51_G9", 0), target);

    loaded->ReSetFocusableStatus(0x41, 0);
    EXPECT_EQ(loaded->GetFocusableLinkStatus(), 0x41);
    // 0x41 is 0x40 plus 0x1. The link keeps both bits, while the target gains only 0x1 beside its
    // own 0x2, giving 0x3.
    EXPECT_EQ(target->GetFocusableStatus(), 0x3);
    EXPECT_EQ(loaded->Release(nullptr), 0);
    EXPECT_EQ(loaded->DeleteFocusable(), 1);
    delete loaded;
    EXPECT_TRUE(LoadAll(links, nullptr).empty());
    // The target is taken out of the controller first, then the controller out of the registry.
    // The store entries are cleared last, while the registry still exists, since TearDown deletes
    // it.
    owner->DeRegisterFocusable(target, nullptr, 0);
    GlobalResourceCtrl::DeRegisterResourceCtrl(owner);
    owner->Release();
    m_pRegistry->ClearDBRegisteries();
}

// A sub-table's width list longer than most (450 fields) is read whole when the store is
// opened again.
TEST_F(StoreTest, WideKind_ReadBackAfterReopening)
{
    auto store = OpenStore();
    auto record = NewRecord(TEST_WIDE_A, "w");
    // Sets the last field, number 449: if the width list were cut short on reopening, this value
    // would be the one to go missing.
    record->SetValueInt(WideFieldCountA - 1, 7, 1);
    ASSERT_EQ(store->writeFocusableSlot(record.get(), nullptr, nullptr), 1);
    store.reset();

    store = OpenStore();
    int error = 0;
    auto records = LoadAll(store.get(), &error);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->GetFocusableRelation(), TEST_WIDE_A);
    EXPECT_EQ(records[0]->GetFieldInt(WideFieldCountA - 1), 7);
}
