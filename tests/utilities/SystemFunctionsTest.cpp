/*
 * Tests helpers that deal with the desktop and the operating system, from sound and shortcuts to
 * folders, images and the event queue. Files are made in a temporary folder that lasts as long as
 * its test. Sounds are generated with GStreamer, and the sink they play into is a setting that
 * outlasts a single call, so each sound test chooses it before playing. The pixmap and event queue
 * tests rely on an application object existing before they run.
 */
#include "utilities/KeyboardShortcutCode.h"
#include "utilities/Utility.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <gst/gst.h>

#include <unistd.h>

namespace {

// Creates the file with one byte of content. The parent folder must exist, since opening a file
// for writing does not create folders.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A short silent WAV file made with GStreamer.
QString MakeSound(const QTemporaryDir& dir, int buffers = 5)
{
    gst_init(nullptr, nullptr);
    const QString path = dir.filePath("sound.wav");
    const QByteArray launch = "audiotestsrc wave=silence num-buffers=" + QByteArray::number(buffers)
        + " ! wavenc ! filesink location=\"" + path.toUtf8() + "\"";
    GstElement* pipeline = gst_parse_launch(launch.constData(), nullptr);
    if (!pipeline)
        return QString();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits for the end of the stream, because wavenc fills in the final sizes of the WAV header
    // only then. The message is null if ten seconds pass first.
    GstMessage* msg = gst_bus_timed_pop_filtered(
        bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // GStreamer requires an element to be in the NULL state before its last reference goes; this
    // also closes the written file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return path;
}

bool WaitForSoundEnd(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (Utility::IsSoundPlaying() && timer.elapsed() < milliseconds)
        QThread::msleep(10);
    // Asks once more instead of reporting a timeout, so a sound that ends just at the limit still
    // counts as finished.
    return !Utility::IsSoundPlaying();
}

} // namespace

TEST(SystemFunctions, PlaySoundFile_PlaysToEndAndNewSoundReplacesOld)
{
    QTemporaryDir dir;
    const QString sound = MakeSound(dir, 20); // about half a second
    ASSERT_FALSE(sound.isEmpty());
    // With sync=true the sink drops the audio at the pace of the clock. Playback takes real time
    // without an audio device, so the checks right after the call can still see it playing.
    Utility::SetSoundSink("fakesink sync=true");

    Utility::PlaySoundFile(sound);
    EXPECT_TRUE(Utility::IsSoundPlaying()); // the call returns while the sound plays
    Utility::PlaySoundFile(sound); // replaces the first without waiting for it to end
    EXPECT_TRUE(Utility::IsSoundPlaying());
    EXPECT_TRUE(WaitForSoundEnd(10000));

    Utility::PlaySoundFile(dir.filePath("missing.wav"));
    EXPECT_FALSE(Utility::IsSoundPlaying());
    Utility::SetSoundSink("no-such-element");
    Utility::PlaySoundFile(sound);
    EXPECT_FALSE(Utility::IsSoundPlaying());
    // Replaces the unusable sink, which would otherwise stay set for later sounds.
    Utility::SetSoundSink(QString());
}

TEST(SystemFunctions, PlaySoundFile_DefaultOutputWithoutDeviceNeitherFailsNorHangs)
{
    QTemporaryDir dir;
    const QString sound = MakeSound(dir);
    ASSERT_FALSE(sound.isEmpty());
    Utility::SetSoundSink(QString());
    Utility::PlaySoundFile(sound);
    EXPECT_TRUE(WaitForSoundEnd(10000));
}

TEST(SystemFunctions, KeyboardShortcutCodes_DecodeAndDisplay)
{
    // A code is modifier x 1000 + key: 2065 is CTRL with 65, the letter A. The modifier stops at
    // 3, so 4065 leaves 4065 - 3000 = 1065 as its key. Codes under 1000 and those with key 0 give
    // modifier -1 and key 0. The two plain function keys fit 58 + n, as 61 is F3, while 71 has no
    // text.
    struct Case {
        int code;
        int modifier;
        unsigned key;
        const char* text;
    };
    const Case cases[] = {
        { 2065, 2, 65, "CTRL + A" },
        { 3049, 3, 49, "CTRL + ALT + 1" },
        { 1112, 1, 112, "ALT + " },
        { 61, -1, 0, "F3" },
        { 71, -1, 0, "" },
        { 2000, -1, 0, "" },
        { 65, -1, 0, "F7" },
        { 4065, 3, 1065, "CTRL + ALT + " },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utility::GetKeyboardShortcut_inMOD(c.code), c.modifier) << c.code;
        EXPECT_EQ(Utility::GetVirtualKey(c.code), c.key) << c.code;
        EXPECT_EQ(Utility::GetKeyboardShortcut_inString(c.code), QString(c.text)) << c.code;
    }
    EXPECT_EQ(Utility::GetKeyboardShortcut_wCommandID(29101), -1);
}

