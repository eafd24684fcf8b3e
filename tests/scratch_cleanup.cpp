// Every test program's scratch folder (TR_TEST_TMP, one per case) goes once
// its cases have passed: a full run would otherwise leave hundreds of
// megabytes of generated games under the build. A failed case keeps its
// folder, to look at what it left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        const char* scratch = std::getenv("TR_TEST_TMP");
        if (!scratch || !*scratch || !::testing::UnitTest::GetInstance()->Passed())
            return;
        std::error_code error;
        std::filesystem::remove_all(scratch, error);
    }
};

[[maybe_unused]] ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

} // namespace
