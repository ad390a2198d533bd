#include "controller/TreeStore.h"

#include "database/ABrixDB.h"

TreeStore::TreeStore(const QString& folder, const QString& name)
    : m_sFolder(folder)
    , m_sName(name)
    , m_pDB(std::make_unique<ABrixDB>(folder, name, 0, 0))
{
}

TreeStore::~TreeStore() = default;
