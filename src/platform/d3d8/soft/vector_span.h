// The vector span of the common states, written once over a lane type L that holds the
// instruction set's vectors and operations (L::I: 32-bit integer lanes, L::F: float lanes,
// L::kWidth of each). Each instruction set's file includes this inside its own unnamed
// namespace, after its lane type and with its instruction set switched on, so every build of
// it stays private to that file; the file includes the headers this needs first.
//
// For flat-coloured or interpolated triangles, point sampled with wrapping or clamping or
// untextured, and 16-bit or no depth: the backdrop, the overlay and most of a frame. Every
// lane computes what FastPixel computes, in the same order of operations, so every width
// draws the same pixels. The last pixels of a span (fewer than a vector) go through copies of
// their colours and depths, so that nothing past the span is read or written.

// Copies n < 16 elements by fixed-size pieces, which compile to a few moves where a copy of
// a variable size would call the library.
template <typename T>
inline void CopyFew(T* to, const T* from, int n) {
  int k = 0;
  if (n & 8) {
    std::memcpy(to, from, 8 * sizeof(T));
    k = 8;
  }
  if (n & 4) {
    std::memcpy(to + k, from + k, 4 * sizeof(T));
    k += 4;
  }
  if (n & 2) {
    std::memcpy(to + k, from + k, 2 * sizeof(T));
    k += 2;
  }
  if (n & 1) to[k] = from[k];
}

template <class L>
inline typename L::I CompareLanes(uint32_t func, typename L::I value, typename L::I ref) {
  const typename L::I ones = L::Set1I(-1);
  switch (func) {
    case D3DCMP_NEVER:
      return L::ZeroI();
    case D3DCMP_LESS:
      return L::CmpGt(ref, value);
    case D3DCMP_EQUAL:
      return L::CmpEq(value, ref);
    case D3DCMP_LESSEQUAL:
      return L::Xor(L::CmpGt(value, ref), ones);
    case D3DCMP_GREATER:
      return L::CmpGt(value, ref);
    case D3DCMP_NOTEQUAL:
      return L::Xor(L::CmpEq(value, ref), ones);
    case D3DCMP_GREATEREQUAL:
      return L::Xor(L::CmpGt(ref, value), ones);
    default:
      return ones;
  }
}

// a * b / 255 rounded, per 16-bit lane (Mul255).
template <class L>
inline typename L::I Mul255Lanes(typename L::I a, typename L::I b) {
  const typename L::I t = L::Add16(L::Mullo16(a, b), L::Set1_16(128));
  return L::Srli16(L::Add16(t, L::Srli16(t, 8)), 8);
}

// Source-alpha blend of 16-bit channels: floor((s * a + d * (255 - a) + 127) / 255).
template <class L>
inline typename L::I BlendLanes(typename L::I s, typename L::I d) {
  const typename L::I a = L::AlphaWords(s);
  const typename L::I ia = L::Sub16(L::Set1_16(255), a);
  const typename L::I sum =
      L::Add16(L::Add16(L::Mullo16(s, a), L::Mullo16(d, ia)), L::Set1_16(127));
  // floor(sum / 255) as a multiply: (x * 0x8081) >> 23 is floor(x / 255) for every 16-bit x.
  return L::Srli16(L::MulhiU16(sum, L::Set1_16(short(0x8081))), 7);
}

// max(i, 0), then min(i, size - 1), as AddressClamp.
template <class L>
inline typename L::I ClampLanes(typename L::I i, int size) {
  i = L::AndNot(L::Srai32(i, 31), i);
  const typename L::I last = L::Set1I(size - 1), over = L::CmpGt(i, last);
  return L::Or(L::And(over, last), L::AndNot(over, i));
}

// The source of stage 0 by the recipe's classification.
template <class L>
inline typename L::I PickSource(Source source, typename L::I modulated, typename L::I tex,
                                typename L::I diffuse) {
  return source == kTexDiffuse ? modulated : (source == kTex ? tex : diffuse);
}

