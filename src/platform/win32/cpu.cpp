// The processor's instruction-set level, read once through the compiler's processor query
// (which also checks that the system saves the wide registers), and the cap for tests.
#include "platform/win32/cpu.h"

#include <algorithm>
#include <atomic>

namespace zplatform {
namespace {

Isa ReadProcessorIsa() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse2")) return Isa::kPlain;
  if (!__builtin_cpu_supports("sse3") || !__builtin_cpu_supports("ssse3")) return Isa::kSse2;
  if (!__builtin_cpu_supports("avx") || !__builtin_cpu_supports("avx2") ||
      !__builtin_cpu_supports("fma"))
    return Isa::kSsse3;
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
      !__builtin_cpu_supports("avx512dq") || !__builtin_cpu_supports("avx512vl") ||
      !__builtin_cpu_supports("avx512cd"))
    return Isa::kAvx2;
  return Isa::kAvx512;
#else
  return Isa::kPlain;
#endif
}

std::atomic<Isa> gCap{Isa::kAvx512};

}  // namespace

Isa ProcessorIsa() {
  static const Isa isa = ReadProcessorIsa();
  return isa;
}

Isa UsableIsa() { return std::min(ProcessorIsa(), gCap.load(std::memory_order_relaxed)); }

void CapIsa(Isa widest) { gCap.store(widest, std::memory_order_relaxed); }

}  // namespace zplatform
