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
#include "player/PlayerEpisodeLookup.h"
#include "player/PlayerInstance.h"

#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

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
    }
    void TearDown() override
    {
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->CloseAllInstances();
        PlayerEngine::End();
        PlayerEngine::SetInstanceFactory(nullptr);
        PlayerEpisodeLookup::SetLookup(nullptr);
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

    bool WaitForStatus(Focusable* entry, int status, int milliseconds = 30000)
    {
        return WaitFor([&] { return m_playList.StatusOf(entry) == status; }, milliseconds);
    }
    QList<int> Buttons() const
    {
        QList<int> states;
        for (const StandInCall& call : m_frame.Calls())
            states.append(call.m_nValue);
        return states;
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
        while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            found = found || CAudioReaderFilter::IsReaderFactory(gst_element_get_factory(element));
            g_value_reset(&item);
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
};

// The same, with media that run to their end as fast as they decode.
class PlayerFastTest : public PlayerTest {
protected:
    QString AudioSink() const override { return QStringLiteral("fakesink sync=false"); }
};