TEST(SystemFunctions, KeyboardShortcutCode_QtKeysMapToVirtualKeysBothWays)
{
    // The key part is a Windows virtual key code, such as 37 for Left or 112 for F1. Keypad 5 is
    // 101 there, apart from the digit row, so the keypad modifier must survive both directions.
    struct Case {
        QKeyCombination keys;
        int code;
    };
    const Case cases[] = {
        { Qt::CTRL | Qt::Key_A, 2065 },
        { Qt::CTRL | Qt::ALT | Qt::Key_1, 3049 },
        { Qt::ALT | Qt::Key_F1, 1112 },
        { Qt::CTRL | Qt::Key_Space, 2032 },
        { Qt::ALT | Qt::Key_Left, 1037 },
        { Qt::CTRL | Qt::Key_Delete, 2046 },
        { QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5), 2101 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyboardShortcutCode::FromKeyCombination(c.keys), c.code) << c.code;
        EXPECT_EQ(KeyboardShortcutCode::ToKeyCombination(c.code), c.keys) << c.code;
    }
    // A key without CTRL or ALT has no code, and neither has a combination with SHIFT, as the
    // modifier digit has no value for it.
    EXPECT_EQ(KeyboardShortcutCode::FromKeyCombination(QKeyCombination(Qt::Key_A)), -1);
    EXPECT_EQ(KeyboardShortcutCode::FromKeyCombination(Qt::CTRL | Qt::SHIFT | Qt::Key_A), -1);
    // The modifier is valid but the key part is 0, so the result is an empty combination rather
    // than bare modifiers.
    EXPECT_EQ(KeyboardShortcutCode::ToKeyCombination(3000), QKeyCombination());
    EXPECT_TRUE(KeyboardShortcutCode::IsNone(-1));
    EXPECT_TRUE(KeyboardShortcutCode::IsNone(0));
}

TEST(SystemFunctions, ActivityColors_BandsAndShades)
{
    // The pairs 4 and 5, and 525599 and 525600, sit on either side of a band edge, so an
    // off-by-one in a comparison changes the colour.
    EXPECT_EQ(Utility::SelectActivityColor(4, 0, 0), 0x0000FFu);
    EXPECT_EQ(Utility::SelectActivityColor(5, 0, 0), 0x0033FFu);
    EXPECT_EQ(Utility::SelectActivityColor(1439, 0, 0), 0x00FF33u);
    EXPECT_EQ(Utility::SelectActivityColor(1440, 0, 1), 0x00B400u);
    EXPECT_EQ(Utility::SelectActivityColor(525599, 0, 0), 0xFF6600u);
    EXPECT_EQ(Utility::SelectActivityColor(525600, 0, 0), 0xFF3300u);
    EXPECT_EQ(Utility::SelectActivityColor(44639, 1, 1), 0xB5E100u); // shade 1 wins
    EXPECT_EQ(Utility::SelectActivityColor(-1, 0, 0), 0xF5F5F5u);
    EXPECT_EQ(Utility::SelectActivityColor(-1, 0, 1), 0xD2D2D2u);
    EXPECT_EQ(Utility::SelectActivityLevelColor(18, 0, 0), 0xFF6600u);
    EXPECT_EQ(Utility::SelectActivityLevelColor(-1, 1, 0), 0xD2D2D2u);
    // Level 42 gives the same colour as the last time band above.
    EXPECT_EQ(Utility::SelectActivityLevelColor(42, 0, 0), 0xFF3300u);
    EXPECT_EQ(Utility::SelectActivityLevelColor(0, 0, 1), 0x001ED2u);
}

TEST(SystemFunctions, ValidateFolderExistance_CreatesMissingLevels)
{
    QTemporaryDir dir;
    EXPECT_EQ(Utility::ValidateFolderExistance(dir.path()), 1);
    // The trailing slash and space must be ignored: the folder wanted is c, not one named by a
    // space below it.
    const QString deep = dir.path() + "/a/b/c/ ";
    EXPECT_EQ(Utility::ValidateFolderExistance(deep), 1);
    EXPECT_TRUE(QDir(dir.path() + "/a/b/c").exists());
    EXPECT_EQ(Utility::ValidateFolderExistance(dir.path() + "/x/y/"), 1);
    EXPECT_TRUE(QDir(dir.path() + "/x/y").exists());
    EXPECT_EQ(Utility::ValidateFolderExistance("no-such-relative-name-4711"), 0);
    EXPECT_FALSE(QFileInfo::exists("no-such-relative-name-4711"));
    Touch(dir.filePath("file"));
    // A plain file stands where a parent folder is needed, so the path cannot be created.
    EXPECT_EQ(Utility::ValidateFolderExistance(dir.filePath("file/sub")), 0);
}

