// Parsing of the capture tool's key scripts.
#include "key_script.h"

#include <strings.h>

#include <cctype>
#include <sstream>

#include "platform/win32/win32.h"

namespace {

// A key name longer than one character and its virtual-key code, matched case-insensitively.
struct NamedKey {
  const char* name;
  int vk;
};

constexpr NamedKey kNamedKeys[] = {
    {"left", VK_LEFT},    {"right", VK_RIGHT},  {"up", VK_UP},        {"down", VK_DOWN},
    {"tab", VK_TAB},      {"space", VK_SPACE},  {"enter", VK_RETURN}, {"esc", VK_ESCAPE},
    {"num0", VK_NUMPAD0}, {"num1", VK_NUMPAD1}, {"num2", VK_NUMPAD2}, {"num3", VK_NUMPAD3},
    {"num4", VK_NUMPAD4}, {"num5", VK_NUMPAD5}, {"num6", VK_NUMPAD6}, {"num7", VK_NUMPAD7},
    {"num8", VK_NUMPAD8}, {"num9", VK_NUMPAD9},
};

bool ParseUnsigned(const std::string& word, unsigned* out) {
  // Digits only, and at most 9 of them, so stoul cannot throw and the value, at most 999999999,
  // fits an unsigned. Signs, spaces and an empty word fail.
  if (word.empty() || word.size() > 9) return false;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *out = static_cast<unsigned>(std::stoul(word));
  return true;
}

bool ParseItem(const std::string& item, KeyHold* hold, std::string* error) {
  std::istringstream in(item);
  std::vector<std::string> w;
  // Splitting on whitespace makes spacing free: "at  frame 5 hold F3" is 5 words. The separators
  // ';' and newline never reach this function.
  for (std::string word; in >> word;) w.push_back(word);
  auto is = [&](size_t i, const char* text) {
    return i < w.size() && strcasecmp(w[i].c_str(), text) == 0;
  };
  // Only 5 words (no duration) or 8 words (with "for D frames") are accepted, and the keywords are
  // case-insensitive.
  if (!(w.size() == 5 || w.size() == 8) || !is(0, "at") || !is(1, "frame") || !is(3, "hold")) {
    *error = "expected \"at frame N hold KEY [for D frames]\": \"" + item + "\"";
    return false;
  }
  if (!ParseUnsigned(w[2], &hold->startFrame) || hold->startFrame == 0) {
    *error = "bad frame number \"" + w[2] + "\" (frames count from 1)";
    return false;
  }
  hold->vk = VirtualKeyFromName(w[4]);
  if (hold->vk < 0) {
    *error = "unknown key \"" + w[4] + "\"";
    return false;
  }
  // Without a duration, the key is held for exactly one frame.
  hold->frames = 1;
  if (w.size() == 8) {
    // Either unit word is accepted for any D, so "for 1 frames" and "for 2 frame" both parse.
    if (!is(5, "for") || !(is(7, "frame") || is(7, "frames")) ||
        !ParseUnsigned(w[6], &hold->frames) || hold->frames == 0) {
      *error = "expected \"for D frames\" with D at least 1: \"" + item + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

int VirtualKeyFromName(const std::string& name) {
  // A single letter or digit maps to its uppercase character, which is its virtual-key code: "a"
  // gives 'A' and "7" gives '7'.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0]));
  // F1 to F12 go by number, so "f3" gives VK_F1 + 2 and "F01" reads as F1. "F13" and "F0" fall
  // through to the table, match nothing there, and give -1.
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    unsigned n;
    if (ParseUnsigned(name.substr(1), &n) && n >= 1 && n <= 12)
      return VK_F1 + static_cast<int>(n) - 1;
  }
  for (const NamedKey& key : kNamedKeys)
    if (strcasecmp(key.name, name.c_str()) == 0) return key.vk;
  return -1;
}

bool ParseKeyScript(const std::string& text, std::vector<KeyHold>* holds, std::string* error) {
  std::string item;
  // Parses the text collected so far and skips it when blank, so empty items from ";;" or a
  // trailing newline are allowed. A good or blank item is cleared before the next character is
  // added.
  auto flush = [&]() {
    bool blank = item.find_first_not_of(" \t\r") == std::string::npos;
    if (!blank) {
      KeyHold hold;
      if (!ParseItem(item, &hold, error)) return false;
      holds->push_back(hold);
    }
    item.clear();
    return true;
  };
  for (char c : text) {
    if (c == ';' || c == '\n') {
      if (!flush()) return false;
    } else {
      item += c;
    }
  }
  // The text after the last separator is an item too, so a script need not end with ';' or a
  // newline.
  return flush();
}
