// Response headers, partial files, file names and body decoding of the HTTP worker.
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadThread.h"

#include "download/BodyDigest.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "platform/MessageBox.h"
#include "platform/SafeShell.h"
#include "utilities/Utility.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cctype>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>

namespace {

// The partial file is written in pieces of this size (the last one of a body smaller).
constexpr qint64 kWriteBufferBytes = 1024 * 1024;

QMutex g_namesLock;
QHash<QString, DownloadThread*> g_mReservedNames;

// Cleans a name that came from outside until it is one safe file-name component
// without blanks at its ends (the sanitiser may uncover some, and trimming may uncover
// a leading dot).
QString CleanOutsideName(QString name)
{
    for (int round = 0; round < 8; ++round) {
        const QString cleaned = SafeShell::SanitizeFileName(name.trimmed()).trimmed();
        if (cleaned == name)
            break;
        name = cleaned;
    }
    return name;
}

// The value of a "name=" parameter read as the charset rule reads it: characters that
// are neither letters nor quotes are skipped, an opening quote is skipped, and the value
// runs to the next quote, "?", ";", blank or the end.
QByteArray ReadDeclaredValue(const QByteArray& text, qsizetype from)
{
    qsizetype at = from;
    while (at < text.size() && !std::isalpha(static_cast<unsigned char>(text[at]))
        && text[at] != '"' && text[at] != '\'')
        ++at;
    if (at < text.size() && (text[at] == '"' || text[at] == '\''))
        ++at;
    qsizetype end = at;
    while (end < text.size() && !QByteArray("\"'?; \t\r\n").contains(text[end]))
        ++end;
    return text.mid(at, end - at);
}

QString DecodeUTF16(const QByteArray& bytes, bool bigEndian)
{
    QStringDecoder decoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    return decoder(bytes.mid(2));
}

QString DecodeUTF8(const QByteArray& bytes, bool* valid)
{
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text = decoder(body);
    if (valid)
        *valid = !decoder.hasError();
    return text;
}

int Utf8Bytes(const QString& text)
{
    return static_cast<int>(text.toUtf8().size());
}

// The text cut, between characters, to at most the given number of UTF-8 bytes.
QString CutToUtf8Bytes(const QString& text, int maxBytes)
{
    QString cut;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString piece(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            piece += text[++i];
        bytes += Utf8Bytes(piece);
        if (bytes > maxBytes)
            break;
        cut += piece;
    }
    return cut;
}

// A base name, its number and its extension in one name that the folder takes: the base
// gives way, the extension stays.
QString FitName(const QString& base, const QString& number, const QString& extension)
{
    const int room = DOWNLOAD_MAX_NAME_BYTES - Utf8Bytes(number) - Utf8Bytes(extension);
    return CutToUtf8Bytes(base, std::max(room, 1)) + number + extension;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

QString DecodeWithCodePage(const QByteArray& bytes, quint32 codePage)
{
    if (codePage == Utility::UTF8CodePage)
        return DecodeUTF8(bytes, nullptr);
    QString text;
    if (Utility::ConvertFromCodePage(bytes, codePage, text))
        return text;
    Utility::ConvertFromCodePage(bytes, Utility::AnsiCodePage, text);
    return text;
}

}

int IsNameReserved(const QString& path)
{
    QMutexLocker locker(&g_namesLock);
    return g_mReservedNames.contains(path) ? 1 : 0;
}

int ReserveName(const QString& path, DownloadThread* worker)
{
    QMutexLocker locker(&g_namesLock);
    if (g_mReservedNames.contains(path))
        return 0;
    g_mReservedNames.insert(path, worker);
    return 1;
}

int ReleaseName(const QString& path)
{
    QMutexLocker locker(&g_namesLock);
    return g_mReservedNames.remove(path) ? 1 : 0;
}

bool DownloadThread::ClaimName(const QString& path)
{
    QMutexLocker locker(&g_namesLock);
    DownloadThread* holder = g_mReservedNames.value(path);
    if (holder && holder != this)
        return false;
    g_mReservedNames.insert(path, this);
    return true;
}

void DownloadThread::ReleaseOwnNames()
{
    QMutexLocker locker(&g_namesLock);
    for (auto it = g_mReservedNames.begin(); it != g_mReservedNames.end();) {
        if (it.value() == this)
            it = g_mReservedNames.erase(it);
        else
            ++it;
    }
}

QString DownloadThread::IncompleteFolder() const
{
    QString folder = m_pRequest ? m_pRequest->m_sIncompleteFolder : QString();
    folder.replace('\\', '/');
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

bool DownloadThread::IsInsideIncompleteFolder(const QString& path) const
{
    const QString folder = IncompleteFolder();
    return !folder.isEmpty() && !m_sTempName.isEmpty()
        && QDir::cleanPath(path) != QDir::cleanPath(folder)
        && SafeShell::IsPathInside(path, folder);
}

void DownloadThread::EnsureIncompleteFolder()
{
    const QString folder = IncompleteFolder();
    if (!Utility::ValidateFolderExistance(folder))
        LumMessageBox(QStringLiteral("Lumvio unable to save downloaded file under\n%1").arg(folder),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

QString DownloadThread::RecordedName(Focusable* episode) const
{
    const QStringList parts = episode->GetFieldString(EPISODE_SAVEDFILE, 0).split(':');
    return parts.size() > 1 ? CleanOutsideName(parts[1]) : QString();
}

void DownloadThread::EmptyTempFile()
{
    CloseTempFile();
    const QString path = GetTempFilePath();
    if (!path.isEmpty() && IsInsideIncompleteFolder(path) && QFileInfo::exists(path))
        QFile(path).resize(0);
}

void DownloadThread::DropAnswerBytes()
{
    // A range answer wrote from the range's start on; any other from the file's start.
    const qint64 start = m_nStatus == 206 ? m_nRangeStart : 0;
    CloseTempFile();
    const QString path = GetTempFilePath();
    if (!path.isEmpty() && IsInsideIncompleteFolder(path) && QFileInfo::exists(path))
        QFile(path).resize(start);
    m_nReceived = start;
    if (IsEpisodeRecord())
        m_pRequest->m_pResponsible->SetValueLong(EPISODE_DOWNLOADEDSIZE, start, 1);
}

void DownloadThread::DropEmptyPartial(const QString& name)
{
    const QString path = IncompleteFolder() + '/' + name;
    const QFileInfo info(path);
    if (name.isEmpty() || !info.exists() || info.size() != 0
        || !SafeShell::IsPathInside(path, IncompleteFolder()) || !ClaimName(path))
        return;
    QFile::remove(path);
}

QString DownloadThread::GetTempFilePath()
{
    if (m_sTempName.isEmpty())
        return QString();
    return IncompleteFolder() + '/' + m_sTempName;
}

qint64 DownloadThread::KeepStoredLength(const QString& path, qint64 stored)
{
    // A record that never stored a length (-1) vouches for nothing.
    const qint64 vouched = std::max<qint64>(stored, 0);
    QFile file(path);
    const qint64 size = file.exists() ? file.size() : -1;
    if (size <= vouched)
        return size;
    return file.resize(vouched) ? vouched : size;
}

void DownloadThread::PrepareResume()
{
    if (!IsEpisodeRecord())
        return;
    Focusable* episode = m_pRequest->m_pResponsible;
    if (!episode->IsFullyLoaded(1))
        episode->LoadFocusable(nullptr, 1);
    if (m_sTempName.isEmpty()) {
        // The episode's own partial file, unless another worker writes that path (two
        // episodes were given one name): this one then starts under a new name.
        const QString recorded = RecordedName(episode);
        if (!recorded.isEmpty() && ClaimName(IncompleteFolder() + '/' + recorded))
            m_sTempName = recorded;
    }
    const QString path = GetTempFilePath();
    const bool rangesRefused
        = m_pActivity && (m_pActivity->GetFocusableStatus() & ACTIVITY_STATUS_NO_RANGES);
    QFile file(path);
    if (rangesRefused) {
        EmptyTempFile();
        m_nReceived = m_nRangeStart = m_nRangeEnd = 0;
    } else if (path.isEmpty() || !IsInsideIncompleteFolder(path)
        || !file.open(QIODevice::ReadOnly)) {
        m_nRangeEnd = m_nRangeStart = 0;
    } else {
        file.close();
        const qint64 size = KeepStoredLength(path, episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE));
        m_nRangeStart = m_nReceived = size;
        m_nRangeEnd = m_nTotalSize = episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE);
        if (m_nTotalSize != 0) {
            episode->SetValueLong(EPISODE_DOWNLOADEDSIZE, size, 1);
            if (m_pActivity) {
                m_pActivity->SetValueInt(
                    ACTIVITY_BYTES, static_cast<int>(std::min<qint64>(size, INT_MAX)), 1);
                m_pActivity->SetValueInt(
                    ACTIVITY_PERCENT, static_cast<int>(size * 100 / m_nTotalSize), 1);
            }
        } else {
            // Without an announced size the part cannot be resumed safely.
            EmptyTempFile();
            m_nRangeStart = m_nReceived = 0;
        }
    }
    if ((rangesRefused || m_nRangeEnd == 0 || m_nRangeStart == 0)
        && episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE) > 0 && m_nReceived == 0)
        episode->SetValueLong(EPISODE_DOWNLOADEDSIZE, 0, 1);
    episode->Release(nullptr);
}

void DownloadThread::RestartWithoutRange()
{
    m_bRangeRequested = 0;
    EmptyTempFile();
    m_nReceived = m_nRangeStart = m_nRangeEnd = 0;
    if (IsEpisodeRecord())
        m_pRequest->m_pResponsible->SetValueLong(EPISODE_DOWNLOADEDSIZE, 0, 1);
}

// A 206 continues the partial file only when its Content-Range starts where the file
// ends and its total, when it gives one, is the size known; a range that ends past the
// file's end holds bytes of no file.
DownloadThread::RangeAnswer DownloadThread::ReadContentRange()
{
    m_nAnswerRangeBytes = 0;
    QByteArray value;
    if (!m_pSession->QueryHeader("Content-Range", &value))
        return RangeAnswer::Elsewhere;
    static const QRegularExpression form(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(value.trimmed()));
    if (!match.hasMatch())
        return RangeAnswer::Elsewhere;
    const qint64 first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).toLongLong();
    if (first != m_nRangeStart || last < m_nRangeStart)
        return RangeAnswer::Elsewhere;
    const QString total = match.captured(3);
    const bool totalUnknown = total == QLatin1String("*");
    if (!totalUnknown && m_nTotalSize != 0 && total.toLongLong() != m_nTotalSize)
        return RangeAnswer::Elsewhere;
    const qint64 size = totalUnknown ? m_nTotalSize : total.toLongLong();
    if (size > 0 && last >= size)
        return RangeAnswer::PastTotal;
    m_nAnswerRangeBytes = last - first + 1;
    return RangeAnswer::Continues;
}

