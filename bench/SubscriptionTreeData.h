/*
 * Derives folders and channels from their index, stores them, and offers what a benchmark needs to
 * time the loading of that tree. WriteTree builds each record in memory, saves it to its ABrixDB
 * store and passes the same record on to InsertRow. PrepareInsert and InsertRow work from one
 * field list made by Fields, which keeps SQLite's columns and the bound values in the same order.
 * With a null database handle both do nothing, so the loops need no second form.
 */
#pragma once

// The subscription tree of the start-up benchmarks: 50 folders (three deep, some stored
// before their parents) and channels with their settings (addresses, sealed credentials,
// filters, MP3 rules, cycles, dates) and a description each (2-4 KB identity cache),
// written into the user folder's four tree stores by WriteTree; with a SQLite file as
// well, the same rows in a table per store and a column per field.
#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "controller/ControllerRelations.h"
#include "database/ABrixDB.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/RGDBTemplate.h"
#include "database/RelationIds.h"
#include "feeds/ChannelDescription.h"
#include "framework/ContentFilter.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace bench {

// Folders take ids 101 to 150, channels start at 200. The ranges must not meet, because both kinds
// form their GUID as R7_G plus the id; more than 99 folders would run into the channels.
inline constexpr int FolderCount = 50;
inline constexpr int FirstFolderID = 101;
inline constexpr int FirstChannelID = 200;

// The four stores in the order the controller reads them, with their SQLite tables.
struct Store {
    const char* name;
    const char* table;
    int relation;
};
inline const Store Stores[] = {
    { "Bins.54", "bins", RELATION_TREEITEM },
    { "Channels.54", "channels", RELATION_TREEITEM },
    { "DynamicOPMLs.54", "lists", RELATION_TREEITEM },
    { "ChannelInfo", "descriptions", RELATION_CHANNEL },
};

// Returns positions in the relation's template, not field ids. Positions with a negative id are
// left out: ids 7, -1, 9 give 0, 2.
inline QList<int> Fields(int relation)
{
    QList<int> fields;
    RGDBTemplate* table = GlobalRelationsCtrl::GetRGDBTemplate(relation);
    for (int field = 0; field < table->GetFieldCount(); ++field) {
        if (table->GetFieldID(field) >= 0)
            fields.append(field);
    }
    return fields;
}

// The settings every process of the run shares; the controller reads its stores from
// the user folder.
struct Setup {
    explicit Setup(const QString& folder)
        : m_settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS)
    {
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        GlobalResourceCtrl::SetGlobalLumPath(folder);
        RegisterControllerRelations();
        m_settings.SetDefaultPreferencesValues();
        m_settings.SetUserRunningPath(folder + QStringLiteral("/LumvioUser"));
        Preferences::SetGlobalPreferences(&m_settings);
        Preferences::SetCurrentPreferencesStringValue(
            Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
        Preferences::SetCurrentPreferencesStringValue(
            Setting::DownloadBase, folder + QStringLiteral("/Downloads"));
        Preferences::SetCurrentPreferencesBoolValue(Setting::AutoSynchAtStartup, 0);
        Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 0);
    }
    ~Setup()
    {
        // The destructor body runs before m_settings is destroyed, so the global pointer is
        // cleared while its target still exists. The registry is deleted last, after its databases
        // were cleared.
        Preferences::SetGlobalPreferences(nullptr);
        if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
            registry->ClearDBRegisteries();
            delete registry;
        }
    }
    Preferences m_settings;
};

// ---- Writing the tree ----

inline void InsertRow(
    sqlite3* db, sqlite3_stmt* insert, Focusable* record, const QList<int>& fields)
{
    if (!db)
        return;
    // SQLite counts parameters from 1: the slot is 1 and fields[i] is i + 2. The callers save the
    // record first, so this is its slot after the save.
    sqlite3_bind_int(insert, 1, record->GetDBSlotIndex());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!record->IsFieldActive(fields[i], 0)) {
            // An inactive field becomes NULL, while an active field with empty text is stored as
            // an empty string, so the table keeps the two apart.
            sqlite3_bind_null(insert, int(i) + 2);
            continue;
        }
        const QByteArray text = record->GetFieldString(fields[i], 1).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes; text is gone at the end of this turn,
        // before the step that uses the values.
        sqlite3_bind_text(insert, int(i) + 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    Check(sqlite3_step(insert), db, "insert");
    // A stepped statement takes new bindings only after a reset. The reset keeps the old values,
    // which does no harm because each row binds every parameter again.
    sqlite3_reset(insert);
}

