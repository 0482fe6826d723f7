// Where the program finds its models and images: the current folder when it holds them all,
// else the executable's data folder of a build tree, else that of an install.
#include "shell/data_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("data_folder_test_" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* sub : {"here", "prefix/bin", "prefix/run", "prefix/share/zarvek"})
      fs::create_directories(root / sub);
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes every data file but the one named `except` (none when null) into `folder`.
  void Fill(const char* folder, const char* except = nullptr) {
    for (int i = 0; i < kDataFileCount; ++i)
      if (!except || std::string(except) != kDataFileNames[i])
        std::ofstream(root / folder / kDataFileNames[i]) << "x";
  }
  std::string Path(const char* folder) { return (root / folder).lexically_normal().string(); }
  std::vector<std::string> Candidates() {
    return DataFolderCandidates(Path("here"), Path("prefix/bin/zarvek"));
  }

  fs::path root;
};

TEST_F(DataFolderTest, CandidatesAreTheCurrentFolderThenBuildTreeThenInstall) {
  const std::vector<std::string> expected = {Path("here"), Path("prefix/run"),
                                             Path("prefix/share/zarvek")};
  EXPECT_EQ(Candidates(), expected);
  // Without a known executable only the current folder is tried.
  EXPECT_EQ(DataFolderCandidates(Path("here"), ""), std::vector<std::string>{Path("here")});
}

TEST_F(DataFolderTest, FirstFolderHoldingEveryFileWins) {
  const struct {
    const char* name;
    std::vector<const char*> full;  // folders given every file
    const char* partialHere;        // the one file the current folder lacks, if any
    const char* expected;           // null: none holds the data
  } cases[] = {
      {"current folder first", {"here", "prefix/run", "prefix/share/zarvek"}, nullptr, "here"},
      {"current folder lacks the cockpit", {"prefix/run"}, "cockpit.tga", "prefix/run"},
      {"current folder lacks a model",
       {"prefix/share/zarvek"},
       "spaceset.QM",
       "prefix/share/zarvek"},
      {"build tree before install", {"prefix/run", "prefix/share/zarvek"}, nullptr, "prefix/run"},
      {"installed only", {"prefix/share/zarvek"}, nullptr, "prefix/share/zarvek"},
      {"nowhere", {}, "texture1.tga", nullptr},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    for (const char* folder : c.full) Fill(folder);
    if (c.partialHere) Fill("here", c.partialHere);
    EXPECT_EQ(ChooseDataFolder(Candidates()), c.expected ? Path(c.expected) : "") << c.name;
  }
}

TEST_F(DataFolderTest, EnteringStaysInACurrentFolderThatHoldsTheData) {
  Fill("here");
  const fs::path old = fs::current_path();
  fs::current_path(root / "here");
  EXPECT_TRUE(bEnterDataFolder());
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root / "here"));
  fs::current_path(old);
}

}  // namespace
