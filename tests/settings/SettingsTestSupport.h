#pragma once

#include "database/GlobalRelationsCtrl.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// A test with the registry (and so the record kinds) in place and the global folder in a
// temporary folder of its own; no settings record is current afterwards.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
        ASSERT_NE(GlobalRelationsCtrl::GetGlobalRelationsCtrl(), nullptr);
        GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
    }
    void TearDown() override
    {
        Preferences::SetGlobalPreferences(nullptr);
        delete m_pRegistry;
    }

    QString FilePath() const { return m_dir.path() + "/Preferences.map"; }
    QByteArray FileBytes() const
    {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteFile(const QByteArray& bytes) const
    {
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    GlobalResourceCtrl* m_pRegistry = nullptr;
};
