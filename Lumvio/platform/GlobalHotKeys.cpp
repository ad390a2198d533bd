#include "platform/GlobalHotKeys.h"

namespace {
GlobalHotKeys g_DefaultHotKeys;
GlobalHotKeys* g_pHotKeys = nullptr;
}

bool GlobalHotKeys::RegisterHotKey(int, Qt::KeyboardModifiers, Qt::Key)
{
    return true;
}

void GlobalHotKeys::UnregisterHotKey(int) { }

GlobalHotKeys* GlobalHotKeys::Get()
{
    return g_pHotKeys ? g_pHotKeys : &g_DefaultHotKeys;
}

GlobalHotKeys* GlobalHotKeys::Set(GlobalHotKeys* hotKeys)
{
    GlobalHotKeys* previous = g_pHotKeys;
    g_pHotKeys = hotKeys;
    return previous;
}
