/*
 * Measures the playing time of podcast episodes and playlist entries with GStreamer's discoverer
 * and stores it in the records as whole seconds. DetermineDuration puts records on a queue under
 * the controller's lock and posts a message; OnCalcDuration then takes them off one at a time and
 * hands each to MeasureOne. The lock is not held while a source is being measured, so records can
 * be queued meanwhile. A record is reserved when it is queued and released after its turn.
 */
#include "media/SoundCtrl.h"

#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "download/DownloadSettings.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/ResourceController.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrlConstants.h"
#include "utilities/Utility.h"

#include <QUrl>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <filesystem>

using namespace SoundCtrlConstants;

namespace {

std::atomic<int> g_nDurationTimeoutMs { DefaultDurationTimeoutMs };

// The address to measure: a web address as it stands, or the URI of an existing regular
// local file. Empty for anything else (other schemes, devices, pipes, folders): such a
// source is never opened.
QByteArray MeasurableUri(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (SoundCtrl::IsHttpAddress(text))
        return url.toEncoded();
    QString path = text;
    if (url.isValid() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        path = url.toLocalFile();
    else if (!url.scheme().isEmpty() && url.scheme().size() > 1)
        return QByteArray();
    std::error_code error;
    const std::filesystem::path local(path.toStdString());
    // With an error code passed in, a path that cannot be examined gives false here instead of
    // throwing.
    if (path.isEmpty() || !std::filesystem::is_regular_file(local, error))
        return QByteArray();
    gchar* uri = gst_filename_to_uri(path.toUtf8().constData(), nullptr);
    if (!uri)
        return QByteArray();
    QByteArray result(uri);
    g_free(uri);
    return result;
}

// A web source asks with the download worker's agent text and through the proxy of the
// settings.
void OnSourceSetup(GstDiscoverer*, GstElement* source, gpointer)
{
    GObjectClass* type = G_OBJECT_GET_CLASS(source);
    // The element depends on the address, and a local file source has neither agent nor proxy, so
    // each property is looked up before it is set.
    if (g_object_class_find_property(type, "user-agent")) {
        const QByteArray agent = (QString::fromLatin1(DOWNLOAD_AGENT_PREFIX)
            + QString::fromLatin1(DOWNLOAD_PRODUCT_HOST)
            + QString::fromLatin1(DOWNLOAD_AGENT_MIDDLE) + Utility::GetOSVersion() + u')')
                                     .toUtf8();
        g_object_set(source, "user-agent", agent.constData(), nullptr);
    }
    const QString server = DownloadSettings::GetString(Setting::ProxyServer);
    if (server.isEmpty() || !g_object_class_find_property(type, "proxy"))
        return;
    const int port = DownloadSettings::GetInt(Setting::ProxyPort);
    QString proxy
        = server.contains(QLatin1String("://")) ? server : QStringLiteral("http://") + server;
    if (port > 0)
        proxy += u':' + QString::number(port);
    g_object_set(source, "proxy", proxy.toUtf8().constData(), nullptr);
    const QString user = DownloadSettings::GetString(Setting::ProxyUsername);
    if (!user.isEmpty() && g_object_class_find_property(type, "proxy-id")) {
        g_object_set(source, "proxy-id", user.toUtf8().constData(), "proxy-pw",
            DownloadSettings::GetString(Setting::ProxyPassword).toUtf8().constData(), nullptr);
    }
}

// NoDuration means the source was read but gave no usable length; only Done comes with a value in
// milliseconds.
enum class Measured { Failed, NoDuration, Done };

// Milliseconds of playing time in ms; the source is opened only as far as needed to know.
Measured Discover(const QByteArray& uri, qint64* milliseconds)
{
    // Unlike gst_init, this reports a failed start instead of ending the process, and calling it
    // again for each measurement does no harm.
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return Measured::Failed;
    // Read once per measurement, so a new timeout counts from the next record on. The default of
    // 20000 ms becomes 20,000,000,000 ns.
    const GstClockTime timeout = GstClockTime(g_nDurationTimeoutMs.load()) * GST_MSECOND;
    GstDiscoverer* discoverer = gst_discoverer_new(timeout, nullptr);
    if (!discoverer)
        return Measured::Failed;
    // Must be connected before the discovery, which blocks and sets up its source inside the call.
    g_signal_connect(discoverer, "source-setup", G_CALLBACK(OnSourceSetup), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), nullptr);
    Measured result = Measured::Failed;
    // An info object can also come with a timeout or an error, so its presence alone does not mean
    // success.
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (GST_CLOCK_TIME_IS_VALID(duration) && duration > 0) {
            *milliseconds = qint64(duration / GST_MSECOND);
            result = Measured::Done;
        } else {
            result = Measured::NoDuration;
        }
    }
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return result;
}

} // namespace

