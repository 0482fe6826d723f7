// The QM reader's token scan against a byte-at-a-time split, and the quick conversions of
// real operands (one token at a time, and every batch variant the processor runs) against the
// general conversion, bit for bit.
#include "models/qm_lex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "models/qm_reals.h"
#include "platform/win32/cpu.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The "%s" split, one byte at a time.
std::vector<std::string_view> SplitPlainly(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

std::vector<std::string_view> Scan(std::string_view text) {
  std::vector<std::string_view> tokens;
  qm::TokenScan scan(text);
  std::string_view token;
  while (scan.Next(&token)) tokens.push_back(token);
  EXPECT_FALSE(scan.Next(&token)) << "the end of the text stays the end";
  return tokens;
}

// The scan gives the tokens themselves (same bytes of the same text), not copies.
void ExpectScanAsSplit(const std::string& text) {
  const std::vector<std::string_view> expected = SplitPlainly(text);
  const std::vector<std::string_view> got = Scan(text);
  ASSERT_EQ(got.size(), expected.size()) << "text of " << text.size() << " bytes";
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].data(), expected[i].data()) << "token " << i;
    EXPECT_EQ(got[i].size(), expected[i].size()) << "token " << i;
  }
}

// Sizes at and around the 64-byte blocks and the 2 KB stretches the scan classifies at once.
TEST(TokenScan, TokensAtEveryBoundary) {
  constexpr size_t kBlock = qm::TokenScan::kBlock;
  constexpr size_t kChunk = kBlock * qm::TokenScan::kBlocks;
  const size_t marks[] = {
      0, 1, 15, 16, 63, 64, 65, 127, 128, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk + 63};
  for (const size_t at : marks) {
    for (const size_t length :
         {size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{200}, kChunk + 5}) {
      // A token of `length` ending just before, at and just after each mark, in blanks; and
      // the same token ending the text.
      for (size_t end = at > 0 ? at - 1 : 0; end <= at + 1; ++end) {
        if (end < length) continue;
        std::string text(end + 3, ' ');
        text.replace(end - length, length, std::string(length, 'x'));
        ExpectScanAsSplit(text);
        ExpectScanAsSplit(text.substr(0, end));
      }
    }
    ExpectScanAsSplit(std::string(at, ' '));
    ExpectScanAsSplit(std::string(at, 'y'));
  }
}

// Random texts over every white-space byte and bytes the classification could confuse with it.
TEST(TokenScan, RandomTextsSplitAsPlainly) {
  const char alphabet[] = {' ',    '\t',   '\n',   '\r', '\v',   '\f',   '\0',
                           '\x08', '\x0e', '\x1f', '!',  '\x7f', '\x80', '\x89',
                           '\xa0', '\xff', 'a',    '0',  '.',    '-'};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (int round = 0; round < 400; ++round) {
    const size_t size = next() % 5000;
    const uint32_t spaceBias = next() % 8;  // from dense white space to long tokens
    std::string text(size, ' ');
    for (char& c : text) {
      const uint32_t r = next();
      c = r % 8 < spaceBias ? alphabet[r / 8 % 6] : alphabet[6 + r / 8 % (sizeof alphabet - 6)];
    }
    ExpectScanAsSplit(text);
  }
}

// Every byte value at every place of a block, through each classification the processor runs.
TEST(TokenScan, WideClassificationMatchesPlain) {
  const qm::SpaceBitsFn wide = qm::SpaceBitsAvx512();
  if (wide == nullptr) GTEST_SKIP() << "no AVX-512 here";
  std::string bytes(64 * 256, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 64) & 0xFF);  // each value at each of the 64 places
  const size_t blocks = bytes.size() / 64;
  std::vector<uint64_t> plain(blocks), got(blocks);
  qm::SpaceBitsPlain(bytes.data(), blocks, plain.data());
  wide(bytes.data(), blocks, got.data());
  EXPECT_EQ(got, plain);
  size_t spaces = 0;
  for (const char c : bytes) spaces += IsSpace(c);
  size_t bits = 0;
  for (const uint64_t w : plain) bits += static_cast<size_t>(__builtin_popcountll(w));
  EXPECT_EQ(bits, spaces);
}

// ---- Real operands --------------------------------------------------------------------------

