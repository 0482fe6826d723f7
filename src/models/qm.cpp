// The model loader: reads a QM file whole, hands its text to the reader, then copies every
// object's vertices, in slot order, into one vertex buffer; and the release of a model.
#include "models/qm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "models/qm_reader.h"
#include "platform/win32/input_file.h"
#include "textures/d3dx8tex.h"

namespace {

// A material's texture, as the library makes it from an image file; a failure leaves the
// material untextured and says why on stderr.
IDirect3DTexture8* MakeTexture(void* device, const char* fileName) {
  IDirect3DTexture8* texture = nullptr;
  const HRESULT hr =
      D3DXCreateTextureFromFileA(static_cast<IDirect3DDevice8*>(device), fileName, &texture);
  if (FAILED(hr)) {
    if (*ZgfxLastImageFailure() != '\0') {
      std::fprintf(stderr, "%s: image not loaded: %s\n", fileName, ZgfxLastImageFailure());
    } else {
      std::fprintf(stderr, "%s: image not loaded (error 0x%08X)\n", fileName,
                   static_cast<unsigned>(hr));
    }
    return nullptr;
  }
  return texture;
}

void Say(char* out, size_t size, const char* fileName, const char* what, const char* detail) {
  if (out != nullptr && size != 0) std::snprintf(out, size, "%s: %s%s", fileName, what, detail);
}

// The whole file in memory, as its bytes are: mapped, or read whole when it cannot be
// mapped. Only a regular file up to the model file limit is read.
struct FileText {
  std::string_view text;
  void* mapped = nullptr;
  size_t mappedSize = 0;
  std::vector<uint8_t> copy;

  FileText() = default;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText() {
    if (mapped != nullptr) munmap(mapped, mappedSize);
  }
};

bool ReadFile(const char* fileName, FileText* file, std::string* error) {
  int fd;
  const zplatform::InputFileCheck check =
      zplatform::OpenInputFile(fileName, zplatform::kMaxModelFileBytes, &fd);
  if (check.fault == zplatform::InputFault::Empty) return true;  // the empty text
  if (check.fault != zplatform::InputFault::None) {
    *error = zplatform::DescribeInputFault(check);
    return false;
  }
  const size_t size = static_cast<size_t>(check.size);
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  if (p != MAP_FAILED) {
    file->mapped = p;
    file->mappedSize = size;
    file->text = std::string_view(static_cast<const char*>(p), size);
    return true;
  }
  const zplatform::InputFileCheck read =
      zplatform::ReadInputFile(fileName, zplatform::kMaxModelFileBytes, &file->copy);
  if (read.fault == zplatform::InputFault::Empty) return true;
  if (read.fault != zplatform::InputFault::None) {
    *error = zplatform::DescribeInputFault(read);
    return false;
  }
  file->text =
      std::string_view(reinterpret_cast<const char*>(file->copy.data()), file->copy.size());
  return true;
}

// Object i's vertices go to entry t of the buffer, object 0 first, whatever order the file
// gave them in.
HRESULT FillVertexBuffer(IDirect3DDevice8* device, _QxMesh* mesh) {
  if (mesh->numTotVertex == 0) return S_OK;  // nothing to draw: no buffer
  const UINT length = static_cast<UINT>(mesh->numTotVertex) * sizeof(ModelVertex);
  IDirect3DVertexBuffer8* buffer = nullptr;
  HRESULT hr = device->CreateVertexBuffer(length, 0, kModelVertexFVF, D3DPOOL_DEFAULT, &buffer);
  if (FAILED(hr)) return hr;
  mesh->vertexBuffer = buffer;
  BYTE* data = nullptr;
  hr = buffer->Lock(0, 0, &data, 0);
  if (FAILED(hr)) return hr;
  int32_t t = 0;
  for (int32_t i = 0; i < mesh->meshCount; ++i) {
    _GeoObject& o = mesh->objects[i];
    if (o.numVertex > 0)
      std::memcpy(data + static_cast<size_t>(t) * sizeof(ModelVertex), o.vertices,
                  static_cast<size_t>(o.numVertex) * sizeof(ModelVertex));
    o.baseVertex = t;
    t += o.numVertex;
  }
  return buffer->Unlock();
}

}  // namespace

namespace qm {

HRESULT LoadModel(IDirect3DDevice8* device, const char* fileName, ReadOptions options,
                  _QxMesh* mesh, char* diagnostic, size_t diagnosticSize) {
  *mesh = _QxMesh{};
  if (diagnostic != nullptr && diagnosticSize != 0) diagnostic[0] = '\0';
  FileText text;
  std::string error;
  if (!ReadFile(fileName, &text, &error)) {
    Say(diagnostic, diagnosticSize, fileName, "the file cannot be read: ", error.c_str());
    return D3DXERR_INVALIDDATA;
  }
  options.fileName = fileName;
  options.makeTexture = device != nullptr ? MakeTexture : nullptr;
  options.textureContext = device;
  HRESULT hr = ReadModel(text.text, options, mesh, diagnostic, diagnosticSize);
  // Nothing to read is the empty model, but worth a line: the file was meant to hold one.
  if (SUCCEEDED(hr) && text.text.empty()) {
    Say(diagnostic, diagnosticSize, fileName, "the file is empty", " (loaded as the empty model)");
  }
  if (FAILED(hr) || device == nullptr) return hr;
  hr = FillVertexBuffer(device, mesh);
  if (FAILED(hr)) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "%d vertices (error 0x%08X)", mesh->numTotVertex,
                  static_cast<unsigned>(hr));
    Say(diagnostic, diagnosticSize, fileName, "no vertex buffer can be made for ", detail);
    DeleteQxMesh(mesh);
    *mesh = _QxMesh{};
  }
  return hr;
}

}  // namespace qm

HRESULT hrLoadQM(IDirect3DDevice8* pDevice, const char* fileName, _QxMesh* pMesh, char* diagnostic,
                 size_t diagnosticSize) {
  return qm::LoadModel(pDevice, fileName, qm::ReadOptions{}, pMesh, diagnostic, diagnosticSize);
}

_QxMesh LoadQM(IDirect3DDevice8* pDevice, const char* fileName) {
  _QxMesh mesh;
  char diagnostic[512];
  if (FAILED(hrLoadQM(pDevice, fileName, &mesh, diagnostic, sizeof diagnostic)) || diagnostic[0])
    std::fprintf(stderr, "%s\n", diagnostic);
  return mesh;
}

void DeleteQxMesh(_QxMesh* pMesh) {
  for (int32_t i = 0; pMesh->objects != nullptr && i < pMesh->meshCount; ++i) {
    std::free(pMesh->objects[i].vertices);
    pMesh->objects[i].vertices = nullptr;
  }
  std::free(pMesh->objects);
  pMesh->objects = nullptr;
  std::free(pMesh->boxes);
  pMesh->boxes = nullptr;
  for (int32_t i = 0; pMesh->materials != nullptr && i < pMesh->materialCount; ++i) {
    if (pMesh->materials[i].texture != nullptr) pMesh->materials[i].texture->Release();
    pMesh->materials[i].texture = nullptr;
  }
  std::free(pMesh->materials);
  pMesh->materials = nullptr;
  if (pMesh->vertexBuffer != nullptr) pMesh->vertexBuffer->Release();
  pMesh->vertexBuffer = nullptr;
}
