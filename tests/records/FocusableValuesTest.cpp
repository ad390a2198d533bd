/*
 * Checks how a Focusable record stores, converts, copies, moves and reports its field values. Most
 * tests fill a record through a setter, or through SetValue and SetValue_wStr as a store would,
 * then read it back as number, date or text and look at the changed marks. The bulk calls
 * ReadFields, PutValues and GetFieldsToSave are held against the per-field calls, so a change to
 * one path has to be matched in the other. Where a value arrives as text, the order of the reads
 * matters, because some getters parse it and thereby alter the text reported later.
 */
#include "RecordsTestSupport.h"

#include "database/IntItem.h"
#include "database/Item.h"
#include "database/RelationIds.h"
#include "utilities/LumtekDateTime.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// The field count is the highest position in use plus one, holes included, so a value at position
// 20 makes it 21. The positions skipped on the way are counted but stay inactive.
TEST(FocusableValues, SetValueIntBeyondTheEnd_GrowsTheArrayWithHoles)
{
    Focusable record(RELATION_RSSPOST, nullptr);
    record.SetValueStr(POST_TITLE, QStringLiteral("t"), 0);
    EXPECT_EQ(record.GetFieldCount(0), 5);
    record.SetValueInt(20, 5, 1);
    EXPECT_EQ(record.GetFieldCount(0), 21);
    EXPECT_EQ(record.GetFieldInt(20), 5);
    EXPECT_EQ(record.NeedToSave(), 1);
    EXPECT_EQ(record.IsFieldActive(19, 0), 0) << "a hole";
    EXPECT_EQ(record.IsFieldActive(20, 0), 1);
    EXPECT_EQ(record.GetFieldType(19), -1) << "the RSS post declares no position 19";
}

// A setter given a position it does not serve stores nothing, yet its last argument still decides
// whether the record is marked for saving.
TEST(FocusableValues, SettersOutsideTheirPositions_OnlyMarkTheRecord)
{
    Focusable record(RELATION_RSSPOST, nullptr);
    record.SetGUID(QStringLiteral("R7_G1"));
    // Clears the record's mark, so that the checks below show what the setters alone do to it.
    record.FocusableSaved();
    record.SetValueStr(FIELD_GUID, QStringLiteral("R7_G1"), 0);
    EXPECT_EQ(record.NeedToSave(), 0);
    // The text is refused at this position, but the changed argument of 1 marks the record.
    // NeedToSave can therefore be 1 although no value was stored.
    record.SetValueStr(FIELD_STATUS, QStringLiteral("x"), 1);
    EXPECT_EQ(record.GetFieldCount(0), 1) << "nothing stored at position 1";
    EXPECT_EQ(record.NeedToSave(), 1);
    // Position 3 is a date in this record kind. Had the double or the bool been stored there, the
    // count would be 4 instead of 1.
    record.SetValueDouble(3, 1.5, 0);
    record.SetValueBOOL(3, 1, 0);
    EXPECT_EQ(record.GetFieldCount(0), 1);
}

// A number that arrives as text is parsed on demand, and parsing leaves both the text and the
// changed marks alone. Once a setter changes the number, the text follows it.
TEST(FocusableValues, IntReadFromStore_KeepsItsTextUntilChanged)
{
    Focusable record(RELATION_FOLDER, nullptr);
    record.SetValue_wStr(FOLDER_TYPE, FIELD_INT, QStringLiteral("42"));
    EXPECT_EQ(record.GetFieldString(FOLDER_TYPE, 0), QStringLiteral("42"));
    EXPECT_EQ(record.GetFieldInt(FOLDER_TYPE), 42);
    EXPECT_EQ(record.NeedToSave(), 0) << "reading sets no changed flag";
    record.SetValueInt(FOLDER_TYPE, 7, 1);
    EXPECT_EQ(record.GetFieldString(FOLDER_TYPE, 0), QStringLiteral("7"));

    // Starts again from the stored form to show that -1 is special: GetValueStr then gives an
    // empty text, while GetFieldString still gives "-1". The two text readers are not
    // interchangeable.
    record.SetValue_wStr(FOLDER_TYPE, FIELD_INT, QStringLiteral("42"));
    record.SetValueInt(FOLDER_TYPE, -1, 1);
    QString stored;
    ASSERT_EQ(record.GetValueStr(FOLDER_TYPE, &stored), 1);
    EXPECT_EQ(stored, QString()) << "-1 empties the text";
    EXPECT_EQ(record.GetFieldString(FOLDER_TYPE, 0), QStringLiteral("-1"));
}

