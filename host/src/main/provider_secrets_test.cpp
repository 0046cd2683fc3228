/*
 * Tests the provider secret store through its file backend with the keyring off, and once against
 * a real keyring when a script has started one. Each test uses a fresh TempDir and puts the store
 * file in a cfg folder that does not exist yet, so the first write must create it. The checks
 * cover file and folder modes, replacement and removal of keys, no leftover temporary, a
 * readable-by-others file being narrowed, refusal of a symbolic link, the name rule, and command
 * replies that carry the secret only from a read.
 */
#include "main/provider_secrets.h"

#include "main/command_outcome.h"
#include "main/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include <sys/stat.h>

namespace qel::host {
namespace {

using testing::TempDir;

// Gives the permission bits of the path itself, since lstat does not follow a link; a failed lstat
// leaves info zeroed and yields 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// The file store alone: the keyring is never asked here.
ProviderSecretStore file_store(const TempDir& dir) {
    // The cfg folder is not made here, so the first store call must create it with mode 0700.
    return ProviderSecretStore(dir.path() / "cfg" / "provider-secrets.json", false);
}

TEST(ProviderSecretStore, KeepsSecretsPerNameInAFileOnlyTheUserCanRead) {
    TempDir dir;
    ProviderSecretStore store = file_store(dir);
    ASSERT_TRUE(store.store("openai", "sk-first"));
    ASSERT_TRUE(store.store("custom:box", "sk-second"));
    ASSERT_TRUE(store.store("openai", "sk-replaced"));
    // The modes are checked after three rewrites, so each rename has kept the file private.
    EXPECT_EQ(mode_of(store.file()), 0600u);
    EXPECT_EQ(mode_of(store.file().parent_path()), 0700u);
    EXPECT_EQ(store.read("openai").value(), std::optional<std::string>("sk-replaced"));
    EXPECT_EQ(store.read("custom:box").value(), std::optional<std::string>("sk-second"));
    EXPECT_EQ(store.read("deepseek").value(), std::nullopt);
    // No temporary file is left beside the store.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.file().parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    ASSERT_TRUE(store.remove("openai"));
    EXPECT_EQ(store.read("openai").value(), std::nullopt);
    EXPECT_EQ(store.read("custom:box").value(), std::optional<std::string>("sk-second"));
    // After removal the old secret text must be gone from the file's bytes, not only unreadable
    // through the store.
    EXPECT_EQ(testing::read_text(store.file()).find("sk-replaced"), std::string::npos);
}

TEST(ProviderSecretStore, AFileOthersCouldReadIsMadePrivateBeforeUse) {
    TempDir dir;
    ProviderSecretStore store = file_store(dir);
    std::filesystem::create_directories(store.file().parent_path());
    // The file is written, then widened to 0644, so read must narrow it to 0600 before the key is
    // returned.
    testing::write_text(store.file(), R"({"openai":"sk-old"})");
    ::chmod(store.file().c_str(), 0644);
    EXPECT_EQ(store.read("openai").value(), std::optional<std::string>("sk-old"));
    EXPECT_EQ(mode_of(store.file()), 0600u);
}

TEST(ProviderSecretStore, ALinkInPlaceOfTheFileIsRefused) {
    TempDir dir;
    ProviderSecretStore store = file_store(dir);
    std::filesystem::create_directories(store.file().parent_path());
    testing::write_text(dir.path() / "elsewhere.json", R"({"openai":"sk-planted"})");
    std::filesystem::create_symlink(dir.path() / "elsewhere.json", store.file());
    // The link points at a readable file holding a key, yet the read fails because open refuses to
    // follow the link.
    EXPECT_FALSE(store.read("openai"));
}

// One row of the name table: the name and whether it should be accepted.
struct NameCase {
    const char* name;
    bool accepted;
};

class ProviderSecretNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProviderSecretNames, OnlyPlainProviderIdsNameASecret) {
    TempDir dir;
    ProviderSecretStore store = file_store(dir);
    const NameCase& c = GetParam();
    EXPECT_EQ(provider_secret_name_acceptable(c.name), c.accepted);
    // store must refuse a bad name before touching the disk, so the file exists only for accepted
    // names.
    EXPECT_EQ(static_cast<bool>(store.store(c.name, "sk-x")), c.accepted);
    EXPECT_EQ(std::filesystem::exists(store.file()), c.accepted);
}

// The rows cover the accepted punctuation, the empty name, a path separator, a space, a shell
// separator and a trailing newline.
INSTANTIATE_TEST_SUITE_P(Table, ProviderSecretNames,
                         ::testing::Values(NameCase{"openai", true}, NameCase{"custom:my-box_2.v1", true},
                                           NameCase{"agent.apiKey", true}, NameCase{"", false},
                                           NameCase{"../escape", false}, NameCase{"a b", false},
                                           NameCase{"gpt;touch pwned", false}, NameCase{"key\n", false}));

// Drives the three commands through dispatch and records each reply as JSON text or error text.
TEST(ProviderSecretCommands, ErrorsNeverCarryTheSecret) {
    TempDir dir;
    ProviderSecretStore store = file_store(dir);
    CommandTable table;
    register_provider_secret_commands(table, store);
    const std::string secret = "sk-never-shown-0123456789";
    std::vector<std::string> texts;
    auto record = [&texts](CommandOutcome outcome) {
        texts.push_back(outcome.ok() ? outcome.value().dump() : outcome.error());
    };
    // This call fails on the name while carrying the secret, and its error text must not echo the
    // secret.
    table.dispatch("store_provider_secret", Json{{"name", "bad name"}, {"secret", secret}}, record);
    table.dispatch("store_provider_secret", Json{{"name", "openai"}, {"secret", secret}}, record);
    table.dispatch("read_provider_secret", Json{{"name", "openai"}}, record);
    table.dispatch("delete_provider_secret", Json{{"name", "openai"}}, record);
    table.dispatch("read_provider_secret", Json{{"name", "openai"}}, record);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].find(secret), std::string::npos);
    EXPECT_EQ(texts[1], "null");
    // Only the read returns the secret, JSON-encoded as a string.
    EXPECT_EQ(texts[2], Json(secret).dump());
    EXPECT_EQ(texts[3], "null");
    // After the delete, the read answers null rather than an error.
    EXPECT_EQ(texts[4], "null");
}