// Every batch variant this processor runs, from the plain one to the widest.
std::vector<qm::ConvertRealsFn> BatchVariants() {
  std::vector<qm::ConvertRealsFn> variants = {qm::ConvertRealsPlain};
  for (const qm::ConvertRealsFn wide : {qm::ConvertRealsAvx2(), qm::ConvertRealsAvx512()})
    if (wide != nullptr) variants.push_back(wide);
  return variants;
}

// Converts `tokens` (laid out in `text`) in batches of up to eight with each variant, and
// each one alone with ParseShortDecimal: what is converted must be ParseReal's float, bit for
// bit, and what is left must be left untouched.
void ExpectQuickAsGeneral(const std::string& text, const std::vector<std::string_view>& tokens,
                          size_t* wideConverted = nullptr) {
  const char* const begin = text.data();
  const char* const end = text.data() + text.size();
  const float kUntouched = -1234.5f;
  for (size_t first = 0; first < tokens.size(); first += qm::kMaxBatch) {
    const int n = static_cast<int>(std::min<size_t>(qm::kMaxBatch, tokens.size() - first));
    std::vector<float> expected(n);
    std::vector<bool> valid(n);
    for (int i = 0; i < n; ++i) valid[i] = qm::ParseReal(tokens[first + i], &expected[i]);
    for (const qm::ConvertRealsFn convert : BatchVariants()) {
      // The batch's extents as byte offsets from its first token.
      const char* const base = tokens[first].data();
      uint64_t starts = 0, ends = 0;
      for (int i = 0; i < n; ++i) {
        const std::string_view t = tokens[first + i];
        ASSERT_LT(t.data() + t.size() - base, 256) << "a batch spans at most 255 bytes";
        starts |= static_cast<uint64_t>(t.data() - base) << 8 * i;
        ends |= static_cast<uint64_t>(t.data() + t.size() - base) << 8 * i;
      }
      float out[qm::kMaxBatch + 1];
      std::fill(std::begin(out), std::end(out), kUntouched);
      const uint32_t done = convert(base, starts, ends, n, begin, end, out);
      EXPECT_EQ(done >> n, 0u);
      EXPECT_EQ(std::memcmp(&out[n], &kUntouched, sizeof(float)), 0) << "written past the batch";
      for (int i = 0; i < n; ++i) {
        const std::string shown(tokens[first + i]);
        if (done >> i & 1) {
          ASSERT_TRUE(valid[i]) << "\"" << shown << "\" converted, but it is no number";
          EXPECT_EQ(std::memcmp(&out[i], &expected[i], sizeof(float)), 0)
              << "\"" << shown << "\": " << out[i] << " instead of " << expected[i];
          if (wideConverted != nullptr && convert != qm::ConvertRealsPlain) ++*wideConverted;
        } else {
          EXPECT_EQ(std::memcmp(&out[i], &kUntouched, sizeof(float)), 0) << "\"" << shown << "\"";
        }
      }
    }
    for (int i = 0; i < n; ++i) {
      float one = kUntouched;
      if (qm::ParseShortDecimal(tokens[first + i], end, &one)) {
        ASSERT_TRUE(valid[i]);
        EXPECT_EQ(std::memcmp(&one, &expected[i], sizeof(float)), 0)
            << std::string(tokens[first + i]);
      }
    }
  }
}

// Lays the words out as a text, separated by one white-space byte, and converts them.
void ExpectWordsQuickAsGeneral(const std::vector<std::string>& words, const std::string& before,
                               size_t* wideConverted = nullptr) {
  std::string text = before;
  std::vector<size_t> at;
  for (const std::string& w : words) {
    at.push_back(text.size());
    text += w;
    text += '\n';
  }
  std::vector<std::string_view> tokens;
  for (size_t i = 0; i < words.size(); ++i)
    tokens.push_back(std::string_view(text).substr(at[i], words[i].size()));
  ExpectQuickAsGeneral(text, tokens, wideConverted);
}

