// GDI stand-in: the row painters of DrawText, a plain variant and an SSE2 one that handles
// four or eight pixels at a time where it can.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/win32/gdi_internal.h"

namespace zplatform {

uint32_t BlendCoverage(uint32_t dst, uint32_t src, uint32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = (dst >> shift) & 0xFF, s = (src >> shift) & 0xFF;
    const int v = d + ((s - d) * static_cast<int>(a) + (s >= d ? 127 : -127)) / 255;
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

void CoverageRamp::For(uint32_t bk, uint32_t fg) {
  if (built && bk == background && fg == text) return;
  background = bk;
  text = fg;
  grey = true;
  for (uint32_t a = 0; a < 256; ++a) {
    colour[a] = BlendCoverage(bk, fg, a);
    grey &= colour[a] == a * 0x010101u;
  }
  built = true;
}

namespace {

void FillPlain(uint32_t* p, int n, uint32_t value) {
  for (int i = 0; i < n; ++i) p[i] = value;
}

// Whether the eight coverage bytes at `cover` are all zero.
bool NoCoverage(const uint8_t* cover) {
  uint64_t eight;
  std::memcpy(&eight, cover, sizeof eight);
  return eight == 0;
}

// Up to eight pixels the plain way: all on background take the ramp's colours without a
// test each (the ramp's colour at coverage 0 is the background itself), others blend.
void CoverEight(uint32_t* row, const uint8_t* cover, int m, const CoverageRamp& ramp) {
  bool onBackground = true;
  for (int k = 0; k < m; ++k) onBackground &= row[k] == ramp.background;
  if (onBackground) {
    for (int k = 0; k < m; ++k) row[k] = ramp.colour[cover[k]];
    return;
  }
  for (int k = 0; k < m; ++k) {
    const uint32_t a = cover[k];
    if (a == 0) continue;
    row[k] = row[k] == ramp.background ? ramp.colour[a] : BlendCoverage(row[k], ramp.text, a);
  }
}

// Runs of eight uncovered pixels are passed over whole.
void CoveragePlain(uint32_t* row, const uint8_t* cover, int n, const CoverageRamp& ramp) {
  for (int i = 0; i < n; i += 8) {
    const int m = std::min(8, n - i);
    if (m == 8 && NoCoverage(cover + i)) continue;
    CoverEight(row + i, cover + i, m, ramp);
  }
}

#if defined(__SSE2__)
void FillSse2(uint32_t* p, int n, uint32_t value) {
  int i = 0;
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
  FillPlain(p + i, n - i, value);
}

// As the plain one, and eight pixels all on the background of a grey ramp at once: there
// the ramp's colour is the coverage spread over the three channels.
void CoverageSse2(uint32_t* row, const uint8_t* cover, int n, const CoverageRamp& ramp) {
  const __m128i bk = _mm_set1_epi32(static_cast<int>(ramp.background));
  for (int i = 0; i < n; i += 8) {
    const int m = std::min(8, n - i);
    if (m == 8 && NoCoverage(cover + i)) continue;
    if (m == 8 && ramp.grey) {
      auto* p = reinterpret_cast<__m128i*>(row + i);
      const __m128i lo = _mm_loadu_si128(p), hi = _mm_loadu_si128(p + 1);
      if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(lo, bk), _mm_cmpeq_epi32(hi, bk))) ==
          0xFFFF) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + i));
        const __m128i words = _mm_unpacklo_epi8(bytes, zero);
        auto spread = [](__m128i c) {
          return _mm_or_si128(_mm_or_si128(c, _mm_slli_epi32(c, 8)), _mm_slli_epi32(c, 16));
        };
        _mm_storeu_si128(p, spread(_mm_unpacklo_epi16(words, zero)));
        _mm_storeu_si128(p + 1, spread(_mm_unpackhi_epi16(words, zero)));
        continue;
      }
    }
    CoverEight(row + i, cover + i, m, ramp);
  }
}
#endif

}  // namespace

GdiRows GdiRowsFor(Isa isa) {
  if (!IsaUsable(isa)) return {nullptr, nullptr};
  switch (isa) {
    case Isa::kPlain:
      return {FillPlain, CoveragePlain};
#if defined(__SSE2__)
    case Isa::kSse2:
      return {FillSse2, CoverageSse2};
#endif
    default:
      return {nullptr, nullptr};
  }
}

GdiRows ChooseGdiRows() {
  for (int isa = static_cast<int>(UsableIsa()); isa > 0; --isa) {
    const GdiRows rows = GdiRowsFor(static_cast<Isa>(isa));
    if (rows.fill) return rows;
  }
  return GdiRowsFor(Isa::kPlain);
}

}  // namespace zplatform
