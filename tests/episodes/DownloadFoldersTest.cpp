/*
 * Checks which download folder each bin gets and how paths lead back to bins. A name is made from
 * the bin's caption unless the bin has a folder of its own, and is then kept in its record, so
 * renaming or restarting does not move it. The last test covers the base folder that all these
 * names hang under, when the usual place cannot be created. The bins are stored before the
 * controller starts, which is what loads them.
 */
#include "EpisodesTestSupport.h"

#include "platform/Folders.h"

using DownloadFolders = ControllerTest;

TEST_F(DownloadFolders, NamesFromCaptions_UniqueAndChosenOnce)
{
    StoreNodes(QStringLiteral("Bins.54"),
        { { 20, -1, TREETYPE_BIN, "News" }, { 21, -1, TREETYPE_BIN, "News" },
            { 22, -1, TREETYPE_BIN, "News" }, { 23, -1, TREETYPE_BIN, "Talk: A/B?" },
            { 24, -1, TREETYPE_BIN, "News. " }, { 25, -1, TREETYPE_BIN, "..." },
            { 26, -1, TREETYPE_BIN, "/" }, { 27, -1, TREETYPE_BIN, "../../etc" } });
    MainResourcesCtrl* controller = StartController();
    const auto folder = [controller](int id) {
        return controller->GetDownloadDir(MainResourcesCtrl::GetBin_wID(id));
    };
    // Equal captions are numbered from (1) here: News, News(1), News(2). File names made by
    // EpisodeFiles::FreeName start at (2) instead.
    EXPECT_EQ(folder(20), "News");
    EXPECT_EQ(folder(21), "News(1)");
    EXPECT_EQ(folder(22), "News(2)");
    // The colon, the slash and the question mark each become a blank, and the one at the end is
    // cut. That leaves two blanks after Talk, one from the colon and one that was there.
    EXPECT_EQ(folder(23), "Talk  A B");
    // Only the blank at the end goes. With its dot the name differs from News, so it needs no
    // number.
    EXPECT_EQ(folder(24), "News.");
    // Nothing usable is left of "..." or "/", so both fall back to Untitled, and the second gets a
    // number like any other repeated name.
    EXPECT_EQ(folder(25), "Untitled");
    EXPECT_EQ(folder(26), "Untitled(1)");
    // The exact name is left open; it only has to be a single safe name, so that the folder stays
    // directly below the base.
    const QString climbing = folder(27);
    EXPECT_TRUE(EpisodeFiles::IsOneSafeName(climbing)) << qPrintable(climbing);
    EXPECT_EQ(controller->GetBinDownloadFolder(MainResourcesCtrl::GetBin_wID(27)),
        Text(Setting::DownloadBase) + u'/' + climbing);

    // A new caption changes nothing; the name is kept in the record across a restart.
    BinItem* first = MainResourcesCtrl::GetBin_wID(21);
    first->SetTreeItemCaption(QStringLiteral("Renamed"));
    EXPECT_EQ(folder(21), "News(1)");
    EXPECT_EQ(first->GetFieldString(TREEITEM_DOWNLOADDIR, 0), "News(1)");
    // Restart reads the bins from the store again, so the chosen name has to be saved first.
    first->SaveFocusable();
    controller = Restart();
    EXPECT_EQ(folder(21), "News(1)");
    EXPECT_EQ(controller->GetBinItemFromDownloadDir(Text(Setting::DownloadBase) + "/News(2)"),
        MainResourcesCtrl::GetBin_wID(22));
    EXPECT_EQ(controller->GetBinItemFromDownloadDir(QStringLiteral("nobody")), nullptr);
}

