// The MMS menu plug-in, `Quindral.dll`, that the camera loads if it is there:
//   int Quindral(MmsMenuFlags* flags, MmsMenuTexts* texts)
//       fills a flag and a text pointer for each of its two menu entries (the MMS one and the
//       album one); a flag is 1 when its text is there. Negative on failure, else 0.
//   int doMMSCtxMenuCommand(DWORD command, const WCHAR* path)
//       carries out a menu choice on a file: 1 send as MMS, 2 put in the album. 0 done,
//       negative for an unknown command or no file.
// The texts stay valid while the library is loaded and its texts are not changed. For now the
// plug-in records the choices; it starts no program.
//
// For tests: calls() records every call, SetOverride answers one of the test's, SetTexts
// changes what Quindral gives; RegisterWithoutExport and RegisterMissingModule
// (device/module_variants.h) take an export or the library away.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "device/call_recorder.h"
#include "device/device_ini.h"
#include "device/exports/mms_menu_plugin_api.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kMmsMenuPluginName = u"Quindral.dll";

using ::MmsMenuFlags;
using ::MmsMenuTexts;
using ::PFN_doMMSCtxMenuCommand;
using ::PFN_Quindral;

inline constexpr ce::DWORD kMmsMenuSendMms = MMS_MENU_SEND_MMS;
inline constexpr ce::DWORD kMmsMenuAlbum = MMS_MENU_ALBUM;

class MmsMenuPlugin {
public:
    CallRecorder& calls() { return calls_; }
    // nullopt: no such entry (its flag 0 and its text null).
    void SetTexts(std::optional<std::u16string> text1, std::optional<std::u16string> text2);

    // The exports' bodies, recorded.
    int MenuInfo(MmsMenuFlags* flags, MmsMenuTexts* texts);
    int MenuCommand(ce::DWORD command, const ce::WCHAR* path);

private:
    CallRecorder calls_;
    std::mutex mutex_;
    std::optional<std::u16string> text1_ = u"Send as MMS";
    std::optional<std::u16string> text2_ = u"Send to Album";
};

ce::ModuleImage MmsMenuPluginImage(const ce::WCHAR* name);
// The plug-in's line of the boot table.
void BootMmsMenuPlugin(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