// The Secret Service path: run by provider_secrets_keyring_test.sh, which starts a private session bus
// with an unlocked keyring daemon and sets QEL_TEST_KEYRING; skipped anywhere else.
TEST(ProviderSecretKeyring, KeepsSecretsInTheKeyringAndNoneInTheFile) {
#ifndef QEL_HOST_HAVE_LIBSECRET
    GTEST_SKIP() << "built without libsecret";
#else
    // The variable is set by the script that starts the keyring; without it the test is skipped,
    // so ordinary runs never start D-Bus.
    if (std::getenv("QEL_TEST_KEYRING") == nullptr)
        GTEST_SKIP() << "no keyring daemon started for this run";
    TempDir dir;
    const auto file = dir.path() / "cfg" / "provider-secrets.json";
    // A key an earlier run left in the file moves into the keyring when it is stored again.
    std::filesystem::create_directories(file.parent_path());
    // deepseek stays only in the file to prove that read falls back to it, while openai is stored
    // again and must leave the file.
    testing::write_text(file, R"({"openai":"sk-file-old","deepseek":"sk-file-kept"})");
    ::chmod(file.c_str(), 0600);
    ProviderSecretStore store(file, true);
    ASSERT_TRUE(store.store("openai", "sk-ring-first"));
    ASSERT_TRUE(store.store("custom:box", "sk-ring-second"));
    const std::string kept = testing::read_text(file);
    EXPECT_EQ(kept.find("sk-ring-first"), std::string::npos);
    EXPECT_EQ(kept.find("sk-ring-second"), std::string::npos);
    // Storing openai into the keyring rewrote the file without it, so the old file value is gone
    // as well.
    EXPECT_EQ(kept.find("sk-file-old"), std::string::npos);

    // Another store on the same file reads through the keyring, as the next start of the host does;
    // a key only the file holds is still found there.
    ProviderSecretStore next(file, true);
    EXPECT_EQ(next.read("openai").value(), std::optional<std::string>("sk-ring-first"));
    EXPECT_EQ(next.read("custom:box").value(), std::optional<std::string>("sk-ring-second"));
    EXPECT_EQ(next.read("deepseek").value(), std::optional<std::string>("sk-file-kept"));
    // The file store alone never sees what the keyring keeps.
    EXPECT_EQ(ProviderSecretStore(file, false).read("openai").value(), std::nullopt);

    ASSERT_TRUE(next.remove("openai"));
    EXPECT_EQ(next.read("openai").value(), std::nullopt);
    EXPECT_EQ(next.read("custom:box").value(), std::optional<std::string>("sk-ring-second"));
    ASSERT_TRUE(next.remove("custom:box"));
    // The first store sees the removal too, since neither store object holds a cache.
    EXPECT_EQ(store.read("custom:box").value(), std::nullopt);
#endif
}

} // namespace
} // namespace qel::host