// The kind of a value already present wins over the kind of the setter: SetValueInt writes 9 into
// the long value instead of replacing it with an int. Typed readers return 0 when the value is of
// another kind, which is how the last check sees it.
TEST(FocusableValues, IntSetOnALongValue_KeepsTheLongKind)
{
    Focusable record(RELATION_SETTINGS, nullptr);
    record.SetValue_wStr(310, FIELD_LONG, QStringLiteral("123"));
    record.SetValueInt(310, 9, 1);
    qint64 value = 0;
    ASSERT_EQ(record.GetValueLong(310, &value), 1);
    EXPECT_EQ(value, 9);
    int asInt = 0;
    EXPECT_EQ(record.GetValueInt(310, &asInt), 0) << "the value is still a long";
}

// The stored text "0.5" is reported unchanged until GetFieldDouble parses it. After that the text
// is made from the number with six decimals, so the checks depend on their order.
TEST(FocusableValues, DoubleReadFromStore_ReportsItsOwnTextUntilParsed)
{
    Focusable record(RELATION_SETTINGS, nullptr);
    record.SetValue(300, FIELD_DOUBLE, QStringLiteral("0.5"), 0, 0, 0);
    EXPECT_EQ(record.GetFieldString(300, 0), QStringLiteral("0.5"));
    // Starts at -1.0 so that the 0.0 found afterwards must have been written by GetValueDouble.
    double before = -1.0;
    ASSERT_EQ(record.GetValueDouble(300, &before), 1);
    EXPECT_EQ(before, 0.0) << "the value reader does not parse";
    EXPECT_EQ(record.GetFieldDouble(300), 0.5);
    EXPECT_EQ(record.GetFieldString(300, 0), QStringLiteral("0.500000"));
    record.SetValueDouble(300, 0.0, 1);
    EXPECT_EQ(record.GetFieldString(300, 0), QStringLiteral("0.000000"));
}

// Reading several fields at once answers as each getter does: present values of each kind,
// a value of another kind, holes, positions past the end and below the first.
TEST(FocusableValues, ReadFields_AnswersAsTheSingleGetters)
{
    // The values are of four kinds and leave wide gaps, so that reading with a kind that does not
    // match is covered as well as reading nothing.
    Focusable record(RELATION_SETTINGS, nullptr);
    record.SetValueInt(FIELD_STATUS, 6, 1);
    // 5000000000 does not fit in 32 bits, so an answer that passed through an int would differ.
    record.SetValue_wStr(310, FIELD_LONG, QStringLiteral("5000000000"));
    record.SetValue(300, FIELD_DOUBLE, QStringLiteral("2.5"), 0, 0, 0);
    record.SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime(2026, 3, 4, 5, 6, 7), 1);
    // -1 lies below the first position, 305 is a hole between two stored values, and 400 is past
    // the last one at 310.
    const int positions[] = { -1, 0, FIELD_STATUS, FIELD_PUBLICATIONDATE, 300, 305, 310, 400 };
    std::vector<FieldRead> reads;
    for (int position : positions) {
        // The five kinds are queued in this order for each position. The index sums at the end of
        // the test rely on that order and on the number of kinds.
        for (FieldRead::Kind kind : { FieldRead::Active, FieldRead::Int, FieldRead::Long,
                 FieldRead::Double, FieldRead::Date })
            reads.emplace_back(position, kind);
    }
    record.ReadFields(reads);
    for (const FieldRead& read : reads) {
        const int p = read.m_nPosition;
        SCOPED_TRACE(testing::Message() << "position " << p << ", kind " << read.m_eKind);
        switch (read.m_eKind) {
        case FieldRead::Active:
            EXPECT_EQ(read.m_nValue, record.IsFieldActive(p, 0));
            break;
        case FieldRead::Int:
            EXPECT_EQ(read.m_nValue, record.GetFieldInt(p));
            break;
        case FieldRead::Long:
            EXPECT_EQ(read.m_nValue, record.GetFieldLong(p));
            break;
        case FieldRead::Double:
            EXPECT_EQ(read.m_dValue, record.GetFieldDouble(p));
            break;
        case FieldRead::Date:
            // For an invalid date the two sides need only agree that it is invalid; the value
            // behind it is compared just for valid ones.
            EXPECT_EQ(read.m_dtValue.IsValid(), record.GetFieldDate(p).IsValid());
            if (read.m_dtValue.IsValid()) {
                EXPECT_EQ(read.m_dtValue.GetValue(), record.GetFieldDate(p).GetValue());
            }
            break;
        }
    }
    // The values read are what was stored.
    EXPECT_EQ(reads[2 * 5 + 1].m_nValue, 6);
    // The index is the place in positions times five plus the place of the kind: 310 is at place 6
    // and Long at place 2, which gives 32. Without these fixed values, the loop above would also
    // pass if both ways of reading were wrong alike.
    EXPECT_EQ(reads[6 * 5 + 2].m_nValue, 5000000000LL);
    EXPECT_EQ(reads[4 * 5 + 3].m_dValue, 2.5);
    EXPECT_TRUE(reads[3 * 5 + 4].m_dtValue.IsValid());
}