int DownloadThread::ProcessResponseHeaders()
{
    if (m_bCancel || !m_bRequestOpen)
        return 0;
    m_nStatus = m_pSession->GetStatusCode();
    if (m_nStatus == 0) {
        CloseConnection();
        return 0;
    }
    if (m_nStatus == 301 || m_nStatus == 302 || m_nStatus == 303 || m_nStatus == 307) {
        ApplyRedirect();
        if (m_nConnectAttempts <= 0 || m_nStatus == 404)
            return 0;
    }
    bool success = m_nStatus == 200 || (m_nStatus == 206 && m_bRangeRequested);
    m_nAnswerRangeBytes = 0;
    m_bRangePastTotal = false;
    if (success && m_nStatus == 206) {
        const RangeAnswer answer = ReadContentRange();
        if (answer == RangeAnswer::Elsewhere) {
            // Not the rest of the file on disk: the file starts over, asked for whole.
            RestartWithoutRange();
            success = false;
        }
        // Refused once the read begins, the partial file kept as it is.
        m_bRangePastTotal = answer == RangeAnswer::PastTotal;
    }
    if (!success) {
        if (m_nStatus == 416) {
            EmptyTempFile();
            m_nReceived = m_nRangeStart = m_nRangeEnd = 0;
        } else if (m_nStatus == 401 || m_nStatus == 407) {
            Authenticate(m_nStatus == 407);
        }
        CloseConnection();
        return 0;
    }
    QByteArray value;
    if (IsEpisodeDownload())
        m_pRequest->m_sLastModified.clear();
    else
        m_pRequest->m_sLastModified = m_pSession->QueryHeader("Last-Modified", &value)
            ? QString::fromLatin1(value)
            : QString();

    bool lengthKnown = false;
    m_bLengthUnreadable = false;
    // A body in chunks ends where its chunks end, whatever a Content-Length beside them
    // says: its length is known once it ended.
    QByteArray coding;
    const bool inChunks = m_pSession->QueryHeader("Transfer-Encoding", &coding) && !coding.isEmpty()
        && coding.compare("identity", Qt::CaseInsensitive) != 0;
    if (inChunks) {
        m_nContentLength = 0;
    } else if (m_pSession->QueryHeader("Content-Length", &value)) {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
        m_bLengthUnreadable = !ok || length < 0;
        // A decoded body is longer than the length of its compressed form.
        if (ok && length >= 0 && !m_pSession->IsBodyDecoded()) {
            m_nContentLength = length;
            lengthKnown = true;
        } else {
            m_nContentLength = 0;
        }
    }
    if (m_nStatus == 200 && m_bRangeRequested) {
        // The server ignored the range: the body is the whole file.
        RestartWithoutRange();
    }
    if (!m_bRangeRequested && m_nStatus != 206 && lengthKnown) {
        m_nTotalSize = m_nContentLength;
        if (m_pActivity)
            m_pActivity->SetValueLong(ACTIVITY_TOTALSIZE, m_nTotalSize, 1);
        if (IsEpisodeRecord()) {
            Focusable* episode = m_pRequest->m_pResponsible;
            episode->SetValueLong(EPISODE_ANNOUNCEDSIZE, m_nTotalSize, 1);
            episode->SaveFocusable();
            episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
        }
    }
    const QByteArray raw = m_pSession->GetRawHeaders().left(DOWNLOAD_HEADER_BUFFER).toLower();
    if (raw.contains("accept-ranges: none") && IsEpisodeDownload() && m_pActivity
        && !(m_pActivity->GetFocusableStatus() & ACTIVITY_STATUS_NO_RANGES)) {
        m_pActivity->SetFocusableStatus(
            m_pActivity->GetFocusableStatus() | ACTIVITY_STATUS_NO_RANGES);
        m_pActivity->SaveFocusable();
        m_pActivity->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
    }
    if ((!m_bRangeRequested || m_nRangeStart == 0)
        && m_pSession->QueryHeader("Content-Disposition", &value))
        ApplyContentDisposition(value.left(DOWNLOAD_HEADER_BUFFER));
    if (m_pSession->QueryHeader("Content-Type", &value))
        ApplyContentType(value.left(DOWNLOAD_CONTENT_TYPE_BUFFER));
    return 1;
}

