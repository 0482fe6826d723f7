// The folder the program loads its models and images from. The game opens them by relative
// name, so before start-up the process moves into the first folder that holds them all.
#pragma once

#include <string>
#include <vector>

// Every file the program opens by relative name at start-up.
extern const char* const kDataFileNames[];
extern const int kDataFileCount;

// True when `folder` holds every one of kDataFileNames (present; not opened).
bool bFolderHoldsData(const std::string& folder);

// The folders tried, in order: the current one, then the executable's own data folder in a
// build tree (<exe dir>/../run) and once installed (<exe dir>/../share/zarvek).
std::vector<std::string> DataFolderCandidates(const std::string& currentFolder,
                                              const std::string& executablePath);

// The first of `folders` that holds the data, or "" when none does.
std::string ChooseDataFolder(const std::vector<std::string>& folders);

// Moves into the first candidate that holds the data, saying on standard error which folder
// that is when it is not the current one; when none does, says where it looked and how to
// start the program, and stays where it is. True when a folder with the data was found.
bool bEnterDataFolder();
