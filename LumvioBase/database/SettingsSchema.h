#pragma once

#include "LumvioBaseExport.h"

#include <span>

class Relation;

// One setting of the settings record kind: its number (field position), field kind,
// declared size, default text and value name.
struct SettingsSchemaField {
    int iPosition;
    int iKind;
    int iSize;
    const char* sDefault;
    const char* sName;
};

namespace SettingsSchema {
// Every setting, in ascending position order.
LUMVIOBASE_EXPORT std::span<const SettingsSchemaField> Fields();
// Declares every setting on the settings relation, in ascending position order.
LUMVIOBASE_EXPORT void DeclareFields(Relation* pRelation);
}
