/*
 * Turns a numeric error code into a category and a fixed English message. The two look-ups are
 * independent: the category comes from number ranges, the message from an exact match, so a code
 * can have a category and still no message of its own. For example, 404 gives "Network Error" and
 * "Requested file not found.", while 408 gives "Network Error" and "Unknown Error!".
 */
#include "utilities/ErrorMsg.h"

// The caller's text goes to the second text field; the other texts start empty and the second code
// stays at -1.
ErrorMsg::ErrorMsg(int errorCode, const QString& text)
    : m_nErrorCode(errorCode)
    , m_sText2(text)
{
}

// Codes outside all the ranges, among them 0, negative numbers and the gap from 40 to 199, end up
// as "System Error". The ranges do not overlap, so the order of the tests does not affect the
// result.
QString ErrorMsg::GetErrorType() const
{
    const int code = m_nErrorCode;
    if (code >= 1 && code <= 19)
        return QStringLiteral("Parser Error");
    if (code >= 20 && code <= 39)
        return QStringLiteral("Database Error");
    const bool winsock = code >= 10004 && code <= 11004;
    const bool wininet = code >= 12001 && code <= 12156;
    const bool http = code >= 200 && code <= 600;
    if (winsock || wininet || http)
        return QStringLiteral("Network Error");
    return QStringLiteral("System Error");
}

QString ErrorMsg::GetErrorMsg() const
{
    switch (m_nErrorCode) {
    case 1:
        return QStringLiteral("Unmatched Item at parsing.");
    case 2:
        return QStringLiteral("Unexpected HTML in RSS/XML parsing.");
    case 3:
        return QStringLiteral("Unexpected Atom Feed at RSS/XML parsing.");
    case 4:
        return QStringLiteral("Unexpected ScriptingNews Feed at RSS/XML parsing.");
    case 5:
        return QStringLiteral("No Terminator character seen at parsing.");
    case 6:
        return QStringLiteral("Unknown Error at parsing.");
    case 7:
        return QStringLiteral("Parsing Aborted.");
    case 20:
        return QStringLiteral("Write Error");
    case 21:
        return QStringLiteral("Read Error");
    case 203:
        return QStringLiteral("Non-Authoritative Information.");
    case 301:
    case 302:
        return QStringLiteral("Invalid Redirection");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("The request requires user authentication.");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Requested file not found.");
    case 406:
        return QStringLiteral("Not Acceptable HTTP Response.");
    case 407:
        return QStringLiteral("Proxy Authentication Required.");
    case 500:
        return QStringLiteral("Internal Server Error.");
    case 504:
        return QStringLiteral("Gateway or Proxy Server Timeout");
    case 505:
        return QStringLiteral("HTTP Version Not Supported.");
    case 10013:
        return QStringLiteral("Permission denied.");
    case 10022:
        return QStringLiteral("Invalid argument");
    case 12002:
        return QStringLiteral("The request has timed out.");
    case 12004:
        return QStringLiteral("An internal error has occurred.");
    case 12005:
        return QStringLiteral("The URL is invalid.");
    case 12007:
        return QStringLiteral("The server name could not be resolved.");
    case 12028:
        return QStringLiteral("The requested item could not be located.");
    case 12029:
        return QStringLiteral("The attempt to connect to the server failed.");
    // Reached also by codes inside a known range, such as 8 or 22, so a new code needs its own
    // case here even when GetErrorType already places it.
    default:
        return QStringLiteral("Unknown Error!");
    }
}
