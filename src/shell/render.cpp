// Frame drawing: clear, the backdrop around the player craft, the three crafts at their
// detail levels, the additive sprites, the cockpit overlay, the status text, present.
#include <cstring>

#include "flight/flight.h"
#include "mathlib/d3dx8math.h"
#include "models/qm.h"
#include "shell/scene.h"
#include "shell/shell.h"
#include "shell/status.h"

// Raised once per vRenderScene, after Present, so it counts the frames handed to the device.
DWORD g_dwFramesDrawn = 0;

namespace {

// Crafts farther than this from Player1 are not drawn, but DrawObject still refreshes their world
// and inverse matrices before this test.
constexpr float kDrawDistance = 1400.0f;

// Binds the mesh's vertex buffer as stream 0, and every baseVertex that DrawModelObject draws is
// an offset into it, so this call must come first.
void SetModelStream(const _QxMesh& mesh) {
  pd3dDevice->SetStreamSource(0, mesh.vertexBuffer, sizeof(ModelVertex));
  pd3dDevice->SetVertexShader(kModelVertexFVF);
}

// A non-indexed triangle list: numFaces triangles read 3 × numFaces vertices, starting at
// baseVertex.
void DrawModelObject(const _QxMesh& mesh, const _GeoObject& object) {
  // An object naming a material the model does not have draws untextured with the last
  // material rather than reading past the table.
  if (object.materialId >= 0 && object.materialId < mesh.materialCount) {
    const _MaterialInfo& m = mesh.materials[object.materialId];
    pd3dDevice->SetMaterial(&m.material);
    pd3dDevice->SetTexture(0, m.texture);
  } else {
    pd3dDevice->SetTexture(0, nullptr);
  }
  pd3dDevice->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<UINT>(object.baseVertex),
                            static_cast<UINT>(object.numFaces));
}

// Detail level by distance from the player craft; the last matching rule wins.
int32_t DetailLevel(float distance, float maxBoundRadius) {
  // Example: at distance 250, radius 12 gives 2 through the first rule and radius 8 stays 3.
  // Distance 150 gives 2 and distance 50 gives 1, whatever the radius.
  int32_t level = 3;
  if (maxBoundRadius > 10.0f && distance < 300.0f) level = 2;
  if (distance < 200.0f) level = 2;
  if (distance < 100.0f) level = 1;
  return level;
}

void SetBlend(D3DBLEND src, D3DBLEND dest) {
  pd3dDevice->SetRenderState(D3DRS_SRCBLEND, src);
  pd3dDevice->SetRenderState(D3DRS_DESTBLEND, dest);
}

// Only the translation row of matBillBoard is written and its other rows are kept. Two strip
// triangles from firstVertex cover the four vertices of one quad.
void DrawSpriteAt(const D3DXVECTOR3& position, int32_t firstVertex) {
  matBillBoard._41 = position.x;
  matBillBoard._42 = position.y;
  matBillBoard._43 = position.z;
  pd3dDevice->SetTransform(D3DTS_WORLD, &matBillBoard);
  pd3dDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>(firstVertex), 2);
}

// The frame is masked to 0..7 before use, then advanced and wrapped to 0 after 7. A craft with
// both the hit and the crash flag advances two frames per drawn frame.
void DrawEffect(_ObjectInfo& craft) {
  D3DXVECTOR3 at(craft.position.x + craft.effectOffset.x, craft.position.y + craft.effectOffset.y,
                 craft.position.z + craft.effectOffset.z);
  if (Effect.explosionFrames) DrawSpriteAt(at, Effect.explosionFrames[craft.effectFrame & 7]);
  craft.effectFrame = craft.effectFrame < 7 ? craft.effectFrame + 1 : 0;
}

}  // namespace

