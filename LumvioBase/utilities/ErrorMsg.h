#pragma once

#include "LumvioBaseExport.h"
#include "platform/OleDateTime.h"

#include <QString>

// An error of the feed parser, the record database, HTTP or the network layers: its code
// and texts, with the code's category and fixed message.
class LUMVIOBASE_EXPORT ErrorMsg {
public:
    ErrorMsg(int errorCode, const QString& text);

    QString GetErrorType() const;
    QString GetErrorMsg() const;

    int m_nErrorCode;
    int m_nSecondCode = -1;
    QString m_sText1;
    QString m_sText2;
    QString m_sText3;
    QString m_sText4;
    QString m_sText5;
    OleDateTime m_dtDate;
};