TEST(SystemFunctions, DeleteDirectory_RemovesTreeButNeverFollowsLinks)
{
    QTemporaryDir dir;
    const QString keep = dir.filePath("keep");
    QDir().mkpath(keep);
    Touch(keep + "/precious.txt");
    const QString tree = dir.filePath("tree");
    QDir().mkpath(tree + "/a/b");
    Touch(tree + "/top.txt");
    // Hidden entries need deleting too, since a folder that still holds one cannot be removed.
    Touch(tree + "/.hidden");
    Touch(tree + "/a/b/deep.txt");
    ASSERT_TRUE(QFile::link(keep, tree + "/a/link-to-keep"));
    // This link leads back to the top of the tree. Following it would recurse without end, whereas
    // removing the link itself lets the folder become empty.
    ASSERT_TRUE(QFile::link(tree, tree + "/a/b/loop"));

    EXPECT_NE(Utility::DeleteDirectory(tree, dir.path()), 0);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(keep + "/precious.txt"));
}

TEST(SystemFunctions, DeleteDirectory_RefusesUnsafeTargets)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("downloads");
    const QString outside = dir.filePath("outside");
    QDir().mkpath(folder + "/sub");
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, folder + "/escape"));

    EXPECT_EQ(Utility::DeleteDirectory(QString()), 0);
    // Resolves to the downloads folder itself, although the path text appears to name something
    // below it.
    EXPECT_EQ(Utility::DeleteDirectory(folder + "/sub/.."), 0);
    EXPECT_EQ(Utility::DeleteDirectory(folder + "/escape"), 0); // a link, not a folder
    EXPECT_EQ(Utility::DeleteDirectory(outside, folder), 0);
    EXPECT_EQ(Utility::DeleteDirectory(folder, folder), 0); // the folder itself is not inside it
    EXPECT_EQ(Utility::DeleteDirectory(dir.filePath("missing")), 0);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(folder + "/sub"));
    // The same folder argument accepts a real subfolder, which shows that the refusals above
    // depend on the target.
    EXPECT_NE(Utility::DeleteDirectory(folder + "/sub", folder), 0);
}

TEST(SystemFunctions, DeleteDirectory_StopsAtFileThatCannotBeDeleted)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir dir;
    const QString locked = dir.filePath("tree/locked");
    QDir().mkpath(locked);
    Touch(locked + "/stuck.txt");
    // On Unix, deleting a file needs write permission on its folder, not on the file. Read and
    // execute remain, so the file can be listed but not removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(Utility::DeleteDirectory(dir.filePath("tree")), 0);
    EXPECT_TRUE(QFileInfo::exists(locked + "/stuck.txt"));
    // Gives write permission back so that the temporary folder can clean itself up.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SystemFunctions, DiskSpaceDpiVersionAndDots)
{
    QTemporaryDir dir;
    EXPECT_GE(Utility::GetFreeDiskSpaceInMB(dir.path()), 0);
    // -1 keeps a failed query apart from a full disk, which reports 0.
    EXPECT_EQ(Utility::GetFreeDiskSpaceInMB(dir.filePath("missing")), -1);
    EXPECT_GT(Utility::GetDPI(), 0);
    EXPECT_FALSE(Utility::GetOSVersion().isEmpty());
    EXPECT_EQ(Utility::GetOSVersion(), Utility::GetOSVersion());
    EXPECT_EQ(Utility::IsDots("."), 1);
    EXPECT_EQ(Utility::IsDots(".."), 1);
    EXPECT_EQ(Utility::IsDots("..."), 0);
    EXPECT_EQ(Utility::IsDots(".hidden"), 0);
}

TEST(SystemFunctions, TrueColorImageList_CutsImagesAndMasksCornerColour)
{
    QTemporaryDir dir;
    // 48 pixels at a width of 16 make three images. The format has no transparency, so any found
    // later comes from masking the corner colour.
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    strip.setPixel(20, 5, qRgb(10, 20, 30));
    const QString path = dir.filePath("strip.png");
    ASSERT_TRUE(strip.save(path));

    QList<QPixmap> images;
    EXPECT_EQ(Utility::GetTrueColorImageList(images, path, 16), 1);
    ASSERT_EQ(images.size(), 3);
    const QImage second = images[1].toImage();
    EXPECT_EQ(second.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(second.pixel(0, 0)), 0);
    // Column 20 of the strip is column 20 - 16 = 4 of the second image. qRgb has full alpha, so
    // the pixel must also have stayed opaque.
    EXPECT_EQ(second.pixel(4, 5), qRgb(10, 20, 30));
    EXPECT_EQ(Utility::GetTrueColorImageList(images, dir.filePath("missing.png"), 16), 0);
}

TEST(SystemFunctions, PeekAndPump_ServesPostedWork)
{
    bool bRan = false;
    // A queued call is only posted here and runs once this thread's events are served. It captures
    // bRan by reference, so it has to run before the test returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { bRan = true; }, Qt::QueuedConnection);
    Utility::PeekAndPump();
    EXPECT_TRUE(bRan);
}
