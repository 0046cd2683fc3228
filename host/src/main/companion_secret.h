#pragma once

#include "main/process_runner.h"
#include "main/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qel::host {

// The companion services (the local engine and the CLI bridge) issue tokens
// and accept connections only from callers that prove this launch's secret.
// The host hands it to them on an inherited pipe whose descriptor
// QEL_COMPANION_SECRET_FD names, to its own page through the injected bridge
// script, and to MCP clients through a private file. QEL_COMPANION_SECRET is
// for a service started by hand.
inline constexpr const char* kCompanionSecretVariable = "QEL_COMPANION_SECRET";
inline constexpr const char* kCompanionSecretFdVariable = "QEL_COMPANION_SECRET_FD";
inline constexpr const char* kCompanionSecretFileName = "companion-secret";
// Names the same pipe as the host's lifeline: the secret ends at its first
// newline, the host keeps the pipe open while it runs, and the service ends
// when it reads end-of-file there, however the host ended.
inline constexpr const char* kCompanionLifelineFdVariable = "QEL_COMPANION_LIFELINE_FD";

// "QEL_COMPANION_SECRET=<secret>" for a child's environment, or nothing for an empty secret.
std::vector<std::string> companion_secret_environment(std::string_view secret);

// Moves the secret's entry out of a child's environment onto its secret pipe
// and names the pipe's descriptor in its place, since any program of the same
// user can read a process's environment through /proc. The pipe stays open as
// the child's lifeline.
void hand_secret_through_pipe(SpawnOptions& options);

// The secret in a file of the user's runtime folder, readable by the user
// only: the secret on its first line, the CLI bridge's port on the second, so
// MCP clients find this launch's bridge wherever it listens. The folder
// (created 0700 when missing) must be the user's own and writable by nobody
// else. The destructor removes the file unless another launch has replaced it since.
class RuntimeSecretFile {
  public:
    static Result<RuntimeSecretFile> write(const std::filesystem::path& folder, std::string_view secret,
                                           std::uint16_t cli_bridge_port);

    RuntimeSecretFile(RuntimeSecretFile&& other) noexcept;
    RuntimeSecretFile& operator=(RuntimeSecretFile&&) = delete;
    RuntimeSecretFile(const RuntimeSecretFile&) = delete;
    RuntimeSecretFile& operator=(const RuntimeSecretFile&) = delete;
    ~RuntimeSecretFile();

    const std::filesystem::path& path() const { return path_; }

  private:
    RuntimeSecretFile(std::filesystem::path path, std::string text)
        : path_(std::move(path)), text_(std::move(text)) {}

    std::filesystem::path path_;
    // What this launch wrote, to tell its file from a later launch's.
    std::string text_;
};

} // namespace qel::host
