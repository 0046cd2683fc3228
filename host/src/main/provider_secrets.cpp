/*
 * Keeps provider API keys either in the Secret Service keyring or in a per-user JSON object file,
 * and exposes store, read and remove as host commands. The keyring is used only when the build has
 * libsecret, the store was made with use_keyring set, and a session bus address is set. Each
 * public call first checks the name, then tries the keyring, then falls back to the file. Store
 * moves a key out of the file once the keyring has taken it, and read prefers the keyring but
 * still finds keys that only the file holds. Every file change reads, edits and rewrites the whole
 * file through a temporary that is renamed into place, and nothing is cached between calls.
 */
#include "main/provider_secrets.h"

#include "main/app_config.h"
#include "main/command_outcome.h"
#include "main/posix_io.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QEL_HOST_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace qel::host {

namespace {

// Longest name that provider_secret_name_acceptable lets through.
constexpr std::size_t kMaxNameLength = 128;
// Upper bound on a secret's byte length; the 16384 in store's error text must match it.
constexpr std::size_t kMaxSecretLength = 16 * 1024;
// A secrets file larger than this is refused before any byte of it is read.
constexpr std::size_t kMaxFileSize = 1024 * 1024;

Result<Json> read_secret_file(const std::filesystem::path& path) {
    // O_NOFOLLOW makes open fail when the final path component is a symbolic link, so a link
    // planted in place of the file is refused rather than followed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // A missing file is an empty store, not an error, which is the state on a fresh profile.
        if (errno == ENOENT)
            return Result<Json>::success(Json::object());
        return Result<Json>::failure("provider secrets unreadable: " + os_error_text(errno));
    }
    struct stat info {};
    // The checks run on the opened descriptor rather than the path, so the file checked is the
    // file read; a directory, another user's file or one over 1 MiB all fail here.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        static_cast<std::size_t>(info.st_size) > kMaxFileSize)
        return Result<Json>::failure("provider secrets file is not this user's own small file");
    // A file left readable by others is narrowed before anything is read from it.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
        return Result<Json>::failure("provider secrets file could not be made private: " +
                                     os_error_text(errno));
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads to end of file in 4 KiB chunks; the loop leaves n at 0 at end of file or negative on a
    // read error.
    while ((n = retry_on_eintr([&] { return ::read(fd.get(), buffer, sizeof buffer); })) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    if (n < 0)
        return Result<Json>::failure("provider secrets unreadable: " + os_error_text(errno));
    // The non-throwing parse returns a discarded value on bad JSON, which is not an object and so
    // becomes the empty object below; a valid array or string is treated the same way.
    Json parsed = Json::parse(text, nullptr, false);
    // A damaged file is read as empty rather than blocking every provider.
    return Result<Json>::success(parsed.is_object() ? std::move(parsed) : Json::object());
}

// Replaces the whole file, so callers pass the full object they read and edited, not just the
// changed entry.
Result<Done> write_secret_file(const std::filesystem::path& path, const Json& secrets) {
    const std::filesystem::path folder = path.parent_path();
    // The config folder itself may not exist yet on a fresh profile.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return Result<Done>::failure(os_error_text(errno));
    // Created 0600 by mkstemp under an unpredictable name, then renamed over
    // the old file, so no reader ever sees a partial or wider file.
    std::string temporary = (folder / ".provider-secrets-XXXXXX").string();
    // mkostemp rewrites the XXXXXX suffix inside temporary, so temporary then holds the real name
    // used by rename and unlink.
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return Result<Done>::failure(os_error_text(errno));
    // The mode is set to 0600 explicitly before any secret byte is written.
    auto written = ::fchmod(fd.get(), 0600) == 0 ? write_all(fd.get(), secrets.dump())
                                                 : Result<Done>::failure(os_error_text(errno));
    // fsync comes before rename so the new content is on disk before it replaces the old file.
    if (written && ::fsync(fd.get()) != 0)
        written = Result<Done>::failure(os_error_text(errno));
    // The close result becomes the outcome, so an error reported at close still stops the rename.
    if (written)
        written = fd.close();
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = Result<Done>::failure(os_error_text(errno));
    // Any failed step removes the temporary so none is left beside the store; after a successful
    // rename the check is false and nothing is unlinked.
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

#ifdef QEL_HOST_HAVE_LIBSECRET
// One static schema with a single string attribute, provider, by which every entry is stored,
// looked up and cleared.
const SecretSchema* keyring_schema() {
    static const SecretSchema schema = {
        "app.qeldozaze.desktop.ProviderSecret",
        SECRET_SCHEMA_NONE,
        {{"provider", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// A keyring is asked only on a desktop session bus; elsewhere (a plain
// terminal, the tests' virtual display) D-Bus would try to start one.
bool keyring_reachable() {
    return g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

bool keyring_store(std::string_view name, std::string_view secret) {
    // The label names the provider but never the secret.
    const std::string provider(name), value(secret), label = "QEL Dozaze provider key (" + provider + ")";
    GError* error = nullptr;
    gboolean stored =
        secret_password_store_sync(keyring_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                   nullptr, &error, "provider", provider.c_str(), nullptr);
    // The error detail is dropped; a false return makes store fall back to the file.
    g_clear_error(&error);
    return stored;
}

// The secret, nullopt when the keyring has none, or an error when it did not answer.
Result<std::optional<std::string>> keyring_read(std::string_view name) {
    const std::string provider(name);
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(keyring_schema(), nullptr, &error, "provider", provider.c_str(), nullptr);
    // An error means the keyring did not answer; a missing entry is a null result with no error,
    // and is reported as an empty optional instead.
    if (error) {
        g_clear_error(&error);
        return Result<std::optional<std::string>>::failure("keyring unavailable");
    }
    std::optional<std::string> value;
    if (found) {
        value = std::string(found);
        // The text is copied into a std::string and the libsecret buffer is released with its own
        // free call.
        secret_password_free(found);
    }
    return Result<std::optional<std::string>>::success(std::move(value));
}

void keyring_remove(std::string_view name) {
    const std::string provider(name);
    GError* error = nullptr;
    // Failure and absence are both ignored; remove goes on to the file either way.
    secret_password_clear_sync(keyring_schema(), nullptr, &error, "provider", provider.c_str(), nullptr);
    g_clear_error(&error);
}
#endif

// Deletes one key from the file; a name that is not present succeeds without writing, so a missing
// file is never created by a removal.
Result<Done> remove_from_file(const std::filesystem::path& path, std::string_view name) {
    auto secrets = read_secret_file(path);
    if (!secrets)
        return Result<Done>::failure(secrets.error());
    if (secrets.value().erase(std::string(name)) == 0)
        return Result<Done>::success({});
    return write_secret_file(path, secrets.value());
}

} // namespace

// Accepts 1 to 128 ASCII letters, digits and '.', '_', ':' or '-'; for example
// "custom:my-box_2.v1" passes, "../escape" fails on '/', and "a b" fails on the space.
bool provider_secret_name_acceptable(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == ':' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

Result<Done> ProviderSecretStore::store(std::string_view name, std::string_view secret) {
    if (!provider_secret_name_acceptable(name))
        return Result<Done>::failure("provider secret name refused");
    if (secret.empty() || secret.size() > kMaxSecretLength)
        return Result<Done>::failure("provider secret must be 1 to 16384 bytes");
#ifdef QEL_HOST_HAVE_LIBSECRET
    // Kept in one place only: a key moved into the keyring leaves the file.
    if (use_keyring_ && keyring_reachable() && keyring_store(name, secret))
        return remove_from_file(file_, name);
#endif
    // Read-modify-write keeps the other names in the file and overwrites an existing entry with
    // this name.
    auto secrets = read_secret_file(file_);
    if (!secrets)
        return Result<Done>::failure(secrets.error());
    secrets.value()[std::string(name)] = std::string(secret);
    return write_secret_file(file_, secrets.value());
}

Result<std::optional<std::string>> ProviderSecretStore::read(std::string_view name) const {
    using Answer = Result<std::optional<std::string>>;
    if (!provider_secret_name_acceptable(name))
        return Answer::failure("provider secret name refused");
#ifdef QEL_HOST_HAVE_LIBSECRET
    // A keyring error or a miss falls through to the file, so keys that only the file holds are
    // still found.
    if (use_keyring_ && keyring_reachable()) {
        auto found = keyring_read(name);
        if (found && found.value())
            return found;
    }
#endif
    auto secrets = read_secret_file(file_);
    if (!secrets)
        return Answer::failure(secrets.error());
    auto entry = secrets.value().find(std::string(name));
    // A value under this name that is not a string reads as absent rather than failing.
    if (entry == secrets.value().end() || !entry->is_string())
        return Answer::success(std::nullopt);
    return Answer::success(entry->get<std::string>());
}

Result<Done> ProviderSecretStore::remove(std::string_view name) {
    if (!provider_secret_name_acceptable(name))
        return Result<Done>::failure("provider secret name refused");
#ifdef QEL_HOST_HAVE_LIBSECRET
    // The key is cleared from both places because it may sit in either; only the file's outcome is
    // returned.
    if (use_keyring_ && keyring_reachable())
        keyring_remove(name);
#endif
    return remove_from_file(file_, name);
}

std::filesystem::path provider_secret_file() {
    // provider-secrets.json lives in the application's own folder under GLib's user config
    // directory.
    return std::filesystem::path(g_get_user_config_dir()) / config::kApplicationId / "provider-secrets.json";
}

// Each handler captures store by reference, so store must outlive every dispatch through table.
void register_provider_secret_commands(CommandTable& table, ProviderSecretStore& store) {
    table.add_sync("store_provider_secret", {{"name", ArgKind::String}, {"secret", ArgKind::String}},
                   [&store](const Json& args) {
                       auto stored = store.store(args.at("name").get_ref<const std::string&>(),
                                                 args.at("secret").get_ref<const std::string&>());
                       // Success carries JSON null, never the secret, so a stored key does not
                       // come back in the reply.
                       return stored ? CommandOutcome::success(nullptr)
                                     : CommandOutcome::failure(stored.error());
                   });
    table.add_sync("read_provider_secret", {{"name", ArgKind::String}}, [&store](const Json& args) {
        auto found = store.read(args.at("name").get_ref<const std::string&>());
        if (!found)
            return CommandOutcome::failure(found.error());
        // A missing key answers null rather than an error.
        return found.value() ? CommandOutcome::success(*found.value()) : CommandOutcome::success(nullptr);
    });
    table.add_sync("delete_provider_secret", {{"name", ArgKind::String}}, [&store](const Json& args) {
        auto removed = store.remove(args.at("name").get_ref<const std::string&>());
        return removed ? CommandOutcome::success(nullptr) : CommandOutcome::failure(removed.error());
    });
}

} // namespace qel::host
