// Response headers, partial files, file names and body decoding of the HTTP worker.
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadThread.h"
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
#include <QStringDecoder>
#include <QUrl>

#include <cctype>
#include <climits>

namespace {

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

QString DownloadThread::GetTempFilePath()
{
    if (m_sTempName.isEmpty())
        return QString();
    return IncompleteFolder() + '/' + m_sTempName;
}

void DownloadThread::PrepareResume()
{
    if (!IsEpisodeRecord())
        return;
    Focusable* episode = m_pRequest->m_pResponsible;
    if (!episode->IsFullyLoaded(1))
        episode->LoadFocusable(nullptr, 1);
    if (m_sTempName.isEmpty()) {
        const QStringList parts = episode->GetFieldString(EPISODE_SAVEDFILE, 0).split(':');
        m_sTempName = parts.size() > 1 ? CleanOutsideName(parts[1]) : QString();
    }
    const QString path = GetTempFilePath();
    const bool rangesRefused
        = m_pActivity && (m_pActivity->GetFocusableStatus() & ACTIVITY_STATUS_NO_RANGES);
    QFile file(path);
    if (rangesRefused) {
        if (!path.isEmpty() && IsInsideIncompleteFolder(path))
            QFile::remove(path);
        m_nReceived = m_nRangeStart = m_nRangeEnd = 0;
    } else if (path.isEmpty() || !IsInsideIncompleteFolder(path)
        || !file.open(QIODevice::ReadOnly)) {
        m_nRangeEnd = m_nRangeStart = 0;
    } else {
        const qint64 size = file.size();
        file.close();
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
            QFile::remove(path);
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
    DeleteTempFile();
    m_nReceived = m_nRangeStart = m_nRangeEnd = 0;
    if (IsEpisodeRecord())
        m_pRequest->m_pResponsible->SetValueLong(EPISODE_DOWNLOADEDSIZE, 0, 1);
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
    const bool success = m_nStatus == 200 || (m_nStatus == 206 && m_bRangeRequested);
    if (!success) {
        if (m_nStatus == 416) {
            DeleteTempFile();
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
    if (m_pSession->QueryHeader("Content-Length", &value)) {
        bool ok = false;
        const qint64 length = value.toLongLong(&ok);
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
        m_sTempName = name;
        m_bNameFromResponse = true;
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
    if (name.isEmpty())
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
        m_sTempName = ChooseFileName(m_pRequest->m_nReceived > 0 ? 0 : 1);
        return;
    }
    Focusable* episode = m_pRequest->m_pResponsible;
    if (!episode->IsFullyLoaded(1))
        episode->LoadFocusable(nullptr, 1);
    bool isNew = m_bNameFromResponse;
    if (m_sTempName.isEmpty()) {
        const QStringList parts = episode->GetFieldString(EPISODE_SAVEDFILE, 0).split(':');
        m_sTempName = parts.size() > 1 ? CleanOutsideName(parts[1]) : QString();
        isNew = m_sTempName.isEmpty();
    }
    const int makeUnique = m_pRequest->m_nReceived > 0 ? 0 : 1;
    if (isNew) {
        m_sTempName = ChooseFileName(makeUnique);
        episode->SetValueStr(EPISODE_SAVEDFILE, QStringLiteral("0:") + m_sTempName, 1);
        episode->SaveFocusable();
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
    if (makeUnique) {
        // Choosing and reserving happen under one lock, so no two workers take one path.
        QMutexLocker locker(&g_namesLock);
        const QString folder = IncompleteFolder() + '/';
        QString chosenBase;
        for (int n = 1; n <= DOWNLOAD_UNIQUE_NAME_LIMIT; ++n) {
            chosenBase = n == 1 ? m_sBaseName : QStringLiteral("%1(%2)").arg(m_sBaseName).arg(n);
            m_sCandidatePath = folder + chosenBase + m_sExtension;
            if (!QFileInfo::exists(m_sCandidatePath)
                && !g_mReservedNames.contains(m_sCandidatePath))
                break;
        }
        g_mReservedNames.insert(m_sCandidatePath, this);
        m_sBaseName = chosenBase;
    }
    m_sTempName = m_sBaseName + m_sExtension;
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
        const QString folder = IncompleteFolder();
        if (!Utility::ValidateFolderExistance(folder))
            LumMessageBox(
                QStringLiteral("Lumvio unable to save downloaded file under\n%1").arg(folder),
                QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        if (!IsInsideIncompleteFolder(path)) {
            m_nFileError = 3;
            return false;
        }
        ReserveName(path, this);
        auto file = std::make_unique<QFile>(path);
        // A body that is not the continuation of a range starts the file over.
        const QIODevice::OpenMode mode = m_bRangeRequested
            ? QIODevice::WriteOnly | QIODevice::Append
            : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!file->open(mode)) {
            m_nFileError = file->error() == QFileDevice::PermissionsError ? 5 : 1;
            return false;
        }
        m_pFile = std::move(file);
    }
    if (m_pFile->write(bytes, count) != count) {
        m_nFileError = m_pFile->error() == QFileDevice::ResourceError ? 13 : 1;
        return false;
    }
    return true;
}

void DownloadThread::CloseTempFile()
{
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
    while (start < chunk.size() && QByteArray(" \n\t\r").contains(chunk[start]))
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

QString DownloadThread::DecodeChunk(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeUTF16(bytes, false);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeUTF16(bytes, true);
    if (m_bEncodingKnown && !m_bUseDefaultCodePage && m_nCodePage)
        return DecodeWithCodePage(bytes, m_nCodePage);
    if (m_bUseDefaultCodePage && m_nCodePage == Utility::AnsiCodePage)
        return DecodeWithCodePage(bytes, Utility::AnsiCodePage);
    // Nothing declared: XML's default, UTF-8; bytes that are not UTF-8 are read as ANSI.
    bool valid = false;
    const QString text = DecodeUTF8(bytes, &valid);
    return valid ? text : DecodeWithCodePage(bytes, Utility::AnsiCodePage);
}

void DownloadThread::FinishBody()
{
    if (IsEpisodeDownload() || m_aBodyBytes.isEmpty())
        return;
    if (!m_bEncodingKnown && !m_bUseDefaultCodePage && DetectFeedEncoding(m_aBodyBytes))
        m_bEncodingKnown = 1;
    m_sBody = DecodeChunk(m_aBodyBytes);
    m_aBodyBytes.clear();
}
