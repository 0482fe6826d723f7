// Win32 stand-in: the ANSI code page and the conversions between code pages and UTF-16
// (WideCharToMultiByte, MultiByteToWideChar), done with iconv. The text drawing of the
// GDI stand-in decodes its ANSI strings through the same converters.
#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/win32/gdi_internal.h"
#include "platform/win32/seam.h"

namespace zplatform {
namespace {

constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr char32_t kReplacement = 0xFFFD;

// strtoul reads leading decimal digits, so "932abc" gives 932. An unset, empty, zero or
// out-of-range value ("70000") falls back to 949.
UINT StartCodePage() {
  const char* env = std::getenv("ZARVEK_ACP");
  if (env && *env) {
    const unsigned long value = std::strtoul(env, nullptr, 10);
    if (value > 0 && value < 65536) return static_cast<UINT>(value);
  }
  return 949;
}

// The function-local static is initialised from the environment on first use. SetAnsiCodePage
// later overwrites the same slot.
UINT& AnsiCodePageSlot() {
  static UINT codePage = StartCodePage();
  return codePage;
}

// iconv's names for the Windows code pages; any other number is tried as "CP<n>".
struct CodePageName {
  UINT codePage;
  const char* name;
};
constexpr CodePageName kCodePageNames[] = {
    {949, "CP949"},   {932, "CP932"},   {936, "GBK"},          {950, "BIG5"},
    {1252, "CP1252"}, {20127, "ASCII"}, {28591, "ISO-8859-1"}, {65001, "UTF-8"},
};

// A number not in the table becomes, for example, 1251 → "CP1251". Whether iconv_open accepts that
// name decides whether the code page works at all.
std::string IconvName(UINT codePage) {
  for (const CodePageName& entry : kCodePageNames)
    if (entry.codePage == codePage) return entry.name;
  return "CP" + std::to_string(codePage);
}

UINT Resolve(UINT codePage) {
  // CP_ACP, CP_OEMCP (1) and CP_THREAD_ACP (3) all mean this system's ANSI code page.
  return codePage == CP_ACP || codePage == 1 || codePage == 3 ? AnsiCodePage() : codePage;
}

// iconv_open reports failure as (iconv_t)-1.
bool Valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

// One converter per code page and direction, opened on first use and kept until exit.
struct ConverterCache : std::map<std::pair<UINT, bool>, iconv_t> {
  ~ConverterCache() {
    for (auto& [key, cd] : *this)
      if (Valid(cd)) iconv_close(cd);
  }
};

// The converter goes from the code page to UTF-32LE when `toUnicode` is set, and the other way
// otherwise.
iconv_t Converter(UINT codePage, bool toUnicode) {
  static ConverterCache cache;
  const auto key = std::make_pair(codePage, toUnicode);
  auto it = cache.find(key);
  if (it == cache.end()) {
    const std::string name = IconvName(codePage);
    iconv_t cd =
        toUnicode ? iconv_open("UTF-32LE", name.c_str()) : iconv_open(name.c_str(), "UTF-32LE");
    // A failed open is cached as well, so later calls for that code page get the same invalid
    // handle without retrying.
    it = cache.emplace(key, cd).first;
  }
  // The conversion state is reset so that shift state left by an earlier call does not carry into
  // this one.
  if (Valid(it->second)) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
  return it->second;
}

}  // namespace

void SetAnsiCodePage(UINT codePage) { AnsiCodePageSlot() = codePage; }
UINT AnsiCodePage() { return AnsiCodePageSlot(); }

// UTF-16 to code points; a lone surrogate becomes U+FFFD.
void DecodeUtf16(const WCHAR* s, size_t n, std::vector<char32_t>& out) {
  out.clear();
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = s[i];
    // A high surrogate followed by a low one forms one code point. For example, D83D DE00 →
    // 0x10000 + (0x3D<<10) + 0x200 = U+1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      out.push_back(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      out.push_back(kReplacement);
    } else {
      out.push_back(c);
    }
  }
}