// Builds a locale with a decimal comma for this process; empty when the machine cannot.
QString MakeCommaLocale(const QTemporaryDir& dir)
{
    // Compiles the locale into the temporary directory, so the test does not depend on which
    // locales are installed.
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
        { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
            QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("de_DE.UTF-8")) });
    // Covers a localedef that cannot be started, one still running after 60 seconds, and one that
    // reports failure.
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        return QString();
    // This is a bare name, not a path; setlocale finds it once LOCPATH points to the directory.
    return QStringLiteral("de_DE.UTF-8");
}

// Stored numbers have to read and write the same whatever the locale of the process, so parsing
// and formatting are both tried with a decimal comma in force.
TEST(FocusableValues, NumbersUnderADecimalCommaLocale_StillUseThePoint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = MakeCommaLocale(dir);
    if (name.isEmpty())
        GTEST_SKIP() << "no locale with a decimal comma can be built here";
    // Must come before setlocale, which looks up the locale through this variable.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the query returned.
    const std::string restore = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_NUMERIC, name.toLatin1().constData()), nullptr);
    // Proves that the comma is really in force: strtod stops at the point and returns 0. Otherwise
    // the test would pass without having tried anything.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0) << "the locale reads a comma";

    Focusable record(RELATION_SETTINGS, nullptr);
    record.SetValue_wStr(300, FIELD_DOUBLE, QStringLiteral("0.75"));
    // Both results are kept in locals and compared after the locale is put back, since it applies
    // to the whole process and would also affect the test output.
    const double read = record.GetFieldDouble(300);
    record.SetValueDouble(301, 1.5, 1);
    const QString written = record.GetFieldString(301, 0);
    std::setlocale(LC_NUMERIC, restore.c_str());
    qunsetenv("LOCPATH");

    EXPECT_EQ(read, 0.75);
    EXPECT_EQ(written, QStringLiteral("1.500000"));
}

