// The texture code's variant choosers keep within the platform's cap on instruction sets:
// capped to the SSE2 baseline, every chooser gives its baseline variant, whatever width the
// caller allows.
#include <gtest/gtest.h>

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

TEST_F(IsaCapTest, ChoosersGiveTheBaselineUnderAnSse2Cap) {
  const D3DFORMAT pairs[][2] = {
      {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8},
      {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5},
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
  };
  zplatform::CapIsa(Isa::kSse2);
  for (const auto& pair : pairs)
    for (bool ordered : {false, true})
      EXPECT_EQ(FindFastRow(pair[0], pair[1], ordered, RowIsa::kAvx512),
                FindFastRow(pair[0], pair[1], ordered, RowIsa::kBaseline))
          << pair[0] << " to " << pair[1];
  EXPECT_EQ(FindRgbBytesRow(RowIsa::kAvx512), FindRgbBytesRow(RowIsa::kBaseline));
  EXPECT_EQ(ChoosePngRow(kPngRgbaToBgra), kPngRgbaToBgra.plain);
  for (UINT b = 1; b <= 4; ++b)
    EXPECT_EQ(FindTgaExpand(b, RowIsa::kAvx512), FindTgaExpand(b, RowIsa::kBaseline)) << b;
}

TEST_F(IsaCapTest, LiftingTheCapGivesBackWhatTheProcessorRuns) {
  const FastRowFn uncapped = FindRgbBytesRow();
  zplatform::CapIsa(Isa::kPlain);
  zplatform::CapIsa(Isa::kAvx512);
  EXPECT_EQ(FindRgbBytesRow(), uncapped);
  EXPECT_EQ(ChoosePngRow(kPngRgbaToBgra),
            zplatform::IsaUsable(Isa::kSsse3) ? kPngRgbaToBgra.ssse3 : kPngRgbaToBgra.plain);
}

}  // namespace
