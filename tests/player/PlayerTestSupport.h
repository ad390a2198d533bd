#pragma once

#include "PlayerMedia.h"
#include "PlayerStandIns.h"
#include "PlayerWait.h"

#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "player/CAudioReaderFilter.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"
#include "player/PlayerInstance.h"

#include <QHash>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <mutex>

// Takes every MPEG audio decoder of the system but the program's own reader out of
// automatic decoding while it lives, as on a machine without them.
class SystemMpegDecodersOff {
public:
    SystemMpegDecodersOff()
    {
        CAudioReaderFilter::Register();
        GstCaps* mpeg = gst_caps_from_string(
            "audio/mpeg, mpegversion=(int)1, layer=(int)3, parsed=(boolean)true");
        GList* factories = gst_element_factory_list_get_elements(
            GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_NONE);
        for (GList* item = factories; item; item = item->next) {
            auto* factory = GST_ELEMENT_FACTORY(item->data);
            if (CAudioReaderFilter::IsReaderFactory(factory)
                || !gst_element_factory_can_sink_any_caps(factory, mpeg))
                continue;
            m_aRanks.append({ GST_ELEMENT_FACTORY(gst_object_ref(factory)),
                gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)) });
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
        }
        gst_plugin_feature_list_free(factories);
        gst_caps_unref(mpeg);
    }
    ~SystemMpegDecodersOff()
    {
        for (const auto& [factory, rank] : std::as_const(m_aRanks)) {
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), rank);
            gst_object_unref(factory);
        }
    }
    int Count() const { return int(m_aRanks.size()); }

private:
    QList<QPair<GstElementFactory*, guint>> m_aRanks;
};

// A running engine with stand-ins for the panel, the bars and the frame manager, the
// settings in memory and the audio going to a fake sink.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        GlobalResourceCtrl::GetGlobalResourceCtrl();
        m_pSettings = std::make_unique<Preferences>(
            QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        Preferences::SetGlobalPreferences(m_pSettings.get());
        PlayerInstance::SetAudioSinkDescription(AudioSink());
        m_pEngine = PlayerEngine::Start(&m_playList);
        ASSERT_NE(m_pEngine, nullptr);
        m_pEngine->SetPositionBar(&m_position);
        m_pEngine->SetVolumeBar(&m_volume);
        // Whether a medium went through the program's own reader is seen when it starts,
        // so that a short one may end before the test looks.
        m_playList.SetStatusHook([this](Focusable* entry, int status) {
            if (status != PLAYLIST_STATUS_PLAYING)
                return;
            const bool reader = CurrentUsesReader();
            std::lock_guard guard(m_readerLock);
            m_mReaderAtStart[entry] = reader;
        });
    }
    void TearDown() override
    {
        m_playList.SetStatusHook(nullptr);
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        PlayerEngine::SetInstanceFactory(nullptr);
        PlayerInstance::SetAudioSinkDescription(QString());
        Preferences::SetGlobalPreferences(nullptr);
    }

    // Real time by default, so that a medium plays long enough to be paused and sought.
    virtual QString AudioSink() const { return QStringLiteral("fakesink sync=true"); }

    QString MakeFile(const QString& name, PlayerMediaKind kind, double seconds)
    {
        const QString path = m_folder.filePath(name);
        EXPECT_TRUE(MakePlayerMedia(path, kind, seconds)) << name.toStdString();
        return path;
    }
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The status has been set on the entry so many times; a medium that is short may have
    // moved on since.
    bool WaitForStatus(Focusable* entry, int status, int times = 1)
    {
        return WaitFor([&] { return m_playList.StatusesOf(entry).count(status) >= times; });
    }
    // Whether the entry, when it last started playing, went through the program's own
    // reader; false when it never started.
    bool UsedReader(Focusable* entry)
    {
        std::lock_guard guard(m_readerLock);
        return m_mReaderAtStart.value(entry, false);
    }
    QList<int> Buttons() const
    {
        QList<int> states;
        for (const StandInCall& call : m_frame.Calls())
            states.append(call.m_nValue);
        return states;
    }
    // The buttons' state reaches the frame posted from the player's threads, so it may
    // come after the entry's status.
    bool WaitForButtons(int state)
    {
        return WaitFor([&] { return !Buttons().isEmpty() && Buttons().last() == state; });
    }
    // The instance's thread has ended and the engine has let it go.
    bool WaitForNoInstance()
    {
        return WaitFor([&] { return m_pEngine->GetInstanceCount() == 0; });
    }
    // The playbin of the medium that plays, with a reference of the caller's.
    GstElement* CurrentPipeline() const
    {
        std::shared_ptr<PlayerInstance> current = m_pEngine->GetCurrentInstance();
        return current ? current->RefPipeline() : nullptr;
    }
    // Whether an element of the program's own reader is inside the medium's playbin.
    bool CurrentUsesReader() const
    {
        GstElement* pipeline = CurrentPipeline();
        if (!pipeline)
            return false;
        bool found = false;
        GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        for (bool more = true; more;) {
            switch (gst_iterator_next(elements, &item)) {
            case GST_ITERATOR_OK:
                found = found
                    || CAudioReaderFilter::IsReaderFactory(
                        gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item))));
                g_value_reset(&item);
                break;
            case GST_ITERATOR_RESYNC:
                // The decoding changed its elements meanwhile: look again.
                gst_iterator_resync(elements);
                found = false;
                break;
            default:
                more = false;
                break;
            }
        }
        g_value_unset(&item);
        gst_iterator_free(elements);
        gst_object_unref(pipeline);
        return found;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_pSettings;
    StandInPlayList m_playList;
    StandInPositionBar m_position;
    StandInVolumeBar m_volume;
    StandInFrameManager m_frame;
    PlayerEngine* m_pEngine = nullptr;
    std::mutex m_readerLock;
    QHash<Focusable*, bool> m_mReaderAtStart;
};

// Media that play in real time for longer than any test needs before it stops them.
constexpr double kLongMediumSeconds = 30.5;

// The same, with media that run to their end as fast as they decode.
class PlayerFastTest : public PlayerTest {
protected:
    QString AudioSink() const override { return QStringLiteral("fakesink sync=false"); }
};
