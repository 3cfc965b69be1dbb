/*
 * Runs the GoogleTest cases of a test program under a Qt application object, a widget one if
 * HX_GUI_TESTS is defined.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#ifdef HX_GUI_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// Gives every test case its own home, also when one process runs several cases.
class FreshEnvironmentListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { hx::test::TestEnvironment::reset(); }
};

} // namespace

int main(int argc, char** argv)
{
#ifdef HX_GUI_TESTS
    // A platform that the caller has chosen is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Comes before the application object, so that its constructor already sees the temporary
    // home.
    hx::test::TestEnvironment::reset();
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshEnvironmentListener);
    return RUN_ALL_TESTS();
}
