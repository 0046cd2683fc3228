/*
 * Tests the workspace file commands against a temporary tree: a granted "work" folder with one
 * project, a plain subfolder, a hidden and a host-owned folder, a file of another extension, and
 * links into an ungranted "outside" folder. Before each fixture test, SetUp builds the tree and
 * grants only "work". The tests then list, rename, move and delete through that PathGrants and
 * check both the answers and what is left on disk. One table of refusals checks that each failing
 * call names its error and changes nothing, and another checks which names workspace_name_valid
 * accepts.
 */
#include "main/test_support.h"
#include "main/workspace_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace qel::host {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A granted workspace folder beside an ungranted one, with a link from the
// first to a project in the second.
class WorkspaceFolder : public ::testing::Test {
  protected:
    // The tree gives each listing rule its own case: ".trash" is hidden, "__qel_cache" is
    // host-owned, notes.txt has another extension, and link.qel and linked-folder are a file link
    // and a folder link into "outside".
    void SetUp() override {
        fs::create_directories(dir_.path() / "work/Posters");
        fs::create_directories(dir_.path() / "work/.trash");
        fs::create_directories(dir_.path() / "work/__qel_cache");
        fs::create_directories(dir_.path() / "outside");
        write_text(dir_.path() / "work/poster.qel", "poster");
        write_text(dir_.path() / "work/Posters/flyer.qel", "flyer");
        write_text(dir_.path() / "work/notes.txt", "not a project");
        write_text(dir_.path() / "outside/secret.qel", "secret");
        fs::create_symlink(dir_.path() / "outside/secret.qel", dir_.path() / "work/link.qel");
        fs::create_directory_symlink(dir_.path() / "outside", dir_.path() / "work/linked-folder");
        // Only "work" is granted, so reaching "outside" through a link or ".." has to be refused.
        grants_.grant_folder(work(), false);
    }
    std::string work(const std::string& relative = "") const {
        // The relative part may hold several segments, so work("Posters/flyer.qel") names
        // <temp>/work/Posters/flyer.qel.
        return relative.empty() ? dir_ / "work" : dir_ / ("work/" + relative);
    }

    TempDir dir_;
    PathGrants grants_;
};

TEST_F(WorkspaceFolder, ListsProjectFilesAndPlainFoldersByNameOnly) {
    auto listing = list_workspace_folder(grants_, work());
    ASSERT_TRUE(listing) << listing.error();
    // Of the top-level entries poster.qel, link.qel, notes.txt and the folders, only poster.qel
    // counts.
    ASSERT_EQ(listing.value().files.size(), 1u)
        << "links, other extensions and folders are not project files";
    EXPECT_EQ(listing.value().files[0].name, "poster.qel");
    // 6 is the byte length of "poster".
    EXPECT_EQ(listing.value().files[0].size, 6u);
    EXPECT_GT(listing.value().files[0].modified_ms, 0);
    EXPECT_EQ(listing.value().folders, std::vector<std::string>{"Posters"})
        << "hidden, host-owned and linked folders are left out";

    // A hidden folder is left out of its parent's listing but can still be listed by its own path;
    // here it is empty.
    auto trash = list_workspace_folder(grants_, work(".trash"));
    ASSERT_TRUE(trash) << trash.error();
    EXPECT_TRUE(trash.value().files.empty());
}

TEST_F(WorkspaceFolder, NamesTheSystemHoldsButThePageCouldNotTakeBackAreNotListed) {
    // The file system accepts each of these names, but workspace_name_valid rejects them: a
    // leading dot, a control character, a backslash, and a byte that is not valid UTF-8.
    for (const char* name : {".hidden.qel", "line\nbreak.qel", "back\\slash.qel", "bad\xff.qel"})
        write_text(fs::path(work()) / name, "x");
    auto listing = list_workspace_folder(grants_, work());
    ASSERT_TRUE(listing) << listing.error();
    ASSERT_EQ(listing.value().files.size(), 1u);
    EXPECT_EQ(listing.value().files[0].name, "poster.qel");
}