// A long text can reach the record in pieces. They have to be joined before the value is parsed,
// since neither piece is a full date.
TEST(FocusableValues, DateChunkedOverTwoSlots_ParsesTheJoinedText)
{
    Focusable record(RELATION_RSSPOST, nullptr);
    const OleDateTime date(2007, 3, 5, 14, 20, 0);
    const QString text = LumtekDateTime::DateTimeToSimpleString(date, 0);
    // The last three arguments are 1, 1, 0 for the first piece and 1, 0, 1 for the last, against
    // 0, 0, 0 in other tests where the value comes whole.
    record.SetValue(FIELD_PUBLICATIONDATE, FIELD_DATE, text.left(4), 1, 1, 0);
    record.SetValue(FIELD_PUBLICATIONDATE, FIELD_DATE, text.mid(4), 1, 0, 1);
    QString stored;
    ASSERT_EQ(record.GetValueStr(FIELD_PUBLICATIONDATE, &stored), 1);
    EXPECT_EQ(stored, text);
    EXPECT_EQ(record.GetFieldDate(FIELD_PUBLICATIONDATE), date);
    // GetPublicationDate drops the time of day, so 14:20 becomes midnight, while GetFieldDate
    // above keeps it.
    EXPECT_EQ(record.GetPublicationDate(), OleDateTime(2007, 3, 5, 0, 0, 0));
    // A date that was not set comes back with invalid status, not as some default day.
    EXPECT_EQ(record.GetReceiveDateTime().GetStatus(), OleDateTime::invalid);

    // The GUID at its fixed position is joined from pieces in the same way.
    record.SetValue(FIELD_GUID, FIELD_STRING, QStringLiteral("R7_"), 1, 1, 0);
    record.SetValue(FIELD_GUID, FIELD_STRING, QStringLiteral("G9"), 1, 0, 1);
    EXPECT_EQ(record.GetGUID(), QStringLiteral("R7_G9"));
}

TEST(FocusableValues, DateTexts_InvalidAndChanged)
{
    Focusable record(RELATION_RSSPOST, nullptr);
    // An invalid date has an empty text, so nothing that looks like a date is reported for it.
    record.SetValueDate(FIELD_RECEIVEDATE, OleDateTime::Invalid(), 0);
    EXPECT_EQ(record.GetFieldString(FIELD_RECEIVEDATE, 0), QString());
    const OleDateTime date(2024, 12, 31, 23, 59, 0);
    // Replaces the invalid value; the text must now come from the new date and not stay empty.
    record.SetReceiveDateTime(date);
    EXPECT_EQ(record.GetFieldString(FIELD_RECEIVEDATE, 0),
        LumtekDateTime::DateTimeToSimpleString(date, 0));
    EXPECT_EQ(record.GetReceiveDateTime(), date);
}

// The values arrive as text and are not read before UpdateNeeded is called, so whatever parsing
// the last checks show was done by that call.
TEST(FocusableValues, UpdateNeeded_MarksEveryValueWithItsNativeValueKnown)
{
    Focusable record(RELATION_SETTINGS, nullptr);
    record.SetValue(310, FIELD_LONG, QStringLiteral("123"), 0, 0, 0);
    record.SetValue(300, FIELD_DOUBLE, QStringLiteral("0.5"), 0, 0, 0);
    record.SetValue(26, FIELD_BOOL, QStringLiteral("1"), 0, 0, 0);
    record.UpdateNeeded();
    EXPECT_EQ(record.NeedToSave(), 1);
    for (int position : { 26, 300, 310 })
        EXPECT_EQ(record.IsItemChanged(position, 0), 1) << position;
    EXPECT_EQ(record.GetFieldString(310, 0), QStringLiteral("123"));
    // Marking has parsed the double, so its text changes from "0.5" to "0.500000", just as after
    // GetFieldDouble. The long reads "123" either way.
    EXPECT_EQ(record.GetFieldString(300, 0), QStringLiteral("0.500000"));
}

TEST(FocusableValues, FieldKinds_FixedPositionsAndTheKindsTable)
{
    // Positions 0, 1 and 3 have fixed kinds, while the title's comes from the table for this
    // record kind. A position below the first gives -1.
    Focusable post(RELATION_RSSPOST, nullptr);
    EXPECT_EQ(post.GetFieldType(0), FIELD_STRING);
    EXPECT_EQ(post.GetFieldType(1), FIELD_INT);
    EXPECT_EQ(post.GetFieldType(3), FIELD_DATE);
    EXPECT_EQ(post.GetFieldType(POST_TITLE), FIELD_STRING);
    EXPECT_EQ(post.GetFieldType(-1), -1);
    // A record can be made with a relation number the table does not know; asking for a field kind
    // then gives -1.
    Focusable unknown(99, nullptr);
    EXPECT_EQ(unknown.GetFieldType(4), -1);
}

