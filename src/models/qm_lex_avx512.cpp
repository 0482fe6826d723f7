// White space classified a 64-byte block to a register with AVX-512: two byte compares into
// one mask, which is the block's word of bits.
#include <immintrin.h>

#include "models/qm_lex.h"
#include "platform/win32/cpu.h"

namespace qm {
namespace {

__attribute__((target("avx512f,avx512bw"))) void SpaceBitsWide(const char* p, size_t blocks,
                                                               uint64_t* out) {
  const __m512i tab = _mm512_set1_epi8('\t');
  const __m512i controls = _mm512_set1_epi8(5);  // tab, new line, vertical tab, form feed, return
  const __m512i blank = _mm512_set1_epi8(' ');
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    const __m512i v = _mm512_loadu_si512(p);
    out[b] = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, tab), controls) |
             _mm512_cmpeq_epi8_mask(v, blank);
  }
}

}  // namespace

SpaceBitsFn SpaceBitsAvx512() {
  return zplatform::IsaUsable(zplatform::Isa::kAvx512) ? SpaceBitsWide : nullptr;
}

}  // namespace qm
