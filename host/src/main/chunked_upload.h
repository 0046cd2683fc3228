#pragma once

#include "main/file_access.h"

#include <chrono>
#include <cstdint>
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
// file, and the last one commits the file atomically. A failed upload is
// remembered (so late parts fail too) and its temporary file removed; an
// upload left idle is dropped the same way.
class ChunkedUploads {
  public:
    enum class Progress { Stored, Committed };
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kMaxUploads = 16;
    static constexpr std::uint32_t kMaxParts = 64;
    static constexpr auto kIdleLimit = std::chrono::seconds(60);

    explicit ChunkedUploads(long process_id) : process_id_(process_id) {}

    Result<Progress> put(const UploadPart& part, std::span<const std::span<const std::uint8_t>> data,
                         Clock::time_point now = Clock::now());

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
        std::string error; // set once the upload failed
        Clock::time_point last_activity;
    };

    void drop_idle(Clock::time_point now);
    Result<Progress> fail(Upload& upload, std::string error);

    long process_id_;
    std::uint64_t next_temp_ = 0;
    std::map<std::string, Upload, std::less<>> uploads_;
};

} // namespace qel::host
