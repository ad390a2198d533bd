#pragma once

#include "LumvioBaseExport.h"
#include "framework/Focusable.h"
#include "platform/OleDateTime.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class PrintTemplate;
class Tag;

// A search engine the user defined; kept only for the exported interface.
struct LUMVIOBASE_EXPORT SearchEngineDefinition {
    QString m_sName;
    QString m_sLink;
    QString m_sShortcut;
    QString m_sDescription;
    QString m_sIcon;
};

// The settings record: every setting is a field of the settings kind, addressed by its
// number. One record at a time is current and is served by the static accessors, from
// any thread; a process-wide read-write lock guards the values of every settings record
// and the current-record pointer, and one writer at a time writes the settings file.
class LUMVIOBASE_EXPORT Preferences : public Focusable {
public:
    // The settings file and its mirror, in the global folder.
    static constexpr const char* FileName = "Preferences.map";
    static constexpr const char* MirrorFileName = "Preferences.LastValidState.map";
    // The older per-user store that a record without a settings file is filled from.
    static constexpr const char* OlderStoreSection = "User-LumvioUser";
    // Commands whose shortcuts the older store may hold.
    static constexpr int FirstShortcutCommand = 100;
    static constexpr int LastShortcutCommand = 154;
    static constexpr int NoShortcut = -1;
    // Told once when stored passwords cannot be opened with this user's key.
    static constexpr const char* UnreadableSecretsText
        = "Lumvio cannot read the passwords it stored: the key that protects them is missing "
          "or damaged. They are kept as they were; enter them again in the settings to use "
          "them.";

    // The two texts are not kept (callers pass a login and an empty text).
    explicit Preferences(const QString& login = QString(), const QString& unused = QString(),
        int relation = DefaultRelation);
    ~Preferences() override;

    PrintTemplate* PrintFocusableBackup() override;
    // Writes the settings file; 0 without writing for a working copy (m_bNoSave), and 0
    // with the record still marked changed when the file could not be written.
    int SaveFocusable() override;

    int SavePreferences() { return SaveFocusable(); }
    void SetPreferences(Preferences* other, int ignored);
    QString GetUserRunningPath();
    void SetUserRunningPath(const QString& path);
    QString GetUserLogin();
    void RestorePreferencesBackup(Tag* root);
    void SetDefaultPreferencesValues();
    int LoadFromRegistry();

    // The settings file's path: the global folder (the data folder while none is set) +
    // "/Preferences.map"; with mirror set, the mirror's.
    static QString GetPreferencesFilePath(int mirror = 0);
    // Reads a settings file into the record. 1 when it was read and restored; 0 when it is
    // missing, empty, not a settings document or cut short (its root never closes), in
    // which case the record is left as it was.
    static int ReadPreferencesFile(const QString& path, Preferences* record);

    static void SetGlobalPreferences(Preferences* record);
    static Preferences* GetCurrentPreferences();
    static int GetCurrentPreferencesIntValue(int setting);
    static qint64 GetCurrentPreferencesLongValue(int setting);
    static QString GetCurrentPreferencesStringValue(int setting);
    static OleDateTime GetCurrentPreferencesDateValue(int setting);
    static int GetCurrentPreferencesBoolValue(int setting);
    static double GetCurrentPreferencesDoubleValue(int setting);
    static void SetCurrentPreferencesIntValue(int setting, int value);
    static void SetCurrentPreferencesLongValue(int setting, qint64 value);
    static void SetCurrentPreferencesStringValue(int setting, const QString& value);
    static void SetCurrentPreferencesDateValue(int setting, const OleDateTime& value);
    static void SetCurrentPreferencesBoolValue(int setting, int value);
    static void SetCurrentPreferencesDoubleValue(int setting, double value);
    static QString GetCurrentUserRunningPath();
    static int GetKeyboardShortcut_wCommandID(int commandID);
    static void SetKeyboardShortcut(int commandID, int code, int isDefault);

    // Kept in the exported interface; they do nothing here.
    static void IncrementCurrentReadPostCount(int) { }
    static void PlayGeneralNotificationSound() { }
    static int IsAutoDeleteRankingValueValid(int) { return 0; }
    static int GetLinkCheckingAutoRankingValue() { return 0; }
    static int GetReadingItemAutoRankingValue() { return 0; }
    QString GetUserPassword() { return QString(); }
    QString GetBloglinesUserName() { return QString(); }
    QString GetBloglinesPassword() { return QString(); }
    void SetUserLogin(const QString&) { }
    void SetUserPassword(const QString&) { }
    void SetBloglinesUserName(const QString&) { }
    void SetBloglinesPassword(const QString&) { }
    void GetSlideShowResourceTypeOrdering(QList<int>*) { }
    void GetSlideShowResourceOrdering(QList<int>*) { }
    void SetSlideShowResourceTypeOrdering(QList<int>*) { }
    void SetSlideShowResourceOrdering(QList<int>*) { }
    void SetSlideShowChunkOrderState(int) { }
    int GetSlideShowChunkOrderState() { return 0; }
    void LoadMySearchEngineDefinitions() { }
    void SaveMySearchEngineDefinitions() { }
    void ReleaseSearchEngineDefinitions() { }
    void GetSearchEngineShortcutTerms(QStringList*) { }
    int IsShurtcutInUse(const QString&) { return 0; }
    int GetDefaultWebSearchEngineDefinition(QString&, QString&, QString&, int&) { return 0; }
    int SetDefaultWebSearchEngineDefinition(const QString&) { return 0; }
    int AddWebSearchEngineDefinition(
        const QString&, const QString&, const QString&, const QString&, const QString&, int)
    {
        return 0;
    }
    int UpdateWebSearchEngineDefinition(const QString&, const QString&, const QString&,
        const QString&, const QString&, const QString&, int, int)
    {
        return 0;
    }
    int RemoveWebSearchEngineDefinition(const QString&) { return 0; }
    int GetWebSearchEngineDefinition(
        const QString&, QString&, QString&, QString&, QString&, int&, int&, int&)
    {
        return 0;
    }
    int GetWebSearchEngine_wID(int, QString&, QString&, QString&) { return 0; }

    // Nonzero: SaveFocusable writes nothing (the settings dialogs' working copy).
    qint32 m_bNoSave = 0;

private:
    static constexpr int DefaultRelation = 12;

    // Each expects the caller to hold the settings lock (for writing where it changes).
    // secretLeftOut (when given) is set when a password could not be protected and was
    // left out of the tree.
    PrintTemplate* BuildBackup(bool* secretLeftOut = nullptr);
    QString BackupText(int position, int kind);
    void ApplyDefaults(int textsToo, int onlyMissing);
    // RestorePreferencesBackup's work under the lock; true when a stored password could
    // not be opened.
    bool RestoreValues(Tag* root, const QString& name);
    void SettleValue(int position);
    void SettleValues();

    QString m_sUserRunningPath;
    QMap<QString, SearchEngineDefinition*> m_mSearchEngines;
    QMap<int, int> m_mUserShortcuts;
    QMap<int, int> m_mDefaultShortcuts;
    // Counts changes, so a save that ran beside a change does not clear its mark.
    quint64 m_nGeneration = 0;
    // Stored passwords that this user's key does not open, by setting number, as the file
    // held them: written back unchanged until a new password is entered, so that a key
    // that comes back (or is mended) still opens them.
    QMap<int, QString> m_mSealedSecrets;
    // The user has been told that stored passwords cannot be read.
    bool m_bToldUnreadableSecrets = false;
};