void DownloadThread::ApplyRedirect()
{
    QByteArray location;
    if (!m_pSession->QueryHeader("Location", &location))
        return;
    const QString target = QString::fromUtf8(location).trimmed();
    if (target.isEmpty()) {
        m_nStatus = 404;
        CloseConnection();
        return;
    }
    if (target.contains('/') && !m_pRequest->m_bKeepFileName
        && (!m_bRangeRequested || m_nRangeStart == 0)) {
        QString name = target.mid(target.lastIndexOf('/') + 1);
        name = name.left(name.indexOf('?') < 0 ? name.size() : name.indexOf('?'));
        name = CleanOutsideName(QUrl::fromPercentEncoding(name.toUtf8()));
        if (name.isEmpty())
            name = QStringLiteral("TMP_DOWNLOAD.%1")
                       .arg(QRandomGenerator::global()->bounded(DOWNLOAD_TMP_NAME_RANGE));
        TakeResponseName(name);
    }
    // A relative location keeps the scheme, host and port of the address it came from.
    const QUrl next = QUrl(m_sRequestURL).resolved(QUrl(target));
    if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")) {
        SetActivityState(ACTIVITY_STATE_FAILED);
        SetStatusText(QStringLiteral("Unsupported Address"));
        m_nConnectAttempts = 0;
        CloseConnection();
        return;
    }
    ++m_nRedirects;
    m_sURL = next.toString(QUrl::FullyEncoded);
    SetStatusText(QStringLiteral("Redirecting..."));
    ParseAddress();
}

