// The processor's instruction sets as every variant chooser sees them: read from the
// processor once, less any cap set for tests (which compare each variant with the plain
// code) and tools. Choosers ask each time they pick, so a cap takes effect at once.
#pragma once

#include <cstdint>

namespace zplatform {

// Instruction-set levels, each including those before it.
enum class Isa : uint8_t {
  kPlain,   // no vector instructions: the plain loops only
  kSse2,    // SSE and SSE2
  kSsse3,   // SSE3 and SSSE3
  kAvx2,    // AVX, AVX2 and FMA, with the system saving the 256-bit registers
  kAvx512,  // AVX-512 F, BW, DQ, VL and CD, with the system saving the 512-bit registers
};

// The widest level the processor offers, read once.
Isa ProcessorIsa();
// The widest level choosers may pick: ProcessorIsa() within the cap.
Isa UsableIsa();
// Whether choosers may pick code of this level.
inline bool IsaUsable(Isa isa) { return isa <= UsableIsa(); }
// Lets choosers pick nothing wider than `widest` from now on (Isa::kAvx512 lifts the cap).
void CapIsa(Isa widest);

}  // namespace zplatform
