// The recording file: exact text of a small recording, round trips, and a table of damaged,
// cut, foreign and wrong-version files that must each be refused with a message saying why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/replay.h"
#include "replay/replay_internal.h"

namespace {

using zreplay::FrameInput;
using zreplay::KeyRun;
using zreplay::Recording;
using zreplay::TickRun;

// The three frames give one tick read of 1000 with no polls; runs with counts plus one key run;
// and no tick reads with two single-poll key runs. The expected text in the first test shows each
// form: delta*count, a count of 1 left out, and firstPoll:vk*count.
Recording Sample() {
  Recording r;
  r.program = "1.0.0";
  r.seed = 1765619564;
  r.width = 624;
  r.height = 441;
  r.frames.push_back(FrameInput{{TickRun{1000, 1}}, 0, {}});
  r.frames.push_back(FrameInput{{TickRun{16, 3}, TickRun{1, 2}}, 80, {KeyRun{25, 72, 40}}});
  r.frames.push_back(FrameInput{{}, 26, {KeyRun{0, 37, 1}, KeyRun{18, 114, 1}}});
  // Written in the trailer as 16 hex digits: "end 3 0123456789abcdef ".
  r.finalFrameHash = 0x0123456789abcdefull;
  return r;
}

// Compares every field and every run in order; a run split differently counts as a different
// recording.
bool SameRecording(const Recording& a, const Recording& b) {
  if (a.program != b.program || a.seed != b.seed || a.width != b.width || a.height != b.height ||
      a.finalFrameHash != b.finalFrameHash || a.frames.size() != b.frames.size())
    return false;
  for (size_t i = 0; i < a.frames.size(); ++i) {
    const FrameInput &x = a.frames[i], &y = b.frames[i];
    if (x.polls != y.polls || x.ticks.size() != y.ticks.size() || x.down.size() != y.down.size())
      return false;
    for (size_t j = 0; j < x.ticks.size(); ++j)
      if (x.ticks[j].delta != y.ticks[j].delta || x.ticks[j].count != y.ticks[j].count)
        return false;
    for (size_t j = 0; j < x.down.size(); ++j)
      if (x.down[j].firstPoll != y.down[j].firstPoll || x.down[j].vk != y.down[j].vk ||
          x.down[j].count != y.down[j].count)
        return false;
  }
  return true;
}

// A file of the given header and frame lines with a correct trailer, so that the parser's
// checks of the lines themselves are what a case reaches.
std::string WithTrailer(const std::string& body, size_t frames) {
  // The checksum is computed over the body exactly as given, so it always agrees. Within the
  // trailer, only the frame count can be made wrong.
  return body + zreplay::FormatTrailer(frames, 0x1111222233334444ull,
                                       zreplay::Fnv1a(zreplay::kFnvOffset, body));
}

const char kHeader[] = "zarvek-recording 1\nprogram 1.0.0\nseed 5\nclient 624 441\n";

TEST(RecordingFormatTest, WritesTheDocumentedTextAndReadsItBack) {
  const std::string text = zreplay::FormatRecording(Sample());
  const std::string body =
      "zarvek-recording 1\nprogram 1.0.0\nseed 1765619564\nclient 624 441\n"
      "1000|0\n16*3 1*2|80 25:72*40\n|26 0:37 18:114\n";
  EXPECT_EQ(text.substr(0, body.size()), body);
  // 23 characters: "end", the frame count 3, the hash in hex, and the space before what follows.
  EXPECT_EQ(text.substr(body.size(), 23), "end 3 0123456789abcdef ");
  Recording back;
  std::string error;
  ASSERT_TRUE(zreplay::ParseRecording(text, &back, &error)) << error;
  EXPECT_TRUE(SameRecording(back, Sample()));
}

TEST(RecordingFormatTest, ExtremeValuesRoundTrip) {
  Recording r = Sample();
  r.seed = -5;
  // One run of UINT32_MAX reads is the most a frame may hold. Two such runs are refused in the
  // "reads overflow" case.
  r.frames[1].ticks = {TickRun{UINT32_MAX, UINT32_MAX}};
  r.frames[1].polls = UINT32_MAX;
  // A key run covers polls firstPoll to firstPoll + count - 1, here 1 to UINT32_MAX - 1. That is
  // the last poll of UINT32_MAX polls, so it fits exactly, whereas 20:72*8 with 27 polls reaches
  // poll 27 and is refused.
  r.frames[1].down = {KeyRun{0, 1, 1}, KeyRun{1, 255, UINT32_MAX - 1}};
  Recording back;
  std::string error;
  ASSERT_TRUE(zreplay::ParseRecording(zreplay::FormatRecording(r), &back, &error)) << error;
  EXPECT_TRUE(SameRecording(back, r));
}

struct BadFile {
  const char* name;
  std::string text;
  const char* message;  // part of the error
};

std::vector<BadFile> BadFiles() {
  const std::string good = zreplay::FormatRecording(Sample());
  std::string v2 = good;
  // "zarvek-recording " is 17 characters, so index 17 is the version digit.
  v2[17] = '2';
  // One tick read of 16, 27 key polls, no keys down.
  const std::string frame = "16|27\n";
  // In "damaged frame", the header lines take 64 bytes, so index 66 is the third digit of "1000".
  // The line still parses as "1070|0", and only the checksum can catch it.
  return {
      {"empty", "", "empty"},
      {"foreign", "\x89PNG\r\n\x1a\n", "not a Zarvek recording"},
      {"text file", "hello\n", "not a Zarvek recording"},
      {"newer version", v2, "format version 2; this program reads version 1"},
      {"version not a number", "zarvek-recording one\n", "bad format version"},
      {"cut after the header", kHeader, "truncated"},
      {"cut inside the header", "zarvek-recording 1\nprogram 1.0.0\n", "truncated"},
      {"cut before the trailer", std::string(kHeader) + frame + frame, "without its trailer"},
      {"cut inside the trailer", good.substr(0, good.size() - 5), "truncated"},
      {"damaged frame", good.substr(0, 66) + "7" + good.substr(67), "damaged"},
      {"data after the trailer", good + "16|27\n", "after the trailer"},
      {"no frames", WithTrailer(kHeader, 0), "no frame"},
      {"trailer miscounts", WithTrailer(std::string(kHeader) + frame, 2), "counts 2 frames"},
      {"trailer not hex", std::string(kHeader) + frame + "end 1 XYZ 0\n", "expected \"end"},
      {"missing program", WithTrailer("zarvek-recording 1\nseed 5\nclient 624 441\n" + frame, 1),
       "line 2"},
      {"bad seed", WithTrailer("zarvek-recording 1\nprogram 1\nseed five\nclient 1 1\n", 0),
       "line 3"},
      {"zero client", WithTrailer("zarvek-recording 1\nprogram 1\nseed 5\nclient 0 441\n", 0),
       "line 4"},
      {"huge client", WithTrailer("zarvek-recording 1\nprogram 1\nseed 5\nclient 99999 4\n", 0),
       "line 4"},
      {"no bar", WithTrailer(std::string(kHeader) + "16 27\n", 1), "no '|'"},
      {"double space", WithTrailer(std::string(kHeader) + "16  1|27\n", 1), "badly spaced"},
      {"negative tick", WithTrailer(std::string(kHeader) + "-16|27\n", 1), "bad tick read"},
      {"plus sign", WithTrailer(std::string(kHeader) + "+16|27\n", 1), "bad tick read"},
      {"tick overflow", WithTrailer(std::string(kHeader) + "4294967296|27\n", 1), "bad tick read"},
      {"zero run", WithTrailer(std::string(kHeader) + "16*0|27\n", 1), "bad tick read"},
      {"reads overflow", WithTrailer(std::string(kHeader) + "1*4294967295 1*4294967295|27\n", 1),
       "more tick reads"},
      {"no poll count", WithTrailer(std::string(kHeader) + "16|\n", 1), "no key poll count"},
      {"key past polls", WithTrailer(std::string(kHeader) + "16|27 27:72\n", 1), "past the frame"},
      {"run past polls", WithTrailer(std::string(kHeader) + "16|27 20:72*8\n", 1),
       "past the frame"},
      {"keys out of order", WithTrailer(std::string(kHeader) + "16|27 5:72 3:72\n", 1),
       "out of order"},
      {"runs overlap", WithTrailer(std::string(kHeader) + "16|27 5:72*3 7:72\n", 1),
       "out of order"},
      {"key code 0", WithTrailer(std::string(kHeader) + "16|27 5:0\n", 1), "bad key run"},
      {"key code 256", WithTrailer(std::string(kHeader) + "16|27 5:256\n", 1), "bad key run"},
      {"key without code", WithTrailer(std::string(kHeader) + "16|27 5\n", 1), "bad key run"},
      {"carriage return", WithTrailer(std::string(kHeader) + "16|27\r\n", 1), "no key poll count"},
      {"blank line", WithTrailer(std::string(kHeader) + "\n", 1), "line 5"},
  };
}

TEST(RecordingFormatTest, BadFilesAreRefusedWithAReason) {
  for (const BadFile& bad : BadFiles()) {
    SCOPED_TRACE(bad.name);
    Recording out;
    // Preset so the test can see that a refused file writes nothing into the output.
    out.seed = 99;
    std::string error;
    EXPECT_FALSE(zreplay::ParseRecording(bad.text, &out, &error));
    EXPECT_NE(error.find(bad.message), std::string::npos) << error;
    EXPECT_EQ(out.seed, 99);  // untouched on failure
  }
}

// Every cut of a good file is refused, and every single changed byte before the trailer.
TEST(RecordingFormatTest, EveryCutAndEveryChangedByteIsRefused) {
  const std::string good = zreplay::FormatRecording(Sample());
  // Cuts no longer than the magic word may be refused as empty or foreign. Only longer cuts must
  // say truncated.
  const size_t magic = std::string("zarvek-recording ").size();
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE(length);
    Recording out;
    std::string error;
    EXPECT_FALSE(zreplay::ParseRecording(good.substr(0, length), &out, &error));
    if (length > magic) {
      EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    }
  }
  // Changes stop before the trailer. Each XOR flips one or two low bits, or bit 4, so every pass
  // really changes the byte.
  const size_t trailer = good.rfind("end ");
  for (size_t i = 0; i < trailer; ++i) {
    for (char change : {'\x01', '\x02', '\x10'}) {
      std::string damaged = good;
      damaged[i] = static_cast<char>(damaged[i] ^ change);
      Recording out;
      std::string error;
      EXPECT_FALSE(zreplay::ParseRecording(damaged, &out, &error)) << "byte " << i;
    }
  }
}

