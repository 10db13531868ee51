/*
 * Waits at start-up for the camera driver to publish a sensor type, then removes the camera's
 * shortcuts, templates, button assignment and settings if that type is 0. FirstrunMain looks up
 * the shortcut name and folder paths first, because the removal rewrites the button key that the
 * name may come from. A removal step that fails does not stop the next one. Unless the wait times
 * out, the program ends by deleting its own StartUp shortcut.
 */
#include "firstrun/firstrun.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"

using namespace ce;

namespace {

constexpr int kPathSize = 260;
constexpr DWORD kUnknownSensor = 0xFFFF;
constexpr DWORD kWaitLimitMs = 59999;
constexpr DWORD kPollMs = 100;

const WCHAR kCameraKey[] = u"\\Drivers\\BuiltIn\\Camera";

// Leaves value untouched unless the entry is a REG_DWORD of four bytes. Callers rely on this by
// loading value with a default first: WaitForSensorType starts from 0xFFFF, so a missing entry
// looks the same as one still holding the default.
bool ReadDword(HKEY key, const WCHAR* name, DWORD& value) {
    DWORD type = 0;
    DWORD read = 0;
    DWORD size = sizeof(read);
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(read)) {
        return false;
    }
    value = read;
    return true;
}

bool WriteDword(HKEY key, const WCHAR* name, DWORD value) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

bool WriteString(HKEY key, const WCHAR* name, const std::u16string& text) {
    // REG_SZ data is stored with its terminator, and the size is in bytes: three characters make
    // (3 + 1) * 2 = 8.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
}

// Waits until the driver publishes the sensor type; false when it never did within the limit.
bool WaitForSensorType() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kCameraKey, 0, 0, &key) != ERROR_SUCCESS) {
        Log(u"[Firstrun] Can't open registry key \\Drivers\\BuiltIn\\Camera ");
        // With no key there is nothing to wait for, so the caller goes on; PhoneHasNoCamera opens
        // the same key and takes a failure as no answer, which leaves the camera's files alone.
        return true;
    }
    const DWORD start = GetTickCount();
    bool known = false;
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFFF0 and now
        // 0x10 give 0x20, 32 ms. The sensor value is still read once after this before a time-out
        // is declared.
        const DWORD waited = GetTickCount() - start;
        DWORD sensor = kUnknownSensor;
        if (ReadDword(key, u"SensorType", sensor) && sensor != kUnknownSensor) {
            Log(u"[Firstrun] Get correct sensor value : 0x%x", sensor);
            known = true;
            break;
        }
        if (sensor == kUnknownSensor) Log(u"[Firstrun] Get default value %lu ", waited);
        if (waited > kWaitLimitMs) {
            Log(u"[Firstrun] Query sensor type value time out ");
            break;
        }
        Sleep(kPollMs);
    }
    RegCloseKey(key);
    return known;
}

std::u16string Folder(int csidl, const WCHAR* fallback) {
    WCHAR path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPath(nullptr, path, csidl, FALSE) || path[0] == 0) return fallback;
    return path;
}

std::u16string TemplatesFolder() {
    WCHAR path[MAX_PATH] = {};
    if (SHGetSpecialFolderPath(nullptr, path, CSIDL_TEMPLATES, FALSE) && path[0] != 0) return path;
    // Second try, by UI language: 0x0409 gives the value name Templates_0409. The fixed path below
    // is the last resort.
    const std::u16string name = Format(u"Templates_%04x", GetUserDefaultUILanguage() & 0xFFFF);
    WCHAR value[kPathSize] = {};
    if (SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, u"Explorer\\Shell Folders", name.c_str(), value,
                                    kPathSize)) &&
        value[0] != 0) {
        return value;
    }
    return u"\\My Documents\\Templates";
}

// Read-only files must go too.
bool Remove(const std::u16string& path) {
    SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFile(path.c_str()) != FALSE;
}

void RemoveLogged(const std::u16string& path, const WCHAR* format, const std::u16string& name) {
    if (Remove(path)) Log(format, name);
}

// True only when the driver says there is no camera; a missing key or value says nothing.
bool PhoneHasNoCamera() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kCameraKey, 0, 0, &key) != ERROR_SUCCESS) return false;
    DWORD sensor = 0;
    const bool read = ReadDword(key, u"SensorType", sensor);
    if (read) Log(u"[Firstrun] Sensor Type = %lu", sensor);
    RegCloseKey(key);
    return read && sensor == 0;
}

