/*
 * Carries out the shell's calls, partly on its own and partly through the one Shell object that
 * Device::Current() gives. Shortcut text is read by ReadShortcut, cut by SplitShellCommand and
 * followed link by link before a program is started or matched to a button. Shell hooks into
 * Registry and Files: a file change becomes a record kept until its receiver frees it, and a
 * registry change is posted or queued for a thread started on first need. mutex_ guards the
 * settings, file watches and records, the kernel lock the registry watches and their queue, and
 * threadMutex_ the thread handle.
 */
#include "platform/shell.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry/registry_service.h"
#include "platform/shell/shell_service.h"
#include "platform/text.h"
#include "platform/window.h"

namespace ce {

namespace {

// The layout in pixels that SipInfo computes its rectangles from; the panel stands on top of the
// menu bar's strip, not at the very bottom of the screen.
constexpr LONG kScreenWidth = 480;
constexpr LONG kScreenHeight = 800;
constexpr LONG kTaskbarHeight = 52;
constexpr LONG kMenuBarHeight = 68;
constexpr LONG kSipHeight = 260;
// How many shortcuts may be followed one after another. The limit is what ends a chain of
// shortcuts that lead back to each other.
constexpr int kShortcutDepth = 4;

// The built-in paths, which SpecialFolder falls back on when a folder has no override.
// SHGetSpecialFolderPath also asks this map whether an id is known at all, to choose between two
// error codes.
const std::map<int, std::u16string>& DefaultFolders() {
    static const std::map<int, std::u16string> folders = {
        {CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"},
        {CSIDL_PERSONAL, u"\\My Documents"},
        {CSIDL_STARTUP, u"\\Windows\\StartUp"},
        {CSIDL_STARTMENU, u"\\Windows\\Start Menu"},
        {CSIDL_TEMPLATES, u"\\My Documents\\Templates"},
    };
    return folders;
}

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t'; }

// Gives a view into the caller's text, so the result lives no longer than that text does. Text
// made only of blanks comes back empty.
std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The length is tested first because substr would throw when its start lies past the end, and the
// unsigned difference would wrap for a text shorter than the tail.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
    return text.size() >= tail.size() && EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

std::u16string_view FileNameOf(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// A device path with one separator, a leading backslash and none at the end; "" for the root.
std::u16string NormalFolder(std::u16string_view path) {
    // For example "Windows//Start Menu\" becomes "\Windows\Start Menu". Paths in this one form can
    // be compared as plain text, which SameProgram and InFolder rely on.
    std::u16string out;
    for (char16_t ch : path) {
        if (ch == u'/') ch = u'\\';
        if (ch == u'\\' && !out.empty() && out.back() == u'\\') continue;
        out.push_back(ch);
    }
    if (out.empty() || out.front() != u'\\') out.insert(out.begin(), u'\\');
    while (!out.empty() && out.back() == u'\\') out.pop_back();
    return out;
}

// The folder an item lies in, in the form NormalFolder gives: "\My Documents\a.txt" gives "\My
// Documents", and "\a.txt" gives the empty text that stands for the root.
std::u16string ParentOf(std::u16string_view path) {
    const std::u16string normal = NormalFolder(path);
    const std::size_t slash = normal.find_last_of(u'\\');
    return slash == std::u16string::npos ? std::u16string() : normal.substr(0, slash);
}

// The folder must already be in NormalFolder's form; ChangeNotifyRegister sees to that when it
// stores a watch.
bool InFolder(std::u16string_view path, const std::u16string& folder, bool recursive) {
    const std::u16string parent = ParentOf(path);
    if (EqualNoCase(parent, folder)) return true;
    if (!recursive) return false;
    // The separator test keeps a folder from matching a longer name that starts the same: for the
    // folder "\Temp" the parent "\Temp\a" matches but "\Temporary" does not. With the root, which
    // is empty, the parent's own leading backslash passes the test, so a recursive root watch
    // covers everything.
    return parent.size() > folder.size() && parent[folder.size()] == u'\\' &&
           EqualNoCase(std::u16string_view(parent).substr(0, folder.size()), folder);
}

// Registry key paths as the change hook gives them: no leading or trailing backslash.
std::u16string NormalKey(const WCHAR* subKey) {
    std::u16string_view key = subKey ? std::u16string_view(subKey) : std::u16string_view();
    while (!key.empty() && key.front() == u'\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == u'\\') key.remove_suffix(1);
    return std::u16string(key);
}

// The bytes and type of a value, read now.
std::optional<std::vector<BYTE>> ReadValue(HKEY hive, const std::u16string& key, const std::u16string& value,
                                           DWORD* type) {
    HKEY opened = nullptr;
    if (RegOpenKeyEx(hive, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
    // Stays empty on a failed read, which callers can tell from a value of no bytes: that one is a
    // present but empty vector.
    std::optional<std::vector<BYTE>> data;
    DWORD size = 0;
    if (RegQueryValueEx(opened, value.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
        // The first query gives only the size, the second the bytes. The value may change between
        // the two, so the size from the second call decides how many bytes are kept.
        std::vector<BYTE> bytes(size);
        if (RegQueryValueEx(opened, value.c_str(), nullptr, type, bytes.data(), &size) == ERROR_SUCCESS) {
            bytes.resize(size);
            data = std::move(bytes);
        }
    }
    RegCloseKey(opened);
    return data;
}

// A REG_SZ value as text without its terminators; nullopt when missing or of another type.
std::optional<std::u16string> ReadText(HKEY key, const WCHAR* subKey, const WCHAR* value, LONG* error = nullptr) {
    // Without a sub-key the caller's own key is used. The comparison with key at the end then
    // keeps it from being closed, since only a key opened here belongs to this function.
    HKEY opened = key;
    if (subKey && subKey[0]) {
        const LONG rc = RegOpenKeyEx(key, subKey, 0, KEY_QUERY_VALUE, &opened);
        if (rc != ERROR_SUCCESS) {
            if (error) *error = rc;
            return std::nullopt;
        }
    }
    std::optional<std::u16string> text;
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG rc = RegQueryValueEx(opened, value, nullptr, &type, nullptr, &size);
    // A wrong type is reported through this code, which RegistryGetString turns into E_INVALIDARG.
    if (rc == ERROR_SUCCESS && type != REG_SZ) rc = ERROR_INVALID_PARAMETER;
    if (rc == ERROR_SUCCESS) {
        std::vector<BYTE> bytes(size);
        rc = RegQueryValueEx(opened, value, nullptr, &type, bytes.data(), &size);
        if (rc == ERROR_SUCCESS) {
            // Counts whole UTF-16 units, so an odd last byte is dropped. The units are put
            // together low byte first: 41 00 gives "A".
            std::u16string chars(size / 2, u'\0');
            for (std::size_t i = 0; i < chars.size(); ++i) {
                chars[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            }
            while (!chars.empty() && chars.back() == 0) chars.pop_back();
            text = std::move(chars);
        }
    }
    if (opened != key) RegCloseKey(opened);
    if (error) *error = rc;
    return text;
}

// A program given with a folder must match in its full path, while a bare name matches in any
// folder: "a.exe" fits "\Windows\A.EXE", but "\Temp\a.exe" does not.
bool SameProgram(std::u16string_view target, std::u16string_view program) {
    if (program.find_first_of(u"\\/") != std::u16string_view::npos) {
        return EqualNoCase(NormalFolder(target), NormalFolder(program));
    }
    return EqualNoCase(FileNameOf(target), program);
}

// Tests the command's own target before opening it as a shortcut, so a program argument that is
// itself the name of a shortcut matches too. Callers start with depth 0, and each shortcut opened
// adds one; at the limit the target is still compared but no longer opened.
bool NamesProgram(std::u16string_view command, std::u16string_view program, int depth) {
    const ShellCommand parts = SplitShellCommand(command);
    if (parts.target.empty()) return false;
    if (SameProgram(parts.target, program)) return true;
    if (depth >= kShortcutDepth || !EndsWithNoCase(parts.target, u".lnk")) return false;
    const auto inner = ReadShortcut(parts.target);
    return inner && NamesProgram(*inner, program, depth + 1);
}

// Cuts the text to fit and always terminates it. The size counts characters with the terminator
// and must be at least 1, because size - 1 would wrap for 0.
void CopyOut(std::u16string_view text, WCHAR* buffer, std::size_t size) {
    const std::size_t count = std::min(text.size(), size - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
}

}  // namespace

// --- commands and shortcuts ---

ShellCommand SplitShellCommand(std::u16string_view command) {
    command = Trim(command);
    if (!command.empty() && command.front() == u'"') {
        const std::size_t close = command.find(u'"', 1);
        // Without a closing quote all the rest counts as the target and there are no arguments.
        if (close == std::u16string_view::npos) return {std::u16string(command.substr(1)), u""};
        return {std::u16string(command.substr(1, close - 1)), std::u16string(Trim(command.substr(close + 1)))};
    }
    // An unquoted target may hold blanks, so its end is found by its extension and not by the
    // first blank: "\Program Files\a.exe -x" splits into "\Program Files\a.exe" and "-x". The
    // extension must be followed by a blank or the end, which is why "a.exe.lnk" is not cut after
    // ".exe".
    for (std::size_t at = 0; at + 4 <= command.size(); ++at) {
        const std::u16string_view extension = command.substr(at, 4);
        if (!EqualNoCase(extension, u".exe") && !EqualNoCase(extension, u".lnk")) continue;
        const std::size_t end = at + 4;
        if (end == command.size() || IsBlank(command[end])) {
            return {std::u16string(command.substr(0, end)), std::u16string(Trim(command.substr(end)))};
        }
    }
    // With neither extension in it the whole command is the target, blanks included; a document
    // path comes out this way.
    return {std::u16string(command), u""};
}

// Gives the command after the "#", untouched by SplitShellCommand, or nullopt when the file cannot
// be read or does not have the form. The number before the "#" must be there but is not compared
// with the command's length.
std::optional<std::u16string> ReadShortcut(std::u16string_view path) {
    const std::u16string name(path);
    HANDLE file = CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    // At most the first 4096 bytes are looked at; whatever a longer file holds after them is left
    // out.
    std::string bytes(4096, '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    bytes.resize(read);
    std::u16string text;
    // A file that begins with the UTF-16 little-endian byte order mark is taken as UTF-16, any
    // other goes through ToWide.
    if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8));
        }
    } else {
        text = ToWide(bytes);
    }
    std::size_t at = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') ++at;
    // At least one digit and then "#" are required, so "14#\Windows\a.exe" passes while
    // "#\Windows\a.exe" and a file of digits alone do not.
    if (at == 0 || at >= text.size() || text[at] != u'#') return std::nullopt;
    std::u16string_view command = std::u16string_view(text).substr(at + 1);
    // The command ends at the first line break or null. The length 3 is given explicitly because
    // the set itself contains a null, at which a plain literal would end.
    command = command.substr(0, command.find_first_of(std::u16string_view(u"\r\n\0", 3)));
    command = Trim(command);
    if (command.empty()) return std::nullopt;
    return std::u16string(command);
}

// Replaces the target until it is no shortcut, and gives nullopt when one cannot be read or when a
// fifth would have to be opened. A command whose target is not a ".lnk" comes back unchanged,
// without a check that the file exists.
std::optional<ShellCommand> FollowShortcuts(ShellCommand command) {
    for (int depth = 0; EndsWithNoCase(command.target, u".lnk"); ++depth) {
        const auto inner = depth < kShortcutDepth ? ReadShortcut(command.target) : std::nullopt;
        if (!inner) return std::nullopt;
        ShellCommand parts = SplitShellCommand(*inner);
        command.target = std::move(parts.target);
        // The arguments of the shortcut just read go in front of those gathered so far. If a.lnk
        // holds "b.lnk -1", b.lnk holds "c.exe -2" and the caller passes "-3", the program gets
        // "-2 -1 -3".
        if (!parts.arguments.empty()) {
            command.arguments =
                command.arguments.empty() ? parts.arguments : parts.arguments + u" " + command.arguments;
        }
    }
    return command;
}

BOOL SHGetShortcutTarget(const WCHAR* shortcut, WCHAR* target, int size) {
    if (!shortcut || !target || size <= 0) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    // Emptied before the file is read, so a caller that ignores FALSE still finds terminated text.
    // Only one shortcut is opened: if its target is another shortcut, that one's path is the
    // result.
    target[0] = 0;
    const auto command = ReadShortcut(shortcut);
    if (!command) return detail::Fail(ERROR_FILE_NOT_FOUND, FALSE);
    CopyOut(SplitShellCommand(*command).target, target, static_cast<std::size_t>(size));
    return TRUE;
}

BOOL SHCreateShortcut(const WCHAR* shortcut, const WCHAR* target) {
    if (!shortcut || !target || !target[0]) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    const std::u16string command(target);
    // The file holds the command in the system code page; what it cannot hold is refused
    // rather than written as something else.
    if (command.size() > MAX_PATH) return detail::Fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
    BOOL lossy = FALSE;
    const int length = static_cast<int>(command.size());
    std::string ansi(command.size(), '\0');
    // The buffer has one byte for each UTF-16 unit, and exactly that many must come back. A
    // character that needs two bytes is therefore refused just like one replaced by a default
    // character.
    if (WideCharToMultiByte(CP_ACP, 0, command.data(), length, ansi.data(), length, nullptr, &lossy) != length ||
        lossy) {
        return detail::Fail(ERROR_NO_UNICODE_TRANSLATION, FALSE);
    }
    // For the target "\Windows\a.exe" the file holds "14#\Windows\a.exe". As the conversion gave
    // one byte a character, the count is right for both.
    const std::string text = std::to_string(command.size()) + "#" + ansi;
    HANDLE file = CreateFile(shortcut, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // A write can succeed and still store fewer bytes than asked for; that counts as a full disk.
    if (ok && written != text.size()) ok = detail::Fail(ERROR_DISK_FULL, FALSE);
    // The error is saved here because CloseHandle and DeleteFile below may set another one before
    // the caller sees it.
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // A failure on closing also fails the call, but an earlier write error keeps its place as the
    // one reported.
    if (!CloseHandle(file) && ok) {
        ok = FALSE;
        error = GetLastError();
    }
    if (ok) return TRUE;
    // Half a shortcut is none.
    DeleteFile(shortcut);
    return detail::Fail(error, FALSE);
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO) || !info->lpFile || !info->lpFile[0]) {
        return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    // Cleared before anything can fail, so the caller never finds an old handle here after FALSE.
    // Only a wrong or missing structure is left untouched.
    info->hProcess = nullptr;
    // Each failure past this point goes through here, so that hInstApp and the last error are set
    // together.
    auto fail = [info](DWORD error, UINT_PTR code) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(code);
        return detail::Fail(error, FALSE);
    };
    // Only the target part of lpFile is used; arguments written after it there are dropped, and
    // the caller's arguments come from lpParameters alone.
    const auto followed =
        FollowShortcuts({SplitShellCommand(info->lpFile).target, info->lpParameters ? info->lpParameters : u""});
    if (!followed) return fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    const std::u16string& file = followed->target;
    const std::u16string& parameters = followed->arguments;
    Processes& processes = Device::Current().processes();
    const auto program = processes.Resolve(file);
    if (!program) {
        // The name is no registered program. Whether a file is there decides which error the
        // caller gets: a document on the phone has no association, a missing path is not found.
        if (GetFileAttributes(file.c_str()) != INVALID_FILE_ATTRIBUTES)
            return fail(ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
        return fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    }
    PROCESS_INFORMATION started{};
    if (!processes.Start(program->c_str(), parameters.c_str(), 0, info->nShow, &started)) {
        return fail(GetLastError(), SE_ERR_FNF);
    }
    // The caller has no field for the thread handle, so it is closed here. The process handle
    // passes to the caller only with SEE_MASK_NOCLOSEPROCESS; closing it otherwise does not end
    // the program.
    CloseHandle(started.hThread);
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
        info->hProcess = started.hProcess;
    } else {
        CloseHandle(started.hProcess);
    }
    info->hInstApp = reinterpret_cast<HINSTANCE>(kShellExecuteOk);
    return TRUE;
}

// --- special folders, buttons, language ---

BOOL SHGetSpecialFolderPath(HWND, WCHAR* path, int csidl, BOOL create) {
    if (!path) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    path[0] = 0;
    const auto folder = Device::Current().shell().SpecialFolder(csidl);
    if (!folder) {
        // SpecialFolder gives nullopt both for an unknown id and for a known one that was set to
        // fail. The table tells them apart: the second kind gets ERROR_PATH_NOT_FOUND.
        return detail::Fail(DefaultFolders().count(csidl) ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER, FALSE);
    }
    if (create && !folder->empty()) {
        const std::u16string normal = NormalFolder(*folder);
        // Makes the levels from the top down, since CreateDirectory needs the parent to exist. For
        // "\Windows\Start Menu" the first search stops at 8 and gives "\Windows"; the next finds
        // nothing, so substr takes the whole path and the loop ends after it.
        for (std::size_t at = normal.find(u'\\', 1);; at = normal.find(u'\\', at + 1)) {
            const std::u16string level = normal.substr(0, at);
            if (GetFileAttributes(level.c_str()) == INVALID_FILE_ATTRIBUTES &&
                !CreateDirectory(level.c_str(), nullptr)) {
                return FALSE;
            }
            if (at == std::u16string::npos) break;
        }
    }
    CopyOut(*folder, path, MAX_PATH);
    return TRUE;
}

LANGID GetUserDefaultUILanguage() { return Device::Current().shell().UILanguage(); }

BYTE SHGetAppKeyAssoc(const WCHAR* program) {
    if (!program || !program[0]) return 0;
    HKEY keys = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys", 0, KEY_READ, &keys) != ERROR_SUCCESS) {
        return 0;
    }
    BYTE button = 0;
    for (DWORD index = 0; button == 0; ++index) {
        WCHAR name[kMaxKeyNameLength + 1];
        // RegEnumKeyEx writes the length of the name back into size, so it has to be set to the
        // full buffer again for each key.
        DWORD size = kMaxKeyNameLength + 1;
        if (RegEnumKeyEx(keys, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::u16string_view key(name, size);
        auto hex = [](char16_t ch) -> int {
            if (ch >= u'0' && ch <= u'9') return ch - u'0';
            if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
            if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
            return -1;
        };
        // Only names of the form 40XX take part; other sub-keys are passed over without reading
        // their values.
        if (key.size() != 4 || key[0] != u'4' || key[1] != u'0' || hex(key[2]) < 0 || hex(key[3]) < 0) continue;
        // "Default" is tried before "ResetCmd" within a key, but both belong to the same button,
        // so the order does not change which button is found.
        for (const WCHAR* value : {u"Default", u"ResetCmd"}) {
            const auto command = ReadText(keys, name, value);
            if (command && NamesProgram(*command, program, 0)) {
                // The two digits form the byte: "40C1" gives 0xC1. A button other than 0 also ends
                // the outer loop, so the first matching key wins.
                button = static_cast<BYTE>(hex(key[2]) << 4 | hex(key[3]));
                break;
            }
        }
    }
    RegCloseKey(keys);
    return button;
}

// --- full screen, input panel, memory, idle ---

BOOL SHFullScreen(HWND window, DWORD state) { return Device::Current().shell().FullScreen(window, state); }
HWND SHFindMenuBar(HWND) { return nullptr; }
BOOL SipShowIM(DWORD flags) { return Device::Current().shell().ShowSip(flags); }
BOOL SipGetInfo(SIPINFO* info) { return Device::Current().shell().SipInfo(info); }
BOOL SHSipPreference(HWND window, SIPSTATE state) { return Device::Current().shell().SipPreference(window, state); }
BOOL SHCloseApps(DWORD bytes) { return Device::Current().shell().CloseApps(bytes); }
void SHIdleTimerReset() { Device::Current().shell().ResetIdleTimer(); }

// --- notifications ---

BOOL SHChangeNotifyRegister(HWND window, SHCHANGENOTIFYENTRY* entry) {
    return Device::Current().shell().ChangeNotifyRegister(window, entry);
}
BOOL SHChangeNotifyDeregister(HWND window) { return Device::Current().shell().ChangeNotifyDeregister(window); }
void SHChangeNotifyFree(FILECHANGENOTIFY* notify) { Device::Current().shell().ChangeNotifyFree(notify); }

HRESULT RegistryNotifyWindow(HKEY key, const WCHAR* subKey, const WCHAR* valueName, HWND window, UINT message,
                             DWORD userData, NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify) {
    // Refused here because a null window means a callback further on: Deliver looks at the window
    // to choose between posting and queueing. The handle is cleared, as NotifyRegistry does for
    // its own failures.
    if (!window) {
        if (notify) *notify = nullptr;
        return E_INVALIDARG;
    }
    return Device::Current().shell().NotifyRegistry(key, subKey, valueName, window, message, nullptr, userData,
                                                    condition, notify);
}

HRESULT RegistryNotifyCallback(HKEY key, const WCHAR* subKey, const WCHAR* valueName, REGISTRYNOTIFYCALLBACK callback,
                               DWORD userData, NOTIFICATIONCONDITION* condition, HREGNOTIFY* notify) {
    // NotifyRegistry does not check the callback itself, and the notification thread calls it
    // without a test, so a null one must not get past this point.
    if (!callback) {
        if (notify) *notify = nullptr;
        return E_INVALIDARG;
    }
    return Device::Current().shell().NotifyRegistry(key, subKey, valueName, nullptr, 0, callback, userData, condition,
                                                    notify);
}

HRESULT RegistryCloseNotification(HREGNOTIFY notify) {
    return Device::Current().shell().CloseRegistryNotification(notify);
}

HRESULT RegistryGetString(HKEY key, const WCHAR* subKey, const WCHAR* valueName, WCHAR* buffer, UINT size) {
    if (!buffer || size == 0) return E_INVALIDARG;
    buffer[0] = 0;
    LONG error = ERROR_SUCCESS;
    const auto text = ReadText(key, subKey, valueName, &error);
    // ReadText uses ERROR_INVALID_PARAMETER for a value of another type, hence E_INVALIDARG; other
    // codes are wrapped as they are.
    if (!text) return error == ERROR_INVALID_PARAMETER ? E_INVALIDARG : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
    // The terminator needs room too: text of 5 characters fits a size of 6 but not of 5. Unlike
    // SHGetShortcutTarget, text that is too long is not cut, and the buffer stays empty.
    if (text->size() + 1 > size) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    CopyOut(*text, buffer, size);
    return S_OK;
}

HRESULT RegistryGetDWORD(HKEY key, const WCHAR* subKey, const WCHAR* valueName, DWORD* value) {
    if (!value) return E_INVALIDARG;
    HKEY opened = key;
    if (subKey && subKey[0]) {
        const LONG rc = RegOpenKeyEx(key, subKey, 0, KEY_QUERY_VALUE, &opened);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    }
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    LONG rc = RegQueryValueEx(opened, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (opened != key) RegCloseKey(opened);
    // A value longer than four bytes shows as ERROR_MORE_DATA, and a shorter or differently typed
    // one through size and type. All of them count as a value of the wrong kind, and the caller's
    // variable is written only on success.
    if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof(data))))
        return E_INVALIDARG;
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    *value = data;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The service.

// A registry notification; its handle is the HREGNOTIFY. The fields are fixed once it is made,
// except `closed`, kept under the kernel lock.
struct Shell::RegWatch : KernelObject {
    Shell* shell = nullptr;
    HKEY hive = nullptr;
    std::u16string key;
    std::u16string value;
    // Null for a callback watch; Deliver chooses the way of delivery by this field alone.
    HWND window = nullptr;
    UINT message = 0;
    REGISTRYNOTIFYCALLBACK callback = nullptr;
    DWORD userData = 0;
    // The watch's own handle, kept so that the notification thread can pass it to the callback.
    HREGNOTIFY handle = nullptr;
    // Set by CloseRegistryNotification. Deliver works from a list made earlier, so it checks this
    // before queueing to keep a closed watch from getting a new call.
    bool closed = false;

    bool Waitable() const override { return false; }
    bool IsSignalled(DWORD) const override { return false; }
    // Takes the watch off the shell's lists when its handle is closed, so a plain CloseHandle also
    // ends the notifications.
    bool OnHandleClosed() override {
        shell->ForgetWatch(this);
        return true;
    }
    bool Matches(const RegistryChange& change) const {
        if (change.hive != hive) return false;
        switch (change.kind) {
            case RegistryChange::Kind::ValueSet:
            case RegistryChange::Kind::ValueDeleted:
                return EqualNoCase(change.key, key) && EqualNoCase(change.value, value);
            case RegistryChange::Kind::KeyDeleted:
                // Deleting a key also takes the keys below it. With "Software\A" deleted, a watch
                // on "Software\A\B" matches because its character at index 10 is a backslash; one
                // on "Software\AB" has a "B" there and does not.
                return EqualNoCase(change.key, key) ||
                       (key.size() > change.key.size() && key[change.key.size()] == u'\\' &&
                        EqualNoCase(std::u16string_view(key).substr(0, change.key.size()), change.key));
            case RegistryChange::Kind::KeyCreated:
                return false;
        }
        return false;
    }
};

// One callback to make on the notification thread.
struct Shell::Pending {
    // Shared ownership keeps the watch alive while its callback runs, even if its handle is closed
    // meanwhile.
    std::shared_ptr<RegWatch> watch;
    // nullopt for a deleted value, an empty vector for a value that exists with no bytes.
    std::optional<std::vector<BYTE>> data;
};

// A file change handed to a window; the paths live here, where dwItem1/dwItem2 point.
struct Shell::ChangeRecord {
    // The address of this member is what the window receives and also the key in changeRecords_,
    // so a record must stay where it was allocated.
    FILECHANGENOTIFY notify{};
    std::u16string item1;
    std::u16string item2;
};

Shell::Shell(Registry& registry, Files& files) : registry_(registry), files_(files) {
    // The hooks hold a plain pointer to this object; the destructor takes them away so that no
    // later change calls into a destroyed Shell.
    registry_.SetChangeHook([this](const RegistryChange& change) { OnRegistryChange(change); });
    files_.SetChangeHook([this](const FileChange& change) { OnFileChange(change); });
}

Shell::~Shell() {
    registry_.SetChangeHook(nullptr);
    files_.SetChangeHook(nullptr);
}

std::optional<std::u16string> Shell::SpecialFolder(int csidl) const {
    std::lock_guard lock(mutex_);
    auto set = folders_.find(csidl);
    // An override wins even when it is nullopt, which makes a known folder fail.
    // ResetSpecialFolders brings the built-in path back by removing the entry.
    if (set != folders_.end()) return set->second;
    auto it = DefaultFolders().find(csidl);
    if (it == DefaultFolders().end()) return std::nullopt;
    return it->second;
}

void Shell::SetSpecialFolder(int csidl, std::optional<std::u16string> path) {
    std::lock_guard lock(mutex_);
    folders_[csidl] = std::move(path);
}

void Shell::ResetSpecialFolders() {
    std::lock_guard lock(mutex_);
    folders_.clear();
}

LANGID Shell::UILanguage() const {
    std::lock_guard lock(mutex_);
    return language_;
}

void Shell::SetUILanguage(LANGID language) {
    std::lock_guard lock(mutex_);
    language_ = language;
}

Shell::Chrome Shell::chrome() const {
    std::lock_guard lock(mutex_);
    return chrome_;
}

void Shell::SetAvailableMemory(DWORD bytes) {
    std::lock_guard lock(mutex_);
    availableMemory_ = bytes;
}

std::vector<DWORD> Shell::CloseAppsRequests() const {
    std::lock_guard lock(mutex_);
    return closeApps_;
}

DWORD Shell::IdleTimerResets() const {
    std::lock_guard lock(mutex_);
    return idleResets_;
}

std::vector<std::pair<HWND, SIPSTATE>> Shell::SipPreferences() const {
    std::lock_guard lock(mutex_);
    return sipPreferences_;
}

BOOL Shell::FullScreen(HWND window, DWORD state) {
    if (!window) return detail::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    std::lock_guard lock(mutex_);
    // The hide bit is applied after the show bit, which is what lets it win; a part with neither
    // bit keeps its state.
    auto apply = [state](bool& shown, DWORD show, DWORD hide) {
        if (state & show) shown = true;
        if (state & hide) shown = false;
    };
    apply(chrome_.taskbar, SHFS_SHOWTASKBAR, SHFS_HIDETASKBAR);
    apply(chrome_.sipButton, SHFS_SHOWSIPBUTTON, SHFS_HIDESIPBUTTON);
    apply(chrome_.startIcon, SHFS_SHOWSTARTICON, SHFS_HIDESTARTICON);
    // The window that hid the taskbar is remembered until the taskbar is shown again. A call that
    // only touches the other parts while the taskbar is hidden leaves the remembered window alone.
    if (state & SHFS_HIDETASKBAR) {
        chrome_.fullScreenWindow = window;
    } else if (chrome_.taskbar) {
        chrome_.fullScreenWindow = nullptr;
    }
    return TRUE;
}

BOOL Shell::ShowSip(DWORD flags) {
    if (flags != SIPF_ON && flags != SIPF_OFF) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard lock(mutex_);
    chrome_.sipShown = flags == SIPF_ON;
    return TRUE;
}

BOOL Shell::SipInfo(SIPINFO* info) const {
    if (!info || info->cbSize != sizeof(SIPINFO)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard lock(mutex_);
    // With the constants above the bottom is 800 - 68 = 732 and the top 732 - 260 = 472. The
    // visible desktop then runs from 52 to 472 with the taskbar and panel shown, and from 0 to 732
    // with both hidden.
    const LONG sipBottom = kScreenHeight - kMenuBarHeight;
    const LONG sipTop = sipBottom - kSipHeight;
    info->fdwFlags = SIPF_DOCKED | (chrome_.sipShown ? SIPF_ON : SIPF_OFF);
    info->rcSipRect = RECT{0, sipTop, kScreenWidth, sipBottom};
    info->rcVisibleDesktop =
        RECT{0, chrome_.taskbar ? kTaskbarHeight : 0, kScreenWidth, chrome_.sipShown ? sipTop : sipBottom};
    info->dwImDataSize = 0;
    info->pvImData = nullptr;
    return TRUE;
}

BOOL Shell::SipPreference(HWND window, SIPSTATE state) {
    if (!window || state < SIP_UP || state > SIP_INPUTDIALOG) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::lock_guard lock(mutex_);
    sipPreferences_.emplace_back(window, state);
    // The wish also moves the panel at once, whichever window asks. SIP_UNCHANGED is recorded but
    // changes nothing.
    if (state == SIP_UP || state == SIP_INPUTDIALOG) chrome_.sipShown = true;
    if (state == SIP_DOWN || state == SIP_FORCEDOWN) chrome_.sipShown = false;
    return TRUE;
}

BOOL Shell::CloseApps(DWORD bytes) {
    std::lock_guard lock(mutex_);
    closeApps_.push_back(bytes);
    // Closes no program: the request is recorded and answered from the amount set with
    // SetAvailableMemory.
    return bytes <= availableMemory_ ? TRUE : FALSE;
}

void Shell::ResetIdleTimer() {
    std::lock_guard lock(mutex_);
    ++idleResets_;
}

void Shell::SetMessagePoster(MessagePoster poster) {
    std::lock_guard lock(mutex_);
    poster_ = std::move(poster);
}

BOOL Shell::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessagePoster poster;
    {
        std::lock_guard lock(mutex_);
        // The poster is copied so that it can be called with mutex_ free; it may then call back
        // into the shell, for instance to free a record.
        poster = poster_;
    }
    return poster ? poster(window, message, wParam, lParam) : PostMessage(window, message, wParam, lParam);
}

// --- file changes ---

BOOL Shell::ChangeNotifyRegister(HWND window, const SHCHANGENOTIFYENTRY* entry) {
    if (!window || !entry) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    FileWatch watch{window, entry->dwEventMask,
                    entry->pszWatchDir ? NormalFolder(entry->pszWatchDir) : std::u16string(),
                    entry->fRecursive != FALSE};
    // No folder means the whole phone: the empty root, with recursion forced on whatever
    // fRecursive says, since otherwise only items directly in the root would match.
    const bool everywhere = !entry->pszWatchDir;
    if (everywhere) {
        watch.folder.clear();
        watch.recursive = true;
    }
    std::lock_guard lock(mutex_);
    // The old entry is removed under the same lock that adds the new one, so a change seen
    // meanwhile cannot find the window twice or not at all.
    std::erase_if(fileWatches_, [window](const FileWatch& old) { return old.window == window; });
    fileWatches_.push_back(std::move(watch));
    return TRUE;
}

BOOL Shell::ChangeNotifyDeregister(HWND window) {
    std::lock_guard lock(mutex_);
    if (std::erase_if(fileWatches_, [window](const FileWatch& old) { return old.window == window; }) == 0) {
        return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    return TRUE;
}

void Shell::ChangeNotifyFree(FILECHANGENOTIFY* notify) {
    // Declared before the lock so that it is destroyed after it: the record's memory is released
    // once mutex_ is free again.
    std::unique_ptr<ChangeRecord> freed;
    std::lock_guard lock(mutex_);
    // Looked up by address before anything is read through the pointer, so null, a foreign pointer
    // or one already freed is ignored without being touched.
    auto it = changeRecords_.find(notify);
    if (it == changeRecords_.end()) return;
    if (notify->dwRefCount > 1) {
        --notify->dwRefCount;
        return;
    }
    freed = std::move(it->second);
    changeRecords_.erase(it);
}

std::size_t Shell::OutstandingFileChanges() const {
    std::lock_guard lock(mutex_);
    return changeRecords_.size();
}

void Shell::OnFileChange(const FileChange& change) {
    {
        std::lock_guard lock(mutex_);
        // Saves the file queries below for the usual case that nobody is watching.
        if (fileWatches_.empty()) return;
    }
    LONG event = 0;
    switch (change.kind) {
        case FileChange::Kind::Added:
            event = SHCNE_CREATE;
            break;
        case FileChange::Kind::Removed:
            event = SHCNE_DELETE;
            break;
        case FileChange::Kind::Modified:
            event = SHCNE_UPDATEITEM;
            break;
        case FileChange::Kind::Attributes:
            event = SHCNE_ATTRIBUTES;
            break;
        case FileChange::Kind::FolderAdded:
            event = SHCNE_MKDIR;
            break;
        case FileChange::Kind::FolderRemoved:
            event = SHCNE_RMDIR;
            break;
        case FileChange::Kind::Renamed: {
            // The change does not say whether a file or a folder was renamed, so the item is asked
            // for under its new path. If it is already gone again, it counts as a file.
            const DWORD attributes = GetFileAttributes(change.path.c_str());
            const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            event = folder ? SHCNE_RENAMEFOLDER : SHCNE_RENAMEITEM;
            break;
        }
    }
    const bool renamed = change.kind == FileChange::Kind::Renamed;
    std::vector<HWND> windows;
    {
        std::lock_guard lock(mutex_);
        for (const FileWatch& watch : fileWatches_) {
            if (!(watch.mask & event)) continue;
            // A rename concerns both places: a watch on the old folder hears of an item that left,
            // one on the new folder of an item that arrived.
            if (InFolder(change.path, watch.folder, watch.recursive) ||
                (renamed && InFolder(change.oldPath, watch.folder, watch.recursive))) {
                windows.push_back(watch.window);
            }
        }
    }
    if (windows.empty()) return;

    FILECHANGEINFO info{};
    info.cbSize = sizeof(FILECHANGEINFO);
    info.wEventId = event;
    info.uFlags = SHCNF_PATH;
    // A removed item has nothing left to ask for, so its attributes, time and size stay 0. They
    // also stay 0 when the item vanished before this query.
    if (change.kind != FileChange::Kind::Removed && change.kind != FileChange::Kind::FolderRemoved) {
        WIN32_FIND_DATA found{};
        HANDLE find = FindFirstFile(change.path.c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            FindClose(find);
            info.dwAttributes = found.dwFileAttributes;
            info.ftModified = found.ftLastWriteTime;
            info.nFileSize = found.nFileSizeLow;
        }
    }
    for (HWND window : windows) {
        // Each window gets a record of its own, because each receiver frees the one it was given.
        auto record = std::make_unique<ChangeRecord>();
        record->item1 = renamed ? change.oldPath : change.path;
        record->item2 = renamed ? change.path : std::u16string();
        record->notify.dwRefCount = 1;
        record->notify.fci = info;
        // Taken only when the record is at its final place on the heap. A short string keeps its
        // characters inside the object itself, so a pointer taken before a move would no longer be
        // good.
        record->notify.fci.dwItem1 = reinterpret_cast<UINT_PTR>(record->item1.c_str());
        record->notify.fci.dwItem2 = renamed ? reinterpret_cast<UINT_PTR>(record->item2.c_str()) : 0;
        FILECHANGENOTIFY* notify = &record->notify;
        {
            std::lock_guard lock(mutex_);
            // Stored before the message is posted, since the window's thread may handle it and
            // call ChangeNotifyFree before Post returns.
            changeRecords_.emplace(notify, std::move(record));
        }
        // A message that was not posted has no receiver to free its record, so it is dropped here.
        if (!Post(window, WM_FILECHANGEINFO, 0, reinterpret_cast<LPARAM>(notify))) {
            std::lock_guard lock(mutex_);
            changeRecords_.erase(notify);
        }
    }
}

// --- registry changes ---

HRESULT Shell::NotifyRegistry(HKEY key, const WCHAR* subKey, const WCHAR* valueName, HWND window, UINT message,
                              REGISTRYNOTIFYCALLBACK callback, DWORD userData, NOTIFICATIONCONDITION* condition,
                              HREGNOTIFY* notify) {
    if (!notify) return E_INVALIDARG;
    *notify = nullptr;
    if (condition || !key) return E_INVALIDARG;
    HKEY opened = nullptr;
    // Opens a second handle to the key, which checks that the key exists and gives KeyPath one
    // handle to work on, whether the caller passed a hive or an open key.
    LONG rc = RegOpenKeyEx(key, subKey, 0, KEY_NOTIFY, &opened);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    // Watches are kept by hive and path, so that an open key may be closed after registering.
    HKEY hive = nullptr;
    std::u16string path;
    rc = registry_.KeyPath(opened, &hive, &path);
    RegCloseKey(opened);
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));

    auto watch = std::make_shared<RegWatch>();
    watch->shell = this;
    watch->hive = hive;
    watch->key = NormalKey(path.c_str());
    watch->value = valueName ? valueName : u"";
    watch->window = window;
    watch->message = message;
    watch->callback = callback;
    watch->userData = userData;
    Kernel& kernel = Device::Current().kernel();
    // The handle is stored and the watch listed under one hold of the lock, so a change on another
    // thread cannot find a watch whose handle is still null.
    auto lock = kernel.Lock();
    watch->handle = reinterpret_cast<HREGNOTIFY>(kernel.AddHandle(lock, watch));
    regWatches_.push_back(watch);
    *notify = watch->handle;
    return S_OK;
}

HRESULT Shell::CloseRegistryNotification(HREGNOTIFY notify) {
    Kernel& kernel = Device::Current().kernel();
    {
        auto lock = kernel.Lock();
        // The cast gives null for a live handle of another kind of object as well, so such a
        // handle is refused and not closed.
        auto watch = std::dynamic_pointer_cast<RegWatch>(kernel.Resolve(lock, reinterpret_cast<HANDLE>(notify)));
        if (!watch) return E_INVALIDARG;
        watch->closed = true;
        std::erase(regWatches_, watch);
        // Calls still waiting in the queue are dropped; the one that may already be running is
        // dealt with next.
        std::erase_if(pending_, [&](const auto& item) { return item->watch == watch; });
        // A callback of it that is running now ends first, unless this is that callback.
        if (GetCurrentThreadId() != threadId_) {
            // The notification thread sets inFlight_ when it takes an item and clears it with a
            // Notify after the callback. Waiting for that on the notification thread itself would
            // never end, as the callback could not return.
            const std::function<bool()> done = [&] { return inFlight_ != watch.get(); };
            kernel.WaitUntil(lock, done, kNoDeadline);
        }
    }
    // Done after the block has given up the kernel lock. Closing leads to ForgetWatch, which takes
    // that lock itself and finds the watch already off both lists.
    CloseHandle(reinterpret_cast<HANDLE>(notify));
    return S_OK;
}

void Shell::ForgetWatch(const RegWatch* watch) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    std::erase_if(regWatches_, [watch](const auto& entry) { return entry.get() == watch; });
    std::erase_if(pending_, [watch](const auto& item) { return item->watch.get() == watch; });
}

std::size_t Shell::RegistryNotifications() const {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    return regWatches_.size();
}

void Shell::OnRegistryChange(const RegistryChange& change) {
    Device* device = Device::CurrentOrNull();
    // A watch can only be made on a key that exists, so a created key concerns none of them.
    if (!device || change.kind == RegistryChange::Kind::KeyCreated) return;
    std::vector<std::shared_ptr<RegWatch>> matches;
    {
        Kernel& kernel = device->kernel();
        auto lock = kernel.Lock();
        // The matches are copied out so that the value can be read and messages posted without the
        // kernel lock.
        for (const auto& watch : regWatches_) {
            if (watch->Matches(change)) matches.push_back(watch);
        }
    }
    if (matches.empty()) return;
    DWORD type = REG_NONE;
    std::optional<std::vector<BYTE>> data;
    // Reads the value as it is now, once for all matching watches. For a deletion data stays
    // nullopt, which the callback sees as null and 0.
    if (change.kind == RegistryChange::Kind::ValueSet) data = ReadValue(change.hive, change.key, change.value, &type);
    Deliver(matches, data, type);
}

void Shell::Deliver(const std::vector<std::shared_ptr<RegWatch>>& watches, const std::optional<std::vector<BYTE>>& data,
                    DWORD type) {
    WPARAM number = 0;
    // Only a full four-byte REG_DWORD gives a number, low byte first: 0a 00 00 00 gives 10. The
    // last byte is made a DWORD before the shift so that a value with its top bit set stays
    // unsigned when it is widened.
    if (data && type == REG_DWORD && data->size() == 4) {
        number =
            static_cast<WPARAM>((*data)[0] | (*data)[1] << 8 | (*data)[2] << 16 | static_cast<DWORD>((*data)[3]) << 24);
    }
    bool queued = false;
    for (const auto& watch : watches) {
        if (watch->window) {
            Post(watch->window, watch->message, number, static_cast<LPARAM>(watch->userData));
            continue;
        }
        Kernel& kernel = Device::Current().kernel();
        auto lock = kernel.Lock();
        // The lock was given up since the matches were gathered, so the watch may have been closed
        // or the shell stopped in between.
        if (watch->closed || stopping_) continue;
        pending_.push_back(std::make_shared<Pending>(Pending{watch, data}));
        kernel.Notify(lock);
        queued = true;
    }
    // Called after the loop, when the kernel lock is no longer held. The item waits in the queue,
    // so a thread started only now still finds it.
    if (queued) EnsureThread();
}

void Shell::EnsureThread() {
    std::lock_guard guard(threadMutex_);
    // One thread serves every callback, which is what keeps the calls in order and one at a time.
    // It is made on the first need and kept until Shutdown.
    if (thread_) return;
    thread_ = CreateThread(nullptr, 0, &Shell::NotificationThread, this, 0, nullptr);
}

DWORD Shell::NotificationThread(void* self) {
    Shell& shell = *static_cast<Shell*>(self);
    // Started by whichever thread wrote first, it serves every process.
    Device::Current().processes().DisownCurrentThread();
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    // CloseRegistryNotification compares this with its caller to recognise a close made from
    // within a callback.
    shell.threadId_ = GetCurrentThreadId();
    for (;;) {
        std::shared_ptr<Pending> item;
        // Taking the item and setting inFlight_ happen under one hold of the lock. A closing
        // thread thus finds the item either in the queue, where it can drop it, or in flight,
        // where it waits.
        const std::function<bool()> ready = [&] {
            if (shell.stopping_) return true;
            if (shell.pending_.empty()) return false;
            item = shell.pending_.front();
            shell.pending_.erase(shell.pending_.begin());
            shell.inFlight_ = item->watch.get();
            return true;
        };
        kernel.WaitUntil(lock, ready, kNoDeadline);
        // No item means that stopping_ ended the wait, and the thread finishes.
        if (!item) return 0;
        // The callback runs without the kernel lock, so it may write to the registry or close
        // notifications, its own included.
        lock.unlock();
        const RegWatch& watch = *item->watch;
        // A value of no bytes still reads as present, unlike a deleted one.
        static const BYTE kNoBytes[1] = {0};
        const BYTE* bytes = !item->data ? nullptr : item->data->empty() ? kNoBytes : item->data->data();
        const UINT size = item->data ? static_cast<UINT>(item->data->size()) : 0;
        watch.callback(watch.handle, watch.userData, bytes, size);
        lock.lock();
        shell.inFlight_ = nullptr;
        // Wakes a CloseRegistryNotification that is waiting for this callback to end.
        kernel.Notify(lock);
    }
}

void Shell::Shutdown() {
    StopDesktop();
    {
        Kernel& kernel = Device::Current().kernel();
        auto lock = kernel.Lock();
        // Set before the thread handle is taken: Deliver queues nothing more from here on, and the
        // notification thread leaves at its next wait.
        stopping_ = true;
        pending_.clear();
        kernel.Notify(lock);
    }
    HANDLE thread = nullptr;
    {
        std::lock_guard guard(threadMutex_);
        // The handle is taken out under the mutex but waited for outside it, so a second Shutdown
        // finds null and has nothing to close.
        std::swap(thread, thread_);
    }
    if (thread) {
        // A callback that is still running gets up to 10 seconds to return; after that the handle
        // is closed without waiting further.
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
}

HBITMAP SHLoadDIBitmap(const WCHAR* path) {
    const HANDLE file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    const DWORD size = GetFileSize(file, nullptr);
    std::vector<BYTE> bytes(size);
    DWORD read = 0;
    // A file that is empty or read only in part counts as no bitmap.
    const bool whole = size > 0 && ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
    CloseHandle(file);
    constexpr DWORD kFileHeader = 14;
    if (!whole || size < kFileHeader + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
    DWORD pixelsAt = 0;
    // Copied byte by byte because offset 10 is not a multiple of four, and reading a DWORD there
    // directly would be a misaligned access.
    std::memcpy(&pixelsAt, &bytes[10], sizeof pixelsAt);
    // The header and, for bit fields, the three masks, as the section takes them.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    std::memcpy(&info.header, &bytes[kFileHeader], sizeof info.header);
    const BITMAPINFOHEADER& h = info.header;
    const bool fields = h.biCompression == BI_BITFIELDS && h.biBitCount == 16;
    // Palettes and compressed pixels are refused. The limit of 8192 each way keeps the size below
    // at no more than 8192 * 3 * 8192 bytes, about 201 million. A negative height, which marks
    // rows stored from the top down, is allowed.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biWidth > 8192 || h.biHeight > 8192 || h.biHeight < -8192 || (h.biCompression != BI_RGB && !fields) ||
        (h.biBitCount != 16 && h.biBitCount != 24))
        return nullptr;
    if (fields) {
        if (kFileHeader + h.biSize + sizeof info.masks > size) return nullptr;
        // The masks follow the header at the length the file gives for it. They must be copied
        // before biSize is changed below, because h refers to that same header.
        std::memcpy(info.masks, &bytes[kFileHeader + h.biSize], sizeof info.masks);
    }
    // A longer header is cut to the basic one, since the structure passed on has the masks
    // directly behind that size.
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits take 9 bytes and are stored
    // in 12, 5 pixels of 16 bits take 10 and also fill 12.
    const std::size_t stride = (static_cast<std::size_t>(h.biWidth) * (h.biBitCount / 8) + 3) & ~std::size_t{3};
    const std::size_t pixels = stride * static_cast<std::size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    // The offset is compared first, so the subtraction cannot wrap; what is left of the file must
    // then hold every row.
    if (pixelsAt > size || size - pixelsAt < pixels) return nullptr;
    void* bits = nullptr;
    const HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return nullptr;
    // The rows can be copied in one piece because the section is made from the same header, with
    // the same row length and the same direction as the file.
    std::memcpy(bits, &bytes[pixelsAt], pixels);
    return bitmap;
}

}  // namespace ce