void DownloadThread::ApplyContentDisposition(const QByteArray& header)
{
    const qsizetype at = header.toLower().indexOf("filename=");
    if (at < 0)
        return;
    QByteArray raw = header.mid(at + 9).trimmed();
    if (raw.startsWith('"')) {
        const qsizetype close = raw.indexOf('"', 1);
        raw = raw.mid(1, close < 0 ? -1 : close - 1);
    } else if (raw.indexOf(';') >= 0) {
        raw = raw.left(raw.indexOf(';'));
    }
    QString name = QString::fromUtf8(raw);
    if (m_sExtension.isEmpty()) {
        QString bare = name;
        for (const QChar c : QStringLiteral("\\/?:\"*<>|"))
            bare.remove(c);
        if (bare.contains('.'))
            m_sExtension = CleanOutsideName(bare.mid(bare.lastIndexOf('.') + 1));
    }
    if (m_pRequest->m_bKeepFileName)
        return;
    for (const QChar c : QStringLiteral("\n\r\t\\/*?\"><|:"))
        name.replace(c, ' ');
    while (name.endsWith('.'))
        name.chop(1);
    name = CleanOutsideName(name);
    if (!name.isEmpty())
        TakeResponseName(name);
}

// A name the server gives is made unique when it is chosen, unless it is the name of the
// request's own partial file already.
void DownloadThread::TakeResponseName(const QString& name)
{
    if (name == m_sTempName)
        return;
    m_sTempName = name;
    m_bNameFromResponse = true;
}