void RemoveCameraFeatures(const std::u16string& linkName, const std::u16string& programs,
                          const std::u16string& startMenu, const std::u16string& templates) {
    const BYTE button = SHGetAppKeyAssoc(u"Camera.exe");

    RemoveLogged(u"\\Windows\\AppButtons\\" + linkName, u"[Firstrun] Delete shortcut under \\AppButtons\\%s)",
                 linkName);
    RemoveLogged(programs + u"\\" + linkName, u"[Firstrun] Delete shortcut under \\Start Menu\\Programs\\%s)",
                 linkName);
    WCHAR linkPath[kPathSize] = {};
    if (SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, u"\\Software\\Orlix\\Camera", u"LinkPath", linkPath,
                                    kPathSize))) {
        if (Remove(linkPath)) {
            Log(u"[Firstrun] Delete shortcut depend Reg under %s", linkPath);
        } else {
            Log(u"[Firstrun] Delete shortcut depend Reg fail under %s", linkPath);
        }
    } else {
        Log(u"[Firstrun] Can't open shortcut Reg");
    }
    RemoveLogged(startMenu + u"\\" + linkName, u"[Firstrun] Delete shortcut under \\Start Menu\\%s)", linkName);
    RemoveLogged(u"\\Windows\\Help\\" + linkName, u"[Firstrun] Delete shortcut under \\Help\\%s)", linkName);

    static const std::array<const WCHAR*, 5> kTemplates = {u"Cat-Bubble.gif", u"Clothes-Line.gif", u"Cook.gif",
                                                           u"Seashell.gif", u"Totem2.gif"};
    std::array<int, 5> removed{};
    for (std::size_t i = 0; i < kTemplates.size(); ++i) removed[i] = Remove(templates + u"\\" + kTemplates[i]);

    if (button != 0) {
        HKEY key = nullptr;
        // The button code is appended in hex: 0xC3 opens Keys\40c3. Registry key names ignore
        // case, so this is the same key FirstrunFindCameraLinkName reads as 40C3.
        const std::u16string keyName = Format(u"SOFTWARE\\Microsoft\\Shell\\Keys\\40%x", button);
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, 0, &key) == ERROR_SUCCESS) {
            // Quoted because the path contains spaces. The new icon written below ends the match
            // in FirstrunFindCameraLinkName, which wants an icon starting with
            // \windows\Camera.exe, so a later run no longer takes this button for the camera's.
            const std::u16string viewer = u"\"" + programs + u"\\Pictures & Videos.lnk\"";
            const std::u16string icon = u"\\windows\\pimgres.dll,-101";
            WriteString(key, u"Default", viewer);
            WriteString(key, u"ResetCmd", viewer);
            WriteString(key, u"Icon", icon);
            RegCloseKey(key);
            Log(u"[Firstrun] App button registry : Default : %s", viewer);
            Log(u"[Firstrun] App button registry : Icon : %s", icon);
        }
        Log(u"[Firstrun] Camera APP button : 0x%x", button);
    } else {
        Log(u"[Firstrun] Can't find camera button setting");
    }

    Log(u"[Firstrun] Delete templates \\My Documents\\Templates)");
    Log(u"nRet1=%d, nRet2=%d, nRet3=%d, nRet4=%d, nRet5=%d", removed[0], removed[1], removed[2], removed[3],
        removed[4]);

    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"\\Software\\Microsoft\\Pictures\\Camera\\OEM", 0, 0, &key) ==
        ERROR_SUCCESS) {
        if (WriteDword(key, u"DisableCamera", 1)) Log(u"[Firstrun] Set DisableCamera reg to 1");
        RegCloseKey(key);
    }
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"\\System\\Pictures\\Camera\\OEM", 0, 0, &key) == ERROR_SUCCESS) {
        if (RegDeleteValue(key, u"OEMCameraCaptureDLL") == ERROR_SUCCESS) {
            Log(u"[Firstrun] Delete OEMCameraCaptureDLL reg key");
        }
        RegCloseKey(key);
    }

    bool foundMms = false;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Arcsoft\\ArcSoft MMS UA\\Config\\UI", 0, 0, &key) ==
        ERROR_SUCCESS) {
        DWORD value = 0;
        // The read serves as a test of which settings layout is present; the number itself is not
        // used. CaptureEnable is tried first, the CameraEnable pair when that fails. foundMms is
        // set before writing, so a failed write is logged as a failure and not as a missing
        // program.
        if (ReadDword(key, u"CaptureEnable", value)) {
            foundMms = true;
            Log(WriteDword(key, u"CaptureEnable", 0)
                    ? u"[Firstrun] Set MMS (3.2(PPC)or 3.1(SP)) CaptureEnable successfully "
                    : u"[Firstrun] Set MMS (3.2(PPC)or 3.1(SP)) CaptureEnable Fail ");
        } else if (ReadDword(key, u"CameraEnable", value)) {
            foundMms = true;
            const bool camera = WriteDword(key, u"CameraEnable", 0);
            // Both writes run before their results are combined, so a failed first one does not
            // skip the second.
            const bool video = WriteDword(key, u"CaptureVideoEnable", 0);
            Log(camera && video ? u"[Firstrun] Set MMS (3.0) CaptureEnable successfully "
                                : u"[Firstrun] Set MMS (3.0) CaptureEnable Fail ");
        }
        RegCloseKey(key);
    }
    if (!foundMms) Log(u"[Firstrun] No Find MMS");
}

}  // namespace

