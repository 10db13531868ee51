/*
 * Keeps one CamLibGlobals for each process in a holder that frees its thread-local slot on
 * destruction; a reset gives the slot back first, because the assignment after it overwrites the
 * slot number.
 */
#include "foundation/cam_lib.h"

#include "platform/kernel.h"
#include "platform/process.h"

namespace {

// Frees the slot with the process.
struct CamLibHolder {
    CamLibGlobals lib;

    CamLibHolder() = default;
    CamLibHolder(const CamLibHolder&) = delete;
    CamLibHolder& operator=(const CamLibHolder&) = delete;
    ~CamLibHolder() { FreeSlot(); }

    void FreeSlot() {
        if (lib.tlsSlot != CamLibGlobals::kNoTlsSlot) ce::TlsFree(lib.tlsSlot);
        lib.tlsSlot = CamLibGlobals::kNoTlsSlot;
    }
};

}  // namespace

CamLibGlobals& CamLib() { return ce::ProcessGlobal<CamLibHolder>().lib; }

void CamLibReset() {
    CamLibHolder& holder = ce::ProcessGlobal<CamLibHolder>();
    holder.FreeSlot();
    holder.lib = CamLibGlobals{};
}