void DownloadThread::ApplyContentType(const QByteArray& header)
{
    const qsizetype at = header.toLower().indexOf("charset=");
    if (at < 0)
        return;
    const QByteArray value = ReadDeclaredValue(header, at + 8);
    if (value.isEmpty())
        return;
    const quint32 codePage = Utility::GetCodePage(QString::fromLatin1(value));
    if (codePage) {
        m_nCodePage = codePage;
        m_bUseDefaultCodePage = 0;
        m_bEncodingKnown = 1;
    } else {
        m_bUseDefaultCodePage = 1;
        m_nCodePage = Utility::AnsiCodePage;
    }
}

void DownloadThread::ChooseEpisodeFileName()
{
    if (!IsEpisodeRecord()) {
        m_sTempName = ChooseFileName(m_bNameFromResponse || m_pRequest->m_nReceived <= 0 ? 1 : 0);
        return;
    }
    Focusable* episode = m_pRequest->m_pResponsible;
    if (!episode->IsFullyLoaded(1))
        episode->LoadFocusable(nullptr, 1);
    // The recorded name is this episode's when the resume could claim it. A new name is
    // always one that no other file or request has: its partial file is made at once and
    // keeps the name taken for this episode as long as it exists.
    if (m_bNameFromResponse || m_sTempName.isEmpty()) {
        const QString recorded = RecordedName(episode);
        m_sTempName = ChooseFileName(1);
        if (recorded != m_sTempName)
            DropEmptyPartial(recorded);
        if (!m_sTempName.isEmpty()) {
            episode->SetValueStr(EPISODE_SAVEDFILE, QStringLiteral("0:") + m_sTempName, 1);
            episode->SaveFocusable();
        }
    }
    episode->Release(nullptr);
}

