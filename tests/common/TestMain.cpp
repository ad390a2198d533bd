#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// Every test program runs with a QApplication on the offscreen platform and with its
// data and config folders in a temporary folder, so no test touches the real home.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("LUMVIO_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/share").toUtf8());
    qputenv("HOME", (home.path() + "/home").toUtf8());

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
