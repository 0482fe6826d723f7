// The process entry: hands over to WinMain as the Windows start-up code would, recording the
// flight into a file or playing one back when asked to.
#include <cstdio>
#include <cstring>
#include <string>

#include "replay/replay.h"
#include "shell/shell.h"
#include "zarvek_version.h"

namespace {

const char kUsage[] =
    "usage: zarvek [--record FILE | --replay FILE]\n"
    "  --record FILE   fly as usual and record the flight into FILE\n"
    "  --replay FILE   play a recorded flight back in the window (closing it stops)\n";

int RunProgram() {
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}

int Record(const std::string& path) {
  std::string error;
  // The seed is today's calendar time, as always; the recording keeps it.
  if (!zreplay::BeginRecording(path, _time64(nullptr), &error)) {
    std::fprintf(stderr, "zarvek: %s\n", error.c_str());
    return 1;
  }
  const int code = RunProgram();
  if (!zreplay::EndRecording(&error)) {
    std::fprintf(stderr, "zarvek: %s\n", error.c_str());
    return code != 0 ? code : 1;
  }
  return code;
}

int Replay(const std::string& path) {
  zreplay::Recording recording;
  std::string error;
  if (!zreplay::LoadRecording(path, &recording, &error)) {
    std::fprintf(stderr, "zarvek: %s\n", error.c_str());
    return 1;
  }
  if (recording.program != ZARVEK_VERSION)
    std::fprintf(stderr, "zarvek: note: %s was recorded by Zarvek %s; this is %s\n", path.c_str(),
                 recording.program.c_str(), ZARVEK_VERSION);
  zreplay::BeginReplay(recording, zreplay::ReplayPace::RealTime);
  const int code = RunProgram();
  const zreplay::ReplayResult result = zreplay::EndReplay();
  if (code != 0) return code;  // the program has said why
  std::fprintf(result.outOfStep ? stderr : stdout, "zarvek: %s: %s\n", path.c_str(),
               result.message.c_str());
  return result.outOfStep ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--record") == 0) return Record(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return Replay(argv[2]);
  if (argc > 1) {
    std::fprintf(stderr, "zarvek: unknown arguments\n%s", kUsage);
    return 2;
  }
  return RunProgram();
}
