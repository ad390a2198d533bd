#pragma once

// Small helpers the subscription commands share across their source files; internal to
// the controllers library.

#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/TreeItem.h"
#include "platform/MessageBox.h"

#include <QString>

namespace CommandSupport {

// Sends a follow-up command with a fresh record to whichever controller takes it.
inline void SendCommand(int code, Focusable* record)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = code;
    message.m_pFocusable = record;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

// Asks the user; true only on Yes.
inline bool Confirm(const QString& text)
{
    return LumMessageBox(text, QStringLiteral("Lumvio"), MB_YESNO | MB_ICONWARNING) == IDYES;
}

inline TreeItem* AsTreeItem(Focusable* record)
{
    return record && record->GetFocusableRelation() == RELATION_TREEITEM
        ? dynamic_cast<TreeItem*>(record)
        : nullptr;
}

} // namespace CommandSupport
