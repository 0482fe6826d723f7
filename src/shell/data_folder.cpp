// Finding the program's models and images wherever it is started from: the current folder,
// else the data folder that belongs to the executable.
#include "shell/data_folder.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

const char* const kDataFileNames[] = {"spacesmall2.QM", "4small.QM",   "1small.QM",   "hqsmall.QM",
                                      "spaceset.QM",    "cockpit.tga", "texture1.tga"};
const int kDataFileCount = static_cast<int>(sizeof(kDataFileNames) / sizeof(kDataFileNames[0]));

namespace {

// Data folders relative to the folder of the executable: a build tree keeps the program in
// bin/ beside run/; an install puts it in PREFIX/bin and the data in PREFIX/share/zarvek.
constexpr const char* kExecutableDataFolders[] = {"../run", "../share/zarvek"};

std::string ExecutablePath() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

std::string CurrentFolder() {
  std::error_code error;
  const fs::path path = fs::current_path(error);
  return error ? std::string(".") : path.string();
}

bool bSameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

}  // namespace

bool bFolderHoldsData(const std::string& folder) {
  // Only looked at, never opened: a file here may be anything, even a pipe.
  for (int i = 0; i < kDataFileCount; ++i) {
    std::error_code error;
    if (!fs::exists(fs::path(folder) / kDataFileNames[i], error)) return false;
  }
  return true;
}

std::vector<std::string> DataFolderCandidates(const std::string& currentFolder,
                                              const std::string& executablePath) {
  std::vector<std::string> folders = {currentFolder};
  if (executablePath.empty()) return folders;
  const fs::path exeFolder = fs::path(executablePath).parent_path();
  for (const char* relative : kExecutableDataFolders)
    folders.push_back((exeFolder / relative).lexically_normal().string());
  return folders;
}

std::string ChooseDataFolder(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (bFolderHoldsData(folder)) return folder;
  return std::string();
}

bool bEnterDataFolder() {
  const std::string current = CurrentFolder();
  const std::vector<std::string> folders = DataFolderCandidates(current, ExecutablePath());
  const std::string chosen = ChooseDataFolder(folders);
  if (!chosen.empty()) {
    if (bSameFolder(chosen, current)) return true;
    if (chdir(chosen.c_str()) == 0) {
      std::fprintf(stderr, "zarvek: using the models and images in %s\n", chosen.c_str());
      return true;
    }
  }
  std::string looked;
  for (size_t i = 0; i < folders.size(); ++i)
    looked += (i == 0 ? "" : i + 1 == folders.size() ? " or " : ", ") + folders[i];
  std::fprintf(stderr,
               "zarvek: no models and images (%s and the rest) in %s: build them with "
               "\"make run\" in the source tree, or start zarvek in a folder that holds them\n",
               kDataFileNames[0], looked.c_str());
  return false;
}
