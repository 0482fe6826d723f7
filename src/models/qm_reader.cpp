// The QM text reader: white-space tokens, keywords matched as whole tokens from one table per
// context, the block rule with its depth counter, and every rule of a valid file checked
// before a slot or a vertex is written, so a bad file is rejected without a stray write. A
// plain vertex line, nearly all of a model, is read whole; anything else token by token.
#include "models/qm_reader.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "models/qm_lex.h"
#include "models/qm_reals.h"
#include "textures/d3dx8tex.h"

namespace qm {
namespace {

// Where a token stands, for the diagnostic. A null `at` means the end of the file.
struct Position {
  const char* at = nullptr;
  size_t length = 0;
  int64_t index = 0;  // 1 for the file's first token
};

// The three kinds of numbered slots.
enum SlotKind { kMaterialSlot, kObjectSlot, kBoxSlot, kSlotKinds };
struct SlotWords {
  const char* count;
  const char* block;
};
constexpr SlotWords kSlotWords[kSlotKinds] = {
    {"*MATERIAL_COUNT", "*MATERIAL"},
    {"*MESH_COUNT", "*GEOOBJECT"},
    {"*BBOX_COUNT", "*BBOX"},
};

struct Reader {
  explicit Reader(std::string_view text)
      : begin(text.data()), end(text.data() + text.size()), scan(text) {}

  const char* begin;
  const char* end;
  TokenScan scan;
  ConvertRealsFn convertReals = ConvertReals();
  std::string_view token;  // the current token
  int64_t tokenCount = 0;
  const ReadOptions* options = nullptr;
  _QxMesh* mesh = nullptr;

  // Each slot may be reserved only as far as the file can fill it: every slot needs a token
  // of its own (its number) and the white space after it, so at most size / 2 slots in all.
  int64_t slotBudget = 0;
  bool countGiven[kSlotKinds] = {};
  std::vector<uint8_t> filled[kSlotKinds];
  std::vector<Position> materialIdAt;  // per object: where "*MATERIAL_ID" stood, if given
  Position numTotVertexAt;

  // The block being read.
  SlotKind blockKind = kMaterialSlot;
  int32_t blockIndex = 0;
  _MaterialInfo* material = nullptr;
  _GeoObject* object = nullptr;
  _BoundBox* box = nullptr;
  std::vector<uint8_t> vertexFilled;
  bool numVertexGiven = false;
  const char* keyword = "";  // the keyword whose operands are being read

  // The first broken rule.
  bool failed = false;
  HRESULT failure = S_OK;
  Position failAt;
  char rule[160] = {};
};

Position Here(const Reader& r) { return {r.token.data(), r.token.size(), r.tokenCount}; }
Position EndOfFile(const Reader& r) { return {nullptr, 0, r.tokenCount}; }

// Records the broken rule; always returns false so callers can `return Fail(...)`.
[[gnu::format(printf, 4, 5)]] bool Fail(Reader& r, Position at, HRESULT code, const char* format,
                                        ...) {
  if (r.failed) return false;
  r.failed = true;
  r.failure = code;
  r.failAt = at;
  va_list args;
  va_start(args, format);
  std::vsnprintf(r.rule, sizeof r.rule, format, args);
  va_end(args);
  return false;
}

bool Next(Reader& r) {
  if (!r.scan.Next(&r.token)) return false;
  ++r.tokenCount;
  if (r.token.size() > kMaxToken)
    return Fail(r, Here(r), D3DXERR_INVALIDDATA, "token longer than %zu characters", kMaxToken);
  return true;
}

// The next token, which must exist because the current keyword needs an operand.
bool NextOperand(Reader& r, const char* what) {
  if (Next(r)) return true;
  if (r.failed) return false;
  return Fail(r, EndOfFile(r), D3DXERR_INVALIDDATA, "the file ends where %s needs %s", r.keyword,
              what);
}

bool ReadInt(Reader& r, int32_t* out) {
  if (!NextOperand(r, "an integer")) return false;
  if (!ParseInt(r.token, out))
    return Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s needs an integer here", r.keyword);
  return true;
}

bool ReadReals(Reader& r, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    if (!NextOperand(r, "a real number")) return false;
    if (!ParseShortDecimal(r.token, r.end, &out[i]) && !ParseReal(r.token, &out[i]))
      return Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s needs a real number here", r.keyword);
  }
  return true;
}

bool ReadVector(Reader& r, D3DXVECTOR3* out) {
  float v[3];
  if (!ReadReals(r, v, 3)) return false;
  out->x = v[0];
  out->y = v[1];
  out->z = v[2];
  return true;
}

bool ReadColor(Reader& r, D3DCOLORVALUE* out) {
  float v[3];
  if (!ReadReals(r, v, 3)) return false;
  *out = {v[0], v[1], v[2], 0.0f};
  return true;
}

// A name field of 20 bytes: at most 19 characters and the NUL.
bool ReadName(Reader& r, char (&field)[kMaxName + 1]) {
  if (!NextOperand(r, "a name")) return false;
  if (r.token.size() > kMaxName)
    return Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s name longer than %zu characters", r.keyword,
                kMaxName);
  std::memset(field, 0, sizeof field);
  std::memcpy(field, r.token.data(), r.token.size());
  return true;
}