QString DownloadThread::ChooseFileName(int makeUnique)
{
    if (!m_sTempName.isEmpty() && m_pRequest->m_sFileName.isEmpty()) {
        if (!makeUnique || !m_bNameFromResponse)
            return m_sTempName;
        // A name given by the response is made unique like any other.
        const qsizetype dot = m_sTempName.lastIndexOf('.');
        m_sBaseName = dot > 0 ? m_sTempName.left(dot) : m_sTempName;
        if (dot > 0)
            m_sExtension = m_sTempName.mid(dot);
    } else {
        m_sBaseName = CleanOutsideName(m_pRequest->m_sFileName);
        if (m_sBaseName.isEmpty() || m_sExtension.isEmpty()) {
            QString address = m_pRequest->m_sURL;
            address
                = address.left(address.indexOf('?') < 0 ? address.size() : address.indexOf('?'));
            if (!address.contains('/')) {
                if (m_sBaseName.isEmpty())
                    m_sBaseName = CleanOutsideName(address);
            } else {
                const QString last
                    = QUrl::fromPercentEncoding(address.mid(address.lastIndexOf('/') + 1).toUtf8());
                const qsizetype dot = last.lastIndexOf('.');
                if (dot >= 0) {
                    if (m_sBaseName.isEmpty())
                        m_sBaseName = CleanOutsideName(last.left(dot));
                    m_sExtension = CleanOutsideName(last.mid(dot + 1));
                } else if (m_sBaseName.isEmpty()) {
                    m_sBaseName = CleanOutsideName(last);
                }
            }
        }
    }
    if (m_sBaseName.isEmpty())
        m_sBaseName = QStringLiteral("TMP_DOWNLOAD");
    if (!m_sExtension.isEmpty() && !m_sExtension.startsWith('.'))
        m_sExtension.prepend('.');
    if (m_sExtension == QLatin1String("."))
        m_sExtension.clear();
    if (Utf8Bytes(m_sExtension) > DOWNLOAD_MAX_EXTENSION_BYTES) {
        m_sBaseName += m_sExtension;
        m_sExtension.clear();
    }
    if (!makeUnique) {
        m_sBaseName = FitName(m_sBaseName, QString(), m_sExtension).chopped(m_sExtension.size());
        m_sTempName = m_sBaseName + m_sExtension;
        m_bNameFromResponse = false;
        return m_sTempName;
    }
    Utility::ValidateFolderExistance(IncompleteFolder());
    bool found = false;
    {
        // Choosing, reserving and making the file happen under one lock, so that no two
        // workers take one path; the file keeps the name taken after this run.
        QMutexLocker locker(&g_namesLock);
        const QString folder = IncompleteFolder() + '/';
        QString chosen;
        for (int n = 1; n <= DOWNLOAD_UNIQUE_NAME_LIMIT; ++n) {
            const QString number = n == 1 ? QString() : QStringLiteral("(%1)").arg(n);
            chosen = FitName(m_sBaseName, number, m_sExtension);
            m_sCandidatePath = folder + chosen;
            if (QFileInfo::exists(m_sCandidatePath) || g_mReservedNames.contains(m_sCandidatePath))
                continue;
            QFile file(m_sCandidatePath);
            // Made, or not to be made at all (writing then tells the user why); a file
            // another program made meanwhile sends the search on.
            found = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                || !QFileInfo::exists(m_sCandidatePath);
            if (found)
                break;
        }
        // With every name taken there is none to write to: no file is ever shared.
        if (found)
            g_mReservedNames.insert(m_sCandidatePath, this);
        m_sBaseName = chosen.chopped(m_sExtension.size());
    }
    m_sTempName = found ? m_sBaseName + m_sExtension : QString();
    m_bNameFromResponse = false;
    return m_sTempName;
}

