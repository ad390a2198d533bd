#pragma once

#include "LumvioCtrlExport.h"

#include <QString>

#include <memory>

class ABrixDB;

// One store of the subscription tree: the record file, opened once for the
// controller's life.
class LUMVIOCTRL_EXPORT TreeStore {
public:
    TreeStore(const QString& folder, const QString& name);
    ~TreeStore();
    TreeStore(const TreeStore&) = delete;
    TreeStore& operator=(const TreeStore&) = delete;

    ABrixDB* GetDB() const { return m_pDB.get(); }
    QString GetName() const { return m_sName; }

private:
    QString m_sFolder;
    QString m_sName;
    std::unique_ptr<ABrixDB> m_pDB;
};