// Cuts at the last separator, then drops a closing quote, then limits the length:
// "\Windows\Camera.lnk" becomes Camera.lnk" and then Camera.lnk, which needs a size of 11. A null
// command line gives an empty string; a null result or a size below 1 writes nothing.
void FirstrunCommandFileName(WCHAR* result, const WCHAR* commandLine, int size) {
    if (!result || size <= 0) return;
    result[0] = 0;
    if (!commandLine) return;
    std::u16string_view command(commandLine);
    const std::size_t separator = command.find_last_of(u"/:\\");
    std::u16string_view name = separator == std::u16string_view::npos ? command : command.substr(separator + 1);
    if (!name.empty() && name.back() == u'"') name.remove_suffix(1);
    const std::size_t count = std::min<std::size_t>(name.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(name.data(), count, result);
    result[count] = 0;
}

// The result must have room for kPathSize (260) characters, as no size is passed in. The first key
// that matches and yields a name wins; on false, result is an empty string.
bool FirstrunFindCameraLinkName(WCHAR* result) {
    result[0] = 0;
    static const WCHAR kCamera[] = u"\\windows\\Camera.exe";
    // Just this prefix is compared, so an icon entry with a suffix, such as
    // \windows\Camera.exe,-101, still matches.
    const std::size_t cameraLength = wcslen(kCamera);
    // Tries the keys 40C0 to 40Ce; a key without a readable icon or command is passed over, not
    // treated as an error.
    for (int i = 0; i < 15; ++i) {
        const std::u16string key = Format(u"\\Software\\Microsoft\\Shell\\Keys\\40C%x", i);
        WCHAR icon[kPathSize] = {};
        if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, key.c_str(), u"icon", icon, kPathSize))) continue;
        // Compared with case, as the button keys write it.
        if (wcsncmp(icon, kCamera, cameraLength) != 0) continue;
        WCHAR command[kPathSize] = {};
        if (FAILED(RegistryGetString(HKEY_LOCAL_MACHINE, key.c_str(), u"ResetCmd", command, kPathSize))) continue;
        FirstrunCommandFileName(result, command, kPathSize);
        if (result[0] != 0) return true;
    }
    return false;
}

int FirstrunMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    if (!WaitForSensorType()) {
        // Leaves before the StartUp shortcut is deleted, so the next start-up can launch the
        // program again and repeat the wait.
        Log(u"[Firstrun] Doesn't do any nothing ");
        return 0;
    }

    WCHAR found[kPathSize] = {};
    const std::u16string linkName = FirstrunFindCameraLinkName(found) ? std::u16string(found) : u"Camera.lnk";
    const std::u16string programs = Folder(CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs");
    const std::u16string startMenu = Folder(CSIDL_STARTMENU, u"\\Windows\\Start Menu");
    const std::u16string startUp = Folder(CSIDL_STARTUP, u"\\Windows\\StartUp");
    const std::u16string templates = TemplatesFolder();

    if (PhoneHasNoCamera()) RemoveCameraFeatures(linkName, programs, startMenu, templates);

    // Reached with a camera or without one, and also when the driver key was missing; a time-out
    // is the one path that skips it.
    if (Remove(startUp + u"\\Firstrun.lnk")) Log(u"[Firstrun] Delete shortcut under \\StartUp\\Firstrun.lnk)");
    return 0;
}

void RegisterFirstrun(Processes& processes) {
    RegisterProgram(processes, u"\\Windows\\Firstrun.exe", FirstrunMain);
}
