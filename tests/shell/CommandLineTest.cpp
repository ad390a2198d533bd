/*
 * Feeds a table of argument lists to the command-line parser and compares the link text and the
 * three switch flags it leaves behind. A fresh parser is made for each row, so no flag carries
 * over from one row to the next.
 */
#include "shell/CLumvioCommandLineInfo.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const char* m_pName;
    QStringList m_aArguments;
    QString m_sLinkText;
    int m_bBackground;
    int m_bUninstall;
    int m_bFullUninstall;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> { };

TEST_P(CommandLineTest, SwitchesAndLinkText)
{
    const CommandLineCase& c = GetParam();
    CLumvioCommandLineInfo info;
    info.ParseCommandLine(c.m_aArguments);
    EXPECT_EQ(info.m_sLinkText, c.m_sLinkText);
    EXPECT_EQ(info.m_bBackground, c.m_bBackground);
    EXPECT_EQ(info.m_bUninstall, c.m_bUninstall);
    EXPECT_EQ(info.m_bFullUninstall, c.m_bFullUninstall);
}

// Switches match whatever their case, but the link text keeps the typed case and loses the dashes:
// --UnInstall sets the uninstall flag and leaves UnInstall as text. A dash on its own is kept as
// it is.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest,
    ::testing::Values(CommandLineCase { "None", {}, "", 0, 0, 0 },
        CommandLineCase { "Background", { "--background" }, "background", 1, 0, 0 },
        // The last parameter is the link text: a link before the switch is not opened.
        CommandLineCase {
            "LinkThenBackground", { "pcast://h/f", "--background" }, "background", 1, 0, 0 },
        CommandLineCase { "LinkAlone", { "pcast://h/f" }, "pcast://h/f", 0, 0, 0 },
        CommandLineCase { "UninstallMixedCase", { "--UnInstall" }, "UnInstall", 0, 1, 0 },
        CommandLineCase { "SingleDashCapitals", { "-FULLUNINSTALL" }, "FULLUNINSTALL", 0, 0, 1 },
        CommandLineCase { "BothUninstallSwitches", { "--uninstall", "--fulluninstall" },
            "fulluninstall", 0, 1, 1 },
        // A path is never a switch, whatever it is named.
        CommandLineCase { "MusicPath", { "/music/a.mp3" }, "/music/a.mp3", 0, 0, 0 },
        CommandLineCase { "PathNamedLikeSwitch", { "/fulluninstall" }, "/fulluninstall", 0, 0, 0 },
        CommandLineCase { "UnknownSwitch", { "--verbose" }, "verbose", 0, 0, 0 },
        CommandLineCase { "LoneDash", { "-" }, "-", 0, 0, 0 }),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
        // googletest accepts just letters, digits and underscores in these names, and they must
        // differ within the table.
        return std::string(info.param.m_pName);
    });

} // namespace
