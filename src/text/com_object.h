// Reference counting and interface look-up shared by the text library's COM objects.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace ztext {

// An object handed out through `Interface`: created with one reference, freed by the Release
// that takes the count to zero, and found by QueryInterface under IUnknown or `kIid`.
template <class Interface, const IID& kIid>
struct ComObject : Interface {
  virtual ~ComObject() = default;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return D3DERR_INVALIDCALL;
    if (riid != IID_IUnknown && riid != kIid) return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    const LONG left = --refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  LONG refs = 1;
};

}  // namespace ztext
