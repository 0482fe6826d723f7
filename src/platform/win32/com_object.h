// Reference counting and interface look-up for the platform's and the libraries' COM
// objects (the Direct3D object, the device and its resources, the text objects).
#pragma once

#include <atomic>

#include "platform/win32/win32.h"

namespace zplatform {

// An object handed out through `Interface`: created with one reference, freed by the
// Release that takes the count to zero, and found by QueryInterface under IID_IUnknown or
// any of `kIids` (the interface's own and those of the interfaces it extends). A failed
// look-up leaves the out pointer as it was.
template <class Interface, const IID&... kIids>
class ComObject : public Interface {
 public:
  virtual ~ComObject() = default;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid != IID_IUnknown && ((riid != kIids) && ...)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace zplatform
