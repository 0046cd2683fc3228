#pragma once

#include "main/command_table.h"
#include "main/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel::host {

// Names a provider's secret: a provider id of letters, digits and ". _ : -".
bool provider_secret_name_acceptable(std::string_view name);

// The agent providers' API keys, kept by the host so the page never stores
// them: in the desktop's Secret Service keyring when the host was built with
// libsecret and a keyring answers, else in a JSON file readable by the user
// only. Secrets never appear in errors or logs.
class ProviderSecretStore {
  public:
    ProviderSecretStore(std::filesystem::path file, bool use_keyring)
        : file_(std::move(file)), use_keyring_(use_keyring) {}

    Result<Done> store(std::string_view name, std::string_view secret);
    Result<std::optional<std::string>> read(std::string_view name) const;
    Result<Done> remove(std::string_view name);

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    bool use_keyring_;
};

// The file the host keeps secrets in when no keyring answers: provider-secrets.json
// in the host's config folder, which no file grant ever covers.
std::filesystem::path provider_secret_file();

// store_provider_secret {name, secret}, read_provider_secret {name} (the
// secret or null) and delete_provider_secret {name}.
void register_provider_secret_commands(CommandTable& table, ProviderSecretStore& store);

} // namespace qel::host
