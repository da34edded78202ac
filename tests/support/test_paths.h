#pragma once

#include <QString>

// Where this build's folders and programs are. The paths are compiled into one small generated file
// (tests/CMakeLists.txt), not into each test's command line, so a checkout in another folder shares
// the compiler cache's objects for every test.
namespace zyn::test {
[[nodiscard]] QString sourceDir();
[[nodiscard]] QString buildDir();
// Screenshots and other files a test keeps for a person to look at.
[[nodiscard]] QString artifactDir();
[[nodiscard]] QString appBinary();
[[nodiscard]] QString makePackageBinary();
// The update tests' stand-in for the application.
[[nodiscard]] QString standinBinary();
[[nodiscard]] QString helperBinary();
} // namespace zyn::test
