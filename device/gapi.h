// The frame buffer as the programs reach it: the display driver's escapes (GETRAWFRAMEBUFFER,
// GETGXINFO; the platform answers them on the screen's DCs) as device.ini configures them, and
// GAPI, "gx.dll", over the same screen.
//
// GAPI's exports (plain names):
//   GXDisplayProperties GXGetDisplayProperties()  the panel, 480 x 800 in every orientation, pitches
//                                                  in bytes, the bits per pixel device.ini gives
//   int GXOpenDisplay(HWND window, DWORD flags)    1, or 0 while open already
//   void* GXBeginDraw()                            the screen's pixels; null unless open (or
//                                                  when a test says so)
//   int GXEndDraw()                                1 while drawing, else 0
//   int GXCloseDisplay()                           1 while open, else 0
// Every call is recorded by name. With gapi-bpp=8 the properties say 8 bits and a palette, and
// GXBeginDraw still hands out the 16-bit pixels: a program must refuse such a display.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "device/device_ini.h"
#include "device/exports/gapi_api.h"
#include "platform/device/device.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kGapiName = u"gx.dll";

using ::GXDisplayProperties;

// GAPI's state on one phone (the device's extension).
class Gapi {
public:
    explicit Gapi(ce::DWORD bitsPerPixel) : bitsPerPixel_(bitsPerPixel) {}

    std::vector<std::string> Calls() const;
    void ClearCalls();
    bool IsOpen() const;
    bool IsDrawing() const;
    void SetBitsPerPixel(ce::DWORD bits);
    // GXBeginDraw answers null from now on (or works again).
    void SetBeginDrawFails(bool fails);

    // --- the exports' bodies ---
    GXDisplayProperties Properties();
    int Open(ce::HWND window, ce::DWORD flags);
    void* BeginDraw();
    int EndDraw();
    int Close();

private:
    void Record(const char* call);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    ce::DWORD bitsPerPixel_;
    bool beginDrawFails_ = false;
    bool open_ = false;
    bool drawing_ = false;
};

// The frame buffer's line of the boot table: the escapes device.ini offers, and GAPI.
void BootFrameBuffer(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);
Gapi& GapiOf(ce::Device& device);

}  // namespace phone
