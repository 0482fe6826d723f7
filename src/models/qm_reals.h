// Private to the QM reader (and its tests): the real operands of one keyword converted as a
// batch. A vertex line has eight; converting them together lets a processor with wide vector
// registers do all eight at once. Every variant gives, for each token it converts, the float
// ParseReal gives; the tokens it leaves go through ParseReal one by one.
#pragma once

#include <cstdint>

namespace qm {

constexpr int kMaxBatch = 8;

// Token i (i < n <= kMaxBatch) runs from base + byte i of `starts` to base + byte i of
// `ends`, inside the text from `textBegin` to `textEnd`. Converts the short plain decimals
// among them into out[i]; bit i of the result is set for each token converted. Nothing else
// of `out` is written.
using ConvertRealsFn = uint32_t (*)(const char* base, uint64_t starts, uint64_t ends, int n,
                                    const char* textBegin, const char* textEnd, float* out);

// The reference: one token at a time with ParseShortDecimal.
uint32_t ConvertRealsPlain(const char* base, uint64_t starts, uint64_t ends, int n,
                           const char* textBegin, const char* textEnd, float* out);

// Eight tokens in the lanes of AVX-512 registers; null when the processor lacks AVX-512
// (foundation, byte and word, double and quad word, vector length, conflict detection).
ConvertRealsFn ConvertRealsAvx512();

// Four tokens at a time in AVX2 registers; null when the processor lacks AVX2.
ConvertRealsFn ConvertRealsAvx2();

// The fastest the processor runs, chosen once.
ConvertRealsFn ConvertReals();

}  // namespace qm
