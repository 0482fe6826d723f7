// The process entry: reads the command-line options, moves into the folder with the program's
// data, then hands over to WinMain as the Windows start-up code would, recording the flight
// into a file or playing one back when asked to. Options are rows of kOptions: a row's action
// either ends the process with an exit code (--help, --version) or returns kContinue to go on.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "replay/replay.h"
#include "shell/data_folder.h"
#include "shell/shell.h"
#include "zarvek_version.h"

namespace {

constexpr int kContinue = -1;

struct Option {
  const char* name;
  const char* value;  // the name of the value that follows the option, or null for none
  const char* help;
  int (*action)(const char* value);  // an exit code, or kContinue
};

enum class Mode { Play, Record, Replay };

// What the options asked for. A file is kept as an absolute path: the program moves into its
// data folder before it runs.
struct Request {
  Mode mode = Mode::Play;
  std::string file;
};
Request gRequest;

const char kUsage[] = "usage: zarvek [--help] [--version] [--record FILE | --replay FILE]\n";

std::string FromStartFolder(const char* path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

int Ask(Mode mode, const char* file) {
  if (gRequest.mode != Mode::Play) {
    std::fprintf(stderr, "zarvek: --record and --replay are given once, and not together\n%s",
                 kUsage);
    return 2;
  }
  gRequest = {mode, FromStartFolder(file)};
  return kContinue;
}

int AskRecord(const char* file) { return Ask(Mode::Record, file); }
int AskReplay(const char* file) { return Ask(Mode::Replay, file); }

int PrintHelp(const char*);
int PrintVersion(const char*) {
  std::printf("zarvek %s\n", ZARVEK_VERSION);
  return 0;
}

constexpr Option kOptions[] = {
    {"--help", nullptr, "show this help and exit", PrintHelp},
    {"--version", nullptr, "print the version and exit", PrintVersion},
    {"--record", "FILE", "fly as usual and record the flight into FILE", AskRecord},
    {"--replay", "FILE", "play a recorded flight back in the window (closing it stops)", AskReplay},
};

int PrintHelp(const char*) {
  std::printf(
      "%s"
      "A small 3-D space dog-fight in a window: Player2 chases Player1, whom a computer pilot\n"
      "flies until you take over with C. The help panel in the game (H) lists the keys; close\n"
      "the window or press Escape to quit.\n\n",
      kUsage);
  for (const Option& option : kOptions) {
    char left[40];
    std::snprintf(left, sizeof left, "%s%s%s", option.name, option.value ? " " : "",
                  option.value ? option.value : "");
    std::printf("  %-20s %s\n", left, option.help);
  }
  return 0;
}

const Option* FindOption(const char* name) {
  for (const Option& option : kOptions) {
    if (std::strcmp(option.name, name) == 0) return &option;
  }
  return nullptr;
}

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

int Replay(const zreplay::Recording& recording, const std::string& path) {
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
  for (int i = 1; i < argc; ++i) {
    const Option* option = FindOption(argv[i]);
    if (option == nullptr) {
      std::fprintf(stderr, "zarvek: unknown option \"%s\" (see zarvek --help)\n%s", argv[i],
                   kUsage);
      return 2;
    }
    const char* value = nullptr;
    if (option->value != nullptr) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zarvek: %s needs %s\n%s", option->name, option->value, kUsage);
        return 2;
      }
      value = argv[++i];
    }
    const int code = option->action(value);
    if (code != kContinue) return code;
  }

  // A recording to play back is read, and refused if it is bad, before anything starts.
  zreplay::Recording recording;
  if (gRequest.mode == Mode::Replay) {
    std::string error;
    if (!zreplay::LoadRecording(gRequest.file, &recording, &error)) {
      std::fprintf(stderr, "zarvek: %s\n", error.c_str());
      return 1;
    }
  }
  bEnterDataFolder();
  switch (gRequest.mode) {
    case Mode::Record:
      return Record(gRequest.file);
    case Mode::Replay:
      return Replay(recording, gRequest.file);
    case Mode::Play:
      break;
  }
  return RunProgram();
}