// Takes n slots from the budget; a count the file cannot fill is refused before allocating.
bool Reserve(Reader& r, int32_t n) {
  if (n < 0) return Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s is negative", r.keyword);
  if (n > r.slotBudget)
    return Fail(r, Here(r), D3DXERR_INVALIDDATA,
                "%s %d cannot be allocated: the file is too short to fill that many slots",
                r.keyword, n);
  r.slotBudget -= n;
  return true;
}

// Records start zeroed (their defaults); `zeroed` false leaves them as they come, for arrays
// whose every entry is written before a model is kept (vertices: a vertex never given rejects
// the file).
template <typename Record>
bool Allocate(Reader& r, int32_t n, Record** out, bool zeroed = true) {
  *out = nullptr;
  if (n == 0) return true;
  const size_t count = static_cast<size_t>(n);
  *out = static_cast<Record*>(zeroed ? std::calloc(count, sizeof(Record))
                                     : std::malloc(count * sizeof(Record)));
  if (*out == nullptr)
    return Fail(r, Here(r), E_OUTOFMEMORY, "%s %d cannot be allocated", r.keyword, n);
  return true;
}

// ---- Keyword tables -----------------------------------------------------------------------

using Handler = bool (*)(Reader&);
struct Keyword {
  std::string_view word;
  Handler read;
};

const Keyword* Find(std::span<const Keyword> table, std::string_view token) {
  if (token.empty() || token[0] != '*') return nullptr;
  for (const Keyword& k : table)
    if (k.word == token) return &k;
  return nullptr;
}

bool Dispatch(Reader& r, std::span<const Keyword> table) {
  const Keyword* k = Find(table, r.token);
  if (k == nullptr) return true;  // not a keyword here: ignored
  r.keyword = k->word.data();     // every table word is a NUL-terminated literal
  return k->read(r);
}

const Keyword kMaterialKeywords[] = {
    {"*MATERIAL_NAME", [](Reader& r) { return ReadName(r, r.material->name); }},
    {"*MATERIAL_AMBIENT", [](Reader& r) { return ReadColor(r, &r.material->material.Ambient); }},
    {"*MATERIAL_DIFFUSE", [](Reader& r) { return ReadColor(r, &r.material->material.Diffuse); }},
    // Specular is always black with power 0: the values are read and dropped.
    {"*MATERIAL_SPECULAR",
     [](Reader& r) {
       float dropped[3];
       return ReadReals(r, dropped, 3);
     }},
    // Only the keyword's presence counts: any value gives the grey glow.
    {"*MATERIAL_SELFILLUM",
     [](Reader& r) {
       float dropped;
       if (!ReadReals(r, &dropped, 1)) return false;
       r.material->material.Emissive = {0.7f, 0.7f, 0.7f, 0.0f};
       return true;
     }},
    {"*BITMAP",
     [](Reader& r) {
       if (!NextOperand(r, "a file name")) return false;
       char path[kMaxToken + 1];
       std::memcpy(path, r.token.data(), r.token.size());
       path[r.token.size()] = '\0';
       _MaterialInfo& m = *r.material;
       if (m.texture != nullptr) {  // a second "*BITMAP": the last one wins
         m.texture->Release();
         m.texture = nullptr;
       }
       if (r.options->noteBitmap != nullptr)
         r.options->noteBitmap(r.options->noteContext, r.blockIndex, path);
       if (r.options->makeTexture != nullptr)
         m.texture = r.options->makeTexture(r.options->textureContext, path);
       return true;
     }},
};