void DrawObject(int32_t i) {
  _ObjectInfo& craft = ObjectInfo[i];
  const _QxMesh& mesh = QxMesh[craft.modelIndex];
  SetModelStream(mesh);

  // Built and inverted before the distance test, so both matrices stay current for crafts too far
  // away to draw.
  craft.worldMatrix = craft.orientation;
  craft.worldMatrix._41 = craft.position.x;
  craft.worldMatrix._42 = craft.position.y;
  craft.worldMatrix._43 = craft.position.z;
  pd3dDevice->SetTransform(D3DTS_WORLD, &craft.worldMatrix);
  D3DXMatrixInverse(&craft.inverseWorld, nullptr, &craft.worldMatrix);

  const D3DXVECTOR3& player = ObjectInfo[kPlayer1].position;
  D3DXVECTOR3 delta(player.x - craft.position.x, player.y - craft.position.y,
                    player.z - craft.position.z);
  const float d = D3DXVec3Length(&delta);
  if (d > kDrawDistance) return;

  const int32_t level = DetailLevel(d, mesh.maxBoundRadius);
  for (int32_t k = 0; k < mesh.meshCount; ++k) {
    const _GeoObject& object = mesh.objects[k];
    // Objects with lodId 0 draw at every detail level; the others draw only at the level picked
    // above.
    if (object.lodId != 0 && object.lodId != level) continue;
    // Objects whose name starts with 'B' draw additively; the rest use the usual alpha blend.
    if (object.name[0] == 'B')
      SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    else
      SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    DrawModelObject(mesh, object);
  }
}

void DrawBillBoard() {
  SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
  pd3dDevice->SetStreamSource(0, Effect.vertexBuffer, sizeof(_BillBoardVertex));
  pd3dDevice->SetVertexShader(D3DFVF_BILLBOARDVERTEX);
  pd3dDevice->SetTexture(0, Effect.texture);

  for (int32_t i = 0; i < kCraftCount; ++i) {
    _ObjectInfo& craft = ObjectInfo[i];
    if (craft.stateFlags & kHitEffect) {
      DrawEffect(craft);
      // The unsigned difference of tick counts stays right across the counter's wrap. The hit
      // effect lasts just over one second and the crash effect just over two.
      if (GetTickCount() - craft.hitTime > 1000u) craft.stateFlags &= ~kHitEffect;
    }
    if (craft.stateFlags & kCrashEffect) {
      DrawEffect(craft);
      if (GetTickCount() - craft.crashTime > 2000u) craft.stateFlags &= ~kCrashEffect;
    }
    for (int32_t j = 0; j <= craft.highestShot && j < kShotSlots; ++j) {
      const _bullet& shot = craft.shots[j];
      if (!shot.active || !Effect.shotSprites) continue;
      DrawSpriteAt(shot.position, Effect.shotSprites[BulletInfo[shot.typeIndex].spriteIndex]);
    }
  }
  // Restores the blend hrInit3D sets, which the overlay and the text drawn after this rely on.
  SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

void DrawPanel() {
  // Drawn only in cockpit views. The vertices are pre-transformed and passed from memory, so no
  // stream or world matrix is needed, and a null texture draws untextured.
  if (!IsCockpitView(CamMode)) return;
  pd3dDevice->SetVertexShader(D3DFVF_SCREENVERTEX);
  for (int32_t q = 0; q < Panel.quadCount; ++q) {
    const OverlayQuad& quad = Panel.quads[q];
    pd3dDevice->SetTexture(0, Panel.textures[quad.textureIndex]);
    pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.vertices, sizeof(ScreenVertex));
  }
}

void vRenderScene() {
  // Clears to opaque black and sets the depth buffer to its far value, 1.0.
  pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  pd3dDevice->BeginScene();

  D3DXMATRIX world;
  const D3DXVECTOR3& player = ObjectInfo[kPlayer1].position;
  // The backdrop is centred on Player1, so it moves with the player and is never approached.
  D3DXMatrixTranslation(&world, player.x, player.y, player.z);
  pd3dDevice->SetTransform(D3DTS_WORLD, &world);
  SetModelStream(QMeshSpace);
  for (int32_t k = 0; k < QMeshSpace.meshCount; ++k)
    DrawModelObject(QMeshSpace, QMeshSpace.objects[k]);

  // Order matters: crafts come after the backdrop, additive sprites after the solid crafts, then
  // the overlay and text on top of everything.
  DrawObject(0);
  DrawObject(1);
  DrawObject(2);
  DrawBillBoard();
  DrawPanel();
  ShowStats();

  pd3dDevice->EndScene();
  pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
  ++g_dwFramesDrawn;
}
