/*
 * Tests plan_save_dialog with the default name, absolute names whose folder may be missing,
 * relative names reduced to their last part, unusable documents folders, and names with no
 * file-name part.
 */
#include "main/save_dialog_plan.h"
#include "main/test_support.h"

#include <gtest/gtest.h>

namespace qel::host {
namespace {

TEST(SaveDialogPlan, DefaultOpensInProjectsFolderWhichIsCreated) {
    testing::TempDir documents;
    auto plan = plan_save_dialog(std::nullopt, documents.path().string());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->file_name, "design.qel");
    EXPECT_EQ(plan->folder, (documents.path() / "QEL" / "Projects").string());
    EXPECT_TRUE(std::filesystem::is_directory(documents.path() / "QEL" / "Projects"));
}

TEST(SaveDialogPlan, AbsoluteNameOpensInItsFolderOnlyIfItExists) {
    testing::TempDir dir;
    // "/nowhere" is ignored for an absolute name, because only the name's own folder matters.
    auto existing = plan_save_dialog(dir / "poster.qel", "/nowhere");
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->file_name, "poster.qel");
    EXPECT_EQ(existing->folder, dir.path().string());

    auto missing = plan_save_dialog(dir / "gone/poster.qel", "/nowhere");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->file_name, "poster.qel");
    EXPECT_FALSE(missing->folder.has_value());
    // Unlike the projects folder, the missing folder of an absolute name is not created.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

TEST(SaveDialogPlan, RelativeNameKeepsItsFileNamePart) {
    testing::TempDir documents;
    auto plan = plan_save_dialog("client/brand.qel", documents.path().string());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->file_name, "brand.qel");
    EXPECT_EQ(plan->folder, (documents.path() / "QEL" / "Projects").string());
}

TEST(SaveDialogPlan, NoStartingFolderWhenDocumentsAreUnknownOrUnusable) {
    EXPECT_FALSE(plan_save_dialog("a.qel", std::nullopt)->folder.has_value());
    testing::TempDir dir;
    testing::write_text(dir.path() / "file", "x");
    // A documents path that is a regular file makes create_directories fail, so no folder is set
    // while the file name still stands.
    EXPECT_FALSE(plan_save_dialog("a.qel", dir / "file")->folder.has_value());
}

TEST(SaveDialogPlan, NameWithoutFileNamePartShowsNoDialog) {
    // "/tmp/.." is absolute but its file-name part is "..", so it is refused like the rest.
    for (const char* name : {"", "folder/", "/", "..", "/tmp/.."})
        EXPECT_FALSE(plan_save_dialog(name, "/tmp").has_value()) << name;
}

} // namespace
} // namespace qel::host
