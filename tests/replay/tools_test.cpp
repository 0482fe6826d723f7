// zarvek and zarvek-capture with recordings: a short scripted flight is recorded, then
// altered so that it no longer fits the program (each alteration must be reported as out of
// step, exit 1, never as a match), and bad files must be refused by both programs with a
// message and exit 1, before any window opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "tool_runs.h"

namespace {

// Quoted for the shell, since RunCommand passes the line to std::system.
const std::string kCapture = "'" ZARVEK_CAPTURE "'";
const std::string kProgram = "'" ZARVEK_PROGRAM "'";
// Key script in the --keys syntax of zarvek-capture. The first key comes at frame 10, so the
// recording's first frames hold no key runs.
constexpr const char* kKeys =
    "at frame 10 hold H for 3 frames; at frame 15 hold Left for 10 frames; "
    "at frame 20 hold F3 for 1 frame; at frame 22 hold Tab for 8 frames";

class RecordingToolsTest : public ::testing::Test {
 protected:
  // Each test records its own 40-frame flight with seed 9, in a folder named after the test.
  void SetUp() override {
    dir = WorkDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    file = dir + "/flight.rec";
    const CommandResult run =
        RunCommand(kCapture + " --frames 40 --out '" + dir + "/frames' --seed 9 --record '" + file +
                       "' --keys '" + kKeys + "'",
                   dir + "/record.log");
    ASSERT_EQ(run.code, 0) << run.output;
    std::string error;
    ASSERT_TRUE(zreplay::LoadRecording(file, &recording, &error)) << error;
    ASSERT_EQ(recording.frames.size(), 40u);
  }
  void TearDown() override {
    // A failing test keeps its folder, with the recording and logs, for inspection.
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }
  void Write(const std::string& path, const std::string& text) {
    // Binary mode writes the bytes unchanged; the temporary stream is flushed and closed at the
    // end of the statement.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Asks for frame 1 only, yet the whole recording is still checked, as the report of all 40
  // frames shows.
  CommandResult ReplayHeadless(const std::string& path) {
    return RunCommand(kCapture + " --replay '" + path + "' --frames 1 --out '" + dir + "/replay'",
                      dir + "/replay.log");
  }

  std::string dir, file;
  zreplay::Recording recording;
};

TEST_F(RecordingToolsTest, UnalteredRecordingMatches) {
  const CommandResult run = ReplayHeadless(file);
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("all 40 frames replayed; the last frame matches"), std::string::npos)
      << run.output;
  EXPECT_EQ(recording.seed, 9);
}

struct Alteration {
  const char* name;
  std::function<void(zreplay::Recording&)> change;
  const char* message;  // part of the report
};

// Index of the first frame with a key run of key `vk`.
size_t FrameWithKey(const zreplay::Recording& r, uint32_t vk) {
  for (size_t i = 0; i < r.frames.size(); ++i)
    for (const zreplay::KeyRun& run : r.frames[i].down)
      if (run.vk == vk) return i;
  return 0;
}

TEST_F(RecordingToolsTest, AlteredRecordingsAreReportedOutOfStep) {
  const size_t hFrame = FrameWithKey(recording, 'H');
  ASSERT_NE(hFrame, 0u);
  // frames[4] is frame 5 in the reports, which count from 1. Taking a recorded read away makes the
  // program read more than the recorded. Key 72 is 'H' and 67 is 'C'. Widening 624 by 2 gives the
  // 626 of the report.
  const Alteration alterations[] = {
      {"one clock read less", [](auto& r) { r.frames[4].ticks.back().count--; },
       "at frame 5: the clock was read more than the recorded"},
      {"one clock read more", [](auto& r) { r.frames[4].ticks.back().count++; },
       "at frame 5: the clock was read"},
      {"one key poll more", [](auto& r) { r.frames[6].polls++; },
       "at frame 7: the keys were polled"},
      {"one key poll less", [](auto& r) { r.frames[6].polls--; },
       "at frame 7: the keys were polled more than the recorded"},
      {"another key held", [&](auto& r) { r.frames[hFrame].down[0].vk = 'C'; },
       "asked for key 72; the recorded one asked for key 67"},
      {"another last frame", [](auto& r) { r.finalFrameHash ^= 1; },
       "after all 40 frames the last frame has checksum"},
      {"another window", [](auto& r) { r.width += 2; }, "made in a 626 x 441 window"},
      {"another seed", [](auto& r) { r.seed += 1; }, "out of step"},
      {"time jumps", [](auto& r) { r.frames[20].ticks[0].delta += 700; }, "out of step"},
  };
  for (const Alteration& alteration : alterations) {
    SCOPED_TRACE(alteration.name);
    zreplay::Recording altered = recording;
    alteration.change(altered);
    const std::string path = dir + "/altered.rec";
    Write(path, zreplay::FormatRecording(altered));
    const CommandResult run = ReplayHeadless(path);
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(alteration.message), std::string::npos) << run.output;
    // No match may be reported anywhere in the output of a run that is out of step.
    EXPECT_EQ(run.output.find("matches"), std::string::npos) << run.output;
  }
}

