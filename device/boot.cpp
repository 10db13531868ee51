/*
 * Brings a device up from one table: each module's boot function registers it under the name in
 * its row, and the name is then noted in a record kept on the device. BootDevice goes on to the
 * caller's own programs, the program files and the desktop, in that order, because each step
 * relies on the registrations before it. Failures are thrown as std::runtime_error, and what was
 * registered by then is not undone.
 */
#include "device/boot.h"

#include <stdexcept>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_utility.h"
#include "device/concurrency_manager.h"
#include "device/contact_store.h"
#include "device/display_processor.h"
#include "device/gapi.h"
#include "device/gsensor.h"
#include "device/gps.h"
#include "device/hello_program.h"
#include "device/mms_menu_plugin.h"
#include "device/note_prj.h"
#include "device/requester.h"
#include "device/resource_libraries.h"
#include "device/stand_ins.h"
#include "device/upload_agent.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/process/processes.h"
#include "platform/shell.h"
#include "platform/shell/shell_service.h"
#include "platform/text.h"

namespace phone {

namespace {

// Adapters like this one give a registration function the signature the table needs, dropping the
// settings it has no use for.
void BootStandIn(ce::Device& device, const DeviceSettings&, const ce::WCHAR* path) { RegisterStandIn(device, path); }

void BootRequester(ce::Device& device, const DeviceSettings&, const ce::WCHAR* path) { RegisterRequester(device, path); }

void BootHello(ce::Device& device, const DeviceSettings&, const ce::WCHAR* path) {
    RegisterHelloProgram(device.processes(), path);
}

// One line a module.
const DeviceModule kModules[] = {
    {kCameraDriverName, &BootCameraDriver},
    {kCameraUtilityName, &BootCameraUtility},
    {kConcurrencyManagerName, &BootConcurrencyManager},
    {kMmsMenuPluginName, &BootMmsMenuPlugin},
    {kContactStoreName, &BootContactStore},
    {kFlashCardLibraryName, &BootFlashCardLibrary},
    {kMainResourceLibrary, &BootResourceLibrary},
    {kLaunchResourceLibrary, &BootResourceLibrary},
    {kStartupResourceLibrary, &BootResourceLibrary},
    {kDisplayProcessorName, &BootDisplayProcessor},
    {kUploadAgentName, &BootUploadAgent},
    {kGapiName, &BootFrameBuffer},
    {kGSensorName, &BootGSensor},
    {kGpsLibraryName, &BootGps},
    {kPictureViewerPath, &BootStandIn},
    {kAlbumPath, &BootStandIn},
    {kMailPath, &BootStandIn},
    {kMediaPlayerPath, &BootStandIn},
    {kTaskManagerPath, &BootStandIn},
    {kHelpPath, &BootStandIn},
    {kVideoSharePath, &BootStandIn},
    {kFavesIconPath, &BootStandIn},
    {kHelloPath, &BootHello},
    {kRequesterPath, &BootRequester},
};

// Held by the device rather than in a static, so each device has its own list. A list with entries
// also marks the device as booted.
struct BootRecord {
    std::vector<std::u16string> modules;
};

// Exception messages are narrow strings, while device paths are UTF-16.
std::string Utf8(std::u16string_view text) { return ce::WideToUtf8(text); }

// Makes the folders above a device path that are missing.
void MakeFoldersOf(const std::u16string& path) {
    // The search starts at 1 to skip the root's backslash. For \A\B\c.exe it makes \A, then \A\B;
    // the last part, the file itself, is never made.
    for (std::size_t at = path.find(u'\\', 1); at != std::u16string::npos; at = path.find(u'\\', at + 1)) {
        const std::u16string folder = path.substr(0, at);
        const ce::DWORD attributes = ce::GetFileAttributes(folder.c_str());
        // Only a real folder is skipped. A plain file of that name goes on to CreateDirectory,
        // which fails and so ends in the exception.
        if (attributes != ce::INVALID_FILE_ATTRIBUTES && (attributes & ce::FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!ce::CreateDirectory(folder.c_str(), nullptr)) {
            throw std::runtime_error("cannot make the folder " + Utf8(folder) + " (error " +
                                     std::to_string(ce::GetLastError()) + ")");
        }
    }
}

}  // namespace

std::span<const DeviceModule> DeviceModules() { return kModules; }

void BootDevice(ce::Device& device, const DeviceSettings& settings,
                const std::function<void(ce::Processes&)>& programs) {
    auto& record = device.Extension<BootRecord>();
    // A boot that threw after its first module is refused here too, since the names recorded by
    // then remain.
    if (!record.modules.empty()) throw std::runtime_error("the phone is booted already");
    for (const DeviceModule& module : kModules) {
        module.boot(device, settings, module.name);
        // Added only once the boot function has returned, so a module that threw is not listed.
        record.modules.emplace_back(module.name);
    }
    // After the table, so that a program registered under a path already there replaces it, and
    // before MakeProgramFiles, so that these programs get their files too.
    if (programs) programs(device.processes());
    MakeProgramFiles(device);
    if (!device.shell().StartDesktop()) throw std::runtime_error("the shell's desktop cannot start");
}

std::vector<std::u16string> BootedModules(ce::Device& device) {
    const BootRecord* record = device.FindExtension<BootRecord>();
    // A copy, so the caller's list doesn't change with the record; a device without a record gives
    // an empty one.
    return record ? record->modules : std::vector<std::u16string>{};
}

void MakeProgramFiles(ce::Device& device) {
    for (const std::u16string& path : device.processes().Programs()) {
        const ce::DWORD attributes = ce::GetFileAttributes(path.c_str());
        // An existing file is kept with its content and attributes, which lets this run again
        // after more programs are registered.
        if (attributes != ce::INVALID_FILE_ATTRIBUTES) {
            if (attributes & ce::FILE_ATTRIBUTE_DIRECTORY) {
                throw std::runtime_error("the program " + Utf8(path) + " has a folder in its place");
            }
            continue;
        }
        // CreateFile doesn't make missing folders, so they have to exist first.
        MakeFoldersOf(path);
        const ce::HANDLE file =
            ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_NEW, 0, nullptr);
        // The chain stops at the first failure: an invalid handle is never closed, and the
        // read-only mark is set only after the writing handle is closed. Whichever step fails, the
        // one exception below reports it.
        const bool made = file != ce::INVALID_HANDLE_VALUE && ce::CloseHandle(file) &&
                          ce::SetFileAttributes(path.c_str(), ce::FILE_ATTRIBUTE_READONLY);
        if (!made) {
            throw std::runtime_error("cannot make the program file " + Utf8(path) + " (error " +
                                     std::to_string(ce::GetLastError()) + ")");
        }
    }
}

}  // namespace phone
