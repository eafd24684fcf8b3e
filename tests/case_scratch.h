#pragma once
// Where a test case keeps its files. The suite gives each process its
// scratch folder in TR_TEST_TMP; while a case runs, TR_TEST_TMP names a
// folder of that case's own beneath it (scratch_cleanup.cpp), so the cases
// one process runs one after another never meet each other's files, and
// each case's folder goes as soon as it has passed.
#include <gtest/gtest.h>

#include <filesystem>

namespace tr::test {

// The folder TR_TEST_TMP named when the program started; empty when it
// was run by hand without one.
const std::filesystem::path& programScratch();

// The folder of one case under programScratch(): its name, each '/' of a
// parameterised name made '_'.
std::filesystem::path caseScratch(const ::testing::TestInfo& info);

} // namespace tr::test
