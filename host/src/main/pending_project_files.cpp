/*
 * Keeps the arguments that name project files existing on disk, resolved to canonical paths, and
 * lets the page take the waiting list, which empties it.
 */
#include "main/pending_project_files.h"

#include "main/command_outcome.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace qel::host {

namespace {

bool has_qel_extension(const std::string& argument) {
    std::string extension = std::filesystem::path(argument).extension().string();
    // The size check rules out longer extensions such as .qelx; a name that is only .qel has an
    // empty extension and fails here.
    return extension.size() == 4 && strcasecmp(extension.c_str(), ".qel") == 0;
}

} // namespace

std::vector<std::string> collect_pending_qel_files(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    for (const std::string& argument : arguments) {
        if (!has_qel_extension(argument))
            continue;
        // realpath with a null buffer allocates the result, freed here with free; it resolves
        // relative arguments and links, and gives null for a missing file.
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(argument.c_str(), nullptr),
                                                             &std::free);
        if (!resolved)
            continue;
        struct stat info {};
        if (::stat(resolved.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        out.emplace_back(resolved.get());
    }
    return out;
}

CommandOutcome take_pending_qel_files(PendingQelFiles& pending) {
    // The list is swapped for an empty one under the lock; an empty result means the lock was
    // poisoned.
    auto taken = pending.with_lock([](std::vector<std::string>& files) { return std::exchange(files, {}); });
    if (!taken)
        return CommandOutcome::failure(pending.poison_error());
    return CommandOutcome::success(Json(*taken));
}

} // namespace qel::host