TEST_F(RecordingToolsTest, BadFilesAreRefusedByBothPrograms) {
  std::ifstream in(file, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string newer = good;
  // The first 18 characters are the magic word with the version digit.
  newer.replace(0, 18, "zarvek-recording 7");
  std::string damaged = good;
  // Flips the low bit of the middle byte. Its expected message is empty, so only the exit code and
  // the path prefix are checked.
  damaged[damaged.size() / 2] ^= 1;
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } files[] = {
      {"cut", good.substr(0, good.size() / 2), "truncated"},
      {"cut at a line end", good.substr(0, good.rfind("end ")), "without its trailer"},
      {"foreign", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a Zarvek recording"},
      {"newer", newer, "format version 7"},
      {"damaged", damaged, ""},
      {"empty", "", "empty"},
  };
  for (const auto& bad : files) {
    SCOPED_TRACE(bad.name);
    const std::string path = dir + "/bad.rec";
    Write(path, bad.text);
    for (const std::string& command :
         {kCapture + " --replay '" + path + "' --frames 1 --out '" + dir + "/bad'",
          kProgram + " --replay '" + path + "'"}) {
      // No display: a program that tried to open its window would fail another way.
      const CommandResult run =
          RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + command, dir + "/bad.log");
      EXPECT_EQ(run.code, 1) << command << "\n" << run.output;
      // Every refusal starts with the path of the file.
      EXPECT_NE(run.output.find(path + ": "), std::string::npos) << run.output;
      EXPECT_NE(run.output.find(bad.message), std::string::npos) << run.output;
    }
  }
}

TEST_F(RecordingToolsTest, FramesPastTheRecordingAndUnwritableFilesAreRefused) {
  CommandResult run = RunCommand(
      kCapture + " --replay '" + file + "' --frames 41 --out '" + dir + "/past'", dir + "/p.log");
  // Asking for frames the recording does not hold exits with 2, like a wrong command line, not 1.
  EXPECT_EQ(run.code, 2) << run.output;
  EXPECT_NE(run.output.find("holds 40 frames; frame 41 was asked for"), std::string::npos)
      << run.output;
  for (const std::string& command :
       {kCapture + " --frames 1 --out '" + dir + "/x' --record /nonexistent/f.rec",
        kProgram + " --record /nonexistent/f.rec"}) {
    run = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + command, dir + "/w.log");
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("/nonexistent/f.rec: cannot write"), std::string::npos) << run.output;
  }
  // An option this program does not know exits with 2 and prints its usage.
  run = RunCommand(kProgram + " --play", dir + "/u.log");
  EXPECT_EQ(run.code, 2) << run.output;
  EXPECT_NE(run.output.find("usage: zarvek"), std::string::npos) << run.output;
}

}  // namespace
