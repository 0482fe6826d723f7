// Private to the model loader (and its fuzz target and tests): the QM text reader, which
// turns the bytes of one file into the model records without touching a vertex buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "models/qm.h"

namespace qm {

// Longest token and longest name the format allows, in characters.
constexpr size_t kMaxToken = 63;
constexpr size_t kMaxName = 19;

// Makes a material's texture from "*BITMAP"; null when it cannot. The loader passes one
// that calls D3DXCreateTextureFromFileA; the fuzz target and parse-only tests pass null.
using TextureMaker = IDirect3DTexture8* (*)(void* context, const char* fileName);

// Told of each "*BITMAP" as it is read (the records keep only the texture), for qmdump.
using BitmapNote = void (*)(void* context, int32_t material, const char* fileName);

struct ReadOptions {
  const char* fileName = "";  // named in the diagnostic
  TextureMaker makeTexture = nullptr;
  void* textureContext = nullptr;
  BitmapNote noteBitmap = nullptr;
  void* noteContext = nullptr;
};

// Reads `text` into *mesh (which must be the empty model). On a broken rule: releases what
// was built, leaves *mesh empty, writes the one-line diagnostic and returns
// D3DXERR_INVALIDDATA (E_OUTOFMEMORY when a count cannot be allocated). `vertexBuffer`
// is left null; the loader fills it.
HRESULT ReadModel(std::string_view text, const ReadOptions& options, _QxMesh* mesh,
                  char* diagnostic, size_t diagnosticSize);

// hrLoadQM with the reader's options: reads the file, makes the textures through the
// library when `device` is not null (whatever `options.makeTexture` says) and fills the
// vertex buffer. A null device reads the records only.
HRESULT LoadModel(IDirect3DDevice8* device, const char* fileName, ReadOptions options,
                  _QxMesh* mesh, char* diagnostic, size_t diagnosticSize);

}  // namespace qm