// The comparison is by value: an IntItem made from the text "13" equals a field set with the
// number 13.
TEST(FocusableValues, SameValue_ComparesGuidAndTypedValues)
{
    Focusable record(RELATION_FOLDER, nullptr);
    record.SetGUID(QStringLiteral("R7_G1"));
    record.SetValueInt(FOLDER_TYPE, 13, 0);
    Item guid(FIELD_STRING, QStringLiteral("R7_G1"));
    IntItem thirteen(QStringLiteral("13"));
    IntItem fourteen(QStringLiteral("14"));
    EXPECT_EQ(record.IsFieldItemSame(FIELD_GUID, &guid), 1);
    EXPECT_EQ(record.IsFieldItemSame(FOLDER_TYPE, &thirteen), 1);
    EXPECT_EQ(record.IsFieldItemSame(FOLDER_TYPE, &fourteen), 0);
    // The caption was not set, and a missing field is not the same as any given value, so the
    // answer is 0.
    EXPECT_EQ(record.IsFieldItemSame(FOLDER_CAPTION, &thirteen), 0);
}

TEST(FocusableValues, CopyOfAChannel_IsAPlainRecordWithoutStoreOrHolds)
{
    FakeStore store(3);
    // Held by a plain pointer because the record frees itself when its last header hold is
    // released at the end of the test.
    auto* channel = new LiveRecord(RELATION_CHANNEL, &store);
    channel->SetGUID(QStringLiteral("R7_G4"));
    channel->SetValueStr(CHANNEL_TITLE, QStringLiteral("News"), 1);
    channel->SetValueInt(CHANNEL_TTL, 60, 1);
    // The slot index and the header hold tie the record to its store and its users. They are set
    // so that their absence in the plain copy can be seen.
    channel->SetDBSlotIndex(12);
    channel->ReserveHeader(7);

    // With 0 the copy gets the kind, the GUID and the field values, but not the store, the slot or
    // the holds. The caller owns it.
    std::unique_ptr<Focusable> copy(channel->CreateCopyFocusable(0));
    EXPECT_EQ(copy->GetFocusableRelation(), RELATION_CHANNEL);
    EXPECT_EQ(copy->GetGUID(), QStringLiteral("R7_G4"));
    EXPECT_EQ(copy->GetFieldString(CHANNEL_TITLE, 0), QStringLiteral("News"));
    EXPECT_EQ(copy->GetFieldInt(CHANNEL_TTL), 60);
    EXPECT_EQ(copy->GetDB(), nullptr);
    EXPECT_EQ(copy->GetDBSlotIndex(), -1);
    EXPECT_FALSE(copy->IsInUse());

    auto* full = new LiveRecord(RELATION_CHANNEL, nullptr);
    full->SetValueStr(CHANNEL_LINK, QStringLiteral("gone"), 0);
    // With 1 the slot index 12 and the list of holders are copied too, but the store still is not.
    // The link set just above disappears because the source has none.
    full->CopyFocusable(channel, 1);
    EXPECT_EQ(full->GetDBSlotIndex(), 12);
    EXPECT_EQ(full->GetDB(), nullptr);
    ASSERT_NE(full->GetHeaderPossessors(), nullptr);
    EXPECT_EQ(*full->GetHeaderPossessors(), QList<qint16>({ 7 }));
    EXPECT_EQ(full->IsFieldActive(CHANNEL_LINK, 0), 0) << "a full copy drops what the source lacks";

    // Both records have one hold left, so each release frees its record and the live count drops
    // by two. Neither pointer may be used after its release.
    const int live = LiveRecord::s_nLive;
    EXPECT_EQ(channel->ReleaseHeader(7), 1);
    EXPECT_EQ(full->ReleaseHeader(7), 1) << "the copy's hold is its own";
    EXPECT_EQ(LiveRecord::s_nLive, live - 2);
}

// Moving takes the GUID and the record kind into a default-made target. The source remains an
// object that can be asked, but it holds nothing.
TEST(FocusableValues, MoveState_LeavesTheSourceWithoutState)
{
    auto source = std::make_unique<Focusable>(RELATION_FOLDER, nullptr);
    source->SetGUID(QStringLiteral("R7_G2"));
    Focusable target;
    target.MoveFocusableImpl(source.get());
    EXPECT_EQ(target.GetGUID(), QStringLiteral("R7_G2"));
    EXPECT_EQ(target.GetFocusableRelation(), RELATION_FOLDER);
    EXPECT_EQ(source->GetGUID(), QString());
    // A count of 0 tells a record without state from a merely empty one, which counts 1.
    EXPECT_EQ(source->GetFieldCount(0), 0);
}

