// The name generator for tables of cases: each case of a parameterised suite is named after the
// `name` member of its parameter, so ctest shows `Cases/SplitTest.Keeps.../TrailingSeparator`
// rather than an index that moves when a row is added.
//
//     INSTANTIATE_TEST_SUITE_P(Cases, SplitTest, ::testing::Values(...), lwtest::caseName);
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lwtest {

struct CaseNameFromMember {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

/// Names each case after its parameter's `name` (letters, digits and '_' only, unique within
/// the table: GoogleTest refuses the suite otherwise).
inline constexpr CaseNameFromMember caseName{};

}  // namespace lwtest