TEST(RecordingFormatTest, LoadNamesTheFile) {
  Recording out;
  std::string error;
  EXPECT_FALSE(zreplay::LoadRecording("/nonexistent/flight.rec", &out, &error));
  // The error starts with the path it was given.
  EXPECT_NE(error.find("/nonexistent/flight.rec: the file is missing"), std::string::npos) << error;
}

TEST(FrameHashTest, CoversThePictureOnly) {
  // 3 x 2 pixels, once packed and once with a pitch of 4 pixels and other X bytes.
  const uint32_t packed[] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x000001};
  const uint32_t padded[] = {0xFF112233, 0x00445566, 0x80778899, 0xDEADBEEF,
                             0x01AABBCC, 0x02DDEEFF, 0x03000001, 0};
  const uint64_t h = zreplay::FrameHash(packed, 3, 2, 12);
  // The padded copy differs only in the top byte and the pitch padding. The equal hash shows that
  // neither enters the hash.
  EXPECT_EQ(zreplay::FrameHash(padded, 3, 2, 16), h);
  // The same six values read as 2 x 3 must hash differently, so the shape is hashed too.
  EXPECT_NE(zreplay::FrameHash(packed, 2, 3, 8), h);  // same pixels, other shape
  for (int i = 0; i < 6; ++i) {
    uint32_t changed[6];
    std::copy(packed, packed + 6, changed);
    // Flips one bit, a different bit per pixel: bit 0 of pixel 0, bit 4 of pixel 1, up to bit 20
    // of pixel 5.
    changed[i] ^= 1u << (i * 4);
    EXPECT_NE(zreplay::FrameHash(changed, 3, 2, 12), h) << i;
  }
  const uint32_t swapped[] = {0x445566, 0x112233, 0x778899, 0xAABBCC, 0xDDEEFF, 0x000001};
  EXPECT_NE(zreplay::FrameHash(swapped, 3, 2, 12), h);
}

}  // namespace
