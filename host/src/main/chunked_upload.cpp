/*
 * Reassembles a file sent in parts. put checks each part against its upload's declared path, size
 * and count, records its byte range, and writes it through the upload's AtomicFileWriter. It
 * commits once the last part arrives and the lengths sum to the size. Uploads are kept by the
 * page's id; rejecting a part of a known upload ends it through fail, which remembers the id so
 * later parts get the same error.
 */
#include "main/chunked_upload.h"

#include <algorithm>
#include <iterator>

namespace qel::host {

void ChunkedUploads::drop_idle(Clock::time_point now) {
    // An upload idle for exactly kIdleLimit stays; only a strictly longer gap drops it, and
    // erasing the entry destroys its writer.
    std::erase_if(uploads_, [&](const auto& entry) { return now - entry.second.last_activity > kIdleLimit; });
}

Result<ChunkedUploads::Progress> ChunkedUploads::fail(Uploads::iterator upload, std::string error) {
    failed_.emplace_back(upload->first, error);
    // Only kRememberedFailures ids are kept, oldest dropped first, so a part arriving after its id
    // has been pushed out starts a new upload.
    if (failed_.size() > kRememberedFailures)
        failed_.pop_front();
    uploads_.erase(upload); // the writer removes the temporary file
    return Result<Progress>::failure(std::move(error));
}

Result<ChunkedUploads::Progress> ChunkedUploads::put(const UploadPart& part,
                                                     std::span<const std::span<const std::uint8_t>> data,
                                                     Clock::time_point now) {
    drop_idle(now);
    if (part.upload_id.empty() || part.file_path.empty() || part.part_count == 0 ||
        part.part_count > kMaxParts)
        return Result<Progress>::failure("invalid upload part");

    auto it = uploads_.find(part.upload_id);
    if (it == uploads_.end()) {
        auto failed = std::find_if(failed_.begin(), failed_.end(),
                                   [&](const auto& entry) { return entry.first == part.upload_id; });
        if (failed != failed_.end())
            return Result<Progress>::failure(failed->second);
        if (uploads_.size() >= kMaxUploads)
            return Result<Progress>::failure("too many uploads in progress");
        // Each upload has a temporary file of its own, so two uploads to one
        // target cannot write into each other.
        auto writer =
            AtomicFileWriter::create(part.file_path, atomic_write_temp_path(part.file_path, process_id_));
        // The entry is inserted even when the writer could not be created, so fail has an iterator
        // to erase and the id is remembered.
        Upload upload{part.file_path, part.total_size, part.part_count, 0, 0, {}, std::nullopt, now};
        if (writer)
            upload.writer.emplace(std::move(writer.value()));
        it = uploads_.emplace(part.upload_id, std::move(upload)).first;
        if (!writer)
            return fail(it, writer.error());
    }
    Upload& upload = it->second;
    upload.last_activity = now;
    if (part.file_path != upload.file_path || part.total_size != upload.total_size ||
        part.part_count != upload.part_count)
        return fail(it, "upload parts disagree about the file");

    std::uint64_t length = 0;
    for (auto piece : data)
        length += piece.size();
    // The offset is checked before the subtraction so total_size - offset cannot wrap; e.g. total
    // 6, offset 4, length 3 gives 3 > 2 and fails.
    if (part.offset > upload.total_size || length > upload.total_size - part.offset ||
        upload.parts_received >= upload.part_count)
        return fail(it, "upload part lies outside the file");
    // Parts must not overlap, so parts that add up to the size cover the file.
    auto next = upload.received.lower_bound(part.offset);
    bool overlaps_next = next != upload.received.end() && length > 0 && next->first < part.offset + length;
    bool overlaps_previous =
        next != upload.received.begin() && std::prev(next)->first + std::prev(next)->second > part.offset;
    if (overlaps_next || overlaps_previous || (next != upload.received.end() && next->first == part.offset))
        return fail(it, "upload parts overlap");
    upload.received.emplace(part.offset, length);

    std::uint64_t offset = part.offset;
    for (auto piece : data) {
        if (auto error = upload.writer->write_at(offset, piece))
            return fail(it, *error);
        offset += piece.size();
    }
    upload.parts_received += 1;
    upload.bytes_received += length;
    if (upload.parts_received < upload.part_count)
        return Result<Progress>::success(Progress::Stored);

    // Non-overlapping parts that sum to total_size cover it; parts of 3 and 2 bytes for a 6-byte
    // file sum to 5 and fail here.
    if (upload.bytes_received != upload.total_size)
        return fail(it, "upload parts do not cover the file");
    auto error = upload.writer->commit();
    // The entry is erased whether or not commit succeeds, and a commit error is not added to the
    // remembered failures.
    uploads_.erase(it);
    if (error)
        return Result<Progress>::failure(*error);
    return Result<Progress>::success(Progress::Committed);
}

} // namespace qel::host
