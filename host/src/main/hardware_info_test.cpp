/*
 * Checks the MemTotal parser against a table of meminfo texts and the gibibytes each must give,
 * covering rounding at exactly half, the line's position, duplicate lines, signs, junk, overflow,
 * the largest value and indentation. The last test reads a real file through hardware_info and
 * compares the whole record, and checks that a missing file yields 0.
 */
#include "main/hardware_info.h"

#include "main/command_outcome.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

struct MeminfoCase {
    const char* name;
    const char* meminfo;
    std::uint64_t expected_gb;
};

class TotalMemory : public ::testing::TestWithParam<MeminfoCase> {};

TEST_P(TotalMemory, RoundsKibibytesToGibibytes) {
    EXPECT_EQ(total_memory_gb_from_meminfo(GetParam().meminfo), GetParam().expected_gb);
}

INSTANTIATE_TEST_SUITE_P(
    Meminfo, TotalMemory,
    ::testing::Values(MeminfoCase{"sixteen", "MemTotal:       16318404 kB\nMemFree: 1 kB\n", 16},
                      MeminfoCase{"one_and_a_half_rounds_up", "MemTotal: 1572864 kB\n", 2},
                      MeminfoCase{"just_below_half_rounds_down", "MemTotal: 1572863 kB\n", 1},
                      MeminfoCase{"not_first_line", "MemFree: 99 kB\nMemTotal:\t33554432 kB\n", 32},
                      MeminfoCase{"first_memtotal_wins", "MemTotal: 2097152 kB\nMemTotal: 4194304 kB\n", 2},
                      MeminfoCase{"plus_sign_accepted", "MemTotal: +8388608 kB\n", 8},
                      MeminfoCase{"minus_sign_gives_zero", "MemTotal: -8388608 kB\n", 0},
                      MeminfoCase{"letters_give_zero", "MemTotal: 12ab kB\n", 0},
                      MeminfoCase{"empty_token_gives_zero", "MemTotal:\n", 0},
                      MeminfoCase{"overflow_gives_zero", "MemTotal: 99999999999999999999999 kB\n", 0},
                      MeminfoCase{"largest_value_does_not_wrap", "MemTotal: 18446744073709551615 kB\n",
                                  17592186044416},
                      MeminfoCase{"no_memtotal_line", "MemFree: 1 kB\n", 0},
                      MeminfoCase{"indented_line_does_not_count", " MemTotal: 2097152 kB\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HardwareInfo, RecordHasTheFixedFieldsAndReadsTheGivenFile) {
    testing::TempDir dir;
    testing::write_text(dir.path() / "meminfo", "MemTotal:       16318404 kB\n");
    Json info = hardware_info(dir / "meminfo");
    EXPECT_EQ(info,
              Json::parse(
                  R"({"platform":"linux","arch":"x86_64","totalMemoryGb":16,"gpuVramGb":0,"gpuName":null})"));
    // A missing file gives 0 rather than a failed record.
    EXPECT_EQ(hardware_info(dir / "missing")["totalMemoryGb"], 0);
}

} // namespace
} // namespace qel::host
