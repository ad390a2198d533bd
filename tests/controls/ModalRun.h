#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// The result a modal run ends with when the script left the dialog open.
constexpr int ScriptLeftItOpen = -99;

// Runs the dialog modally with the script acting on it once it is shown; a dialog the
// script leaves open is ended with ScriptLeftItOpen, so a wrong step fails the test
// instead of hanging it.
template <typename Dialog> int RunModal(Dialog& dialog, const std::function<void(Dialog&)>& script)
{
    QTimer::singleShot(0, &dialog, [&dialog, script] {
        EXPECT_TRUE(dialog.isVisible());
        script(dialog);
        if (dialog.isVisible())
            dialog.done(ScriptLeftItOpen);
    });
    return dialog.DoModal();
}
