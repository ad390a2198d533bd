/*
 * Puts itself in as the hot-key registrar on construction, logs calls as text in the order they
 * come, and puts the previous registrar back on destruction.
 */
#pragma once

#include "platform/GlobalHotKeys.h"

#include <QKeySequence>
#include <QStringList>

// The hot-key registrar as a test sees it: every grab and release, and combinations
// another program holds.
class RecordingHotKeys : public GlobalHotKeys {
public:
    RecordingHotKeys()
        : m_pPrevious(GlobalHotKeys::Set(this))
    {
    }
    ~RecordingHotKeys() override { GlobalHotKeys::Set(m_pPrevious); }
    // A copy's destructor would restore the previous registrar while the original is still in use.
    RecordingHotKeys(const RecordingHotKeys&) = delete;
    RecordingHotKeys& operator=(const RecordingHotKeys&) = delete;

    bool RegisterHotKey(int commandID, Qt::KeyboardModifiers modifiers, Qt::Key key) override
    {
        // Control with F becomes "Ctrl+F", so entries in m_aHeldElsewhere must be spelled that way
        // to be refused.
        const QString combination = QKeySequence(int(modifiers) | int(key)).toString();
        m_aLog.append(QStringLiteral("register %1 %2").arg(commandID).arg(combination));
        return !m_aHeldElsewhere.contains(combination);
    }
    void UnregisterHotKey(int commandID) override
    {
        m_aLog.append(QStringLiteral("unregister %1").arg(commandID));
    }

    QStringList m_aLog;
    QStringList m_aHeldElsewhere;

private:
    GlobalHotKeys* m_pPrevious;
};
