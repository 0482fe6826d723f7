// Scene resources: the one directional light, the full-screen cockpit quad with its image,
// and the vertex buffer of every sprite quad cut from the sprite sheet image.
#include "shell/scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"
#include "textures/d3dx8tex.h"

PANEL Panel = {};
EFFECT Effect = {};

// An image file made into a texture; a file that cannot be loaded leaves the slot null and
// gets one line on stderr with the reason, and the program goes on without it.
static void vLoadImage(IDirect3DDevice8* pDevice, const char* fileName,
                       IDirect3DTexture8** ppTexture) {
  const HRESULT hr = D3DXCreateTextureFromFileA(pDevice, fileName, ppTexture);
  if (SUCCEEDED(hr)) return;
  if (*ZgfxLastImageFailure() != '\0')
    std::fprintf(stderr, "%s: image not loaded: %s\n", fileName, ZgfxLastImageFailure());
  else
    std::fprintf(stderr, "%s: image not loaded (error 0x%08X)\n", fileName,
                 static_cast<unsigned>(hr));
}

void vCreateLight() {
  D3DLIGHT8 d3dLight;
  std::memset(&d3dLight, 0, sizeof(d3dLight));
  d3dLight.Type = D3DLIGHT_DIRECTIONAL;
  d3dLight.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  d3dLight.Direction = {1.0f, -1.0f, 1.0f};
  pd3dDevice->SetLight(0, &d3dLight);
  pd3dDevice->LightEnable(0, TRUE);
  pd3dDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void InitPanel(IDirect3DDevice8* pDevice) {
  Panel.quadCount = 1;
  Panel.quads = static_cast<OverlayQuad*>(std::calloc(1, sizeof(OverlayQuad)));
  Panel.textureCount = 1;
  Panel.textures = static_cast<IDirect3DTexture8**>(std::calloc(1, sizeof(IDirect3DTexture8*)));
  if (!Panel.quads || !Panel.textures) {
    std::free(Panel.quads);
    std::free(Panel.textures);
    Panel = {};
    return;
  }
  static const float corners[4][4] = {
      {0, 0, 0, 0}, {640, 0, 1, 0}, {0, 480, 0, 1}, {640, 480, 1, 1}};
  OverlayQuad& quad = Panel.quads[0];
  for (int i = 0; i < 4; ++i)
    quad.vertices[i] =
        ScreenVertex{corners[i][0], corners[i][1], 0.0f, 1.0f, corners[i][2], corners[i][3]};
  quad.textureIndex = 0;
  // A missing image leaves the slot null: the overlay is then drawn untextured.
  vLoadImage(pDevice, "cockpit.tga", &Panel.textures[0]);
}

namespace {

// Writes one quad of the given size centred on the origin, with the texture cell whose
// top-left corner is (left, top) and whose side is `cell`; the cell's top lies at -size/2.
void PutBillBoard(_BillBoardVertex* out, float size, float left, float top, float cell) {
  const float h = size / 2.0f;
  const _BillBoard quad = {{{-h, -h, 0.0f, left, top},
                            {-h, h, 0.0f, left, top + cell},
                            {h, -h, 0.0f, left + cell, top},
                            {h, h, 0.0f, left + cell, top + cell}}};
  std::memcpy(out, quad.vertices, sizeof(quad.vertices));
}

}  // namespace

void InitEffect(IDirect3DDevice8* pDevice) {
  Effect.explosionFrameCount = 8;
  Effect.explosionFrames = static_cast<int32_t*>(std::calloc(8, sizeof(int32_t)));
  Effect.shotSpriteCount = 1;
  Effect.shotSprites = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
  if (!Effect.explosionFrames || !Effect.shotSprites) {
    std::free(Effect.explosionFrames);
    std::free(Effect.shotSprites);
    Effect = {};
    return;
  }

  const UINT vertexCount = (8 + 1) * 4;
  pDevice->CreateVertexBuffer(vertexCount * sizeof(_BillBoardVertex), 0, D3DFVF_BILLBOARDVERTEX,
                              D3DPOOL_DEFAULT, &Effect.vertexBuffer);
  BYTE* data = nullptr;
  // Without a buffer or a lock nothing is written; the sprites then simply do not draw.
  if (Effect.vertexBuffer && SUCCEEDED(Effect.vertexBuffer->Lock(0, 0, &data, 0)) && data) {
    auto* vertices = reinterpret_cast<_BillBoardVertex*>(data);
    int32_t n = 0;
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 4; ++c) {
        PutBillBoard(vertices + n, ExplodeSize, 0.25f * static_cast<float>(c),
                     0.25f * static_cast<float>(r), 0.25f);
        Effect.explosionFrames[4 * r + c] = n;
        n += 4;
      }
    }
    for (int i = 0; i < Effect.shotSpriteCount; ++i) {
      PutBillBoard(vertices + n, BulletSize, 0.125f * static_cast<float>(i), 4 * 0.125f, 0.125f);
      Effect.shotSprites[i] = n;
      n += 4;
    }
    Effect.vertexBuffer->Unlock();
  }
  vLoadImage(pDevice, "texture1.tga", &Effect.texture);
}

void vReleaseSceneResources() {
  for (int32_t i = 0; i < Panel.textureCount && Panel.textures; ++i)
    if (Panel.textures[i]) Panel.textures[i]->Release();
  std::free(Panel.textures);
  std::free(Panel.quads);
  Panel = {};
  if (Effect.texture) Effect.texture->Release();
  if (Effect.vertexBuffer) Effect.vertexBuffer->Release();
  std::free(Effect.explosionFrames);
  std::free(Effect.shotSprites);
  Effect = {};
}
