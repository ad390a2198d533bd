#pragma once

#include "LumvioBaseExport.h"

#include <QString>

// One field declaration of a record kind: its position, kind, declared size, default
// text, outside name and display and edit properties.
class LUMVIOBASE_EXPORT FieldInfo {
public:
    FieldInfo() = default;
    FieldInfo(const FieldInfo& other) = default;
    FieldInfo& operator=(const FieldInfo& other) = default;
    ~FieldInfo() = default;

    QString m_sDecorationName;
    QString m_sDefaultValue;
    int m_bCData = 0;
    int m_bIndexable = 0;
    int m_iFieldID = -1;
    // Slot length of the field in a new sub-table, or the base of its adaptive length;
    // no value is cut to it.
    int m_iSize = 0;
    int m_iType = 0;
    int m_iReserved = 0;
    QString m_sEditCaption;
    int m_iEditStyle = 0;
};