TEST(FocusableValues, TakeTextValues_MovesOnlyPlainTexts)
{
    Focusable post(RELATION_RSSPOST, nullptr);
    post.SetValueStr(POST_TITLE, QStringLiteral("Title"), 0);
    post.SetValueStr(POST_DESC, QStringLiteral("Notes"), 0);
    // Puts a number where a text is usual, to show that the kind of the stored value decides and
    // not the position.
    post.SetValueInt(POST_LINK, 7, 0);
    post.SetValueInt(FIELD_STATUS, 3, 0);
    static constexpr int Positions[]
        = { POST_TITLE, POST_LINK, POST_AUTHORS, POST_DESC, FIELD_STATUS };
    // Left uninitialised on purpose: TakeTextValues has to fill each slot, with null where it
    // takes nothing. Slot and position correspond by index.
    Item* taken[std::size(Positions)];
    post.TakeTextValues(Positions, taken);

    ASSERT_NE(taken[0], nullptr);
    EXPECT_EQ(taken[0]->GetItemText(), "Title");
    EXPECT_EQ(taken[1], nullptr) << "a number is no text to take";
    EXPECT_EQ(post.GetFieldInt(POST_LINK), 7);
    EXPECT_EQ(taken[2], nullptr) << "nothing there";
    ASSERT_NE(taken[3], nullptr);
    EXPECT_EQ(taken[3]->GetItemText(), "Notes");
    EXPECT_EQ(taken[4], nullptr) << "no kind field";
    EXPECT_FALSE(post.IsFieldActive(POST_TITLE, 0)) << "the value moved";
    EXPECT_FALSE(post.IsFieldActive(POST_DESC, 0));
    // Taking a value passes its ownership to the caller, so the two texts are freed here.
    delete taken[0];
    delete taken[3];
}

// The kind of value present at a position, as its typed readers tell it.
int KindOf(Focusable& record, int position)
{
    // Each typed reader returns 0 for a value of another kind, so the first one that answers names
    // the kind.
    int number = 0;
    qint64 longNumber = 0;
    OleDateTime date;
    if (record.GetValueInt(position, &number))
        return FIELD_INT;
    if (record.GetValueLong(position, &longNumber))
        return FIELD_LONG;
    if (record.GetValueDate(position, &date))
        return FIELD_DATE;
    // Whatever is active but refused by the three readers counts as text. That is enough here, as
    // the test using this stores no doubles or bools.
    return record.IsFieldActive(position, 0) ? FIELD_STRING : -1;
}

