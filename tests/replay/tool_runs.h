// Helpers of the replay tests: a work folder of the test's own, and the built programs run
// from the run directory (where the model and image files are) as separate processes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string WorkDir(const char* name) {
  const std::string dir = ::testing::TempDir() + "/replay_" + name + "_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  return dir;
}

struct CommandResult {
  int code = -1;  // exit code; -1 when the process did not exit by itself (a crash)
  std::string output;
};

inline CommandResult RunCommand(const std::string& command, const std::string& logPath) {
  const std::string line = "cd '" ZARVEK_RUN_DIR "' && " + command + " > '" + logPath + "' 2>&1";
  const int status = std::system(line.c_str());
  CommandResult run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}
