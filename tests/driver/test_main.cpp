#include <gtest/gtest.h>
#include "base/system_calls.h"
#include "test_support.h"
#include "elevated_copy_host.h"

namespace {
// Every test starts with the real platform calls in the seam, and the
// English texts.
class RealSystemCalls : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { UseTestSystemCalls(); }
};
// A test that ends early, by a failed assertion or otherwise, leaves no
// program running with a box open to hold the runner's output.
class EndStartedPrograms : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { EndGuardedPrograms(); }
};
}

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && wcscmp(argv[1], kElevatedCopyFlag) == 0)
        return RunAsElevatedCopy();
    ::testing::InitGoogleTest(&argc, argv);
    UseTestSystemCalls();
    ::testing::UnitTest::GetInstance()->listeners().Append(new RealSystemCalls);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndStartedPrograms);
    return RUN_ALL_TESTS();
}