bool ReadNumVertex(Reader& r) {
  _GeoObject& o = *r.object;
  int32_t n;
  if (!ReadInt(r, &n)) return false;
  // Given twice in one block, the last count wins and the earlier vertices go.
  if (r.numVertexGiven) {
    r.slotBudget += o.numVertex;
    std::free(o.vertices);
    o.vertices = nullptr;
    o.numVertex = 0;
  }
  if (!Reserve(r, n)) return false;
  if (!Allocate(r, n, &o.vertices, false)) return false;
  o.numVertex = n;
  r.numVertexGiven = true;
  r.vertexFilled.assign(static_cast<size_t>(n), 0);
  return true;
}

// A vertex line read whole: its number and its eight reals found from the white-space bits of
// the 128 bytes after "*VERTEX", the reals converted as one batch. A line that is anything
// but plain (longer than that, a number outside the object or given before, an operand that
// is no short decimal) is left as it was to the token-by-token reader, which reports it.
bool ReadVertexLine(Reader& r) {
  if (!r.numVertexGiven) return false;
  const char* const q = r.token.data() + r.token.size();
  uint64_t space[2];
  if (!r.scan.SpaceBits128(q, space)) return false;
  // The byte before q is the keyword's last: no token starts or ends at q.
  uint64_t starts[2] = {~space[0] & (space[0] << 1), ~space[1] & (space[1] << 1 | space[0] >> 63)};
  uint64_t ends[2] = {space[0] & ~(space[0] << 1) & ~uint64_t{1},
                      space[1] & ~(space[1] << 1 | space[0] >> 63)};
  // The lowest bit of a 128-bit set (not empty), taken out of it; without branches, as where
  // the low word runs out differs from line to line.
  auto take = [](uint64_t(&bits)[2]) {
    const bool low = bits[0] != 0;
    const uint64_t word = low ? bits[0] : bits[1];
    const unsigned at = static_cast<unsigned>(__builtin_ctzll(word)) + (low ? 0 : 64);
    const uint64_t rest = word & (word - 1);
    bits[0] = low ? rest : 0;
    bits[1] = low ? bits[1] : rest;
    return at;
  };
  // The number, then the reals' extents as byte offsets from q, eight to a word.
  if ((ends[0] | ends[1]) == 0) return false;
  const unsigned numberStart = take(starts);
  const std::string_view number(q + numberStart, take(ends) - numberStart);
  uint64_t realStarts = 0, realEnds = 0;
  unsigned last = 0;
  for (int i = 0; i < kMaxBatch; ++i) {
    if ((ends[0] | ends[1]) == 0) return false;
    realStarts |= uint64_t{take(starts)} << 8 * i;
    last = take(ends);
    realEnds |= uint64_t{last} << 8 * i;
  }
  int32_t k;
  const _GeoObject& o = *r.object;
  if (number.size() > kMaxToken || !ParseInt(number, &k) || k < 0 || k >= o.numVertex ||
      r.vertexFilled[static_cast<size_t>(k)])
    return false;
  float v[kMaxBatch];
  if (r.convertReals(q, realStarts, realEnds, kMaxBatch, r.begin, r.end, v) !=
      (1u << kMaxBatch) - 1)
    return false;
  o.vertices[k] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  r.vertexFilled[static_cast<size_t>(k)] = 1;
  const unsigned lastStart = static_cast<unsigned>(realStarts >> 8 * (kMaxBatch - 1));
  r.token = std::string_view(q + lastStart, last - lastStart);
  r.tokenCount += 1 + kMaxBatch;
  r.scan.ResumeAfter(q + last);
  return true;
}