// A record filled at once must read back exactly as one filled setter by setter: the
// same texts, kinds, changed marks and record mark, whatever the values are.
TEST(FocusableValues, PutValues_FillsAsTheSettersDo)
{
    const OleDateTime date(2026, 2, 3, 4, 5, 6);
    // The reference filling. It includes -1, an invalid date and an empty text, whose stored forms
    // are the easiest to get wrong in a second path.
    const auto bySetters = [&](Focusable& record, int changed) {
        record.SetValueInt(FIELD_STATUS, -1, changed);
        record.SetValueDate(FIELD_RECEIVEDATE, date, changed);
        record.SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime::Invalid(), changed);
        record.SetValueStr(POST_TITLE, QStringLiteral("Cleaned"), changed);
        record.SetValueStr(POST_DESC, QString(), changed);
        record.SetValueLong(PODCAST_FILESIZE, 5000000000LL, changed);
        record.SetValueInt(PODCAST_DURATION, 61, changed);
    };
    for (int changed : { 0, 1 }) {
        Focusable expected(RELATION_EPISODE, nullptr);
        bySetters(expected, changed);

        Focusable post(RELATION_RSSPOST, nullptr);
        post.SetValueStr(POST_TITLE, QStringLiteral("Raw"), 0);
        Item* title = nullptr;
        const int titlePosition = POST_TITLE;
        // The title item is taken out of another record, edited and later handed to the new one,
        // so a value can travel between records without being rebuilt. The span covers a single
        // position.
        post.TakeTextValues(std::span(&titlePosition, 1), &title);
        ASSERT_NE(title, nullptr);
        title->SetItemText(QStringLiteral("Cleaned"));
        Focusable filled(RELATION_EPISODE, nullptr);
        // Its own value at a position goes.
        filled.SetValueStr(POST_DESC, QStringLiteral("own"), 0);
        // The setter above may already have moved the counter, so only the difference is checked
        // later.
        const quint64 before = filled.GetChangeCount();
        const Focusable::PositionedValue values[] = {
            { FIELD_STATUS, Focusable::NewIntValue(-1) },
            { FIELD_RECEIVEDATE, Focusable::NewDateValue(date) },
            { FIELD_PUBLICATIONDATE, Focusable::NewDateValue(OleDateTime::Invalid()) },
            { POST_TITLE, title },
            { POST_DESC, Focusable::NewTextValue(QString()) },
            { PODCAST_FILESIZE, Focusable::NewLongValue(5000000000LL) },
            { PODCAST_DURATION, Focusable::NewIntValue(61) },
            { 0, Focusable::NewTextValue(QStringLiteral("no position")) },
            { POST_LINK, nullptr },
        };
        // The changed argument applies to the whole batch. The entry for position 0 and the null
        // entry must leave no value behind.
        filled.PutValues(values, changed);

        // Runs over the gaps as well, so a value stored at a wrong position would show up against
        // the reference.
        for (int position = 1; position <= PODCAST_DURATION; ++position) {
            SCOPED_TRACE(testing::Message() << "changed " << changed << ", position " << position);
            EXPECT_EQ(filled.IsFieldActive(position, 0), expected.IsFieldActive(position, 0));
            EXPECT_EQ(KindOf(filled, position), KindOf(expected, position));
            EXPECT_EQ(filled.GetFieldString(position, 0), expected.GetFieldString(position, 0));
            EXPECT_EQ(filled.IsItemChanged(position, 0), expected.IsItemChanged(position, 0));
        }
        EXPECT_EQ(filled.GetFieldLong(PODCAST_FILESIZE), 5000000000LL);
        EXPECT_EQ(filled.GetFieldDate(FIELD_RECEIVEDATE), date);
        EXPECT_EQ(filled.NeedToSave(), expected.NeedToSave());
        // Nine entries give 8: seven are stored, the one for position 0 is not stored but still
        // marks the record as a refused setter does, and the null one does not count.
        EXPECT_EQ(filled.GetChangeCount() - before, changed ? 8u : 0u)
            << "marked once a value, as the setters mark";
    }
}