// Creates the store's table and returns an insert statement that the caller must finalize. Fields
// 0 and 2 of bins give the columns slot, f0, f2 and three question marks. A table that already
// exists ends the run in Exec.
inline sqlite3_stmt* PrepareInsert(sqlite3* db, const Store& store, const QList<int>& fields)
{
    if (!db)
        return nullptr;
    QStringList columns { QStringLiteral("slot INTEGER") };
    QStringList names { QStringLiteral("slot") };
    QStringList marks { QStringLiteral("?") };
    for (int field : fields) {
        columns.append(QStringLiteral("f%1 TEXT").arg(field));
        names.append(QStringLiteral("f%1").arg(field));
        marks.append(QStringLiteral("?"));
    }
    Exec(db,
        QStringLiteral("CREATE TABLE %1 (%2)")
            .arg(QLatin1String(store.table), columns.join(u','))
            .toUtf8()
            .constData());
    sqlite3_stmt* insert = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QLatin1String(store.table), names.join(u','), marks.join(u','))
                               .toUtf8();
    Check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), db, "prepare insert");
    return insert;
}

// Without sqlite, the tree stores alone.
inline int WriteTree(const QString& folder, int channels, bool sqlite = true)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = { name, nullptr };
    // Qt allows one application object at a time, so WriteTree needs a process without one. The
    // object refers to argc and argv, which are therefore declared before it.
    QCoreApplication app(argc, argv);
    Setup setup(folder);
    const QString user = folder + QStringLiteral("/LumvioUser");
    QDir().mkpath(user);
    sqlite3* db = nullptr;
    if (sqlite) {
        Check(sqlite3_open(
                  QString(folder + QStringLiteral("/tree.sqlite")).toUtf8().constData(), &db),
            db, "open");
        // One transaction spans all tables, which spares a commit, and its disk sync, for each
        // row.
        Exec(db, "BEGIN");
    }

    // Folders: ten at the top, twenty under them, twenty under those; the deepest are
    // stored first, before their parents.
    {
        ABrixDB store(user, QString::fromLatin1(Stores[0].name), 0, 0);
        const QList<int> fields = Fields(RELATION_TREEITEM);
        sqlite3_stmt* insert = PrepareInsert(db, Stores[0], fields);
        for (int n = FolderCount - 1; n >= 0; --n) {
            BinItem folder(nullptr, RELATION_TREEITEM);
            const int id = FirstFolderID + n;
            folder.SetGUID(QStringLiteral("R7_G%1").arg(id));
            folder.SetTreeItemType(TREETYPE_BIN);
            folder.SetTreeItemCaption(QStringLiteral("Folder %1").arg(n));
            // The index decides the level. 0 to 9 have no parent (-1); 10 to 29 go under 0 to 9,
            // so 23 gets 101 + 3 = 104; 30 to 49 go under 10 to 29, so 30 gets 101 + 20 = 121 and
            // 49 gets 101 + 19 = 120.
            folder.SetParentFocusableID(
                n < 10 ? -1 : FirstFolderID + (n < 30 ? n % 10 : 10 + n % 20));
            folder.SetTreeItemStatus(0x800, 0);
            folder.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("Folder %1").arg(n), 1);
            folder.SetDB(&store);
            folder.SaveFocusable();
            InsertRow(db, insert, &folder, fields);
        }
        sqlite3_finalize(insert);
    }

    // Channels with their settings, and a description each.
    {
        ABrixDB store(user, QString::fromLatin1(Stores[1].name), 0, 0);
        ABrixDB info(user, QString::fromLatin1(Stores[3].name), 0, 0);
        const QList<int> fields = Fields(RELATION_TREEITEM);
        const QList<int> infoFields = Fields(RELATION_CHANNEL);
        sqlite3_stmt* insert = PrepareInsert(db, Stores[1], fields);
        sqlite3_stmt* insertInfo = PrepareInsert(db, Stores[3], infoFields);
        for (int n = 0; n < channels; ++n) {
            ChannelItem channel(nullptr, RELATION_TREEITEM);
            const int id = FirstChannelID + n;
            const QString address
                = QStringLiteral("http://feeds%1.example.org/show-%2/rss.xml").arg(n % 37).arg(n);
            channel.SetGUID(QStringLiteral("R7_G%1").arg(id));
            channel.SetTreeItemType(TREETYPE_CHANNEL);
            channel.SetTreeItemCaption(Words(n, 20 + n % 30));
            // Channels go round the folders of all three levels: channel 0 is put under 101,
            // channel 49 under 150, channel 50 under 101 again.
            channel.SetParentFocusableID(FirstFolderID + n % FolderCount);
            channel.SetChannelFeedAddress(address);
            if (n % 4 == 0)
                channel.SetChannelAuthentication(
                    QStringLiteral("listener%1").arg(n), QStringLiteral("secret-%1").arg(n));
            channel.SetSyncCycle(15 + n % 4 * 15);
            channel.SetValueInt(TREEITEM_OPTIONS, 0x100 | 0x800, 1);
            // Days stop at 28 so that each month has them, February included. Channel 13 gets 14
            // February.
            channel.SetValueDate(
                FIELD_RECEIVEDATE, OleDateTime(2007, 1 + n % 12, 1 + n % 28, 8, 0, 0), 1);
            channel.SetValueDate(
                FIELD_PUBLICATIONDATE, OleDateTime(2007, 1 + n % 12, 1 + n % 28, 9, 0, 0), 1);
            channel.SetValueDate(TREEITEM_LASTCHECK, OleDateTime(2007, 2, 1 + n % 28, 10, 0, 0), 1);
            channel.SetValueStr(
                TREEITEM_LASTMODIFIED, QStringLiteral("Tue, 06 Mar 2007 10:00:00 GMT"), 1);
            channel.SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("Show %1").arg(n), 1);
            auto filter = std::make_unique<ContentFilter>();
            filter->AddFilteredStringItem(
                Words(n + 3, 8).trimmed(), RELATION_EPISODE, PODCAST_TITLE, 0);
            channel.AddContentFilter(filter.get(), 1);
            channel.SetMP3FieldOverwriteRule(0, 1, MP3_RULE_TEXT, QStringLiteral("Show %1").arg(n));
            channel.SetMP3FieldOverwriteRule(1, 1, MP3_RULE_TITLE, QString());
            channel.SaveMP3FieldOverwriteRules();
            channel.SetDB(&store);
            channel.SaveFocusable();
            InsertRow(db, insert, &channel, fields);

            ChannelDescription description;
            // The shared GUID ties the description to its channel across the two stores.
            description.SetGUID(channel.GetGUID());
            description.SetValueStr(CHANNEL_FEEDADDRESS, address, 1);
            description.SetValueDate(
                CHANNEL_REGDATE, OleDateTime(2006, 5, 1 + n % 28, 12, 0, 0), 1);
            description.SetValueStr(CHANNEL_TITLE, Words(n + 1, 40), 1);
            description.SetValueStr(CHANNEL_DESC, Words(n + 2, 300), 1);
            description.SetValueStr(
                CHANNEL_LINK, QStringLiteral("http://show-%1.example.org/").arg(n), 1);
            QStringList known;
            // The target runs from 2048 to 4095 characters; channel 30 gets 2048 + 2910 % 2048 =
            // 2910. The loop adds whole addresses until the joined text reaches it, so the text
            // may run over a little: channel 0 ends with 65 addresses and 2069 characters.
            const int cacheBytes = 2048 + (n * 97) % 2048;
            for (int k = 0; known.join(u'|').size() < cacheBytes; ++k)
                known.append(QStringLiteral("http://show-%1.example.org/?p=%2").arg(n).arg(k));
            description.SetValueStr(CHANNEL_IDENTITYCACHE, known.join(u'|'), 1);
            description.SetDB(&info);
            description.SaveFocusable();
            InsertRow(db, insertInfo, &description, infoFields);
        }
        // Statements must be finalized before sqlite3_close, which refuses to close a connection
        // that still has one. Finalizing null, as without SQLite, does nothing.
        sqlite3_finalize(insert);
        sqlite3_finalize(insertInfo);
    }
    // No dynamic OPML lists: an empty store and an empty table.
    {
        ABrixDB store(user, QString::fromLatin1(Stores[2].name), 0, 0);
        store.openDB(0);
        store.closeDB();
        sqlite3_finalize(PrepareInsert(db, Stores[2], Fields(RELATION_TREEITEM)));
    }
    if (db) {
        // Closing with the transaction still open would roll all the rows back.
        Exec(db, "COMMIT");
        sqlite3_close(db);
    }
    return 0;
}

// ---- Loading the tree ----

// Notes the moment the tree is ready (message 1025, sent on the controller's thread).
class ReadyPanel : public IIPanel {
public:
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        // Only the first fill counts; 0 means not yet ready, so later fills leave the time alone.
        // m_timer has to be started before the loading begins.
        if (message == PVNM_FILL && !m_nReadyNs.load())
            m_nReadyNs = m_timer.nsecsElapsed();
        // A closing controller waits for its panels to leave.
        const auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
        if (message == PVNM_CONTROLLER_CLOSING && note)
            GlobalResourceCtrl::DeRegisterPanel(this, note->m_nResourceCtrlID);
        return 0;
    }
    QPointer<QObject> GetCWnd() override { return nullptr; }
    QElapsedTimer m_timer;
    // Atomic so that another thread can poll it while the controller's thread writes it.
    std::atomic<qint64> m_nReadyNs { 0 };
};

} // namespace bench