bool DownloadThread::WriteChunk(const char* bytes, qint64 count)
{
    if (!m_pFile) {
        const QString path = GetTempFilePath();
        if (path.isEmpty()) {
            m_nFileError = 3;
            return false;
        }
        EnsureIncompleteFolder();
        if (!IsInsideIncompleteFolder(path)) {
            m_nFileError = 3;
            return false;
        }
        // Two requests never write one file.
        if (!ClaimName(path)) {
            m_nFileError = 11;
            return false;
        }
        auto file = std::make_unique<QFile>(path);
        // A body that is not the continuation of a range starts the file over. An empty
        // file (the one that reserved the name) is written as it stands: truncating it,
        // empty as it is, makes ext4 flush the whole body when the file closes, which holds
        // the download's end until the disk has caught up.
        const bool append = m_bRangeRequested || QFileInfo(path).size() == 0;
        // The write buffer below gathers the body's pieces (16 KiB at most, as libcurl hands
        // them out): QFile's own buffer would copy each once more to write 16 KiB at a time.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
            | (append ? QIODevice::Append : QIODevice::Truncate);
        if (!file->open(mode)) {
            m_nFileError = file->error() == QFileDevice::PermissionsError ? 5 : 1;
            return false;
        }
        m_pFile = std::move(file);
    }
    // Nothing follows bytes that never reached the file.
    if (m_bWriteFailed)
        return false;
    // Each write costs the file system a round of its own: pieces are gathered into writes
    // of a megabyte, one copy being cheaper than sixty-four writes.
    if (m_nWritePending + count > kWriteBufferBytes && !FlushWrites())
        return false;
    if (count >= kWriteBufferBytes) {
        if (m_pFile->write(bytes, count) != count) {
            m_nFileError = m_pFile->error() == QFileDevice::ResourceError ? 13 : 1;
            return false;
        }
        return true;
    }
    if (!m_pWriteBuffer)
        m_pWriteBuffer = std::make_unique_for_overwrite<char[]>(kWriteBufferBytes);
    std::memcpy(m_pWriteBuffer.get() + m_nWritePending, bytes, static_cast<size_t>(count));
    m_nWritePending += count;
    return true;
}

bool DownloadThread::FlushWrites()
{
    const qint64 pending = m_nWritePending;
    if (m_bWriteFailed || pending == 0)
        return !m_bWriteFailed;
    m_nWritePending = 0;
    if (!m_pFile || m_pFile->write(m_pWriteBuffer.get(), pending) != pending) {
        m_nFileError = m_pFile && m_pFile->error() == QFileDevice::ResourceError ? 13 : 1;
        m_bWriteFailed = true;
        return false;
    }
    // The disk starts writing these bytes now, without the worker waiting for it: the
    // flush before a finished episode is reported then finds little left to write, where
    // it would otherwise wait for the whole file at the end.
    if (m_pFile->flush())
        ::sync_file_range(
            m_pFile->handle(), m_pFile->pos() - pending, pending, SYNC_FILE_RANGE_WRITE);
    return true;
}

void DownloadThread::CloseTempFile()
{
    // The bytes counted as received go to the file before anything else reads or cuts it;
    // an answer that ended cleanly flushed them already and heard of any failure.
    FlushWrites();
    m_pWriteBuffer.reset();
    m_nWritePending = 0;
    m_bWriteFailed = false;
    if (m_pFile)
        m_pFile->close();
    m_pFile.reset();
}

void DownloadThread::DeleteTempFile()
{
    CloseTempFile();
    const QString path = GetTempFilePath();
    if (!path.isEmpty() && IsInsideIncompleteFolder(path))
        QFile::remove(path);
}

int DownloadThread::DetectFeedEncoding(const QByteArray& chunk)
{
    if (chunk.startsWith("\xFF\xFE") || chunk.startsWith("\xFE\xFF")) {
        m_nCodePage = chunk.startsWith("\xFF\xFE") ? 1200 : 1201;
        m_bUseDefaultCodePage = 0;
        return 1;
    }
    if (chunk.size() >= 4 && chunk.startsWith("\xEF\xBB\xBF")) {
        m_nCodePage = Utility::UTF8CodePage;
        m_bUseDefaultCodePage = 0;
        return 1;
    }
    qsizetype start = 0;
    while (start < chunk.size() && IsBlank(chunk[start]))
        ++start;
    const QByteArray head = chunk.mid(start, DOWNLOAD_PROLOG_BYTES);
    const qsizetype prolog = head.indexOf("<?xml");
    if (prolog > 0)
        return 0;
    if (prolog < 0) {
        // Too little has come to tell yet.
        if (head.size() < 5 && QByteArray("<?xml").startsWith(head))
            return 0;
        m_bUseDefaultCodePage = 1;
        return 1;
    }
    const qsizetype word = head.indexOf("encoding", 5);
    if (word < 0) {
        if (!head.contains("?>") && head.size() < DOWNLOAD_PROLOG_BYTES)
            return 0;
        m_bUseDefaultCodePage = 1;
        return 1;
    }
    const QByteArray value = ReadDeclaredValue(head, word + 8);
    if (value.isEmpty())
        return 0;
    const quint32 codePage = Utility::GetCodePage(QString::fromLatin1(value));
    if (codePage) {
        m_nCodePage = codePage;
        m_bUseDefaultCodePage = 0;
        return 1;
    }
    m_bUseDefaultCodePage = 1;
    m_nCodePage = Utility::AnsiCodePage;
    return 0;
}

