#pragma once

#include <QString>

// Shared by every test executable: main() starts a QApplication on the offscreen
// platform, points the settings store and the XDG folders at a scratch folder, and
// runs the tests.
namespace TestSupport {
// The scratch folder made for this test run (removed at exit).
QString scratchPath();
} // namespace TestSupport
