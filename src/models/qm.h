// The in-memory model and its loader: LoadQM reads one ".QM" text model into plain records,
// one texture per material that names an image, and one vertex buffer holding every
// object's vertices back to back (object 0 first); DeleteQxMesh releases it at exit.
//
// Bad files: a file that breaks the format's rules (an index outside its count, including
// "*MATERIAL_ID"; a block before its count, a vertex before "*NUM_VERTEX"; a count given
// twice; a slot or vertex given twice or never; fewer total vertices than the objects hold;
// an object with fewer vertices than three per face; a token over 63 or a name over 19
// characters; a block still open at the end; an operand that is not a number; a count that
// is negative or more than the file could fill; a missing or unreadable file; a vertex buffer
// the device refuses) is rejected as a whole: the result is the empty model, which draws
// nothing, and one line on stderr names the file, the line and token position, and the
// broken rule. Breaks that harm nothing are read as they stand: a "*BBOX_TYPE" word shorter
// than three characters gives type 0, a keyword given twice inside a block keeps its last
// value (a second "*BITMAP" releases the first texture, a second "*NUM_VERTEX" the first
// vertices).
#pragma once

#include <cstddef>
#include <cstdint>

#include "mathlib/d3dx8math.h"
#include "platform/d3d8/d3d8.h"

// One vertex of the shared buffer and of an object's own array: D3DFVF_XYZ | D3DFVF_NORMAL |
// D3DFVF_TEX1, 32 bytes.
struct ModelVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr DWORD kModelVertexFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct _MaterialInfo {
  char name[20];               // "*MATERIAL_NAME"; empty when absent
  D3DMATERIAL8 material;       // specular black and power 0 always; emissive grey if self-lit
  IDirect3DTexture8* texture;  // owned; null without "*BITMAP" or when creation failed
};

struct _GeoObject {
  int32_t lodId;       // 0 = every detail level; 1..3 = only that level
  int32_t baseVertex;  // this object's vertex 0 in the model's vertex buffer
  int32_t parentId;    // -1 when absent
  char parentName[20];
  char name[20];  // a leading 'B' draws the object with additive blending
  int32_t numVertex;
  int32_t numFaces;       // triangles drawn, from baseVertex
  ModelVertex* vertices;  // owned, numVertex entries
  int32_t materialId;     // index into the model's materials; 0 when absent
};

struct _BoundBox {
  char boxType;  // third character of the "*BBOX_TYPE" word: what a hit reports
  D3DXVECTOR3 minBound;
  D3DXVECTOR3 maxBound;
};

// The result of one load. All zero (counts 0, pointers null) is the empty model: valid to
// draw (nothing) and to DeleteQxMesh.
struct _QxMesh {
  int32_t materialCount;
  _MaterialInfo* materials;  // owned, materialCount entries
  int32_t meshCount;
  _GeoObject* objects;  // owned, meshCount entries
  int32_t boxCount;
  _BoundBox* boxes;                      // owned, boxCount entries
  float minBoundRadius;                  // stored only
  float maxBoundRadius;                  // shots, hits and detail selection
  int32_t numTotVertex;                  // capacity of vertexBuffer in vertices
  int32_t numTotFace;                    // kept, read by nothing
  D3DXVECTOR3 minVertices;               // kept, read by nothing
  D3DXVECTOR3 maxVertices;               // kept, read by nothing
  D3DXVECTOR3 size;                      // kept, read by nothing
  IDirect3DVertexBuffer8* vertexBuffer;  // owned; null when the model has no vertices
};

// Loads `fileName` (relative to the working directory). A rejected file gives the empty
// model and its diagnostic line on stderr; the caller keeps running either way.
_QxMesh LoadQM(IDirect3DDevice8* pDevice, const char* fileName);

// LoadQM for tools and tests: the same load, without printing. Returns S_OK, or
// D3DXERR_INVALIDDATA (broken rule, missing or unreadable file), E_OUTOFMEMORY or the
// device's failure, with *pMesh the empty model and `diagnostic` (when not null) holding
// the one-line reason, NUL-terminated and cut to `diagnosticSize`. A null device reads the
// records only: no textures, no vertex buffer. An empty file is the empty model with S_OK and
// a note in `diagnostic`; any other success leaves `diagnostic` empty.
HRESULT hrLoadQM(IDirect3DDevice8* pDevice, const char* fileName, _QxMesh* pMesh, char* diagnostic,
                 size_t diagnosticSize);

// Releases what the model owns and nulls the pointers; counts stay. Safe on the empty model.
void DeleteQxMesh(_QxMesh* pMesh);
