// The row painters of DrawText: every variant the processor runs against the plain one,
// over rows of every length around the vector widths, with coverage runs, background and
// painted pixels mixed, for grey and coloured ramps; and the choice within a cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/cpu.h"
#include "platform/win32/gdi_internal.h"

namespace {

using zplatform::Isa;

// The levels are listed in ascending order, which ChoiceKeepsWithinTheCap relies on: the
// comparison isa > cap uses the enum order, and the last non-null entry seen at or below the cap
// is taken as the widest.
constexpr Isa kLevels[] = {Isa::kPlain, Isa::kSse2, Isa::kSsse3, Isa::kAvx2, Isa::kAvx512};

// A deterministic pseudo-random source, so every run sees the same rows. Each level starts from
// the same seed, so each level sees the same sequence of rows.
struct Noise {
  uint32_t state;
  uint32_t Next() {
    // A linear congruential step with unsigned wraparound modulo 2^32. The shift drops the 8 low
    // bits, which cycle quickly, and leaves 24 bits.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

TEST(GdiRows, FillMatchesThePlainRow) {
  const zplatform::GdiRows plain = zplatform::GdiRowsFor(Isa::kPlain);
  ASSERT_NE(plain.fill, nullptr);
  for (Isa isa : kLevels) {
    const zplatform::GdiRows rows = zplatform::GdiRowsFor(isa);
    if (!rows.fill) continue;
    SCOPED_TRACE(static_cast<int>(isa));
    for (int n = 0; n <= 21; ++n) {
      // There is one guard word before the row and two after it, since the row is written from
      // index 1 for n words. Any write outside the row changes a guard away from 0x12345678.
      std::vector<uint32_t> want(size_t(n) + 3, 0x12345678u), got = want;
      plain.fill(want.data() + 1, n, 0x00ABCDEFu);
      rows.fill(got.data() + 1, n, 0x00ABCDEFu);
      EXPECT_EQ(got, want) << n;
      // Only the plain row's guards are checked here; the other row's guards are covered because
      // got must equal want as a whole.
      EXPECT_EQ(want.front(), 0x12345678u);
      EXPECT_EQ(want[size_t(n) + 1], 0x12345678u);
    }
  }
}

TEST(GdiRows, CoverageMatchesThePlainRow) {
  const zplatform::GdiRows plain = zplatform::GdiRowsFor(Isa::kPlain);
  ASSERT_NE(plain.coverage, nullptr);
  const struct {
    const char* name;
    uint32_t background, text;
  } ramps[] = {
      {"white on black (grey)", 0x000000, 0xFFFFFF},
      {"black on white", 0xFFFFFF, 0x000000},
      {"colour on colour", 0x203040, 0xF0A010},
  };
  for (const auto& rc : ramps) {
    zplatform::CoverageRamp ramp;
    ramp.For(rc.background, rc.text);
    for (Isa isa : kLevels) {
      const zplatform::GdiRows rows = zplatform::GdiRowsFor(isa);
      if (!rows.coverage) continue;
      SCOPED_TRACE(std::string(rc.name) + " isa " + std::to_string(static_cast<int>(isa)));
      Noise noise{7};
      for (int n = 0; n <= 40; ++n) {
        for (int trial = 0; trial < 8; ++trial) {
          // Both buffers carry 8 spare entries past n, as the plain coverage test below also gives
          // its cover array. The spare cover bytes stay zero.
          std::vector<uint8_t> cover(size_t(n) + 8);
          std::vector<uint32_t> row(size_t(n) + 8, rc.background);
          for (int i = 0; i < n; ++i) {
            const uint32_t r = noise.Next();
            // Runs of no coverage, full coverage and partial coverage.
            cover[size_t(i)] = (r & 3) == 0 ? 0 : ((r & 3) == 1 ? 255 : uint8_t(r >> 4));
            // Some pixels already painted by an overlapping glyph (on some trials none).
            if (trial & 1 && (r >> 12) % 5 == 0) row[size_t(i)] = noise.Next() & 0xFFFFFF;
          }
          // With every cover byte zero, even a painter that takes a shortcut for this case must
          // leave the row exactly as the plain one does.
          if (trial == 2) std::fill(cover.begin(), cover.end(), 0);
          std::vector<uint32_t> want = row, got = row;
          plain.coverage(want.data(), cover.data(), n, ramp);
          rows.coverage(got.data(), cover.data(), n, ramp);
          // ASSERT stops the test at the first differing row rather than reporting every later
          // length.
          ASSERT_EQ(got, want) << "n " << n << " trial " << trial;
        }
      }
    }
  }
}

TEST(GdiRows, PlainCoverageTakesTheRampOnBackgroundAndBlendsElsewhere) {
  zplatform::CoverageRamp ramp;
  ramp.For(0x000000, 0xFFFFFF);
  EXPECT_TRUE(ramp.grey);
  std::vector<uint32_t> row = {0x000000, 0x000000, 0x404040, 0x000000};
  const uint8_t cover[4 + 8] = {0, 128, 255, 64};
  zplatform::GdiRowsFor(Isa::kPlain).coverage(row.data(), cover, 4, ramp);
  EXPECT_EQ(row[0], 0x000000u);
  // For white text on black, the ramp level equals the cover byte: a cover of 128 gives 0x80 in
  // each channel.
  EXPECT_EQ(row[1], 0x808080u);
  EXPECT_EQ(row[2], 0xFFFFFFu);  // painted before, blended to full text colour
  // Row[3] is still background, so the ramp applies: a cover of 64 gives 0x40 in each channel.
  EXPECT_EQ(row[3], 0x404040u);
}

TEST(GdiRows, ChoiceKeepsWithinTheCap) {
  for (Isa cap : kLevels) {
    SCOPED_TRACE(static_cast<int>(cap));
    // CapIsa sets a global limit that GdiRowsFor and ChooseGdiRows both obey. The limit is put
    // back to the top level at the end, so later tests see every level.
    zplatform::CapIsa(cap);
    zplatform::GdiRows widest = zplatform::GdiRowsFor(Isa::kPlain);
    for (Isa isa : kLevels) {
      const zplatform::GdiRows rows = zplatform::GdiRowsFor(isa);
      if (isa > cap) {
        // Above the cap, a level must offer no painter at all.
        EXPECT_EQ(rows.fill, nullptr);
      } else if (rows.fill) {
        widest = rows;
      }
    }
    const zplatform::GdiRows chosen = zplatform::ChooseGdiRows();
    // The choice is compared by function pointer, so it must be the very entry of the widest level
    // allowed.
    EXPECT_EQ(chosen.fill, widest.fill);
    EXPECT_EQ(chosen.coverage, widest.coverage);
  }
  zplatform::CapIsa(Isa::kAvx512);
}

}  // namespace