namespace {

// Decodings that are no code page of their own: by byte-order mark, and XML's default of
// UTF-8 with ANSI for bytes that are not UTF-8.
constexpr quint32 ModeUTF16LittleEndian = 0x80000000u;
constexpr quint32 ModeUTF16BigEndian = 0x80000001u;
constexpr quint32 ModeUTF8OrAnsi = 0x80000002u;

}

quint32 DownloadThread::DecodeMode(const QByteArray& bytes) const
{
    if (bytes.startsWith("\xFF\xFE"))
        return ModeUTF16LittleEndian;
    if (bytes.startsWith("\xFE\xFF"))
        return ModeUTF16BigEndian;
    if (m_bEncodingKnown && !m_bUseDefaultCodePage && m_nCodePage)
        return m_nCodePage;
    if (m_bUseDefaultCodePage && m_nCodePage == Utility::AnsiCodePage)
        return Utility::AnsiCodePage;
    return ModeUTF8OrAnsi;
}

QString DownloadThread::DecodeBody(const QByteArray& bytes, quint32 mode)
{
    switch (mode) {
    case ModeUTF16LittleEndian:
        return DecodeUTF16(bytes, false);
    case ModeUTF16BigEndian:
        return DecodeUTF16(bytes, true);
    case ModeUTF8OrAnsi: {
        bool valid = false;
        const QString text = DecodeUTF8(bytes, &valid);
        return valid ? text : DecodeWithCodePage(bytes, Utility::AnsiCodePage);
    }
    default:
        return DecodeWithCodePage(bytes, mode);
    }
}

void DownloadThread::DetectBodyEncoding(bool bodyEnded)
{
    if (m_bEncodingKnown || m_bUseDefaultCodePage)
        return;
    // The character set is told by what follows the leading blanks, which are read once.
    while (m_nLeadingBlanks < m_aBodyBytes.size() && IsBlank(m_aBodyBytes.at(m_nLeadingBlanks)))
        ++m_nLeadingBlanks;
    if (m_nLeadingBlanks == m_aBodyBytes.size() && !bodyEnded)
        return;
    const QByteArray start = m_nLeadingBlanks == 0
        ? m_aBodyBytes
        : QByteArray::fromRawData(
            m_aBodyBytes.constData() + m_nLeadingBlanks, m_aBodyBytes.size() - m_nLeadingBlanks);
    if (DetectFeedEncoding(start))
        m_bEncodingKnown = 1;
}

void DownloadThread::FinishBody()
{
    if (IsEpisodeDownload() || m_aBodyBytes.isEmpty())
        return;
    DetectBodyEncoding(true);
    const quint32 mode = DecodeMode(m_aBodyBytes);
    if (m_pRequest->m_nKind == REQUEST_KIND_FEED) {
        // A feed answer that is, byte for byte and in its decoding, the document its channel
        // last read through is most often skipped unread: it is handed over as it came, and
        // decoded only should the channel read it after all.
        m_nBodyLength = m_aBodyBytes.size();
        m_nBodyDigest = BodyDigest(m_aBodyBytes.constData(), size_t(m_aBodyBytes.size()));
        m_nBodyMode = mode;
        if (m_nStatus == 200 && m_nBodyLength == m_pRequest->m_nKnownBodyLength
            && m_nBodyDigest == m_pRequest->m_nKnownBodyDigest
            && m_nBodyMode == m_pRequest->m_nKnownBodyMode) {
            m_bKnownBody = 1;
            return;
        }
    }
    m_sBody = DecodeBody(m_aBodyBytes, mode);
    m_aBodyBytes.clear();
}
