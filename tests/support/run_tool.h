// Runs a command line through the shell, as the tool tests run the built programs: its exit
// code (-1 when it did not exit by itself), with what it wrote to standard output in *out.
// The command's own redirections decide which stream that is.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline int RunTool(const std::string& command, std::string* out) {
  out->clear();
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
