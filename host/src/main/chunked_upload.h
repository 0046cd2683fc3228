#pragma once

#include "main/file_access.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace qel::host {

// One part of a file the page uploads as several parts in parallel.
struct UploadPart {
    std::string upload_id; // chosen by the page, the same for all parts
    std::string file_path;
    std::uint64_t total_size = 0;
    std::uint32_t part_count = 0;
    std::uint64_t offset = 0;
};

// Assembles parallel uploads into their target files. Parts may arrive in
// any order; each is written at its offset into the upload's own temporary
// file, and the last one commits the file atomically. A failed upload gives
// up its slot and its temporary file at once; its id is remembered (a
// bounded list) so that its late parts fail too rather than start it again.
// An upload left idle is dropped the same way by `drop_idle`, which the
// owner calls on a timer as well as before each part.
class ChunkedUploads {
  public:
    enum class Progress { Stored, Committed };
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kMaxUploads = 16;
    static constexpr std::uint32_t kMaxParts = 64;
    static constexpr std::size_t kRememberedFailures = 64;
    // The largest part (request body) the page sends or the host accepts;
    // the page makes up to kMaxParts parts, so files up to 4 GiB.
    static constexpr std::uint64_t kMaxPartBytes = 64ull << 20;
    static constexpr auto kIdleLimit = std::chrono::seconds(30);

    explicit ChunkedUploads(long process_id) : process_id_(process_id) {}

    Result<Progress> put(const UploadPart& part, std::span<const std::span<const std::uint8_t>> data,
                         Clock::time_point now = Clock::now());

    // Drops uploads that have received nothing for longer than kIdleLimit.
    void drop_idle(Clock::time_point now = Clock::now());

    std::size_t active() const { return uploads_.size(); }

  private:
    struct Upload {
        std::string file_path;
        std::uint64_t total_size = 0;
        std::uint32_t part_count = 0;
        std::uint32_t parts_received = 0;
        std::uint64_t bytes_received = 0;
        std::map<std::uint64_t, std::uint64_t> received; // offset -> length, never overlapping
        std::optional<AtomicFileWriter> writer;
        Clock::time_point last_activity;
    };
    using Uploads = std::map<std::string, Upload, std::less<>>;

    // Ends the upload (its temporary file goes with it) and remembers its id.
    Result<Progress> fail(Uploads::iterator upload, std::string error);

    long process_id_;
    Uploads uploads_;
    std::deque<std::pair<std::string, std::string>> failed_; // id, error; newest last
};

} // namespace qel::host
