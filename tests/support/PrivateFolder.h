#pragma once

namespace hx::test {

// Runs the running test case again in a child of this test program that has a mount namespace of its own with an
// empty tmpfs on the given folder (such as /opt), so that a test can put files into a fixed system folder without
// touching the machine's. Needs root and unshare(1).
//
// In the child it answers true at once: the test goes on there. In the test run itself it runs the child, adds a
// failure (with the child's output) unless the case passed there, and answers false: the test returns.
//
//     if (::geteuid() != 0)
//         GTEST_SKIP() << "...";
//     if (!hx::test::inPrivateFolder("/opt"))
//         return;
bool inPrivateFolder(const char* folder);

} // namespace hx::test