bool ReadVertex(Reader& r) {
  if (ReadVertexLine(r)) return true;
  int32_t k;
  if (!ReadInt(r, &k)) return false;
  if (!r.numVertexGiven)
    return Fail(r, Here(r), D3DXERR_INVALIDDATA, "*VERTEX comes before *NUM_VERTEX");
  const _GeoObject& o = *r.object;
  if (k < 0 || k >= o.numVertex)
    return Fail(r, Here(r), D3DXERR_INVALIDDATA, "vertex %d outside *NUM_VERTEX %d", k,
                o.numVertex);
  if (r.vertexFilled[static_cast<size_t>(k)])
    return Fail(r, Here(r), D3DXERR_INVALIDDATA, "vertex %d is given twice", k);
  float v[8];
  if (!ReadReals(r, v, 8)) return false;
  o.vertices[k] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  r.vertexFilled[static_cast<size_t>(k)] = 1;
  return true;
}

const Keyword kObjectKeywords[] = {
    // Keywords match whole tokens, so the order of a table is only the order of the tries:
    // the vertex lines, nearly every line of a model, first.
    {"*VERTEX", ReadVertex},
    {"*NAME", [](Reader& r) { return ReadName(r, r.object->name); }},
    {"*LODID", [](Reader& r) { return ReadInt(r, &r.object->lodId); }},
    {"*PARENT_ID", [](Reader& r) { return ReadInt(r, &r.object->parentId); }},
    {"*PARENT_NAME", [](Reader& r) { return ReadName(r, r.object->parentName); }},
    {"*MATERIAL_ID",
     [](Reader& r) {
       if (!ReadInt(r, &r.object->materialId)) return false;
       r.materialIdAt[static_cast<size_t>(r.blockIndex)] = Here(r);
       return true;
     }},
    {"*NUM_FACES", [](Reader& r) { return ReadInt(r, &r.object->numFaces); }},
    {"*NUM_VERTEX", ReadNumVertex},
};

const Keyword kBoxKeywords[] = {
    // Only the third character is kept; a shorter word gives 0 (no type), never a byte
    // from beyond the word.
    {"*BBOX_TYPE",
     [](Reader& r) {
       if (!NextOperand(r, "a word")) return false;
       r.box->boxType = r.token.size() > 2 ? r.token[2] : '\0';
       return true;
     }},
    {"*MIN_BOUND", [](Reader& r) { return ReadVector(r, &r.box->minBound); }},
    {"*MAX_BOUND", [](Reader& r) { return ReadVector(r, &r.box->maxBound); }},
};

// ---- Blocks -------------------------------------------------------------------------------

// Reads tokens until one leaves the depth at zero: "{" raises it and "}" lowers it before
// the token is matched, so a first token other than "{" is the whole block.
bool ReadBlock(Reader& r, std::span<const Keyword> table) {
  int64_t depth = 0;
  do {
    if (!Next(r)) {
      if (r.failed) return false;
      return Fail(r, EndOfFile(r), D3DXERR_INVALIDDATA, "%s %d is still open",
                  kSlotWords[r.blockKind].block, r.blockIndex);
    }
    if (r.token == "{")
      ++depth;
    else if (r.token == "}")
      --depth;
    else if (!Dispatch(r, table))
      return false;
  } while (depth != 0);
  return true;
}

template <typename Record>
bool ReadCount(Reader& r, SlotKind kind, int32_t* count, Record** records) {
  if (r.countGiven[kind])
    return Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s is given twice", kSlotWords[kind].count);
  int32_t n;
  if (!ReadInt(r, &n) || !Reserve(r, n) || !Allocate(r, n, records)) return false;
  *count = n;
  r.countGiven[kind] = true;
  r.filled[kind].assign(static_cast<size_t>(n), 0);
  return true;
}

