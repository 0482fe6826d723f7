// The plain batch conversion of real operands, and the choice of variant.
#include "models/qm_reals.h"

#include "models/qm_lex.h"

namespace qm {

uint32_t ConvertRealsPlain(const std::string_view* tokens, int n, const char* textBegin,
                           const char* textEnd, float* out) {
  uint32_t done = 0;
  for (int i = 0; i < n; ++i)
    done |= static_cast<uint32_t>(ParseShortDecimal(tokens[i], textEnd, &out[i])) << i;
  return done;
}

ConvertRealsFn ConvertReals() {
  static const ConvertRealsFn chosen = [] {
    const ConvertRealsFn wide = ConvertRealsAvx512();
    return wide != nullptr ? wide : ConvertRealsPlain;
  }();
  return chosen;
}

}  // namespace qm
