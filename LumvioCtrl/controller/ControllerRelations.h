#pragma once

#include "LumvioCtrlExport.h"

class Focusable;

// Registers the record kinds of this library (50 episode, 51 outline, 52 playlist, 53
// track, 54 subscription tree node) in the process-wide registry; a kind already
// registered is left as it is. Runs before any tree store opens.
LUMVIOCTRL_EXPORT void RegisterControllerRelations();

// The kinds of the stores kept apart from the tree: 56 playlist entry (the playlist's
// store) and 80 last action. Their controllers register them as they start; a reader of
// those stores without the controllers needs them too.
LUMVIOCTRL_EXPORT void DeclarePlaylistEntryKind();
LUMVIOCTRL_EXPORT void RegisterLastActionKind();

// Gives every field of the record's kind that holds no value yet its declared default,
// without marking anything changed, so that a new record reads its defaults.
LUMVIOCTRL_EXPORT void ApplyDeclaredDefaults(Focusable* record);