// Returns false only when no converter opens, and only if a non-ASCII byte is present. Undecodable
// bytes become U+FFFD instead of failing.
bool DecodeCodePage(UINT codePage, const char* bytes, size_t n, std::vector<char32_t>& out) {
  out.clear();
  out.reserve(n);
  size_t i = 0;
  // Every code page served here keeps ASCII as itself, so plain text needs no iconv.
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) out.push_back(bytes[i++]);
  if (i == n) return true;
  iconv_t cd = Converter(Resolve(codePage), true);
  if (!Valid(cd)) return false;
  // Output is taken in chunks of 256 code points. E2BIG only means the chunk filled up, so the
  // loop appends it and continues.
  char32_t chunk[256];
  char* in = const_cast<char*>(bytes + i);
  size_t inLeft = n - i;
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(chunk);
    size_t outLeft = sizeof(chunk);
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // The bytes iconv wrote, divided by four, give the number of code points produced.
    out.insert(out.end(), chunk, chunk + (sizeof(chunk) - outLeft) / sizeof(char32_t));
    // One byte is skipped per U+FFFD, and the state is reset before continuing. A lead byte cut
    // off at the end yields U+FFFD, and then the loop ends.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte that starts no character, or a character cut off at the end.
      out.push_back(kReplacement);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

}  // namespace zplatform

using namespace zplatform;

extern "C" {

// `flags` is not read. Returns the number of bytes written, or the number needed when cbMulti is
// 0. With cchWide == -1 that count includes the terminating zero.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWide, LPSTR multi,
                        int cbMulti, LPCSTR defaultChar, LPBOOL usedDefault) {
  if (!wide || cchWide == 0 || cchWide < -1 || cbMulti < 0 || (!multi && cbMulti > 0) ||
      (multi && static_cast<const void*>(multi) == static_cast<const void*>(wide))) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  size_t n = 0;
  if (cchWide == -1) {
    while (wide[n]) ++n;
    ++n;  // the terminating zero is converted too
  } else {
    n = static_cast<size_t>(cchWide);
  }
  // The converter is opened before any input is looked at, so an unknown code page fails even for
  // pure ASCII text.
  iconv_t cd = Converter(Resolve(codePage), false);
  if (!Valid(cd)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::vector<char32_t> points;
  DecodeUtf16(wide, n, points);
  // Only the first byte of `defaultChar` is used.
  const char fallback = defaultChar ? defaultChar[0] : '?';
  if (usedDefault) *usedDefault = FALSE;

  size_t written = 0;
  for (char32_t c : points) {
    char bytes[8];
    size_t count = 0;
    // ASCII is copied directly, on the same assumption DecodeCodePage makes.
    if (c < 0x80) {
      bytes[0] = static_cast<char>(c);
      count = 1;
    } else {
      char* in = reinterpret_cast<char*>(&c);
      size_t inLeft = sizeof(c);
      char* out = bytes;
      size_t outLeft = sizeof(bytes);
      // Each code point is converted from a reset state. Any code point the code page cannot
      // represent becomes the fallback byte and sets *usedDefault.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
        bytes[0] = fallback;
        count = 1;
        if (usedDefault) *usedDefault = TRUE;
      } else {
        count = sizeof(bytes) - outLeft;
      }
    }
    // With cbMulti 0 nothing is stored; the loop only counts.
    if (cbMulti > 0) {
      // On overflow the call fails, but bytes already copied stay in `multi`.
      if (written + count > static_cast<size_t>(cbMulti)) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
      }
      std::memcpy(multi + written, bytes, count);
    }
    written += count;
  }
  return static_cast<int>(written);
}

// `flags` is not read. Malformed input decodes to U+FFFD instead of failing, and the return is the
// number of UTF-16 units, or the number needed when cchWide is 0.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multi, int cbMulti, LPWSTR wide,
                        int cchWide) {
  if (!multi || cbMulti == 0 || cbMulti < -1 || cchWide < 0 || (!wide && cchWide > 0)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  // A length of -1 counts the terminating zero. That zero is ASCII, so it is copied directly to
  // the output.
  const size_t n = cbMulti == -1 ? std::strlen(multi) + 1 : static_cast<size_t>(cbMulti);
  std::vector<char32_t> points;
  // This fails only for an unknown code page with non-ASCII input. All-ASCII text succeeds
  // whatever the code page.
  if (!DecodeCodePage(codePage, multi, n, points)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  size_t written = 0;
  for (char32_t c : points) {
    WCHAR units[2];
    size_t count = 1;
    // Code points above 0xFFFF are split into a surrogate pair. For example, U+1F600: 0xF600>>10 =
    // 0x3D gives D83D, and 0xF600&0x3FF = 0x200 gives DE00.
    if (c >= 0x10000) {
      units[0] = static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
      units[1] = static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
      count = 2;
    } else {
      units[0] = static_cast<WCHAR>(c);
    }
    // With cchWide 0 nothing is stored, and only the needed count is returned.
    if (cchWide > 0) {
      if (written + count > static_cast<size_t>(cchWide)) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
      }
      std::memcpy(wide + written, units, count * sizeof(WCHAR));
    }
    written += count;
  }
  return static_cast<int>(written);
}

}  // extern "C"
