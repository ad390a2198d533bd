#pragma once

#include "LumvioCtrlExport.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class ABrixDB;
class Focusable;

// One store of the subscription tree, opened once for the controller's life, with the
// last good copy of its file beside it. The copy is written after a clean load and after
// tree changes (through a temporary file, synced, renamed over the old copy), so a store
// damaged by a crash during a write loses none of the records it held before.
class LUMVIOCTRL_EXPORT TreeStore {
public:
    // A fresh record to read into; the reader owns it from then on.
    using Make = std::function<Focusable*()>;
    // A record read whole; the receiver owns it from then on.
    using Take = std::function<void(Focusable*)>;

    TreeStore(const QString& folder, const QString& name);
    ~TreeStore();
    TreeStore(const TreeStore&) = delete;
    TreeStore& operator=(const TreeStore&) = delete;

    ABrixDB* GetDB() const { return m_pDB.get(); }
    QString GetName() const { return m_sName; }
    QString GetFilePath() const;
    QString GetCopyPath() const;
    QString GetAsidePath() const;

    // Reads every record of the store in slot order, the file held open once. The load
    // counts as damaged when the file cannot be read, a record cannot be read, the file is
    // shorter than its last good copy, or it holds nothing where the copy holds records.
    void ReadAll(const Make& make, const Take& take);
    bool WasDamaged() const { return m_bDamaged; }
    // The GUIDs the last ReadAll handed over.
    const QSet<QString>& LoadedGUIDs() const { return m_aLoaded; }

    // After a damaged load: the damaged file goes aside (kept for the user) and a fresh
    // file takes its place; the records of the list are written into it whole.
    bool SetAside(const QList<Focusable*>& keep);
    // Records of the last good copy whose GUIDs are not among the given ones, each read
    // whole into a record from make, attached to this store and written into it.
    int RestoreMissing(const QSet<QString>& present, const Make& make, const Take& take);

    // Writes the last good copy when the file differs from it and reads back whole; true
    // when the copy matches the file afterwards.
    bool SaveGoodCopy();
    bool HasCopy() const;

private:
    int CountCopyRecords();
    bool WriteWhole(Focusable* record);

    QString m_sFolder;
    QString m_sName;
    std::unique_ptr<ABrixDB> m_pDB;
    QSet<QString> m_aLoaded;
    bool m_bDamaged = false;
};