// The number after a block keyword: checked against its count and claimed before the block
// is read into the slot.
template <typename Record>
Record* ClaimSlot(Reader& r, SlotKind kind, int32_t count, Record* records) {
  int32_t i;
  if (!ReadInt(r, &i)) return nullptr;
  const SlotWords& w = kSlotWords[kind];
  if (!r.countGiven[kind]) {
    Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s comes before %s", w.block, w.count);
    return nullptr;
  }
  if (i < 0 || i >= count) {
    Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s %d outside %s %d", w.block, i, w.count, count);
    return nullptr;
  }
  if (r.filled[kind][static_cast<size_t>(i)]) {
    Fail(r, Here(r), D3DXERR_INVALIDDATA, "%s %d is given twice", w.block, i);
    return nullptr;
  }
  r.filled[kind][static_cast<size_t>(i)] = 1;
  r.blockKind = kind;
  r.blockIndex = i;
  return &records[i];
}

bool ReadMaterial(Reader& r) {
  _QxMesh& m = *r.mesh;
  r.material = ClaimSlot(r, kMaterialSlot, m.materialCount, m.materials);
  return r.material != nullptr && ReadBlock(r, kMaterialKeywords);
}

bool ReadObject(Reader& r) {
  _QxMesh& m = *r.mesh;
  r.object = ClaimSlot(r, kObjectSlot, m.meshCount, m.objects);
  if (r.object == nullptr) return false;
  _GeoObject& o = *r.object;
  o.parentId = -1;
  r.numVertexGiven = false;
  r.vertexFilled.clear();
  if (!ReadBlock(r, kObjectKeywords)) return false;
  const int32_t index = r.blockIndex;
  for (size_t k = 0; k < r.vertexFilled.size(); ++k)
    if (!r.vertexFilled[k])
      return Fail(r, Here(r), D3DXERR_INVALIDDATA, "vertex %zu of *GEOOBJECT %d is never given", k,
                  index);
  // DrawPrimitive reads 3 vertices per face from the object's first: they must be its own.
  if (o.numFaces < 0 || 3 * static_cast<int64_t>(o.numFaces) > o.numVertex)
    return Fail(r, Here(r), D3DXERR_INVALIDDATA,
                "*GEOOBJECT %d: *NUM_FACES %d needs %lld vertices, *NUM_VERTEX is %d", index,
                o.numFaces, 3 * static_cast<long long>(o.numFaces), o.numVertex);
  return true;
}

bool ReadBox(Reader& r) {
  _QxMesh& m = *r.mesh;
  r.box = ClaimSlot(r, kBoxSlot, m.boxCount, m.boxes);
  return r.box != nullptr && ReadBlock(r, kBoxKeywords);
}

const Keyword kTopKeywords[] = {
    {"*MATERIAL_COUNT",
     [](Reader& r) {
       return ReadCount(r, kMaterialSlot, &r.mesh->materialCount, &r.mesh->materials);
     }},
    {"*MATERIAL", ReadMaterial},
    {"*MESH_COUNT",
     [](Reader& r) {
       if (!ReadCount(r, kObjectSlot, &r.mesh->meshCount, &r.mesh->objects)) return false;
       r.materialIdAt.assign(static_cast<size_t>(r.mesh->meshCount), Position{});
       return true;
     }},
    {"*GEOOBJECT", ReadObject},
    {"*BBOX_COUNT",
     [](Reader& r) { return ReadCount(r, kBoxSlot, &r.mesh->boxCount, &r.mesh->boxes); }},
    {"*BBOX", ReadBox},
    {"*MINBOUNDRADIUS", [](Reader& r) { return ReadReals(r, &r.mesh->minBoundRadius, 1); }},
    {"*MAXBOUNDRADIUS", [](Reader& r) { return ReadReals(r, &r.mesh->maxBoundRadius, 1); }},
    {"*NUMTOTFACE", [](Reader& r) { return ReadInt(r, &r.mesh->numTotFace); }},
    {"*NUMTOTVERTEX",
     [](Reader& r) {
       if (!ReadInt(r, &r.mesh->numTotVertex)) return false;
       r.numTotVertexAt = Here(r);
       return true;
     }},
    {"*MINVERTICES", [](Reader& r) { return ReadVector(r, &r.mesh->minVertices); }},
    {"*MAXVERTICES", [](Reader& r) { return ReadVector(r, &r.mesh->maxVertices); }},
    {"*SIZE", [](Reader& r) { return ReadVector(r, &r.mesh->size); }},
};

