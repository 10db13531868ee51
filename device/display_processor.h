// The display processor's surface library, "Gantrel.dll": surfaces by number that the processor
// blends over the composed screen (the screen's overlay slots, platform/gdi/screen.h).
//
// Exports, each returning 0 or more on success and a negative code on failure:
//   int MDP_Init(DWORD* service)
//   int MDP_CreateSurface(DWORD service, DWORD* surface, const MdpSurfaceDesc* desc, DWORD bytes)
//   int MDP_DrawSurface(DWORD service, DWORD surface, const MdpSurfaceDesc* desc)
//   int MDP_DestroySurface(DWORD service, DWORD surface)
//   int MDP_Deinit(DWORD service)
// A surface shows from its first draw: the descriptor's pixels as they are at that draw, at the
// screen's top-left, pixels equal to the key left out, mixed in with the descriptor's alpha
// (0 transparent, 256 opaque). Destroying it, or closing its service, takes it off the screen.
//
// Every call is recorded with its arguments and the descriptor's bytes, and a test can make any
// export return a code of its choosing.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/device_ini.h"
#include "device/exports/display_processor_api.h"
#include "platform/device/device.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kDisplayProcessorName = u"Gantrel.dll";

// The program's record, so that the exports are defined with the types it calls them by.
using MdpSurfaceDesc = ::CZuMDPSurfaceDesc;

// What the library answers for a bad argument, an unknown service or surface.
inline constexpr int kMdpInvalidArgument = static_cast<int>(0x80070057u);
inline constexpr int kMdpNotOpen = static_cast<int>(0x80070006u);

struct MdpCall {
    std::string function;  // "MDP_CreateSurface"
    ce::DWORD service = 0;
    ce::DWORD surface = 0;               // the id given, or made by MDP_CreateSurface
    std::vector<ce::BYTE> descriptor;    // the record's bytes; empty when none was passed
    ce::DWORD bytes = 0;                 // MDP_CreateSurface's size argument
    int result = 0;
};

// The library's state on one phone (the device's extension).
class DisplayProcessor {
public:
    DisplayProcessor() = default;
    ~DisplayProcessor();
    DisplayProcessor(const DisplayProcessor&) = delete;
    DisplayProcessor& operator=(const DisplayProcessor&) = delete;

    std::vector<MdpCall> Calls() const;
    // Names of the calls so far, in order.
    std::vector<std::string> CallNames() const;
    void ClearCalls();
    // From now on the export answers result and does nothing else; nullopt lets it work again.
    void SetResult(const std::string& function, std::optional<int> result);
    // Surfaces created and not yet destroyed.
    std::size_t SurfaceCount() const;

    // --- the exports' bodies ---
    int Init(ce::DWORD* service);
    int CreateSurface(ce::DWORD service, ce::DWORD* surface, const MdpSurfaceDesc* desc, ce::DWORD bytes);
    int DrawSurface(ce::DWORD service, ce::DWORD surface, const MdpSurfaceDesc* desc);
    int DestroySurface(ce::DWORD service, ce::DWORD surface);
    int Deinit(ce::DWORD service);

private:
    struct Surface {
        ce::DWORD service = 0;
        int number = 0;
    };
    std::optional<int> Forced(const std::string& function) const;
    void Record(MdpCall call);
    static bool Valid(const MdpSurfaceDesc* desc);
    void TakeOff(int number);

    mutable std::mutex mutex_;
    std::vector<MdpCall> calls_;
    std::map<std::string, int> forced_;
    std::map<ce::DWORD, bool> services_;
    std::map<ce::DWORD, Surface> surfaces_;
    ce::DWORD nextService_ = 0x4D440001;
    ce::DWORD nextSurface_ = 1;
};

// The library's line of the boot table.
void BootDisplayProcessor(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);
// The state of the phone's library (made at boot).
DisplayProcessor& DisplayProcessorOf(ce::Device& device);

}  // namespace phone
