// The plain batch conversion of real operands, and the choice of variant.
#include "models/qm_reals.h"

#include <string_view>

#include "models/qm_lex.h"

namespace qm {

uint32_t ConvertRealsPlain(const char* base, uint64_t starts, uint64_t ends, int n,
                           const char* /*textBegin*/, const char* textEnd, float* out) {
  uint32_t done = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned start = starts >> 8 * i & 0xFF;
    const std::string_view token(base + start, (ends >> 8 * i & 0xFF) - start);
    done |= static_cast<uint32_t>(ParseShortDecimal(token, textEnd, &out[i])) << i;
  }
  return done;
}

ConvertRealsFn ConvertReals() {
  for (const ConvertRealsFn wide : {ConvertRealsAvx512(), ConvertRealsAvx2()})
    if (wide != nullptr) return wide;
  return ConvertRealsPlain;
}

}  // namespace qm