template <class L, typename DepthT, bool kPerspective, bool kTextured, bool kFlat>
void VectorSpan(const Triangle& t, const PixelRecipe& r, const RenderTarget& target, int y, int x0,
                int x1) {
  using I = typename L::I;
  using F = typename L::F;
  constexpr int kWidth = L::kWidth;
  const int set = r.stages[0].texCoord;
  const float fy = float(y);
  const float bz = t.z.Row(fy), bq = t.q.Row(fy);
  float bcol[4];
  for (int k = 0; k < 4; ++k) bcol[k] = t.color[k].Row(fy);
  const float bu = t.tex[set][0].Row(fy), bv = t.tex[set][1].Row(fy);
  const TextureLevel* lv = nullptr;
  int widthShift = 0;
  const bool clampAddress = kTextured && r.stages[0].addressU == D3DTADDRESS_CLAMP;
  bool pow2 = true;
  if constexpr (kTextured) {
    lv = &r.stages[0].levels[t.level[0]];
    widthShift = int(std::bit_width(unsigned(lv->width - 1)));
    pow2 = (lv->width & (lv->width - 1)) == 0 && (lv->height & (lv->height - 1)) == 0;
  }
  uint32_t* color = target.color + size_t(y) * target.colorPitch;
  DepthT* depth = nullptr;
  if constexpr (!std::is_void_v<DepthT>)
    depth = static_cast<DepthT*>(target.depth) + size_t(y) * target.depthPitch;
  const uint32_t forcedAlpha = target.colorHasAlpha ? 0u : 0xff000000u;

  const F steps = L::Steps();
  const I zero = L::ZeroI();
  const I flatDiffuse = L::Set1I(int(t.color32));
  const I diffuse16 = L::Unpacklo8(flatDiffuse, zero);
  const I colorBytes = L::Set1I(0x00ffffff), alphaBytes = L::Set1I(-16777216);
  const I forced = L::Set1I(int(forcedAlpha));
  const I alphaRef = L::Set1I(r.alphaRef);
  const Source fastColor = r.fastColor, fastAlpha = r.fastAlpha;
  // Modulating by white changes nothing (Mul255(x, 255) == x); the diffuse alpha counts
  // only where the alpha is the modulated one (a lit material's alpha is often zero).
  const uint32_t whiteMask = fastAlpha == kTexDiffuse ? 0xffffffffu : 0x00ffffffu;
  const bool whiteDiffuse = kFlat && (t.color32 & whiteMask) == whiteMask;
  // What the loop reads of the recipe and the triangle, read once: as far as the compiler
  // knows, the stores to the target could change them.
  const bool depthTest = r.depthTest, depthWrite = r.depthWrite, alphaTest = r.alphaTest;
  const uint32_t depthFunc = r.depthFunc, alphaFunc = r.alphaFunc;
  const BlendKind fastBlend = r.fastBlend;
  const float zdx = t.z.dx, qdx = t.q.dx, udx = t.tex[set][0].dx, vdx = t.tex[set][1].dx;
  float cdx[4];
  for (int k = 0; k < 4; ++k) cdx[k] = t.color[k].dx;
  const uint32_t* texels = kTextured ? lv->texels : nullptr;
  const int texWidth = kTextured ? lv->width : 0, texHeight = kTextured ? lv->height : 0;
  alignas(64) uint32_t tailColor[kWidth] = {};
  alignas(32) std::conditional_t<std::is_void_v<DepthT>, uint16_t, DepthT> tailDepth[kWidth] = {};
  for (int x = x0; x < x1; x += kWidth) {
    const int n = std::min(kWidth, x1 - x);
    uint32_t* cp = color + x;
    DepthT* dp = nullptr;
    if constexpr (!std::is_void_v<DepthT>) dp = depth + x;
    if (n < kWidth) {
      CopyFew(tailColor, cp, n);
      cp = tailColor;
      if constexpr (!std::is_void_v<DepthT>) {
        CopyFew(tailDepth, dp, n);
        dp = tailDepth;
      }
    }
    do {
      const F fx = L::Add(L::Set1(float(x)), steps);
      I mask = L::Set1I(-1), zq = zero, oldDepth = zero;
      if constexpr (!std::is_void_v<DepthT>) {
        if (depthTest) {
          F z = L::Add(L::Set1(bz), L::Mul(L::Set1(zdx), fx));
          z = L::Min(L::Max(z, L::ZeroF()), L::Set1(1.0f));
          zq = L::Cvtt(L::Add(L::Mul(z, L::Set1(65535.0f)), L::Set1(0.5f)));
          oldDepth = L::LoadDepth16(dp);
          mask = CompareLanes<L>(depthFunc, zq, oldDepth);
          if (L::MoveMask(mask) == 0) break;
        }
      }
      I tex = L::Set1I(-1);
      F w = L::Set1(1.0f);
      if constexpr (kPerspective && (kTextured || !kFlat))
        w = L::Div(L::Set1(1.0f), L::Add(L::Set1(bq), L::Mul(L::Set1(qdx), fx)));
      if constexpr (kTextured) {
        const F u = L::Mul(L::Add(L::Set1(bu), L::Mul(L::Set1(udx), fx)), w);
        const F v = L::Mul(L::Add(L::Set1(bv), L::Mul(L::Set1(vdx), fx)), w);
        I ix = L::Floor(L::Mul(u, L::Set1(float(texWidth))));
        I iy = L::Floor(L::Mul(v, L::Set1(float(texHeight))));
        I index;
        if (clampAddress) {
          // The row times the width by 16-bit multiplies (sizes stay below 32768).
          ix = ClampLanes<L>(ix, texWidth);
          iy = ClampLanes<L>(iy, texHeight);
          index = L::Add32(L::Madd16(iy, L::Set1I(texWidth)), ix);
        } else if (pow2) {
          ix = L::And(ix, L::Set1I(texWidth - 1));
          iy = L::And(iy, L::Set1I(texHeight - 1));
          index = L::Add32(L::Sll32(iy, widthShift), ix);
        } else {
          // Other sizes wrap by remainder; coordinates already inside the texture (a picture
          // mapped once, as the cockpit is) need none, so only lanes outside take it.
          const I outside = L::Or(L::Or(L::CmpGt(zero, ix), L::CmpGt(ix, L::Set1I(texWidth - 1))),
                                  L::Or(L::CmpGt(zero, iy), L::CmpGt(iy, L::Set1I(texHeight - 1))));
          if (L::MoveMask(outside) != 0) {
            alignas(64) int32_t lx[kWidth], ly[kWidth];
            L::Store(lx, ix);
            L::Store(ly, iy);
            for (int k = 0; k < kWidth; ++k) {
              lx[k] = AddressWrap()(lx[k], texWidth);
              ly[k] = AddressWrap()(ly[k], texHeight);
            }
            ix = L::Load(lx);
            iy = L::Load(ly);
          }
          index = L::Add32(L::Madd16(iy, L::Set1I(texWidth)), ix);
        }
        tex = L::Gather(texels, index);
      }
      // Stage 0 from the texels and the diffuse colour (flat, or interpolated as FastPixel
      // does).
      I diffuse = flatDiffuse, diffuseLo = diffuse16, diffuseHi = diffuse16;
      if constexpr (!kFlat) {
        diffuse = zero;
        for (int k = 0; k < 4; ++k) {
          F c = L::Add(L::Mul(L::Add(L::Set1(bcol[k]), L::Mul(L::Set1(cdx[k]), fx)), w),
                       L::Set1(0.5f));
          c = L::Min(L::Max(c, L::ZeroF()), L::Set1(255.0f));
          diffuse = L::Or(diffuse, L::Slli32(L::Cvtt(c), 8 * k));
        }
        diffuseLo = L::Unpacklo8(diffuse, zero);
        diffuseHi = L::Unpackhi8(diffuse, zero);
      }
      I modulated = tex;
      if (!whiteDiffuse)
        modulated = L::PackUs16(Mul255Lanes<L>(L::Unpacklo8(tex, zero), diffuseLo),
                                Mul255Lanes<L>(L::Unpackhi8(tex, zero), diffuseHi));
      const I src = L::Or(L::And(PickSource<L>(fastColor, modulated, tex, diffuse), colorBytes),
                          L::And(PickSource<L>(fastAlpha, modulated, tex, diffuse), alphaBytes));
      if (alphaTest) mask = L::And(mask, CompareLanes<L>(alphaFunc, L::Srli32(src, 24), alphaRef));
      if (L::MoveMask(mask) == 0) break;
      if constexpr (!std::is_void_v<DepthT>) {
        if (depthWrite) L::StoreDepth16(dp, L::Or(L::And(mask, zq), L::AndNot(mask, oldDepth)));
      }
      const I old = L::LoadColor(cp);
      const I dst = L::Or(old, forced);
      I out = src;
      if (fastBlend == kAdditive) {
        out = L::AddsU8(src, dst);
      } else if (fastBlend == kSrcAlpha &&
                 L::MoveMask(L::CmpEq(L::And(src, alphaBytes), alphaBytes)) != L::kAllLanes) {
        // (Opaque source pixels blend to themselves exactly, so a vector of them skips this.)
        out = L::PackUs16(BlendLanes<L>(L::Unpacklo8(src, zero), L::Unpacklo8(dst, zero)),
                          BlendLanes<L>(L::Unpackhi8(src, zero), L::Unpackhi8(dst, zero)));
      }
      out = L::Or(out, forced);
      L::StoreColor(cp, L::Or(L::And(mask, out), L::AndNot(mask, old)));
    } while (false);
    if (n < kWidth) {
      CopyFew(color + x, tailColor, n);
      if constexpr (!std::is_void_v<DepthT>) CopyFew(depth + x, tailDepth, n);
    }
  }
}