TEST(QuickReals, EdgeShapes) {
  const std::vector<std::string> words = {
      "0",          "-0",         "+0",         "0.000",     "-0.000",    "1.",        ".5",
      "-.5",        "+.25",       "-",          "+",         ".",         "-.",        "1..2",
      "1.2.3",      "--1",        "+-1",        "1-",        "1.-2",      "12345678",  "123456789",
      "-12345678",  "-1234567.8", "1234567.89", "12345.678", ".12345678", "1.2345678", "1.23456789",
      "9999999.9",  "99999999",   "16777216",   "16777217",  "16777219",  "8388608.5", "8388609.5",
      "0.1",        "0.2",        "0.3",        "0.0000001", "-39.99999", "39.99999",  "1e5",
      "1E5",        "inf",        "nan",        "0x10",      "1,5",       "12a",       "a12",
      "00000001",   "0000000.1",  "-0000000.1", "1.0000000", "7",         "-7.0",      "1234567",
      "-1234567.1", "0.99999994", "3.4028234"};
  // Preceded by digits, signs and dots, which must not be taken for the token's own.
  for (const char* before : {"", "5", "-12.5\t", "0123456789012345678901234567890 ", "."})
    ExpectWordsQuickAsGeneral(words, before);
}

// Random plain decimals of every shape a lane could take, and near misses.
TEST(QuickReals, RandomDecimalsMatchTheGeneralConversion) {
  uint32_t seed = 2463534242u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  const char noise[] = "0123456789.-+eE x";
  std::vector<std::string> words;
  for (int i = 0; i < 60000; ++i) {
    std::string w;
    const uint32_t r = next();
    if (r % 4 == 0) w += "-+"[r / 4 % 2];
    const int intDigits = static_cast<int>(next() % 10);
    const int fraction = static_cast<int>(next() % 10);
    for (int k = 0; k < intDigits; ++k) w += static_cast<char>('0' + next() % 10);
    if (next() % 8 != 0) w += '.';
    for (int k = 0; k < fraction; ++k) w += static_cast<char>('0' + next() % 10);
    if (!w.empty() && next() % 16 == 0) w[next() % w.size()] = noise[next() % (sizeof noise - 1)];
    if (w.empty() || w.find_first_of(" ") != std::string::npos) w = "0";
    words.push_back(w);
  }
  size_t wideConverted = 0;  // lanes the wide variant took: it must take part
  ExpectWordsQuickAsGeneral(words, "", &wideConverted);
  if (BatchVariants().size() > 1) {
    EXPECT_GT(wideConverted, words.size() / 4);
  }
}

// Tokens near either end of the text, where the wide loads cannot reach: left to the general
// conversion or read within the text.
TEST(QuickReals, TokensAtTheEndsOfTheText) {
  for (size_t lead = 0; lead < 20; ++lead) {
    const std::string text = std::string(lead, ' ') + "-1.5 2.25 -3 4.125";
    const std::vector<std::string_view> tokens = SplitPlainly(text);
    ExpectQuickAsGeneral(text, tokens);  // the last token ends the text
  }
}

TEST(QuickReals, ChosenVariantIsTheWidest) {
  const std::vector<qm::ConvertRealsFn> variants = BatchVariants();
  EXPECT_EQ(qm::ConvertReals(), variants.back());
}

// A cap on the instruction sets leaves the choosers nothing wider, down to the plain code.
TEST(QuickReals, ChoosersKeepWithinTheCap) {
  using zplatform::Isa;
  const qm::ConvertRealsFn avx2 = qm::ConvertRealsAvx2(), avx512 = qm::ConvertRealsAvx512();
  const struct {
    Isa cap;
    qm::ConvertRealsFn reals;
    bool wideSpaces;
  } cases[] = {
      {Isa::kPlain, qm::ConvertRealsPlain, false},
      {Isa::kSsse3, qm::ConvertRealsPlain, false},
      {Isa::kAvx2, avx2 ? avx2 : qm::ConvertRealsPlain, false},
      {Isa::kAvx512, avx512 ? avx512 : (avx2 ? avx2 : qm::ConvertRealsPlain), avx512 != nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cap));
    zplatform::CapIsa(c.cap);
    EXPECT_EQ(qm::ConvertReals(), c.reals);
    EXPECT_EQ(qm::SpaceBitsAvx512() != nullptr, c.wideSpaces);
    if (c.cap < Isa::kAvx2) {
      EXPECT_EQ(qm::ConvertRealsAvx2(), nullptr);
    }
  }
  zplatform::CapIsa(Isa::kAvx512);
}

}  // namespace
