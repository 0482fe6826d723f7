// Win32 stand-in: the registry, as an in-process store. Tests set values through seam.h;
// at start the store is seeded from the file named by ZARVEK_REGISTRY, one value a line:
//   HKLM\Software\Direct3D\DisableMMX=dword:1
//   HKLM\Software\Some\Key\Name=string:text
// Lines starting with '#' and blank lines are ignored.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/seam.h"

namespace zplatform {
namespace {

// One stored value: its REG_ type and its raw bytes, which are the 4 bytes of the number for
// REG_DWORD or the text plus a terminating zero for REG_SZ.
struct Value {
  DWORD type;
  std::vector<BYTE> data;
};

// The whole store. Values are keyed by a lower-case full path such as "hklm\software\direct3d" and
// then by a lower-case name. The open map holds the path each open handle stands for; handles are
// numbered upward from nextHandle and never reused.
struct Registry {
  std::map<std::string, std::map<std::string, Value>> keys;  // lower-case path -> values
  std::map<uintptr_t, std::string> open;                     // handle -> key path
  uintptr_t nextHandle = 0x1000;
  bool seeded = false;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "hklm";
  if (root == HKEY_CURRENT_USER) return "hkcu";
  if (root == HKEY_CLASSES_ROOT) return "hkcr";
  return nullptr;
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "\\" + b;
}

void Seed(Registry& reg) {
  // seeded is set before loading because RegistryLoadFile stores through RegistrySetDword and
  // RegistrySetString, which call Store() again; set afterwards, that call would seed once more
  // and recurse without end.
  reg.seeded = true;
  if (const char* path = std::getenv("ZARVEK_REGISTRY")) RegistryLoadFile(path);
}

// Seeding happens on the first use of the store from any entry point, so ZARVEK_REGISTRY is read
// once and a later change to it has no effect.
Registry& Store() {
  static Registry reg;
  if (!reg.seeded) Seed(reg);
  return reg;
}

// The path a handle stands for: an open key, or one of the predefined roots.
bool PathOf(HKEY key, std::string* path) {
  // The predefined roots are recognized by value before the table of open handles is searched.
  if (const char* root = RootName(key)) {
    *path = root;
    return true;
  }
  auto it = Store().open.find(reinterpret_cast<uintptr_t>(key));
  if (it == Store().open.end()) return false;
  *path = it->second;
  return true;
}

// Scans every stored key; the appended backslash keeps "hklm\soft" from matching "hklm\software".
// A key whose values have all been deleted no longer exists.
bool KeyExists(const std::string& path) {
  // A key exists when it holds values or has sub-keys holding values.
  for (const auto& [name, values] : Store().keys)
    if (name == path || name.rfind(path + "\\", 0) == 0) return true;
  return false;
}

void Set(HKEY root, const std::string& key, const std::string& name, Value value) {
  const char* rootName = RootName(root);
  if (!rootName) return;
  // Path and name are lower-cased, so every lookup ignores case; an existing value of the same
  // name is replaced, whatever its type.
  Store().keys[Lower(Join(rootName, key))][Lower(name)] = std::move(value);
}

}  // namespace

void RegistrySetDword(HKEY root, const std::string& key, const std::string& name, DWORD value) {
  Value v{REG_DWORD, std::vector<BYTE>(4)};
  std::memcpy(v.data.data(), &value, 4);
  Set(root, key, name, std::move(v));
}

void RegistrySetString(HKEY root, const std::string& key, const std::string& name,
                       const std::string& value) {
  Value v{REG_SZ, std::vector<BYTE>(value.begin(), value.end())};
  v.data.push_back(0);
  Set(root, key, name, std::move(v));
}

void RegistryDeleteValue(HKEY root, const std::string& key, const std::string& name) {
  const char* rootName = RootName(root);
  if (!rootName) return;
  auto it = Store().keys.find(Lower(Join(rootName, key)));
  if (it == Store().keys.end()) return;
  it->second.erase(Lower(name));
  // Removing the last value drops the key entry, so RegOpenKeyA on it then fails unless a sub-key
  // still holds values.
  if (it->second.empty()) Store().keys.erase(it);
}

// Only the values go: open handles keep their paths, and queries through them return
// ERROR_FILE_NOT_FOUND.
void RegistryClear() { Store().keys.clear(); }

// Returns false only when the file cannot be opened; malformed lines, unknown roots and unknown
// type prefixes are skipped silently. Example: "HKLM\Software\Direct3D\DisableMMX=dword:1" splits
// at the first backslash (root "hklm") and at the last one before '=' (name "DisableMMX"), which
// leaves the key "Software\Direct3D".
bool RegistryLoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    const size_t firstSep = line.find('\\');
    // A line whose first backslash comes only after '=' has that backslash in its data, so it
    // names no root and is skipped.
    if (eq == std::string::npos || firstSep == std::string::npos || firstSep > eq) continue;
    const std::string full = line.substr(0, eq);
    const size_t lastSep = full.rfind('\\');
    const std::string rootName = Lower(full.substr(0, firstSep));
    // With a single backslash, as in "HKCU\Name=string:x", lastSep equals firstSep, so the key is
    // empty and the value is stored directly under the root.
    const std::string key =
        lastSep > firstSep ? full.substr(firstSep + 1, lastSep - firstSep - 1) : "";
    const std::string name = full.substr(lastSep + 1);
    const std::string data = line.substr(eq + 1);
    // Only HKLM and HKCU are accepted here, in short or long form; HKCR values can be set only
    // through the seam calls.
    HKEY root = rootName == "hklm" || rootName == "hkey_local_machine"  ? HKEY_LOCAL_MACHINE
                : rootName == "hkcu" || rootName == "hkey_current_user" ? HKEY_CURRENT_USER
                                                                        : nullptr;
    if (!root) continue;
    // strtoul with base 0 reads "0x10" as 16 and a number with a leading 0 as octal; text it
    // cannot parse gives 0.
    if (data.rfind("dword:", 0) == 0)
      RegistrySetDword(root, key, name,
                       static_cast<DWORD>(std::strtoul(data.c_str() + 6, nullptr, 0)));
    else if (data.rfind("string:", 0) == 0)
      RegistrySetString(root, key, name, data.substr(7));
  }
  return true;
}

}  // namespace zplatform

