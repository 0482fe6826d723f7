// Scene resources besides the models: the light, the cockpit overlay and the sprite sheet of
// explosion frames and shot sprites, built once at start-up and released at exit.
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"

// Pre-transformed overlay vertex: screen position, rhw, texture coordinates.
struct ScreenVertex {
  float x, y, z, rhw;
  float u, v;
};
constexpr DWORD D3DFVF_SCREENVERTEX = D3DFVF_XYZRHW | D3DFVF_TEX1;

// Sprite vertex in the sprite's own plane z = 0, turned toward the viewer when drawn.
struct _BillBoardVertex {
  float x, y, z;
  float u, v;
};
constexpr DWORD D3DFVF_BILLBOARDVERTEX = D3DFVF_XYZ | D3DFVF_TEX1;

// One sprite quad, in triangle-strip order.
struct _BillBoard {
  _BillBoardVertex vertices[4];
};

struct OverlayQuad {
  ScreenVertex vertices[4];  // triangle-strip order
  int32_t textureIndex;
};

typedef struct _Panel {
  int32_t quadCount;
  OverlayQuad* quads;
  int32_t textureCount;
  IDirect3DTexture8** textures;
} PANEL;

typedef struct _Effect {
  int32_t explosionFrameCount;
  int32_t* explosionFrames;  // first vertex of each explosion frame
  int32_t shotSpriteCount;
  int32_t* shotSprites;  // first vertex of each shot sprite
  IDirect3DVertexBuffer8* vertexBuffer;
  IDirect3DTexture8* texture;
} EFFECT;

extern PANEL Panel;
extern EFFECT Effect;

constexpr float ExplodeSize = 3.0f;
constexpr float BulletSize = 2.0f;

void vCreateLight();
void InitPanel(IDirect3DDevice8* pDevice);
void InitEffect(IDirect3DDevice8* pDevice);
// Releases the overlay textures, then the sprite texture and vertex buffer.
void vReleaseSceneResources();