// The error text of a refused call, or "" when it went through.
template <class T> std::string error_of(const Result<T>& result) {
    // Turning every result into a string lets table rows of different result types share one
    // signature.
    return result ? std::string() : result.error();
}

struct Refusal {
    const char* what;
    // Each call gets the grants, the work folder and the temp root, so a row can aim inside or
    // outside the grant.
    std::function<std::string(const PathGrants&, const std::string& work, const std::string& root)> call;
    // The error only has to contain this text, not equal it.
    const char* error_part;
};

TEST_F(WorkspaceFolder, RefusesWhatLeavesTheGrantedFolderOrIsNoPlainProjectFile) {
    const std::string root = dir_.path().string();
    const std::vector<Refusal> table = {
        {"listing an ungranted folder",
         [](auto& g, auto&, auto& r) { return error_of(list_workspace_folder(g, r + "/outside")); },
         "not granted"},
        {"listing through a linked folder",
         [](auto& g, auto& w, auto&) { return error_of(list_workspace_folder(g, w + "/linked-folder")); },
         "not granted"},
        {"listing with ..",
         [](auto& g, auto& w, auto&) { return error_of(list_workspace_folder(g, w + "/../outside")); },
         "not granted"},
        {"listing a relative path",
         [](auto& g, auto&, auto&) { return error_of(list_workspace_folder(g, "work")); }, "absolute"},
        {"listing a missing folder",
         [](auto& g, auto& w, auto&) { return error_of(list_workspace_folder(g, w + "/missing")); },
         "directory_not_found"},
        {"renaming into another folder",
         [](auto& g, auto& w, auto&) {
             // A name with a separator fails name validation ("invalid_name"), so it is never
             // treated as a path into another folder.
             return error_of(rename_workspace_file(g, w + "/poster.qel", "../poster.qel"));
         },
         "invalid_name"},
        {"renaming to a hidden name",
         [](auto& g, auto& w, auto&) {
             // "..qel" begins with a dot, so it counts as hidden.
             return error_of(rename_workspace_file(g, w + "/poster.qel", "..qel"));
         },
         "invalid_name"},
        {"renaming to a name with a backslash",
         [](auto& g, auto& w, auto&) {
             return error_of(rename_workspace_file(g, w + "/poster.qel", "a\\b.qel"));
         },
         "invalid_name"},
        {"renaming to another extension",
         [](auto& g, auto& w, auto&) {
             // A rename has to keep the ".qel" extension.
             return error_of(rename_workspace_file(g, w + "/poster.qel", "poster.sh"));
         },
         "invalid_name"},
        {"renaming over a project",
         [](auto& g, auto& w, auto&) {
             // The row creates its own target first, so the refusal comes from the existing file.
             write_text(w + "/taken.qel", "taken");
             return error_of(rename_workspace_file(g, w + "/poster.qel", "taken.qel"));
         },
         "already_exists"},
        {"renaming a file reached through a link",
         [](auto& g, auto& w, auto&) {
             // link.qel sits inside the granted folder, but its target lies outside, so the grant
             // check refuses it.
             return error_of(rename_workspace_file(g, w + "/link.qel", "mine.qel"));
         },
         "not granted"},
        {"moving into an ungranted folder",
         [](auto& g, auto& w, auto& r) {
             return error_of(move_workspace_file(g, w + "/poster.qel", r + "/outside"));
         },
         "not granted"},
        {"moving an ungranted file in",
         [](auto& g, auto& w, auto& r) {
             // The source lies outside the grant, so the move is refused even though the target
             // folder is granted.
             return error_of(move_workspace_file(g, r + "/outside/secret.qel", w + "/.trash"));
         },
         "not granted"},
        {"moving a folder",
         [](auto& g, auto& w, auto&) {
             // A folder is refused as "not a project file" rather than moved.
             return error_of(move_workspace_file(g, w + "/Posters", w + "/.trash"));
         },
         "not a project file"},
        {"deleting through a link",
         [](auto& g, auto& w, auto&) { return error_of(delete_workspace_file(g, w + "/link.qel")); },
         "not granted"},
        {"deleting a folder",
         [](auto& g, auto& w, auto&) { return error_of(delete_workspace_file(g, w + "/Posters")); },
         "not a project file"},
        {"deleting a missing file",
         [](auto& g, auto& w, auto&) { return error_of(delete_workspace_file(g, w + "/gone.qel")); },
         "file_not_found"},
    };
    // EXPECT_NE does not stop the loop, so every row runs and reports even after an earlier row
    // fails.
    for (const auto& row : table) {
        const std::string error = row.call(grants_, work(), root);
        EXPECT_NE(error.find(row.error_part), std::string::npos)
            << row.what << ": \"" << error << "\" should say " << row.error_part;
    }
    // Every refusal left the files where they were.
    EXPECT_EQ(read_text(work("poster.qel")), "poster");
    // The checks below confirm that the refused calls left the target, the link itself and the
    // folder in place.
    EXPECT_EQ(read_text(dir_.path() / "outside/secret.qel"), "secret");
    EXPECT_TRUE(fs::is_symlink(work("link.qel")));
    EXPECT_TRUE(fs::is_directory(work("Posters")));
}

