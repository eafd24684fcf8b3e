#pragma once
// Expected outcomes for tables of damaged inputs: each row names what its
// run must come to, either success with given bytes (or a given size) or a
// failure of exactly one exception class. A row that accepts any error would
// let a damaged stream fail for the wrong reason unnoticed.
#include "io/error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <typeinfo>
#include <vector>

namespace tr::test {

struct Outcome {
    const std::type_info* raises = nullptr;      // null: the run succeeds
    std::optional<std::vector<uint8_t>> bytes;   // on success, the bytes when they are known
    std::optional<size_t> size;                  // on success, the size when only it is known
};

inline Outcome succeedsWith(std::vector<uint8_t> bytes) { return {nullptr, std::move(bytes), std::nullopt}; }
inline Outcome succeedsWithSize(size_t size) { return {nullptr, std::nullopt, size}; }
template <class E>
Outcome raises()
{
    return {&typeid(E), std::nullopt, std::nullopt};
}

// Runs `run` and checks its result against `expected`; returns the bytes of
// a successful run (empty after a failure).
inline std::vector<uint8_t> expectOutcome(const std::function<std::vector<uint8_t>()>& run, const Outcome& expected)
{
    try {
        std::vector<uint8_t> got = run();
        if (expected.raises) {
            ADD_FAILURE() << "no exception; expected " << expected.raises->name();
        }
        if (expected.bytes) {
            EXPECT_TRUE(got == *expected.bytes) << "got " << got.size() << " bytes, expected "
                                                << expected.bytes->size();
        }
        if (expected.size) {
            EXPECT_EQ(got.size(), *expected.size);
        }
        return got;
    } catch (const Error& e) {
        if (!expected.raises) {
            ADD_FAILURE() << "unexpected " << typeid(e).name() << ": " << e.what();
        } else {
            EXPECT_TRUE(typeid(e) == *expected.raises)
                << "raised " << typeid(e).name() << " (" << e.what() << "), expected " << expected.raises->name();
        }
    }
    return {};
}

} // namespace tr::test
