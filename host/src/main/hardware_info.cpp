/*
 * Builds the machine's hardware record from the text of /proc/meminfo, with platform and
 * architecture taken from the build configuration and fixed GPU fields. The parser scans line by
 * line for the first line starting with "MemTotal:" and converts its kibibyte count to whole
 * gibibytes, rounding a remainder of half or more up.
 */
#include "main/hardware_info.h"

#include "main/app_config.h"
#include "main/command_outcome.h"
#include "main/decimal.h"
#include "main/file_access.h"

namespace qel::host {

namespace {

// MemTotal is given in kibibytes, so 1048576 of them make one GiB.
constexpr std::uint64_t kKibPerGib = 1024 * 1024;

// Newline is left out because the text is already split into lines.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::uint64_t total_memory_gb_from_meminfo(std::string_view meminfo) {
    while (!meminfo.empty()) {
        std::size_t eol = meminfo.find('\n');
        std::string_view line = meminfo.substr(0, eol);
        meminfo = eol == std::string_view::npos ? std::string_view() : meminfo.substr(eol + 1);
        // Only a line beginning in the first column counts, so " MemTotal:" is skipped.
        if (!line.starts_with("MemTotal:"))
            continue;
        // The second whitespace-separated token; "MemTotal:" is the first.
        std::size_t i = 0;
        auto next_token = [&]() {
            while (i < line.size() && is_space(line[i]))
                ++i;
            std::size_t start = i;
            while (i < line.size() && !is_space(line[i]))
                ++i;
            return line.substr(start, i - start);
        };
        next_token();
        auto kib = parse_unsigned_decimal(next_token());
        // A malformed count ends the search with 0; later MemTotal lines are never looked at.
        if (!kib)
            return 0;
        std::uint64_t whole = *kib / kKibPerGib;
        // 1572864 KiB leaves a remainder of 524288, exactly half, so it rounds up to 2; for the
        // largest uint64 the quotient is 17592186044415, so adding 1 cannot wrap.
        return whole + (*kib % kKibPerGib >= kKibPerGib / 2 ? 1 : 0);
    }
    return 0;
}

Json hardware_info(std::string_view meminfo_path) {
    auto text = read_file_text(std::string(meminfo_path));
    // An unreadable file gives 0 instead of failing the command.
    std::uint64_t total = text ? total_memory_gb_from_meminfo(text.value()) : 0;
    return Json{
        {"platform", config::kPlatform},
        {"arch", config::kArch},
        {"totalMemoryGb", total},
        {"gpuVramGb", 0},
        {"gpuName", nullptr},
    };
}

} // namespace qel::host
