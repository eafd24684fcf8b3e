// Every case's scratch folder is TR_TEST_TMP while it runs (case_scratch.h),
// and goes once the case has passed; the program's folder goes once all of
// its cases have passed. A full run would otherwise leave hundreds of
// megabytes of generated games under the build. A failed case keeps its
// folder, to look at what it left.
#include "case_scratch.h"

#include <cstdlib>
#include <string>

namespace tr::test {

const std::filesystem::path& programScratch()
{
    static const std::filesystem::path folder = [] {
        const char* scratch = std::getenv("TR_TEST_TMP");
        return scratch ? std::filesystem::path(scratch) : std::filesystem::path();
    }();
    return folder;
}

std::filesystem::path caseScratch(const ::testing::TestInfo& info)
{
    // The group's folder names the suite already; paths stay short, as the
    // export list keeps at most 255 bytes of a path.
    std::string leaf = info.name();
    for (char& c : leaf)
        if (c == '/')
            c = '_';
    return programScratch() / leaf;
}

namespace {

// The variable is set between cases, when no thread of a case runs: the
// helpers and the programs a case starts read it while the case runs.
void setScratch(const std::filesystem::path& folder)
{
#ifdef _WIN32
    ::_putenv_s("TR_TEST_TMP", folder.string().c_str());
#else
    ::setenv("TR_TEST_TMP", folder.c_str(), 1);
#endif
}

class CaseScratch : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        if (programScratch().empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(caseScratch(info), error); // what an earlier failed run left
        setScratch(caseScratch(info));
    }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (programScratch().empty())
            return;
        setScratch(programScratch());
        if (info.result()->Failed())
            return;
        std::error_code error;
        std::filesystem::remove_all(caseScratch(info), error);
    }
};

class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (programScratch().empty() || !::testing::UnitTest::GetInstance()->Passed())
            return;
        std::error_code error;
        std::filesystem::remove_all(programScratch(), error);
    }
};

[[maybe_unused]] const bool Registered = [] {
    programScratch();
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseScratch);
    ::testing::AddGlobalTestEnvironment(new ScratchCleanup);
    return true;
}();

} // namespace
} // namespace tr::test
