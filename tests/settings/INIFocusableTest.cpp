/*
 * Checks how an INIFocusable record reads and saves fields through the profile store, using the
 * settings kind and a two-field kind that the fixture registers itself. A read takes the record's
 * own value first, then the store's entry under the field's outside name, then the default. The
 * store outlives a single record, so the fixture empties the test's section before and after each
 * test.
 */
#include "SettingsTestSupport.h"

#include "database/Relation.h"
#include "framework/INIFocusable.h"
#include "platform/ProfileStore.h"

namespace {
constexpr int TestRelation = 900;
constexpr int UnnamedField = 4;
constexpr int NamedIntField = 5;

// The settings kind with its names and defaults, and a small kind with a field that has
// no outside name.
class INIFocusableTest : public SettingsTest {
protected:
    void SetUp() override
    {
        // The base goes first: it brings up the registry and checks that the relations controller
        // used below exists.
        SettingsTest::SetUp();
        auto* relation = new Relation(QStringLiteral("test"));
        relation->m_iRelationID = TestRelation;
        relation->AddFieldString(UnnamedField, 20, 0, QStringLiteral("fallback"), QString(), 0);
        relation->AddFieldInt(NamedIntField, 10, 8080, QStringLiteral("Port"));
        GlobalRelationsCtrl::GetGlobalRelationsCtrl()->AddRelation(relation, 1);
        ProfileStore::DeleteSection(m_sSection);
    }
    void TearDown() override
    {
        ProfileStore::DeleteSection(m_sSection);
        // RemoveRelation hands the kind back, so it is freed here, before the base's TearDown
        // deletes the registry.
        delete GlobalRelationsCtrl::GetGlobalRelationsCtrl()->RemoveRelation(TestRelation);
        SettingsTest::TearDown();
    }

    const QString m_sSection = QStringLiteral("User-IniTest");
};
} // namespace

TEST_F(INIFocusableTest, ProfileRead_FallsBackToDefaultAndCachesProfileTexts)
{
    INIFocusable record(m_sSection, RELATION_SETTINGS, QString());
    EXPECT_EQ(record.GetFieldInt(Setting::ProxyPort), 8080);
    EXPECT_EQ(record.GetFieldString(Setting::Username, 0), QString());
    ProfileStore::WriteProfileString(m_sSection, "Username", "changed behind");
    // The first read kept even the empty text, so the store's new value does not reach this
    // record.
    EXPECT_EQ(record.GetFieldString(Setting::Username, 0), QString());

    INIFocusable fresh(m_sSection, RELATION_SETTINGS, QString());
    EXPECT_EQ(fresh.GetFieldString(Setting::Username, 0), "changed behind");
}

TEST_F(INIFocusableTest, BoolRead_OnlyTheTextOneIsTrue)
{
    ProfileStore::WriteProfileString(m_sSection, "FirstRun", "true");
    ProfileStore::WriteProfileString(m_sSection, "WelcomeDone", "1");
    INIFocusable record(m_sSection, RELATION_SETTINGS, QString());
    EXPECT_EQ(record.GetFieldBool(Setting::FirstRun), 0);
    EXPECT_EQ(record.GetFieldBool(Setting::WelcomeDone), 1);
}

TEST_F(INIFocusableTest, FieldWithoutName_ReadsDefaultAndIsNeverWritten)
{
    INIFocusable record(m_sSection, TestRelation, QString());
    EXPECT_EQ(record.GetFieldString(UnnamedField, 0), "fallback");
    record.SetValueStr(UnnamedField, "set", 1);
    EXPECT_EQ(record.GetFieldString(UnnamedField, 0), "set");
    // Without an outside name there is no key to write under, so the text that was set lives in
    // the record alone.
    EXPECT_TRUE(ProfileStore::GetEntries(m_sSection).isEmpty());
}

TEST_F(INIFocusableTest, RegistryBase_MissingKeyReadsZeroNotTheDefault)
{
    INIFocusable record(m_sSection, TestRelation, QStringLiteral("Software\\Nowhere"));
    // With a registry base a missing key gives 0, although the field's default is 8080.
    EXPECT_EQ(record.GetFieldInt(NamedIntField), 0);

    // The section read is the base, a backslash and the record's own section name.
    ProfileStore::WriteProfileString("Software\\Somewhere\\" + m_sSection, "Port", "4040");
    INIFocusable present(m_sSection, TestRelation, QStringLiteral("Software\\Somewhere"));
    EXPECT_EQ(present.GetFieldInt(NamedIntField), 4040);
    ProfileStore::DeleteSection("Software\\Somewhere\\" + m_sSection);
}

TEST_F(INIFocusableTest, NotSavable_KeepsChangesPendingUntilSaved)
{
    INIFocusable record(m_sSection, RELATION_SETTINGS, QString());
    record.SetSavable(0);
    record.SetValueInt(Setting::ProxyPort, 3128, 1);
    record.SetValueStr(Setting::ProxyServer, "proxy.local", 1);
    record.SetValueDouble(Setting::PostListViewSizeRatio, 0.75, 1);
    EXPECT_EQ(record.NeedToSave(), 1);
    EXPECT_EQ(record.GetFieldInt(Setting::ProxyPort), 3128);
    // While the record is not savable the three values are held and read inside it; SaveFocusable
    // writes them once it is savable again.
    EXPECT_TRUE(ProfileStore::GetEntries(m_sSection).isEmpty());

    record.SetSavable(1);
    EXPECT_EQ(record.SaveFocusable(), 1);
    EXPECT_EQ(record.NeedToSave(), 0);
    EXPECT_EQ(ProfileStore::GetProfileInt(m_sSection, "ProxyPort", 0), 3128);
    EXPECT_EQ(ProfileStore::GetProfileString(m_sSection, "ProxyServer"), "proxy.local");
    // Doubles are stored with six decimals, so 0.75 becomes 0.750000.
    EXPECT_EQ(ProfileStore::GetProfileString(m_sSection, "PostListViewSizeRatio"), "0.750000");
}
