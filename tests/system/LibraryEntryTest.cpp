/*
 * Checks what loading the library sets up by itself, how it reports the program's folder, and that
 * a program using it ends properly.
 */
#include "framework/LibraryEntry.h"
#include "database/Item.h"
#include "database/RelationIds.h"
#include "feeds/RSSContentParser.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

// Nothing in this test program sets these up: the library did it when it was loaded.
TEST(LibraryEntry, AfterLoad_FeedModuleTableAndValuePoolsExist)
{
    EXPECT_EQ(IsLibraryAttached(), 1);
    EXPECT_EQ(RSSContentParser::ModuleIDs.size(), 11);
    EXPECT_EQ(RSSContentParser::ModuleIDs.value(QStringLiteral("http://purl.org/dc/elements/1.1/")),
        QStringLiteral("1"));
    // Creating a typed value relies on the value pools, so getting 42 back shows that they exist.
    std::unique_ptr<Item> value(Item::CreateTypedItem(FIELD_INT, QStringLiteral("42")));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetItemString(), QStringLiteral("42"));
}

TEST(LibraryEntry, ModuleFolder_IsTheProgramsFolderWithoutTrailingSlash)
{
    EXPECT_EQ(GetModuleFolder(), QCoreApplication::applicationDirPath());
    EXPECT_FALSE(GetModuleFolder().endsWith(u'/'));
}

TEST(LibraryEntry, Unload_AfterFeedTablesWereFilled_EndsCleanly)
{
    // Unloading happens as a process ends, so it is watched from outside in a separate program.
    QProcess tool;
    tool.start(QStringLiteral(LUMVIO_TEST_TOOLS "/lumvio_feedtables"), QStringList());
    ASSERT_TRUE(tool.waitForFinished(60000));
    // Tells a crash during unloading apart from an ordinary exit with an error code.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}
