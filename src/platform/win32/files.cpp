// Win32 stand-in: files and read-only file mappings on POSIX descriptors and mmap.
// Handles are kernel objects of this module; CloseHandle releases either kind.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/win32/win32.h"

namespace {

// A HANDLE from this module points to one of these heap objects. The object owns `fd`. `size` is
// the file size read at open, or a mapping's size, and it is not updated afterwards.
struct KernelObject {
  enum Kind { kFile, kMapping } kind;
  int fd;
  uint64_t size;
};

struct Objects {
  std::mutex lock;
  // munmap needs the length, but UnmapViewOfFile receives only the base address.
  std::map<const void*, size_t> views;  // base -> length, for UnmapViewOfFile
};

Objects& Table() {
  static Objects objects;
  return objects;
}

// Both null and INVALID_HANDLE_VALUE mean no object. Any other value must be a handle this module
// created.
KernelObject* AsObject(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  return static_cast<KernelObject*>(h);
}

// Any errno not listed here maps to 31.
DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return 5;  // ERROR_ACCESS_DENIED
    case EEXIST:
      return 80;  // ERROR_FILE_EXISTS
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

}  // namespace

extern "C" {

// Share mode, security, attributes and template are ignored. Only CREATE_ALWAYS and CREATE_NEW
// create a file, with mode 0644. Every other disposition opens an existing file.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (!name) {
    SetLastError(87);  // ERROR_INVALID_PARAMETER
    return INVALID_HANDLE_VALUE;
  }
  // Write with read opens O_RDWR, write alone opens O_WRONLY, and anything else opens read-only.
  int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (disposition == CREATE_ALWAYS) flags |= O_CREAT | O_TRUNC;
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  // Opened without blocking, so that a FIFO without a writer cannot hold the caller; the
  // descriptor is made blocking again once open.
  const int fd = open(name, flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(5);  // ERROR_ACCESS_DENIED, as for a directory
    return INVALID_HANDLE_VALUE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // GetFileSize and CreateFileMappingA use this size snapshot.
  return new KernelObject{KernelObject::kFile, fd, static_cast<uint64_t>(st.st_size)};
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  KernelObject* obj = AsObject(file);
  if (!obj || obj->kind != KernelObject::kFile) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  // The 64-bit size is split into two halves. For example, 5 GiB (0x140000000) gives high 1 and
  // low 0x40000000.
  if (high) *high = static_cast<DWORD>(obj->size >> 32);
  return static_cast<DWORD>(obj->size);
}

// Only read-only mappings of file handles are supported, and the name is ignored. A maximum of 0
// means the whole file, and anything larger than the file is refused.
HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protect, DWORD maxHigh, DWORD maxLow, LPCSTR) {
  KernelObject* obj = AsObject(file);
  if (!obj || obj->kind != KernelObject::kFile || protect != PAGE_READONLY) {
    SetLastError(obj ? 87 : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(maxHigh) << 32) | maxLow;
  if (size == 0) size = obj->size;
  if (size == 0 || size > obj->size) {
    SetLastError(1006);  // ERROR_FILE_INVALID: an empty file cannot be mapped
    return nullptr;
  }
  // The duplicated descriptor makes the mapping independent of the file handle. Either handle can
  // then be closed first.
  const int fd = dup(obj->fd);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  return new KernelObject{KernelObject::kMapping, fd, size};
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
  KernelObject* obj = AsObject(mapping);
  if (!obj || obj->kind != KernelObject::kMapping || access != FILE_MAP_READ) {
    SetLastError(obj ? 87 : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  // The offset must be a multiple of the page size reported by sysconf.
  if (offset >= obj->size || offset % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) != 0) {
    SetLastError(87);
    return nullptr;
  }
  // Zero bytes means the view runs to the end. For example, a mapping of 10000 bytes at offset
  // 4096 gives 5904.
  const uint64_t length = bytes ? bytes : obj->size - offset;
  if (length > obj->size - offset) {
    SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY, as Windows reports a view past the end
    return nullptr;
  }
  // POSIX keeps a mapping valid after its descriptor is closed, so views outlive CloseHandle on
  // the mapping.
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, obj->fd, static_cast<off_t>(offset));
  if (base == MAP_FAILED) {
    SetLastError(8);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(Table().lock);
  Table().views[base] = length;
  return base;
}

// Only base addresses returned by MapViewOfFile are accepted. A pointer inside a view fails with
// 487.
BOOL UnmapViewOfFile(LPCVOID base) {
  std::lock_guard<std::mutex> guard(Table().lock);
  auto it = Table().views.find(base);
  if (it == Table().views.end()) {
    SetLastError(487);  // ERROR_INVALID_ADDRESS
    return FALSE;
  }
  munmap(const_cast<void*>(base), it->second);
  Table().views.erase(it);
  return TRUE;
}

// Closes whichever kind of object this is. Views already mapped stay registered until they are
// unmapped.
BOOL CloseHandle(HANDLE h) {
  KernelObject* obj = AsObject(h);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  close(obj->fd);
  delete obj;
  return TRUE;
}

}  // extern "C"
