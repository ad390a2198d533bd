#pragma once

// For the end-to-end test, which drives the real program from outside: when the test
// build runs with LUMVIO_LAYOUT_LOG naming a file, the program keeps that file up to
// date with what is on screen (its windows with their titles, every control id with its
// screen rectangle and text, the rows each list shows and the links of each page), so
// that the test can find where to click and check what shows. The file is replaced
// whole, never written in place. Outside test builds this does nothing.
namespace LayoutLog {
// Starts logging when the environment asks for it; call once the application exists.
void StartFromEnvironment();
} // namespace LayoutLog