// A save asks for all fields at once; each answer must be the one the three per-field
// questions give, for every kind of value, holes, the GUID and the record-wide positions.
TEST(FocusableValues, FieldsToSave_AnswerAsActiveChangedAndTextOneByOne)
{
    Focusable post(RELATION_RSSPOST, nullptr);
    post.SetGUID(QStringLiteral("R3_G9"));
    post.SetValueInt(FIELD_STATUS, 4, 1);
    post.SetReceiveDateTime(OleDateTime(2026, 2, 3, 4, 5, 6));
    // This date and the double below arrive as text and are not parsed here, so the bulk answer
    // has to cope with values whose native form is still unknown.
    post.SetValue_wStr(FIELD_PUBLICATIONDATE, FIELD_DATE, QStringLiteral("2026-01-02 03:04:05"));
    post.SetValueStr(POST_TITLE, QStringLiteral("Title"), 1);
    post.SetValue_wStr(POST_DESC, FIELD_DOUBLE, QStringLiteral("2.5"));
    post.SetValueLong(POST_LINK, 1234567890123LL, 1);
    post.SetValueBOOL(POST_ENCODEDCONTENT, 1, 0);
    post.SetValueDouble(POST_COMMENTLINK, 0.25, 1);
    post.SetValueStr(POST_ENCLOSURE, QStringLiteral("http://h/e.mp3"), 0);
    const int count = 20;
    const auto check = [&](const char* when) {
        for (int onlyChanged : { 0, 1 }) {
            // With 1 each position is asked for, with 2 just the even ones, so a field that was
            // not asked for must stay out of the answer.
            for (int every : { 1, 2 }) {
                std::vector<char> wanted(count);
                for (int p = 0; p < count; ++p)
                    wanted[size_t(p)] = p % every == 0;
                std::vector<QString> texts(count);
                // The wanted array goes both ways: on entry it says which fields are asked for, on
                // return which are to be saved. The expectation below therefore works out the
                // request again from the position.
                post.GetFieldsToSave(count, onlyChanged, wanted.data(), texts.data());
                for (int p = 0; p < count; ++p) {
                    const bool expected = p % every == 0 && post.IsFieldActive(p, 1)
                        && (!onlyChanged || post.IsItemChanged(p, 1));
                    SCOPED_TRACE(testing::Message()
                        << when << " position " << p << " only changed " << onlyChanged);
                    EXPECT_EQ(wanted[size_t(p)] != 0, expected);
                    if (expected) {
                        // Texts are compared just for the fields reported; nothing is expected of
                        // the other slots.
                        EXPECT_EQ(texts[size_t(p)], post.GetFieldString(p, 1));
                    }
                }
            }
        }
    };
    check("new");
    // Reports three positions as saved at the present change count. The comment link was also set
    // as changed but is not listed, so the pass for changed fields meets a mix.
    post.FocusableSavedAt(post.GetChangeCount(), { FIELD_STATUS, POST_TITLE, POST_LINK });
    check("partly saved");
    post.SetValueStr(POST_TITLE, QStringLiteral("Title 2"), 1);
    check("changed again");

    Focusable empty(RELATION_RSSPOST, nullptr);
    // Moves the state out of the post. Every field is then asked for, and each entry has to come
    // back cleared, not left at its input value of 1.
    empty.MoveFocusableImpl(&post);
    std::vector<char> wanted(count, 1);
    std::vector<QString> texts(count);
    post.GetFieldsToSave(count, 0, wanted.data(), texts.data());
    EXPECT_EQ(std::count(wanted.begin(), wanted.end(), 1), 0) << "a record without state";
}

TEST(FocusableValues, PostAuthorsAndCategories_SplitByKind)
{
    Focusable rss(RELATION_RSSPOST, nullptr);
    // A bar separates the names, and the sequence &898989; stands for a bar inside a name, giving
    // "A|B" and "C". The empty parts at the end are dropped.
    rss.SetValueStr(POST_AUTHORS, QStringLiteral("A&898989;B|C||"), 0);
    rss.SetValueStr(POST_CATEGORIES, QStringLiteral("a,b|c"), 0);
    QStringList names;
    rss.GetPostAuthorNames(&names, QString());
    EXPECT_EQ(names, QStringList({ QStringLiteral("A|B"), QStringLiteral("C") }));
    QStringList categories;
    // Each character of the last argument is a separator of its own: ",|" splits "a,b|c" into
    // three, while "|" alone leaves "a,b" together.
    rss.GetPostCategories(&categories, QStringLiteral(",|"));
    EXPECT_EQ(categories, QStringList({ "a", "b", "c" }));
    categories.clear();
    rss.GetPostCategories(&categories, QStringLiteral("|"));
    EXPECT_EQ(categories, QStringList({ "a,b", "c" }));

    Focusable atom(RELATION_ATOMPOST, nullptr);
    // In an Atom post an author is a group of parts divided by semicolons, and just the first
    // part, the name, is returned.
    atom.SetValueStr(POST_AUTHORS, QStringLiteral("Ann;ann@x;http://a|Bob"), 0);
    names.clear();
    atom.GetPostAuthorNames(&names, QString());
    EXPECT_EQ(names, QStringList({ "Ann", "Bob" }));
    atom.SetFocusableTags_InStr(QStringLiteral("t1"));
    EXPECT_EQ(atom.GetFieldString(ATOMPOST_TAGS, 0), QStringLiteral("t1"));

    // A folder has no post title: the setter stores nothing, and the count stays at the 1 of an
    // empty record.
    Focusable folder(RELATION_FOLDER, nullptr);
    folder.SetPostTitle(QStringLiteral("x"));
    EXPECT_EQ(folder.GetPostTitle(), QString());
    EXPECT_EQ(folder.GetFieldCount(0), 1);
}
}