TEST_F(WorkspaceFolder, RenameMoveAndDeleteActOnTheGrantedFile) {
    auto renamed = rename_workspace_file(grants_, work("poster.qel"), "Summer poster.qel");
    ASSERT_TRUE(renamed) << renamed.error();
    // The answer is compared with the canonical path, so callers get it in that form.
    EXPECT_EQ(renamed.value(), fs::canonical(work("Summer poster.qel")).string());
    EXPECT_EQ(read_text(work("Summer poster.qel")), "poster");
    EXPECT_FALSE(fs::exists(work("poster.qel")));

    // Two trashed files of one name are both kept, the second under the "-2" rule.
    write_text(work("Posters/Summer poster.qel"), "second");
    // The first move keeps its name. The second finds that name taken and gets "-2" inserted
    // before the extension.
    auto first = move_workspace_file(grants_, work("Summer poster.qel"), work(".trash"));
    auto second = move_workspace_file(grants_, work("Posters/Summer poster.qel"), work(".trash"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fs::path(first.value()).filename(), "Summer poster.qel");
    EXPECT_EQ(fs::path(second.value()).filename(), "Summer poster-2.qel");
    EXPECT_EQ(read_text(work(".trash/Summer poster.qel")), "poster");
    EXPECT_EQ(read_text(work(".trash/Summer poster-2.qel")), "second");

    // A folder that does not exist yet is made; its parent must exist.
    auto filed = move_workspace_file(grants_, work(".trash/Summer poster-2.qel"), work("New folder"));
    ASSERT_TRUE(filed) << filed.error();
    EXPECT_EQ(read_text(work("New folder/Summer poster-2.qel")), "second");
    // "a" does not exist under work, so "a/b" cannot be made: only the last missing level is
    // created.
    EXPECT_FALSE(move_workspace_file(grants_, work("New folder/Summer poster-2.qel"), work("a/b")));

    ASSERT_TRUE(delete_workspace_file(grants_, work(".trash/Summer poster.qel")));
    EXPECT_FALSE(fs::exists(work(".trash/Summer poster.qel")));
}

TEST(WorkspaceNames, OneSegmentOfPlainTextOnly) {
    // 251 'a's plus ".qel" is 255 bytes, exactly the limit, while 256 'a's is one byte over.
    // "\xc3" starts a two-byte UTF-8 sequence that "." does not continue, and "\x7f" is a control
    // character.
    const std::vector<std::pair<std::string, bool>> table = {
        {"poster.qel", true},
        {"海报.qel", true},
        {"with space.qel", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden.qel", false},
        {"a/b.qel", false},
        {"a\\b.qel", false},
        {"tab\t.qel", false},
        {"del\x7f.qel", false},
        {"bad\xc3.qel", false},
        {std::string(256, 'a'), false},
        {std::string(251, 'a') + ".qel", true},
    };
    for (const auto& [name, valid] : table)
        EXPECT_EQ(workspace_name_valid(name), valid) << "\"" << name << "\"";
}

} // namespace
} // namespace qel::host
