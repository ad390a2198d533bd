/*
 * Holds the settings record in memory and moves it between a tagged text file, an older per-user
 * store and static accessors that serve one current record. Reading parses the file to a tag tree,
 * whose children named "kind:position" become fields again; saving builds the same tree from the
 * fields and writes it out. Paths that change fields settle them before the write lock is left, so
 * threads sharing the read lock find their values already parsed. A save takes the file lock first
 * and the settings lock inside it. A generation number, raised with changes, tells that save
 * whether the record moved on while the disk was busy.
 */
#include "framework/Preferences.h"

#include "database/GlobalRelationsCtrl.h"
#include "database/Item.h"
#include "database/RGDBTemplate.h"
#include "database/Relation.h"
#include "database/RelationIds.h"
#include "feeds/PrintTag.h"
#include "feeds/PrintTemplate.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/INIFocusable.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "platform/SecretBox.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/Utility.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSaveFile>
#include <QSet>
#include <QWriteLocker>

#include <memory>

namespace {
const QString ShortcutsChild = QStringLiteral("keyboardshortcuts");
// Accepted as a root name when reading; saving names the root after the relation number instead.
const QString OlderRootName = QStringLiteral("preferences");

// Values of every settings record and the current-record pointer. Not recursive: each
// public entry takes it once and works through helpers that expect it held.
QReadWriteLock& SettingsLock()
{
    // Built on first use, which the language guards against two threads, so code that runs during
    // static start-up finds a ready lock.
    static QReadWriteLock lock;
    return lock;
}

// One writer of the settings file at a time.
QMutex& FileLock()
{
    // Held by SaveFocusable from before the values are copied until the file is in place, so an
    // older copy cannot land on top of a newer one. Take it before the settings lock; the opposite
    // order could deadlock with a save.
    static QMutex lock;
    return lock;
}

// Not owned: replacing it deletes nothing, and the destructor only clears it when it points at the
// dying record. GetCurrentPreferences hands it out after the lock is gone, so whoever owns the
// record must keep it alive while callers use it.
Preferences* g_pCurrent = nullptr;

bool IsProtectedSetting(int position)
{
    // A position listed here is sealed by BuildBackup and opened by RestoreValues. Adding one
    // needs no conversion step: a clear text found in the file is read as it is and marks the
    // record for saving.
    return position == Setting::ProxyPassword || position == Setting::BloglinesPassword;
}

// "&" first, so that a text holding "&lt;" comes back as typed.
QString EscapeValue(QString text)
{
    // With "<" replaced first, a plain "<" would become "&lt;" and then "&amp;lt;", and would come
    // back as "&lt;".
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

// One pass from left to right, so "&amp;lt;" gives "&lt;"; an "&" of a file written
// before "&" was escaped stays as it stands.
QString UnescapeValue(const QString& text)
{
    static const QString Amp = QStringLiteral("&amp;");
    static const QString Lt = QStringLiteral("&lt;");
    static const QString Gt = QStringLiteral("&gt;");
    QString out;
    // The result is never longer than the input, because an entity shrinks to one character.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            const QStringView rest = QStringView(text).mid(i);
            if (rest.startsWith(Amp)) {
                out += u'&';
                // The loop's own increment adds the last step. For "&amp;lt;" i goes from 0 to 4,
                // then to 5, and "lt;" is copied as plain text.
                i += Amp.size() - 1;
                continue;
            }
            if (rest.startsWith(Lt)) {
                out += u'<';
                i += Lt.size() - 1;
                continue;
            }
            if (rest.startsWith(Gt)) {
                out += u'>';
                i += Gt.size() - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The C library's "%d:%d": both numbers must be read; text after them is ignored.
bool ScanPair(const QString& text, int* first, int* second)
{
    // Shared by both scans through the capture, so the second number is read from where the first
    // one and the colon ended.
    qsizetype i = 0;
    auto scanInt = [&text, &i](int* value) {
        // Leading blanks are skipped before either number, but none may stand before the colon:
        // "4: 7" is read, "4 :7" is not.
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        const qsizetype digits = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        // A sign without digits is no number, so "-:5" fails.
        if (i == digits)
            return false;
        *value = Item::ParseInt(text.mid(start, i - start));
        return true;
    };
    // The first result may already be written when the second scan fails: "12:x" sets 12 and
    // returns false. Use the two values only after true.
    if (!scanInt(first))
        return false;
    if (i >= text.size() || text[i] != u':')
        return false;
    ++i;
    return scanInt(second);
}

// Null while the relations controller does not exist; ApplyDefaults then changes nothing and
// BuildBackup gives no tree.
Relation* SettingsRelation(int relation)
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    return relations ? relations->GetRelation(relation) : nullptr;
}

// Written beside the file and renamed over it, so a crash leaves the old file whole.
bool WriteSettingsFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    static const QByteArray Mark("\xEF\xBB\xBF");
    // The results of the writes need no check here: QSaveFile remembers a failed write, and commit
    // then returns false and leaves the old file in place.
    file.write(Mark);
    file.write(Utility::EncodeUTF8(text));
    // The rename is on the disk only once the folder is.
    return file.commit() && Folders::SyncFolderOf(path);
}
} // namespace

Preferences::Preferences(const QString&, const QString&, int relation)
    : Focusable(relation, nullptr)
{
}

Preferences::~Preferences()
{
    {
        // Waits for readers still working on this record inside ReadCurrent; later ones find null
        // and get their neutral value. The lock is left before the rest of the record is torn
        // down.
        QWriteLocker locker(&SettingsLock());
        if (g_pCurrent == this)
            g_pCurrent = nullptr;
    }
    qDeleteAll(m_mSearchEngines);
}

// ---- values under the lock ------------------------------------------------------------

// Reads parse values from their text lazily; doing that once here, under the write lock,
// leaves nothing for readers sharing the read lock to change.
void Preferences::SettleValue(int position)
{
    // An unset field stays unset, so that ApplyDefaults can still tell it is missing. Position 0
    // is left out because this code uses its status to mark the record as a whole.
    if (!IsFieldActive(position, 0) || position < 1)
        return;
    GetFieldString(position, 0);
    switch (GetFieldType(position)) {
    case FIELD_INT:
        GetFieldInt(position);
        break;
    case FIELD_LONG:
        GetFieldLong(position);
        break;
    case FIELD_DOUBLE:
        GetFieldDouble(position);
        break;
    case FIELD_DATE:
        GetFieldDate(position);
        break;
    default:
        break;
    }
    ChangeItemChangeStatus(position, 0);
}

void Preferences::SettleValues()
{
    const int count = GetFieldCount(0);
    for (int position = 1; position < count; ++position)
        SettleValue(position);
}

void Preferences::ApplyDefaults(int textsToo, int onlyMissing)
{
    // Used in two ways: (1, 0) overwrites all kinds for a record that starts fresh, and (0, 1)
    // fills only the gaps an older file leaves, without touching texts.
    const int relationID = GetFocusableRelation();
    Relation* relation = SettingsRelation(relationID);
    RGDBTemplate* fields = GlobalRelationsCtrl::GetRGDBTemplate(relationID);
    if (!relation || !fields)
        return;
    for (int position = 0; position < fields->GetFieldCount(); ++position) {
        if (!fields->GetField(position))
            continue;
        const int kind = fields->GetFieldType(position);
        if (kind == FIELD_STRING && !textsToo)
            continue;
        if (onlyMissing && IsFieldActive(position, 0))
            continue;
        // Defaults arrive as text and take the same entry as values from the file, which converts
        // them by kind.
        SetValue_wStr(position, kind, relation->GetFieldDefaultValueName(position));
    }
}

QString Preferences::BackupText(int position, int kind)
{
    // Empty means "write no tag". A zero or a false flag gives "0", which is not empty, so it is
    // stored and not mistaken for a missing value.
    if (!IsFieldActive(position, 0))
        return QString();
    switch (kind) {
    case FIELD_INT:
        return QString::number(GetFieldInt(position));
    case FIELD_LONG:
        return QString::number(GetFieldLong(position));
    case FIELD_BOOL:
        return GetFieldBool(position) ? QStringLiteral("1") : QStringLiteral("0");
    case FIELD_DATE:
        return LumtekDateTime::DateTimeToSimpleString(GetFieldDate(position), 0);
    default:
        return GetFieldString(position, 0);
    }
}

PrintTemplate* Preferences::BuildBackup(bool* secretLeftOut)
{
    // Needs the write lock although it looks like a read, because sealing a new password drops its
    // older sealed form from the record. The caller owns the returned tree; null means the
    // relation or its field template is not available.
    const int relationID = GetFocusableRelation();
    RGDBTemplate* fields = GlobalRelationsCtrl::GetRGDBTemplate(relationID);
    if (!SettingsRelation(relationID) || !fields)
        return nullptr;
    auto tree = std::unique_ptr<PrintTemplate>(
        PrintTemplate::GeneratePrintTemplate(QStringLiteral("R%1").arg(relationID)));
    for (int position = 1; position < fields->GetFieldCount(); ++position) {
        if (!fields->GetField(position))
            continue;
        const int kind = fields->GetFieldType(position);
        QString text = BackupText(position, kind);
        if (IsProtectedSetting(position)) {
            // Empty when no unopened password is stored for this position; the setting then simply
            // drops out further down if nothing else supplies a text.
            const QString kept = m_mSealedSecrets.value(position);
            if (!text.isEmpty()) {
                // Never written in the clear: without a key the new password is left out
                // (and the save says so), the one stored before stays.
                text = SecretBox::Protect(text);
                if (text.isEmpty()) {
                    text = kept;
                    if (secretLeftOut)
                        *secretLeftOut = true;
                } else {
                    // The new password replaces the stored one. If the old form stayed, clearing
                    // the password later would write that old form back.
                    m_mSealedSecrets.remove(position);
                }
            } else {
                text = kept;
            }
        }
        // Leaving out an empty text loses nothing, since RestoreValues reads a missing text as
        // empty.
        if (text.isEmpty())
            continue;
        // Kind first, then position, the order in which RestoreValues scans the name. The kind is
        // stored so that a value whose field has since changed type can be recognised and skipped.
        tree->AddTag(QStringLiteral("%1:%2").arg(kind).arg(position), EscapeValue(text));
    }
    QString shortcuts;
    for (auto it = m_mUserShortcuts.cbegin(); it != m_mUserShortcuts.cend(); ++it) {
        if (it.value() < 0)
            continue;
        // Only differences from the built-in table are stored. With a built-in code of 65 for
        // command 104, a user code of 65 writes nothing, while 66 adds "104:66|".
        const auto builtIn = m_mDefaultShortcuts.constFind(it.key());
        if (builtIn != m_mDefaultShortcuts.cend() && builtIn.value() == it.value())
            continue;
        shortcuts += QStringLiteral("%1:%2|").arg(it.key()).arg(it.value());
    }
    if (!shortcuts.isEmpty())
        tree->AddTag(ShortcutsChild, shortcuts);
    return tree.release();
}

// ---- the settings file ----------------------------------------------------------------

PrintTemplate* Preferences::PrintFocusableBackup()
{
    // For writing, because BuildBackup may change the sealed passwords.
    QWriteLocker locker(&SettingsLock());
    return BuildBackup();
}

int Preferences::SaveFocusable()
{
    if (m_bNoSave)
        return 0;
    QMutexLocker fileLocker(&FileLock());
    QString text;
    quint64 generation = 0;
    bool secretLeftOut = false;
    {
        QWriteLocker locker(&SettingsLock());
        SetFullyLoaded(1);
        std::unique_ptr<PrintTemplate> tree(BuildBackup(&secretLeftOut));
        if (tree)
            text = tree->FlushTemplate(false);
        // Taken under the same lock as the tree, so the number belongs to exactly the values in
        // the text. The lock is then left, and readers do not wait for the disk.
        generation = m_nGeneration;
    }
    if (!text.isEmpty() && !WriteSettingsFile(GetPreferencesFilePath(), text))
        return 0;
    // Everything else is in the file; the password that could not be protected is not,
    // and the record stays changed so that a later save tries again.
    if (secretLeftOut)
        return 0;
    QWriteLocker locker(&SettingsLock());
    // If the copy was taken at generation 7 and a setter made it 8 during the write, the changed
    // mark stays and a later save picks up the new value. The result is still 1, because the copy
    // did reach the file.
    if (generation == m_nGeneration)
        FocusableSaved();
    return 1;
}

QString Preferences::GetPreferencesFilePath(int mirror)
{
    QString folder = GlobalResourceCtrl::GetGlobalLumPath();
    if (folder.isEmpty())
        folder = Folders::DataFolder();
    return folder + u'/' + QLatin1String(mirror ? MirrorFileName : FileName);
}

int Preferences::ReadPreferencesFile(const QString& path, Preferences* record)
{
    if (!record || !QFile::exists(path))
        return 0;
    const QString text = Utility::ReadFile_wUTF8(path);
    if (text.trimmed().isEmpty())
        return 0;
    RSSContentParser parser(text);
    if (!parser.parseDocument(1, 0) || !parser.GetRootTag())
        return 0;
    Tag* root = parser.GetRootTag();
    // The document reader forgives a file cut short; a settings file ends with its root's
    // closing tag, and one that does not is damaged.
    const QString closing = QStringLiteral("</") + root->getName() + u'>';
    // For a root R12 the trimmed text has to end in "</R12>", in either case. An empty name is
    // refused first, as it would make the test look for "</>". These checks come before the
    // restore, so a refused file has changed nothing.
    if (root->getName().isEmpty() || !text.trimmed().endsWith(closing, Qt::CaseInsensitive))
        return 0;
    record->RestorePreferencesBackup(root);
    return 1;
}

void Preferences::RestorePreferencesBackup(Tag* root)
{
    if (!root)
        return;
    const QString name = root->getName().toLower();
    if (name.isEmpty() || (!name.startsWith(u'r') && name != OlderRootName))
        return;
    bool unreadable = false;
    {
        QWriteLocker locker(&SettingsLock());
        unreadable = RestoreValues(root, name);
    }
    // Told after the lock is left: a box pumps events, and they may read settings.
    if (unreadable && !m_bToldUnreadableSecrets) {
        // Set before the box opens: events pumped by the box could start another restore, which
        // would otherwise show a second one.
        m_bToldUnreadableSecrets = true;
        LumMessageBox(
            QLatin1String(UnreadableSecretsText), QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
    }
}

bool Preferences::RestoreValues(Tag* root, const QString& name)
{
    ++m_nGeneration;
    // The digits after the first letter: "r12" gives 12. The record takes over this relation, and
    // its field template decides below which positions and kinds are accepted.
    const int relationID = Item::ParseInt(name.mid(1));
    SetFocusableRelation(relationID);
    RGDBTemplate* fields = GlobalRelationsCtrl::GetRGDBTemplate(relationID);
    // Numbers, flags and dates missing from an older file take their defaults; a text
    // missing from the file is the empty text the user left (empty texts are not written).
    ApplyDefaults(0, 1);
    bool clearPassword = false;
    bool unreadable = false;
    // Positions of the texts the file supplied; active text fields not in it are emptied after the
    // loop.
    QSet<int> texts;
    for (Tag* child : root->getChildren()) {
        if (!child)
            continue;
        if (child->getName() == ShortcutsChild) {
            // "104:66|110:71|" gives two pairs, the trailing bar being dropped as an empty part. A
            // piece that does not scan is skipped alone, and shortcuts the record already has for
            // other commands stay.
            const QStringList pieces = child->getValue().split(u'|', Qt::SkipEmptyParts);
            for (const QString& piece : pieces) {
                int command = 0;
                int code = 0;
                if (ScanPair(piece, &command, &code))
                    m_mUserShortcuts.insert(command, code);
            }
            continue;
        }
        int kind = 0;
        int position = 0;
        if (!ScanPair(child->getName(), &kind, &position) || !fields)
            continue;
        // A value whose kind no longer matches its field is dropped; a number, flag or date then
        // keeps what the record held or the default filled in above.
        if (!fields->GetField(position) || fields->GetFieldType(position) != kind)
            continue;
        QString value = UnescapeValue(child->getValue());
        if (IsProtectedSetting(position)) {
            QString clear;
            // Three outcomes: the text opens and is used, it is sealed but does not open, or it
            // was stored in the clear. On success an older sealed form is forgotten, so it cannot
            // be written back in place of this password.
            if (SecretBox::Unprotect(value, &clear)) {
                value = clear;
                m_mSealedSecrets.remove(position);
            } else if (SecretBox::IsProtectedForm(value)) {
                // Sealed under a key this user no longer has (or a damaged one): the
                // password reads empty, and its sealed form is kept as stored.
                m_mSealedSecrets.insert(position, value);
                unreadable = true;
                // Skipping the rest also keeps the position out of the set of supplied texts, and
                // so the loop below empties any password the record held before.
                continue;
            } else if (!value.isEmpty()) {
                clearPassword = true;
            }
        }
        SetValue_wStr(position, kind, value);
        if (kind == FIELD_STRING)
            texts.insert(position);
    }
    // Also over a record that already holds texts (its defaults): one the file lacks is
    // empty, not what the record held before.
    for (int position = 1; fields && position < fields->GetFieldCount(); ++position) {
        if (fields->GetField(position) && fields->GetFieldType(position) == FIELD_STRING
            && !texts.contains(position) && IsFieldActive(position, 0))
            SetValue_wStr(position, FIELD_STRING, QString());
    }
    SettleValues();
    // The values now match the file, so the changed marks go. This has to come before the mark for
    // a clear password, which it would otherwise wipe out.
    FocusableSaved();
    SetFullyLoaded(1);
    // A password read in the clear from an older file is written back protected.
    if (clearPassword)
        ChangeItemChangeStatus(0, 1);
    return unreadable;
}

void Preferences::SetDefaultPreferencesValues()
{
    if (!GlobalRelationsCtrl::GetGlobalRelationsCtrl())
        return;
    // Called before the lock is taken, since it locks for itself and the lock is not recursive.
    // Built-in defaults apply only when the older store has no section to read.
    if (LoadFromRegistry())
        return;
    QWriteLocker locker(&SettingsLock());
    ++m_nGeneration;
    ApplyDefaults(1, 0);
    SettleValues();
}

int Preferences::LoadFromRegistry()
{
    const QString section = QLatin1String(OlderStoreSection);
    if (!ProfileStore::HasSection(section))
        return 0;
    INIFocusable older(section, RELATION_SETTINGS, QString());
    RGDBTemplate* fields = GlobalRelationsCtrl::GetRGDBTemplate(RELATION_SETTINGS);
    QWriteLocker locker(&SettingsLock());
    ++m_nGeneration;
    const int count = fields ? fields->GetFieldCount() : 0;
    for (int position = 0; position < count; ++position) {
        if (!fields->GetField(position))
            continue;
        const int kind = fields->GetFieldType(position);
        QString text;
        switch (kind) {
        case FIELD_INT:
            text = QString::number(older.GetFieldInt(position));
            break;
        case FIELD_LONG:
            text = QString::number(older.GetFieldLong(position));
            break;
        case FIELD_DOUBLE:
            // Gives six decimals and a point whatever the user's locale is: 0.5 becomes
            // "0.500000".
            text = QString::asprintf("%f", older.GetFieldDouble(position));
            break;
        case FIELD_DATE:
            text = LumtekDateTime::DateTimeToSimpleString(older.GetFieldDate(position), 0);
            break;
        case FIELD_BOOL:
            text = older.GetFieldBool(position) ? QStringLiteral("1") : QStringLiteral("0");
            break;
        default:
            text = older.GetFieldString(position, 0);
            break;
        }
        SetValue_wStr(position, kind, text);
    }
    SettleValues();
    for (int command = FirstShortcutCommand; command <= LastShortcutCommand; ++command) {
        // Runs with the settings lock held for writing, so this lookup must not come back through
        // the static accessors here, which would wait for the same lock.
        const int code = Utility::GetKeyboardShortcut_wCommandID(command);
        if (code == NoShortcut)
            continue;
        m_mUserShortcuts.insert(command, code);
        // Marks the record itself as changed, so that shortcuts taken from the older store count
        // as something to save.
        ChangeItemChangeStatus(0, 1);
    }
    return 1;
}

// ---- copies and members ---------------------------------------------------------------

void Preferences::SetPreferences(Preferences* other, int)
{
    if (!other || other == this)
        return;
    // One lock covers both records, so copying between two of them needs no locking order.
    QWriteLocker locker(&SettingsLock());
    ++m_nGeneration;
    // Put back after the copy, so the record keeps its own relation whatever the copy brings
    // along.
    const int relation = GetFocusableRelation();
    CopyFocusable(other, 0);
    SetFocusableRelation(relation);
    SettleValues();
    // Merged, not replaced: {100:5, 101:6} with {101:9} coming in gives {100:5, 101:9}. Built-in
    // shortcuts and sealed passwords are not carried over by this method; the record keeps its
    // own.
    for (auto it = other->m_mUserShortcuts.cbegin(); it != other->m_mUserShortcuts.cend(); ++it)
        m_mUserShortcuts.insert(it.key(), it.value());
    if (!other->m_sUserRunningPath.isEmpty())
        m_sUserRunningPath = other->m_sUserRunningPath;
}

QString Preferences::GetUserRunningPath()
{
    QReadLocker locker(&SettingsLock());
    return m_sUserRunningPath;
}

void Preferences::SetUserRunningPath(const QString& path)
{
    QWriteLocker locker(&SettingsLock());
    m_sUserRunningPath = path;
}

QString Preferences::GetUserLogin()
{
    QReadLocker locker(&SettingsLock());
    return GetFieldString(Setting::Username, 0);
}

// ---- the current record ---------------------------------------------------------------

void Preferences::SetGlobalPreferences(Preferences* record)
{
    // Null is allowed and makes the getters return their neutral values. The record that was
    // current before is not deleted.
    QWriteLocker locker(&SettingsLock());
    g_pCurrent = record;
}

Preferences* Preferences::GetCurrentPreferences()
{
    QReadLocker locker(&SettingsLock());
    return g_pCurrent;
}

namespace {
template <class T, class Read> T ReadCurrent(T neutral, Read read)
{
    // Held until the value has been copied out, which keeps the record from being destroyed
    // meanwhile, as its destructor needs the write lock. The function passed in must not call
    // anything that takes this lock again.
    QReadLocker locker(&SettingsLock());
    return g_pCurrent ? read(g_pCurrent) : neutral;
}
}

// Each setter changes one value whole, marks it changed and settles it for the readers.
#define LUMVIO_PREFERENCES_SETTER(Name, Type, Setter)                                              \
    void Preferences::SetCurrentPreferences##Name##Value(int setting, Type value)                  \
    {                                                                                              \
        QWriteLocker locker(&SettingsLock());                                                      \
        if (!g_pCurrent)                                                                           \
            return;                                                                                \
        ++g_pCurrent->m_nGeneration;                                                               \
        g_pCurrent->Setter(setting, value, 1);                                                     \
        g_pCurrent->SettleValue(setting);                                                          \
    }

// This line expands to SetCurrentPreferencesIntValue, which stores through SetValueInt. Without a
// current record the call is dropped. The file is not written here; the value reaches it with the
// next SaveFocusable.
LUMVIO_PREFERENCES_SETTER(Int, int, SetValueInt)
LUMVIO_PREFERENCES_SETTER(Long, qint64, SetValueLong)
LUMVIO_PREFERENCES_SETTER(String, const QString&, SetValueStr)
LUMVIO_PREFERENCES_SETTER(Date, const OleDateTime&, SetValueDate)
LUMVIO_PREFERENCES_SETTER(Bool, int, SetValueBOOL)
LUMVIO_PREFERENCES_SETTER(Double, double, SetValueDouble)
#undef LUMVIO_PREFERENCES_SETTER

int Preferences::GetCurrentPreferencesIntValue(int setting)
{
    return ReadCurrent(0, [setting](Preferences* p) { return p->GetFieldInt(setting); });
}

qint64 Preferences::GetCurrentPreferencesLongValue(int setting)
{
    // The neutral value alone fixes the return type, so a plain 0 would cut the result down to
    // int.
    return ReadCurrent(qint64(0), [setting](Preferences* p) { return p->GetFieldLong(setting); });
}

QString Preferences::GetCurrentPreferencesStringValue(int setting)
{
    return ReadCurrent(
        QString(), [setting](Preferences* p) { return p->GetFieldString(setting, 0); });
}

OleDateTime Preferences::GetCurrentPreferencesDateValue(int setting)
{
    OleDateTime neutral(0.0);
    // Lets a caller tell "no current record" from a real date, which the zeros of the numeric
    // getters cannot do.
    neutral.SetStatus(OleDateTime::invalid);
    return ReadCurrent(neutral, [setting](Preferences* p) { return p->GetFieldDate(setting); });
}

int Preferences::GetCurrentPreferencesBoolValue(int setting)
{
    return ReadCurrent(0, [setting](Preferences* p) { return p->GetFieldBool(setting); });
}

double Preferences::GetCurrentPreferencesDoubleValue(int setting)
{
    return ReadCurrent(0.0, [setting](Preferences* p) { return p->GetFieldDouble(setting); });
}

QString Preferences::GetCurrentUserRunningPath()
{
    return ReadCurrent(QString(), [](Preferences* p) { return p->m_sUserRunningPath; });
}

int Preferences::GetKeyboardShortcut_wCommandID(int commandID)
{
    return ReadCurrent(NoShortcut, [commandID](Preferences* p) {
        // The user's entry wins even when it holds NoShortcut: with 65 built in for command 104
        // and -1 set by the user, the answer is -1. The built-in table is asked only when the user
        // has no entry.
        const auto own = p->m_mUserShortcuts.constFind(commandID);
        if (own != p->m_mUserShortcuts.cend())
            return own.value();
        return p->m_mDefaultShortcuts.value(commandID, NoShortcut);
    });
}

void Preferences::SetKeyboardShortcut(int commandID, int code, int isDefault)
{
    QWriteLocker locker(&SettingsLock());
    if (!g_pCurrent)
        return;
    // Built-in codes live in the record that is current at the time of the call, so another record
    // made current later needs them set again. They are not saved, hence no changed mark and no
    // new generation.
    if (isDefault) {
        g_pCurrent->m_mDefaultShortcuts.insert(commandID, code);
        return;
    }
    ++g_pCurrent->m_nGeneration;
    g_pCurrent->ChangeItemChangeStatus(0, 1);
    g_pCurrent->m_mUserShortcuts.insert(commandID, code);
}
