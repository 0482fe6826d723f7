// Registry store, version and processor answers, and read-only file mapping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/win32/seam.h"

namespace {

// Reports the open's result through status and returns 0 when the key cannot be opened; otherwise
// status holds the query's result, and the key is closed before the value is returned.
DWORD ReadDword(const char* name, LONG* status, DWORD* type) {
  HKEY key;
  *status = RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Direct3D", &key);
  if (*status != ERROR_SUCCESS) return 0;
  // size tells the query that the buffer holds four bytes.
  DWORD value = 0, size = sizeof(value);
  *status = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

TEST(RegistryTest, ValuesRoundTripAndAbsentKeysFail) {
  // The store is emptied first, so the first read must find no value.
  zplatform::RegistryClear();
  LONG status;
  DWORD type = 0;
  ReadDword("DisableMMX", &status, &type);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);

  zplatform::RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableMMX", 1);
  EXPECT_EQ(ReadDword("disablemmx", &status, &type), 1u);  // names are case-insensitive
  EXPECT_EQ(status, ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

  zplatform::RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableD3DXPSGP", "1");
  HKEY key;
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Direct3D", &key), ERROR_SUCCESS);
  // A one-byte buffer is too small for the string "1". The query answers ERROR_MORE_DATA and sets
  // size to 2: the character and its terminating zero.
  DWORD small = 0, size = 1;
  EXPECT_EQ(RegQueryValueExA(key, "DisableD3DXPSGP", nullptr, &type,
                             reinterpret_cast<BYTE*>(&small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  RegCloseKey(key);
  // After the first close the handle is no longer valid, so closing it again fails.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  zplatform::RegistryDeleteValue(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableMMX");
  ReadDword("DisableMMX", &status, &type);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
  zplatform::RegistryClear();
}

TEST(RegistryTest, LoadsSeedFile) {
  zplatform::RegistryClear();
  // The process id in the name keeps concurrent runs from writing the same file.
  const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-registry.txt";
  // The seed holds a comment line, a blank line and a malformed line. Loading still succeeds, and
  // the dword line alone sets DisableMMX to 2.
  std::ofstream(path) << "# seed\nHKLM\\Software\\Direct3D\\DisableMMX=dword:0x2\n\nbad line\n";
  ASSERT_TRUE(zplatform::RegistryLoadFile(path));
  LONG status;
  DWORD type;
  EXPECT_EQ(ReadDword("DisableMMX", &status, &type), 2u);
  zplatform::RegistryClear();
}

TEST(SystemTest, VersionAndProcessorOverrides) {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  // The fields are structure size, major 4, minor 10, build 1373 and platform id. GetVersionExA
  // answers with them until the override is reset with nullptr.
  OSVERSIONINFOA nine = {sizeof(nine), 4, 10, 1373, VER_PLATFORM_WIN32_WINDOWS, {}};
  zplatform::OverrideVersion(&nine);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(info.dwBuildNumber, 1373u);
  zplatform::OverrideVersion(nullptr);
  // After the reset, a structure size of 10 (smaller than the structure) is refused.
  info.dwOSVersionInfoSize = 10;
  EXPECT_FALSE(GetVersionExA(&info));

  EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));  // x86-64 baseline
  // 0 makes the feature read as absent; -1 below brings back the answer seen before the override.
  zplatform::OverrideProcessorFeature(PF_XMMI64_INSTRUCTIONS_AVAILABLE, 0);
  EXPECT_FALSE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
  zplatform::OverrideProcessorFeature(PF_XMMI64_INSTRUCTIONS_AVAILABLE, -1);
  EXPECT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
}

TEST(FileMappingTest, MapsWholeFileReadOnlyAndRefusesEmptyOrMissing) {
  const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-mapped.bin";
  // Thirteen bytes are written, the length that GetFileSize and memcmp check below.
  std::ofstream(path, std::ios::binary) << "hello mapping";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 13u);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, "hello mapping", 13), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The view is already unmapped, so a second unmap of the same pointer fails.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));

  // Opening a missing file gives INVALID_HANDLE_VALUE and sets the last error to
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(
      CreateFileA((path + ".missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const std::string empty = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-empty.bin";
  // Creates a zero-length file, whose mapping must be refused.
  std::ofstream(empty, std::ios::binary).flush();
  file = CreateFileA(empty.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  CloseHandle(file);
  // The test expects no module named d3d8.dll to be loaded here, nor one to be loadable.
  EXPECT_EQ(GetModuleHandleA("d3d8.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("d3d8.dll"), nullptr);
}

}  // namespace