using namespace zplatform;

extern "C" {

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result) {
  // The result pointer is checked first, so a null result reports an invalid parameter even when
  // the handle is also bad.
  if (!result) return 87;  // ERROR_INVALID_PARAMETER
  std::string base;
  if (!PathOf(key, &base)) return ERROR_INVALID_HANDLE;
  const std::string path = Lower(Join(base, subKey ? subKey : ""));
  // A key that holds no values, directly or below it, cannot be opened.
  if (!KeyExists(path)) return ERROR_FILE_NOT_FOUND;
  const uintptr_t handle = Store().nextHandle++;
  Store().open[handle] = path;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  std::string path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  if (reserved || (data && !size)) return 87;  // ERROR_INVALID_PARAMETER
  auto keyIt = Store().keys.find(path);
  if (keyIt == Store().keys.end()) return ERROR_FILE_NOT_FOUND;
  auto valueIt = keyIt->second.find(Lower(name ? name : ""));
  if (valueIt == keyIt->second.end()) return ERROR_FILE_NOT_FOUND;
  const Value& value = valueIt->second;
  if (type) *type = value.type;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  // With no size pointer, only the type is reported.
  if (!size) return ERROR_SUCCESS;
  // A null data pointer with a size pointer asks for the size alone and succeeds. A buffer that is
  // too small gets ERROR_MORE_DATA and the needed size, and no bytes are copied into it.
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  // Closing a predefined root succeeds and changes nothing.
  if (RootName(key)) return ERROR_SUCCESS;
  return Store().open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                              : ERROR_INVALID_HANDLE;
}

}  // extern "C"
