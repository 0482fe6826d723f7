// The texture code's variant choosers keep within the platform's cap on instruction sets:
// capped to SSE2, every chooser gives the variant it gives with no vector set allowed at all
// (the SSE2 baseline rows, the plain PNG row), and lifting the cap gives back the widest.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/cpu.h"
#include "textures/blit.h"
#include "textures/decode_png_rows.h"
#include "textures/decode_tga_wide.h"

using namespace ztex;

namespace {

using zplatform::Isa;

class IsaCapTest : public ::testing::Test {
 protected:
  void TearDown() override { zplatform::CapIsa(Isa::kAvx512); }
};

// Every chooser's pick under the current cap.
std::vector<const void*> Picks() {
  const D3DFORMAT pairs[][2] = {
      {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8},
      {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5},
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
  };
  std::vector<const void*> picks;
  for (const auto& pair : pairs)
    for (bool ordered : {false, true})
      picks.push_back(reinterpret_cast<const void*>(FindFastRow(pair[0], pair[1], ordered)));
  picks.push_back(reinterpret_cast<const void*>(FindRgbBytesRow()));
  picks.push_back(reinterpret_cast<const void*>(ChoosePngRow(kPngRgbaToBgra)));
  for (UINT b = 1; b <= 4; ++b) picks.push_back(reinterpret_cast<const void*>(FindTgaExpand(b)));
  return picks;
}

TEST_F(IsaCapTest, ChoosersGiveTheBaselineUnderAnSse2Cap) {
  zplatform::CapIsa(Isa::kPlain);
  const std::vector<const void*> baseline = Picks();
  EXPECT_EQ(ChoosePngRow(kPngRgbaToBgra), kPngRgbaToBgra.plain);
  zplatform::CapIsa(Isa::kSse2);
  EXPECT_EQ(Picks(), baseline);
}

TEST_F(IsaCapTest, LiftingTheCapGivesBackWhatTheProcessorRuns) {
  const std::vector<const void*> uncapped = Picks();
  zplatform::CapIsa(Isa::kPlain);
  zplatform::CapIsa(Isa::kAvx512);
  EXPECT_EQ(Picks(), uncapped);
  EXPECT_EQ(ChoosePngRow(kPngRgbaToBgra),
            zplatform::IsaUsable(Isa::kSsse3) ? kPngRgbaToBgra.ssse3 : kPngRgbaToBgra.plain);
  // On a processor with wider rows than SSE2 the cap shows in the picks.
  if (zplatform::ProcessorIsa() >= Isa::kSsse3) {
    zplatform::CapIsa(Isa::kSse2);
    EXPECT_NE(Picks(), uncapped);
  }
}

}  // namespace
