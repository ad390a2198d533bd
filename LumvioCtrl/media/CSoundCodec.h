#pragma once

#include "LumvioCtrlExport.h"

#include <QString>
#include <memory>
#include <vector>

class CSoundCodecFormat;
typedef struct _GstElementFactory GstElementFactory;

// One audio encoder of the system: its name, the element factory that makes it and the
// output formats it offers.
class LUMVIOCTRL_EXPORT CSoundCodec {
public:
    // Takes a reference to the factory (may be null).
    explicit CSoundCodec(GstElementFactory* pMoniker = nullptr);
    virtual ~CSoundCodec();
    CSoundCodec(const CSoundCodec&) = delete;
    CSoundCodec& operator=(const CSoundCodec&) = delete;

    // Fills the format list from the encoder's source templates.
    void BuildCodecFormatArray();

    int GetSize() const { return int(m_aFormats.size()); }
    CSoundCodecFormat* GetAt(int nIndex) const { return m_aFormats.at(nIndex).get(); }

    QString m_sName; // the encoder's long name
    QString m_sDescription; // set by nothing
    GstElementFactory* m_pMoniker;

private:
    std::vector<std::unique_ptr<CSoundCodecFormat>> m_aFormats;
};
