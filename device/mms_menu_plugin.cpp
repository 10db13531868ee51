#include "device/mms_menu_plugin.h"

#include "platform/kernel.h"

namespace phone {

namespace {

int Quindral(MmsMenuFlags* flags, MmsMenuTexts* texts) {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? device->Extension<MmsMenuPlugin>().MenuInfo(flags, texts) : -1;
}

int doMMSCtxMenuCommand(ce::DWORD command, const ce::WCHAR* path) {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? device->Extension<MmsMenuPlugin>().MenuCommand(command, path) : -1;
}

// An override's answer in place of the body's.
template <class Body>
int Answer(CallRecorder& calls, ModuleCall call, Body body) {
    if (const auto override = calls.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
        if (override->errorCode) ce::SetLastError(*override->errorCode);
    } else {
        call.result = body();
    }
    const auto result = static_cast<int>(call.result);
    calls.Record(std::move(call));
    return result;
}

}  // namespace

void MmsMenuPlugin::SetTexts(std::optional<std::u16string> text1, std::optional<std::u16string> text2) {
    std::lock_guard lock(mutex_);
    text1_ = std::move(text1);
    text2_ = std::move(text2);
}

int MmsMenuPlugin::MenuInfo(MmsMenuFlags* flags, MmsMenuTexts* texts) {
    ModuleCall call{"Quindral"};
    call.nullArgument = !flags || !texts;
    return Answer(calls_, std::move(call), [&] {
        if (!flags || !texts) return -1;
        std::lock_guard lock(mutex_);
        flags->dwText1 = text1_ ? 1 : 0;
        flags->dwText2 = text2_ ? 1 : 0;
        texts->pszText1 = text1_ ? text1_->c_str() : nullptr;
        texts->pszText2 = text2_ ? text2_->c_str() : nullptr;
        return 0;
    });
}

int MmsMenuPlugin::MenuCommand(ce::DWORD command, const ce::WCHAR* path) {
    ModuleCall call{"doMMSCtxMenuCommand", {command}};
    if (path) {
        call.text = path;
    } else {
        call.nullArgument = true;
    }
    return Answer(calls_, std::move(call), [&] {
        const bool known = command == kMmsMenuSendMms || command == kMmsMenuAlbum;
        return known && path && path[0] ? 0 : -1;
    });
}

ce::ModuleImage MmsMenuPluginImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    image.Export("Quindral", PFN_Quindral{&Quindral})
        .Export("doMMSCtxMenuCommand", PFN_doMMSCtxMenuCommand{&doMMSCtxMenuCommand});
    return image;
}

void BootMmsMenuPlugin(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    device.Extension<MmsMenuPlugin>();
    device.modules().Register(MmsMenuPluginImage(name));
}

}  // namespace phone
