// A shared library with one public entry shaped like the maths library's: C linkage, one
// indirect jump through a table slot, and a body that returns at once. Its time per call is
// what any out-of-line vector operation pays before it does any work.
#include "mathlib/d3dx8math.h"

namespace callfloor {

D3DXVECTOR3* Nothing(D3DXVECTOR3* pOut, const D3DXVECTOR3*) { return pOut; }

// Writable and visible to the rest of the library, so the compiler cannot turn the jump
// through it into a direct one.
struct Table {
  decltype(&Nothing) vec3;
};
extern Table table __attribute__((visibility("hidden")));
Table table = {Nothing};

}  // namespace callfloor

extern "C" D3DXVECTOR3* CallFloorVec3(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  return callfloor::table.vec3(pOut, pV);
}
