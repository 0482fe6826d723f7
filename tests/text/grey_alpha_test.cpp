// The grey-to-alpha row of the glyph tiles: every variant the processor runs against the
// plain one, at every row length around the vector widths and in place, and the choice
// within a cap on the instruction sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/win32/cpu.h"
#include "text/text_internal.h"

namespace {

using zplatform::Isa;

constexpr Isa kLevels[] = {Isa::kPlain, Isa::kSse2, Isa::kSsse3, Isa::kAvx2, Isa::kAvx512};

std::vector<DWORD> Noise(size_t n, uint32_t seed) {
  std::vector<DWORD> v(n);
  for (DWORD& p : v) {
    seed = seed * 1664525u + 1013904223u;
    p = seed;
  }
  return v;
}

TEST(GreyToAlpha, EveryVariantMatchesThePlainRow) {
  int variants = 0;
  for (Isa isa : kLevels) {
    const ztext::GreyRowFn row = ztext::GreyRowToAlphaFor(isa);
    if (!row) continue;
    ++variants;
    SCOPED_TRACE(static_cast<int>(isa));
    for (UINT n = 0; n <= 41; ++n) {
      const std::vector<DWORD> from = Noise(n + 2, n);
      // Past the row's end the target keeps what it held.
      std::vector<DWORD> want(n + 2, 0xDEADBEEFu), got = want;
      ztext::GreyRowToAlphaPlain(want.data(), from.data(), n);
      row(got.data(), from.data(), n);
      EXPECT_EQ(got, want) << n;
      for (UINT x = 0; x < n; ++x) EXPECT_EQ(want[x], (from[x] << 24) | 0x00FFFFFFu);
      std::vector<DWORD> inPlace = from;
      row(inPlace.data(), inPlace.data(), n);
      for (UINT x = 0; x < n; ++x) EXPECT_EQ(inPlace[x], want[x]);
    }
  }
  EXPECT_GE(variants, 1);
}

TEST(GreyToAlpha, ChoiceKeepsWithinTheCap) {
  for (Isa cap : kLevels) {
    SCOPED_TRACE(static_cast<int>(cap));
    zplatform::CapIsa(cap);
    const ztext::GreyRowFn chosen = ztext::ChooseGreyRowToAlpha();
    // The chosen one is the widest variant at or below the cap.
    ztext::GreyRowFn widest = ztext::GreyRowToAlphaPlain;
    for (Isa isa : kLevels)
      if (isa <= cap)
        if (ztext::GreyRowFn row = ztext::GreyRowToAlphaFor(isa)) widest = row;
    EXPECT_EQ(chosen, widest);
    for (Isa isa : kLevels) {
      if (isa > cap) {
        EXPECT_EQ(ztext::GreyRowToAlphaFor(isa), nullptr);
      }
    }
  }
  zplatform::CapIsa(Isa::kAvx512);
  EXPECT_EQ(ztext::GreyRowToAlphaFor(Isa::kPlain), ztext::GreyRowToAlphaPlain);
}

}  // namespace
