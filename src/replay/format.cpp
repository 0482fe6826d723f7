// The recording file: a header of four lines, one line per frame, and a trailer with the
// frame count, the last frame's checksum and a checksum of everything before it. Parsing is
// strict: every line must be exactly as the writer makes it, so damage shows as an error
// rather than as a replay that quietly differs.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/win32/input_file.h"
#include "replay/replay.h"
#include "replay/replay_internal.h"

namespace zreplay {
namespace {

// Largest width or height the header's client line may give. At this bound a row is 65536 bytes,
// so the `width * 4` pitch used elsewhere stays well inside int.
constexpr int kMaxClientSide = 16384;
// A recording is a few bytes a frame: hours of flight fit well below this.
constexpr uint64_t kMaxRecordingFileBytes = uint64_t{256} << 20;

// Decimal digits only: no sign, no spaces, no leading '+'; false on overflow.
template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  if (text.empty()) return false;
  // For signed types from_chars keeps a leading '-', so a negative seed parses. Unsigned fields
  // refuse it here.
  if (text[0] == '-' && !std::is_signed_v<T>) return false;
  if (text[0] == '+') return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  // `ptr == end` makes the whole text a number, so "12x" fails. A value out of T's range makes
  // from_chars report an error, which also gives false.
  return ec == std::errc() && ptr == end;
}

bool ParseHex64(std::string_view text, uint64_t* value) {
  // Only the writer's own form is read: exactly 16 lowercase hex digits, as Hex64 prints them.
  // Uppercase or shorter text is refused even where from_chars would take it.
  if (text.size() != 16) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Splits on single spaces; false when a field is empty (two spaces, or a space at an end).
bool SplitFields(std::string_view text, std::vector<std::string_view>* fields) {
  fields->clear();
  // Empty text gives no fields and succeeds. This is how a frame with no tick reads, such as "|0",
  // passes.
  if (text.empty()) return true;
  size_t pos = 0;
  while (true) {
    const size_t space = text.find(' ', pos);
    const std::string_view field =
        text.substr(pos, space == std::string_view::npos ? std::string_view::npos : space - pos);
    if (field.empty()) return false;
    fields->push_back(field);
    if (space == std::string_view::npos) return true;
    pos = space + 1;
  }
}

// "N" or "N*COUNT".
bool ParseRun(std::string_view text, std::string_view* head, uint32_t* count) {
  // For "7*3" head is "7" and count 3; for "7" head is all of it and count 1. Head is left for the
  // caller to parse. "7*" and "7*0" fail because the count must be a number of at least 1.
  const size_t star = text.find('*');
  *head = text.substr(0, star);
  *count = 1;
  if (star == std::string_view::npos) return true;
  return ParseNumber(text.substr(star + 1), count) && *count >= 1;
}

// Reads one frame line into `frame`, appending to its vectors, so the caller passes a fresh one.
// For "0 16*2|3 0:65*2": tick runs {0,1} and {16,2}, 3 polls, and key 65 down on polls 0 and 1.
bool ParseFrameLine(std::string_view line, FrameInput* frame, std::string* why) {
  const size_t bar = line.find('|');
  if (bar == std::string_view::npos) {
    *why = "no '|' between the tick reads and the key polls";
    return false;
  }
  std::vector<std::string_view> fields;
  if (!SplitFields(line.substr(0, bar), &fields)) {
    *why = "badly spaced tick reads";
    return false;
  }
  uint64_t reads = 0;
  for (std::string_view field : fields) {
    TickRun run;
    std::string_view delta;
    if (!ParseRun(field, &delta, &run.count) || !ParseNumber(delta, &run.delta)) {
      *why = "bad tick read \"" + std::string(field) + "\"";
      return false;
    }
    reads += run.count;
    frame->ticks.push_back(run);
  }
  // Reads are summed in 64 bits and must fit in 32, because the replayer counts a frame's reads in
  // a uint32_t.
  if (reads > UINT32_MAX) {
    *why = "more tick reads than a frame can count";
    return false;
  }
  // `fields` is reused for the part after the bar. The poll count is required even when it is 0,
  // so a bare "|" is refused.
  if (!SplitFields(line.substr(bar + 1), &fields) || fields.empty() ||
      !ParseNumber(fields[0], &frame->polls)) {
    *why = "no key poll count after '|'";
    return false;
  }
  // Key runs must rise and not overlap, though one may start right where the last ended. In "0:65
  // 0:66" the second run starts at 0, below nextFree 1, and is refused.
  uint64_t nextFree = 0;  // polls before this one are taken by earlier runs
  for (size_t i = 1; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    KeyRun run;
    std::string_view head;
    const size_t colon = field.find(':');
    bool ok = colon != std::string_view::npos &&
              ParseRun(field.substr(colon + 1), &head, &run.count) &&
              ParseNumber(field.substr(0, colon), &run.firstPoll) && ParseNumber(head, &run.vk);
    // Only key codes 1 to 255 are accepted.
    if (!ok || run.vk == 0 || run.vk > 255) {
      *why = "bad key run \"" + std::string(field) + "\"";
      return false;
    }
    // Summed in 64 bits so a huge firstPoll plus count cannot wrap past the frame's poll count.
    const uint64_t end = uint64_t{run.firstPoll} + run.count;
    if (run.firstPoll < nextFree || end > frame->polls) {
      *why = "key run \"" + std::string(field) + "\" out of order or past the frame's " +
             std::to_string(frame->polls) + " polls";
      return false;
    }
    nextFree = end;
    frame->down.push_back(run);
  }
  return true;
}

std::string LineError(size_t lineNumber, const std::string& what) {
  return "line " + std::to_string(lineNumber) + ": " + what;
}

std::string Hex64(uint64_t value) {
  // Sixteen hex digits plus the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

// The hash given is carried on, so hashing text in pieces gives the same value as hashing it
// whole. The recorder relies on this, adding each line as it is written.
uint64_t Fnv1a(uint64_t hash, std::string_view bytes) {
  for (unsigned char c : bytes) hash = (hash ^ c) * kFnvPrime;
  return hash;
}

namespace {

// Eight interleaved 32-bit FNV-1a lanes: pixel i of the picture goes to lane i mod 8. Blocks
// of eight pixels update every lane at once, which the compiler turns into vector code.
constexpr uint32_t kLaneOffset = 0x811c9dc5u;
constexpr uint32_t kLanePrime = 16777619u;

// `lane` is left uninitialised here; FrameHash seeds it before any Add.
struct PictureLanes {
  uint32_t lane[8];
  // The lane index carries across Add calls, so row padding never shifts which lane a pixel lands
  // in.
  size_t next = 0;  // lane of the next pixel

  void Add(const uint32_t* pixels, size_t n) {
    size_t i = 0;
    // First finishes any block left part-done by the call before. `& 7` wraps lane 7 back to 0,
    // and the 0x00FFFFFF mask drops the X byte.
    for (; i < n && next != 0; ++i, next = (next + 1) & 7)
      lane[next] = (lane[next] ^ (pixels[i] & 0x00FFFFFFu)) * kLanePrime;
    // Local lanes: the pixels may not be read as aliasing them, so they stay in registers.
    uint32_t local[8];
    std::copy(lane, lane + 8, local);
    // Whole blocks of eight start and end on lane 0, so `next` stays 0 here.
    for (; i + 8 <= n; i += 8)
      for (size_t k = 0; k < 8; ++k)
        local[k] = (local[k] ^ (pixels[i + k] & 0x00FFFFFFu)) * kLanePrime;
    std::copy(local, local + 8, lane);
    // Rows of 10 pixels trace this: the first row fills one block and then lanes 0 and 1, leaving
    // next at 2. The second row starts on lanes 2 to 7, then lanes 0 to 3, leaving next at 4.
    for (; i < n; ++i, next = (next + 1) & 7)
      lane[next] = (lane[next] ^ (pixels[i] & 0x00FFFFFFu)) * kLanePrime;
  }
};

}  // namespace

uint64_t FrameHash(const uint32_t* pixels, int width, int height, int pitchBytes) {
  PictureLanes lanes;
  // Each lane starts from a different value, so identical lanes still hash differently.
  for (uint32_t k = 0; k < 8; ++k) lanes.lane[k] = kLaneOffset + k;
  // Packed rows are hashed as one run. Padded rows go one at a time; since lanes carry over, both
  // paths give the same result for the same pixels. A height below 1 hashes no pixel.
  if (width > 0 && pitchBytes == width * 4) {
    lanes.Add(pixels, static_cast<size_t>(width) * static_cast<size_t>(height > 0 ? height : 0));
  } else {
    for (int y = 0; y < height && width > 0; ++y)
      lanes.Add(reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                  static_cast<ptrdiff_t>(y) * pitchBytes),
                static_cast<size_t>(width));
  }
  // Width and height are mixed in, so the same pixels in another shape give another checksum. The
  // eight lanes are then folded into one 64-bit FNV-1a hash.
  uint64_t hash = kFnvOffset;
  hash = (hash ^ static_cast<uint64_t>(width)) * kFnvPrime;
  hash = (hash ^ static_cast<uint64_t>(height)) * kFnvPrime;
  for (uint32_t value : lanes.lane) hash = (hash ^ value) * kFnvPrime;
  return hash;
}

// The parser takes exactly these four lines in this order: name and version, then program, seed
// and client.
std::string FormatHeader(const std::string& program, int64_t seed, int width, int height) {
  return std::string(kFormatName) + " " + std::to_string(kFormatVersion) + "\nprogram " + program +
         "\nseed " + std::to_string(seed) + "\nclient " + std::to_string(width) + " " +
         std::to_string(height) + "\n";
}

void AppendFrameLine(const FrameInput& frame, std::string* out) {
  // The longest field, " %u:%u*%u" with three 10-digit values, takes 33 characters.
  char field[48];
  bool first = true;
  for (const TickRun& run : frame.ticks) {
    // A run of one is written without "*1"; ParseRun reads a bare number back as a count of 1.
    const int n =
        run.count > 1
            ? std::snprintf(field, sizeof(field), "%s%u*%u", first ? "" : " ", run.delta, run.count)
            : std::snprintf(field, sizeof(field), "%s%u", first ? "" : " ", run.delta);
    out->append(field, static_cast<size_t>(n));
    first = false;
  }
  // The poll count is always written, even when 0, since the parser needs a field after the bar.
  out->append(field, static_cast<size_t>(std::snprintf(field, sizeof(field), "|%u", frame.polls)));
  for (const KeyRun& run : frame.down) {
    const int n =
        run.count > 1
            ? std::snprintf(field, sizeof(field), " %u:%u*%u", run.firstPoll, run.vk, run.count)
            : std::snprintf(field, sizeof(field), " %u:%u", run.firstPoll, run.vk);
    out->append(field, static_cast<size_t>(n));
  }
  out->push_back('\n');
}

std::string FormatTrailer(size_t frames, uint64_t finalFrameHash, uint64_t dataHash) {
  return "end " + std::to_string(frames) + " " + Hex64(finalFrameHash) + " " + Hex64(dataHash) +
         "\n";
}

std::string FormatRecording(const Recording& recording) {
  std::string text =
      FormatHeader(recording.program, recording.seed, recording.width, recording.height);
  for (const FrameInput& frame : recording.frames) AppendFrameLine(frame, &text);
  // The data checksum covers the header and every frame line but not the trailer, matching what
  // ParseRecording hashes before the trailer line.
  return text +
         FormatTrailer(recording.frames.size(), recording.finalFrameHash, Fnv1a(kFnvOffset, text));
}

bool ParseRecording(std::string_view text, Recording* out, std::string* error) {
  const std::string magic = std::string(kFormatName) + " ";
  if (text.empty()) {
    *error = "the file is empty, not a Zarvek recording";
    return false;
  }
  // A text shorter than the prefix yields a shorter substring, which also fails this comparison.
  if (text.substr(0, magic.size()) != magic) {
    *error = "not a Zarvek recording (it does not start with \"" + magic + "\")";
    return false;
  }

  Recording rec;
  std::vector<std::string_view> fields;
  size_t pos = 0, lineNumber = 0;
  bool ended = false;
  while (pos < text.size()) {
    const size_t newline = text.find('\n', pos);
    ++lineNumber;
    // Every line, the trailer included, must end in '\n'. A last line without one is taken as a
    // cut-off file.
    if (newline == std::string_view::npos) {
      *error = "truncated: line " + std::to_string(lineNumber) + " is cut off";
      return false;
    }
    const std::string_view line = text.substr(pos, newline - pos);
    // The trailer's line start marks where the checksummed bytes end.
    const size_t lineStart = pos;
    pos = newline + 1;
    if (lineNumber == 1) {
      int version = 0;
      if (!ParseNumber(line.substr(magic.size()), &version)) {
        *error =
            LineError(1, "bad format version \"" + std::string(line.substr(magic.size())) + "\"");
        return false;
      }
      if (version != kFormatVersion) {
        *error = "format version " + std::to_string(version) + "; this program reads version " +
                 std::to_string(kFormatVersion);
        return false;
      }
      continue;
    }
    // A badly spaced line becomes zero fields, so it fails every header and trailer check below.
    if (!SplitFields(line, &fields)) fields.clear();
    if (lineNumber == 2) {
      if (fields.size() != 2 || fields[0] != "program") {
        *error = LineError(2, "expected \"program VERSION\"");
        return false;
      }
      rec.program = std::string(fields[1]);
      continue;
    }
    if (lineNumber == 3) {
      // The seed is signed, so it may be negative.
      if (fields.size() != 2 || fields[0] != "seed" || !ParseNumber(fields[1], &rec.seed)) {
        *error = LineError(3, "expected \"seed N\"");
        return false;
      }
      continue;
    }
    if (lineNumber == 4) {
      if (fields.size() != 3 || fields[0] != "client" || !ParseNumber(fields[1], &rec.width) ||
          !ParseNumber(fields[2], &rec.height) || rec.width < 1 || rec.height < 1 ||
          rec.width > kMaxClientSide || rec.height > kMaxClientSide) {
        *error = LineError(4, "expected \"client WIDTH HEIGHT\"");
        return false;
      }
      continue;
    }
    if (line.substr(0, 4) == "end ") {
      size_t frames = 0;
      uint64_t dataHash = 0;
      // fields[0] is "end", as the prefix test has shown.
      if (fields.size() != 4 || !ParseNumber(fields[1], &frames) ||
          !ParseHex64(fields[2], &rec.finalFrameHash) || !ParseHex64(fields[3], &dataHash)) {
        *error = LineError(lineNumber, "expected \"end FRAMES CHECKSUM CHECKSUM\"");
        return false;
      }
      if (frames != rec.frames.size()) {
        *error =
            LineError(lineNumber, "the trailer counts " + std::to_string(frames) +
                                      " frames; the file has " + std::to_string(rec.frames.size()));
        return false;
      }
      // A change to any byte of the header or of any frame line makes this differ.
      if (Fnv1a(kFnvOffset, text.substr(0, lineStart)) != dataHash) {
        *error = "damaged: the file's content does not match the checksum in its trailer";
        return false;
      }
      // The trailer must be the file's last line.
      if (pos != text.size()) {
        *error = LineError(lineNumber + 1, "data after the trailer");
        return false;
      }
      ended = true;
      break;
    }
    FrameInput frame;
    std::string why;
    if (!ParseFrameLine(line, &frame, &why)) {
      *error = LineError(lineNumber, "frame " + std::to_string(rec.frames.size() + 1) + ": " + why);
      return false;
    }
    rec.frames.push_back(std::move(frame));
  }
  // For example, a file of only two complete lines ends inside its header.
  if (lineNumber < 4) {
    *error = "truncated: the file ends inside its header";
    return false;
  }
  if (!ended) {
    *error = "truncated: the file ends after " + std::to_string(rec.frames.size()) +
             " frames without its trailer (the recording was cut short)";
    return false;
  }
  // A trailer right after the header counts 0 frames and passes the count check, but is refused
  // here.
  if (rec.frames.empty()) {
    *error = "the recording holds no frame";
    return false;
  }
  *out = std::move(rec);
  return true;
}

// `out` is filled only when both the read and the parse succeed. Parsed fields are copied into
// strings, so nothing in `out` refers to `bytes`.
bool LoadRecording(const std::string& path, Recording* out, std::string* error) {
  std::vector<uint8_t> bytes;
  const zplatform::InputFileCheck check =
      zplatform::ReadInputFile(path.c_str(), kMaxRecordingFileBytes, &bytes);
  if (check.fault != zplatform::InputFault::None) {
    *error = path + ": " + zplatform::DescribeInputFault(check);
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string why;
  if (!ParseRecording(text, out, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace zreplay
