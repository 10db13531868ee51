#include "foundation/cam_lib.h"

namespace {

constexpr ce::DWORD kNoTlsSlot = 0xFFFFFFFF;

constinit CamLibGlobals g_lib{nullptr, nullptr, {}, kNoTlsSlot};

}  // namespace

CamLibGlobals& CamLib() { return g_lib; }

void CamLibReset() { g_lib = CamLibGlobals{nullptr, nullptr, {}, kNoTlsSlot}; }