// The rules that only the whole file can show.
bool CheckComplete(Reader& r) {
  const _QxMesh& m = *r.mesh;
  for (int kind = 0; kind < kSlotKinds; ++kind) {
    const std::vector<uint8_t>& filled = r.filled[kind];
    for (size_t i = 0; i < filled.size(); ++i)
      if (!filled[i])
        return Fail(r, EndOfFile(r), D3DXERR_INVALIDDATA, "%s %zu of %s %zu is never given",
                    kSlotWords[kind].block, i, kSlotWords[kind].count, filled.size());
  }
  int64_t vertices = 0;
  for (int32_t i = 0; i < m.meshCount; ++i) {
    const _GeoObject& o = m.objects[i];
    const Position& at = r.materialIdAt[static_cast<size_t>(i)];
    if (at.index != 0 && (o.materialId < 0 || o.materialId >= m.materialCount))
      return Fail(r, at, D3DXERR_INVALIDDATA, "*MATERIAL_ID %d outside *MATERIAL_COUNT %d",
                  o.materialId, m.materialCount);
    vertices += o.numVertex;
  }
  const Position totalAt = r.numTotVertexAt.index != 0 ? r.numTotVertexAt : EndOfFile(r);
  if (vertices > m.numTotVertex)
    return Fail(r, totalAt, D3DXERR_INVALIDDATA,
                "the objects hold %lld vertices, more than *NUMTOTVERTEX %d",
                static_cast<long long>(vertices), m.numTotVertex);
  // The buffer's length in bytes is a 32-bit count.
  if (m.numTotVertex > static_cast<int32_t>(UINT32_MAX / 2 / sizeof(ModelVertex)))
    return Fail(r, totalAt, D3DXERR_INVALIDDATA, "*NUMTOTVERTEX %d is too large for a buffer",
                m.numTotVertex);
  return true;
}

int64_t LineOf(const Reader& r, const char* at) {
  const char* stop = at != nullptr ? at : r.end;
  int64_t line = 1;
  for (const char* p = r.begin; p != stop; ++p)
    if (*p == '\n') ++line;
  return line;
}

void WriteDiagnostic(const Reader& r, const char* fileName, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const Position& at = r.failAt;
  const long long line = LineOf(r, at.at);
  if (at.at == nullptr) {
    std::snprintf(out, size, "%s:%lld: at the end of the file after token %lld: %s", fileName, line,
                  static_cast<long long>(at.index), r.rule);
    return;
  }
  // The token as printable text: the file is 8-bit and may hold anything.
  char shown[kMaxToken + 1];
  const size_t n = at.length < kMaxToken ? at.length : kMaxToken;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(at.at[i]);
    shown[i] = c >= 0x20 && c < 0x7f && c != '"' ? static_cast<char>(c) : '?';
  }
  shown[n] = '\0';
  std::snprintf(out, size, "%s:%lld: token %lld \"%s\": %s", fileName, line,
                static_cast<long long>(at.index), shown, r.rule);
}

}  // namespace

HRESULT ReadModel(std::string_view text, const ReadOptions& options, _QxMesh* mesh,
                  char* diagnostic, size_t diagnosticSize) {
  Reader r(text);
  r.options = &options;
  r.mesh = mesh;
  r.slotBudget = static_cast<int64_t>(text.size() / 2);
  while (Next(r))
    if (!Dispatch(r, kTopKeywords)) break;
  if (!r.failed) CheckComplete(r);
  if (!r.failed) {
    if (diagnostic != nullptr && diagnosticSize != 0) diagnostic[0] = '\0';
    return S_OK;
  }
  WriteDiagnostic(r, options.fileName, diagnostic, diagnosticSize);
  DeleteQxMesh(mesh);
  *mesh = _QxMesh{};
  return r.failure;
}

}  // namespace qm
