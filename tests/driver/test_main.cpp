#include <gtest/gtest.h>
#include "base/system_calls.h"

namespace {
// Every test starts with the real platform calls in the seam.
class RealSystemCalls : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { InitSystemCalls(); }
};
}

int wmain(int argc, wchar_t** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    InitSystemCalls();
    ::testing::UnitTest::GetInstance()->listeners().Append(new RealSystemCalls);
    return RUN_ALL_TESTS();
}