TEST_F(DownloadFolders, OwnFolders_DirectlyInTheBaseBecomeNames)
{
    const QString base = Text(Setting::DownloadBase);
    StoreNodes(QStringLiteral("Bins.54"),
        { { 30, -1, TREETYPE_BIN, "Shows" }, { 31, -1, TREETYPE_BIN, "Deeper" },
            { 32, -1, TREETYPE_BIN, "Prefix" }, { 33, -1, TREETYPE_BIN, "Base itself" },
            { 34, -1, TREETYPE_BIN, "Stored" } });
    MainResourcesCtrl* controller = StartController();
    // For each bin: the own folder it is given, what GetDownloadDir then answers, and what field
    // 16 of its record holds afterwards.
    const struct {
        int id;
        QString own;
        QString text;
        QString stored16;
    } cases[] = {
        { 30, base + "/Shows", "Shows", "Shows" },
        { 31, base + "/Shows/Old", base + "/Shows/Old", "" },
        { 32, base + "2", base + "2", "" },
        { 33, base, "Base itself", "Base itself" },
    };
    // A folder directly in the base shrinks to its name, Shows. One level deeper, the full path
    // stays. The base with a 2 added only begins with the same text and is no folder inside it.
    // The base itself counts as no own folder, so the caption gives the name.
    for (const auto& c : cases) {
        BinItem* bin = MainResourcesCtrl::GetBin_wID(c.id);
        bin->SetValueStr(TREEITEM_DOWNLOADPATH, c.own, 1);
        EXPECT_EQ(controller->GetDownloadDir(bin), c.text) << c.id;
        EXPECT_EQ(bin->GetFieldString(TREEITEM_DOWNLOADDIR, 0), c.stored16) << c.id;
        // The own path is emptied in just two cases, bins 30 and 33, where a name in field 16
        // replaces it.
        EXPECT_EQ(
            bin->GetFieldString(TREEITEM_DOWNLOADPATH, 0).isEmpty(), c.own == base || c.id == 30)
            << c.id;
    }
    EXPECT_EQ(
        controller->GetBinItemFromDownloadDir(base + "/Shows"), MainResourcesCtrl::GetBin_wID(30));
    EXPECT_EQ(controller->GetBinItemFromDownloadDir(base + "/Shows/Old"),
        MainResourcesCtrl::GetBin_wID(31));

    // A stored field 16 counts only as one safe name.
    BinItem* stored = MainResourcesCtrl::GetBin_wID(34);
    stored->SetValueStr(TREEITEM_DOWNLOADDIR, QStringLiteral("../../x"), 1);
    EXPECT_EQ(controller->GetDownloadDir(stored), "Stored");

    // Own folders are download folders; their neighbours are not.
    EXPECT_TRUE(MainResourcesCtrl::IsInsideDownloadFolders(base + "/Shows/Old/a.mp3"));
    // True although it lies beside the base: bin 32 has this folder as its own.
    EXPECT_TRUE(MainResourcesCtrl::IsInsideDownloadFolders(base + "2/a.mp3"));
    EXPECT_TRUE(MainResourcesCtrl::IsInsideDownloadFolders(base + "/Incomplete Downloads/a"));
    EXPECT_FALSE(MainResourcesCtrl::IsInsideDownloadFolders(m_dir.path() + "/a.mp3"));
    // The path begins with the base but leads out of it through "..", so comparing the beginning
    // of the text would not be enough.
    EXPECT_FALSE(MainResourcesCtrl::IsInsideDownloadFolders(base + "/../a.mp3"));
}

TEST_F(DownloadFolders, StartUp_UncreatableDocumentsFolderFallsBackToTheDataFolder)
{
    // With no base set, the start has to choose one.
    SetText(Setting::DownloadBase, QString());
    // The documents folder's parent is a file: nothing can be made there.
    QDir().mkpath(QFileInfo(Folders::DocumentsFolder()).path());
    QFile blocker(Folders::DocumentsFolder());
    // A folder at this path would keep the file below from being opened, so it is removed first.
    QDir(Folders::DocumentsFolder()).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StartController();
    const QString base
        = GlobalResourceCtrl::GetGlobalLumPath() + QStringLiteral("/My Lumvio Downloads");
    EXPECT_EQ(Text(Setting::DownloadBase), base);
    EXPECT_TRUE(QFileInfo(base).isDir());
    EXPECT_EQ(
        MainResourcesCtrl::GetIncompleteFolder(), base + QStringLiteral("/Incomplete Downloads"));
    EXPECT_TRUE(QFileInfo(MainResourcesCtrl::GetIncompleteFolder()).isDir());
    // The fallback happens without asking the user anything.
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
    // The blocking file lies outside this test's own objects; left there, it would keep later
    // tests from creating the documents folder.
    QFile::remove(Folders::DocumentsFolder());

    // The download controller's partial folder is the same one.
    SetText(Setting::IncompleteDownloadPath, m_dir.path() + QStringLiteral("/Partial"));
    EXPECT_EQ(MainResourcesCtrl::GetIncompleteFolder(), m_dir.path() + QStringLiteral("/Partial"));
    EXPECT_EQ(CommunicationCtrl::IncompleteFolder(), MainResourcesCtrl::GetIncompleteFolder());
}