bool SoundCtrl::IsHttpAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

void SoundCtrl::SetDurationTimeout(int milliseconds)
{
    // Zero and negative values become 1 ms.
    g_nDurationTimeoutMs = qMax(1, milliseconds);
}

int SoundCtrl::GetDurationTimeout()
{
    return g_nDurationTimeoutMs.load();
}

void SoundCtrl::DetermineDuration(Focusable* record, QList<Focusable*>* records)
{
    bool queued = false;
    {
        ResourceLock lock(this);
        if (record) {
            // The reservation is taken before the record enters the queue and is given back by
            // OnCalcDuration. There is no check for duplicates: a record queued twice is measured
            // twice.
            record->Reserve();
            m_aDurationQueue.append(record);
            queued = true;
        }
        if (records) {
            for (Focusable* each : std::as_const(*records)) {
                if (!each)
                    continue;
                each->Reserve();
                m_aDurationQueue.append(each);
                queued = true;
            }
        }
    }
    // A run that ends just after this check posts again for what it finds queued.
    if (queued && !m_bCalculatingDuration.load())
        PostThreadMessage(WM_CALC_DURATION);
}

int SoundCtrl::GetDurationQueueCount()
{
    ResourceLock lock(this);
    // Counts the record in hand too: with three queued and the first one taken, this is still 2 +
    // 1 = 3.
    return int(m_aDurationQueue.size()) + m_nMeasuring;
}

void SoundCtrl::OnCalcDuration()
{
    m_bCalculatingDuration = 1;
    for (;;) {
        Focusable* record = nullptr;
        {
            ResourceLock lock(this);
            // Closing ends the run between two records and leaves the rest in the queue; a
            // measurement already started is not cut short here.
            if (m_aDurationQueue.isEmpty() || m_bClosing.load())
                break;
            record = m_aDurationQueue.takeFirst();
            m_nMeasuring = 1;
        }
        {
            QMutexLocker locker(&m_csDuration);
            MeasureOne(record);
        }
        // Released outside the controller's lock, and before the count drops, so a count of 0
        // means that this run holds no record any more.
        record->Release(nullptr);
        ResourceLock lock(this);
        m_nMeasuring = 0;
    }
    // The flag must be cleared before the queue is looked at again. In the opposite order, a
    // record queued between the two steps would see the flag still set, post nothing and stay
    // waiting.
    m_bCalculatingDuration = 0;
    bool more = false;
    {
        ResourceLock lock(this);
        more = !m_aDurationQueue.isEmpty() && !m_bClosing.load();
    }
    if (more)
        PostThreadMessage(WM_CALC_DURATION);
}

void SoundCtrl::MeasureOne(Focusable* record)
{
    // A record deleted while it waited is let go of as it is.
    if (record->IsFocusableDeleted())
        return;
    const int kind = record->GetFocusableRelation();
    int field = -1;
    QString text;
    if (kind == RELATION_EPISODE) {
        field = PODCAST_DURATION;
        // An episode record that is not a PodcastItem falls back to its enclosure field.
        auto* episode = dynamic_cast<PodcastItem*>(record);
        text = episode ? episode->GetEnclosureFilePath()
                       : record->GetFieldString(PODCAST_ENCLOSURE, 0);
    } else if (kind == RELATION_PLAYLISTENTRY) {
        field = PLAYABLE_DURATION;
        text = record->GetFieldString(PLAYABLE_PATH, 0);
    }
    // Records of other kinds end here as well, with their status untouched.
    if (text.isEmpty())
        return;
    const QByteArray uri = MeasurableUri(text);
    qint64 milliseconds = 0;
    // An address that may not be opened counts as a failed measurement.
    const Measured result = uri.isEmpty() ? Measured::Failed : Discover(uri, &milliseconds);
    // A failed or empty measurement changes the status in memory only.
    if (result == Measured::Failed) {
        SetStatusInMemory(record, PLAYABLE_STATUS_NO_DURATION, 0);
        return;
    }
    SetStatusInMemory(record, 0, PLAYABLE_STATUS_NO_DURATION);
    // Measuring can take as long as the timeout, so the record is checked again: one deleted
    // meanwhile gets no duration and is not saved.
    if (result != Measured::Done || record->IsFocusableDeleted())
        return;
    // Rounded down to whole seconds: 215400 ms is stored as 215, and 900 ms as 0.
    record->SetValueInt(field, int(quint64(milliseconds) / 1000u), 1);
    if (kind == RELATION_PLAYLISTENTRY)
        UpdateFocusable(record, 0);
    else
        record->SaveFocusable();
    if (kind == RELATION_EPISODE)
        CheckEntryForUpdate(record);
    // Sent last, when the field already holds the new duration.
    record->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}
