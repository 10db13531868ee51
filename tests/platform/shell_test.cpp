/*
 * Tests a device emulation through its `ce::` calls for the shell, registry, files and windows.
 * Fixtures build up the state on the device, a test makes the call, and the checks read back
 * results, error codes, posted messages or pixels. In `ShellTest` and the fixtures built on it, a
 * recorder stands in for message delivery, so file and registry changes can be checked as plain
 * records. The callback tests share namespace-level state with the shell's notification thread,
 * and their fixture resets it before each test. The desktop tests and one registry test use real
 * windows and pump messages, with waits measured on the device's virtual clock.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug/debug_sink.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/shell/shell_service.h"
#include "platform/shell/today_screen.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;

// Turns UTF-16 into a byte string that can be streamed into a gtest message and compared as text
// there.
std::string U8(std::u16string_view text) { return ce::WideToUtf8(text); }

// Posts to windows are recorded instead of delivered, so that the shell is seen alone.
class ShellTest : public DeviceTest {
protected:
    // One message the shell tried to post. `lParam` is kept raw; for file changes it is the
    // address of a record the receiver must free, so throwing such an entry away leaves that
    // record outstanding.
    struct Posted {
        ce::HWND window;
        ce::UINT message;
        ce::WPARAM wParam;
        ce::LPARAM lParam;
    };

    // The recorder captures `this`, takes the mutex because posts can come from threads other than
    // the test's, and stores the message before it answers. A refused post is therefore still
    // visible to `TakePosts`.
    void SetUp() override {
        DeviceTest::SetUp();
        device().shell().SetMessagePoster([this](ce::HWND window, ce::UINT message, ce::WPARAM w, ce::LPARAM l) {
            std::lock_guard lock(mutex_);
            posted_.push_back({window, message, w, l});
            return acceptPosts_ ? ce::TRUE : ce::FALSE;
        });
    }

    // Hands over the recorded posts and leaves the list empty, so each call sees just what arrived
    // since the previous one. Tests also call it for that effect, to drop posts caused by their
    // own preparation.
    std::vector<Posted> TakePosts() {
        std::lock_guard lock(mutex_);
        return std::exchange(posted_, {});
    }

    // List parents before children: each call makes one level, and a folder that already exists
    // counts as a failure. The ASSERT leaves this helper, not the calling test, so the test body
    // runs on after it.
    void MakeFolders(std::initializer_list<const char16_t*> folders) {
        for (const char16_t* folder : folders) ASSERT_TRUE(ce::CreateDirectory(folder, nullptr)) << U8(folder);
    }

    // Creates or replaces the file, writes it in one call and closes it. The file change tests
    // depend on this sequence: a new file gives a create event and then an update event.
    void WriteFile(const char16_t* path, std::string_view bytes) {
        ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE) << U8(path);
        ce::DWORD written = 0;
        ASSERT_TRUE(ce::WriteFile(file, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr));
        ASSERT_TRUE(ce::CloseHandle(file));
    }

    // Returns at most the first 1024 bytes. A file that cannot be opened gives the marker text, so
    // a comparison fails with a readable message instead of looking like an empty file.
    std::string ReadFile(const char16_t* path) {
        ce::HANDLE file =
            ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
        if (file == ce::INVALID_HANDLE_VALUE) return "<missing>";
        std::string bytes(1024, '\0');
        ce::DWORD read = 0;
        ce::ReadFile(file, bytes.data(), 1024, &read, nullptr);
        ce::CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }

    // Creates the key if needed and stores the text with its terminating zero. The size is in
    // bytes: the text "2" is one character plus the zero, so (1 + 1) * 2 = 4.
    void SetString(ce::HKEY hive, const char16_t* key, const char16_t* value, std::u16string_view text) {
        ce::HKEY opened = nullptr;
        ASSERT_EQ(ce::RegCreateKeyEx(hive, key, 0, nullptr, 0, 0, nullptr, &opened, nullptr), ce::ERROR_SUCCESS);
        std::u16string data(text);
        ASSERT_EQ(ce::RegSetValueEx(opened, value, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(data.c_str()),
                                    static_cast<ce::DWORD>((data.size() + 1) * 2)),
                  ce::ERROR_SUCCESS);
        ce::RegCloseKey(opened);
    }

    // Creates the key if needed, which makes this also the way to bring a key into being before a
    // notification is registered on it.
    void SetDword(ce::HKEY hive, const char16_t* key, const char16_t* value, ce::DWORD number) {
        ce::HKEY opened = nullptr;
        ASSERT_EQ(ce::RegCreateKeyEx(hive, key, 0, nullptr, 0, 0, nullptr, &opened, nullptr), ce::ERROR_SUCCESS);
        ASSERT_EQ(ce::RegSetValueEx(opened, value, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&number), 4),
                  ce::ERROR_SUCCESS);
        ce::RegCloseKey(opened);
    }

    // Makes a handle from a number with no window behind it. That is enough here because the
    // recorder, not a message queue, receives what is posted to it.
    ce::HWND FakeWindow(std::uintptr_t value) { return reinterpret_cast<ce::HWND>(value); }

    // What the recorder answers to the shell. Set to false, each post looks refused although it is
    // still recorded.
    bool acceptPosts_ = true;

private:
    std::mutex mutex_;
    std::vector<Posted> posted_;
};

// --- folders and language ---

TEST_F(ShellTest, SpecialFoldersAnswerThePhonesFolders) {
    struct Case {
        int csidl;
        const char16_t* path;
    };
    const Case cases[] = {
        {ce::CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"},
        {ce::CSIDL_STARTMENU, u"\\Windows\\Start Menu"},
        {ce::CSIDL_STARTUP, u"\\Windows\\StartUp"},
        {ce::CSIDL_TEMPLATES, u"\\My Documents\\Templates"},
        {ce::CSIDL_PERSONAL, u"\\My Documents"},
    };
    // The path is answered although the folder does not exist, and with the create argument FALSE
    // the query must leave the file system as it was.
    for (const Case& c : cases) {
        char16_t path[ce::MAX_PATH];
        ASSERT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, c.csidl, ce::FALSE)) << c.csidl;
        EXPECT_EQ(std::u16string(path), c.path);
        EXPECT_EQ(ce::GetFileAttributes(path), ce::INVALID_FILE_ATTRIBUTES) << "made without being asked";
    }
    // The buffer starts with a character in it, so the last check shows that a failed query
    // empties it instead of leaving old text behind.
    char16_t path[ce::MAX_PATH] = {u'x', 0};
    EXPECT_FALSE(ce::SHGetSpecialFolderPath(nullptr, path, 0x27, ce::FALSE));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(path[0], 0);
}

// The Programs folder lies three levels down, so one call has to make `\Windows`, then `Start
// Menu`, then `Programs`.
TEST_F(ShellTest, CreateMakesEveryMissingLevel) {
    char16_t path[ce::MAX_PATH];
    ASSERT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_PROGRAMS, ce::TRUE));
    for (const char16_t* level : {u"\\Windows", u"\\Windows\\Start Menu", u"\\Windows\\Start Menu\\Programs"}) {
        EXPECT_NE(ce::GetFileAttributes(level) & ce::FILE_ATTRIBUTE_DIRECTORY, 0u) << U8(level);
    }
    // Asking again with create is no error.
    EXPECT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_PROGRAMS, ce::TRUE));
}

TEST_F(ShellTest, ATestCanMakeAFolderQueryFailOrAnswerEmpty) {
    auto& shell = device().shell();
    char16_t path[ce::MAX_PATH];
    // `nullopt` makes the query itself fail, while a string, even an empty one, is a successful
    // answer. Callers have to cope with both, so both can be set up.
    shell.SetSpecialFolder(ce::CSIDL_TEMPLATES, std::nullopt);
    EXPECT_FALSE(ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_TEMPLATES, ce::FALSE));
    // The create argument is TRUE here: with an empty answer there is no folder to make, and the
    // call must still succeed.
    shell.SetSpecialFolder(ce::CSIDL_STARTUP, u"");
    EXPECT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_STARTUP, ce::TRUE));
    EXPECT_EQ(std::u16string(path), u"");
    shell.SetSpecialFolder(ce::CSIDL_PERSONAL, u"\\Storage Card\\Documents");
    EXPECT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_PERSONAL, ce::FALSE));
    EXPECT_EQ(std::u16string(path), u"\\Storage Card\\Documents");
    // Drops the overrides, after which the Templates query that failed above answers its usual
    // folder again.
    shell.ResetSpecialFolders();
    EXPECT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, ce::CSIDL_TEMPLATES, ce::FALSE));
    EXPECT_EQ(std::u16string(path), u"\\My Documents\\Templates");
}

TEST_F(ShellTest, TheUserInterfaceLanguageIsSettable) {
    EXPECT_EQ(ce::GetUserDefaultUILanguage(), 0x0409);
    device().shell().SetUILanguage(0x0401);
    EXPECT_EQ(ce::GetUserDefaultUILanguage(), 0x0401);
}

// --- commands and shortcuts ---

TEST_F(ShellTest, CommandsSplitIntoTargetAndArguments) {
    struct Case {
        const char16_t* command;
        const char16_t* target;
        const char16_t* arguments;
    };
    // A quoted target ends at its closing quote, or at the end of the text if there is none. An
    // unquoted one ends after ".exe", in either case, when a space or the end follows; spaces
    // before that belong to the path. "Camera.exes now" has no such end, so the whole text is the
    // target. Spaces around the arguments are dropped, as in "  -ipc ", which gives "-ipc".
    const Case cases[] = {
        {u"\"\\Windows\\Start Menu\\Programs\\Pictures & Videos.lnk\"",
         u"\\Windows\\Start Menu\\Programs\\Pictures & Videos.lnk", u""},
        {u"\\Windows\\Start Menu\\Programs\\Camera.lnk", u"\\Windows\\Start Menu\\Programs\\Camera.lnk", u""},
        {u"\\Windows\\tmail.exe -service \"SMS\"", u"\\Windows\\tmail.exe", u"-service \"SMS\""},
        {u"  peghelp.exe file:camera.htm#cameraintro", u"peghelp.exe", u"file:camera.htm#cameraintro"},
        {u"\"\\Windows\\Camera.exe\"  -ipc ", u"\\Windows\\Camera.exe", u"-ipc"},
        {u"\\Windows\\Camera.EXE", u"\\Windows\\Camera.EXE", u""},
        {u"\\Windows\\Camera.exes now", u"\\Windows\\Camera.exes now", u""},
        {u"\\My Documents\\note.txt", u"\\My Documents\\note.txt", u""},
        {u"\"unterminated", u"unterminated", u""},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        const ce::ShellCommand parts = ce::SplitShellCommand(c.command);
        EXPECT_EQ(U8(parts.target), U8(c.target)) << U8(c.command);
        EXPECT_EQ(U8(parts.arguments), U8(c.arguments)) << U8(c.command);
    }
}

// A shortcut is a text file holding a character count, a "#" and the command. This test covers
// writing one, reading back various byte forms, and copying the target into a caller's buffer.
TEST_F(ShellTest, ShortcutsAreCountHashCommandTexts) {
    MakeFolders({u"\\Windows"});
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\Camera.lnk", u"\\Windows\\Camera.exe"));
    // `\Windows` is 8 characters and `\Camera.exe` is 11, which gives the 19 in front of the "#".
    EXPECT_EQ(ReadFile(u"\\Windows\\Camera.lnk"), "19#\\Windows\\Camera.exe");

    struct Case {
        const char* what;
        // A `std::string` with its own length, because the UTF-16 row contains zero bytes that
        // would end a C string.
        std::string bytes;
        // `nullopt` means the file is no usable shortcut, as distinct from a command that was
        // read.
        std::optional<std::u16string> command;
    };
    // The count must be there, but its value does not cut the text: "5#" still yields all 19
    // characters. Without a byte order mark the bytes are read in the code page, so E9 becomes é.
    // The UTF-16 row is 2 mark bytes plus 7 units of 2 bytes, 16 in all; its literal is split so
    // that the "2" is not taken into the hex escape before it. A command of nothing but spaces
    // counts as no shortcut.
    const Case cases[] = {
        {"plain", "23#\"\\Windows\\Camera.exe\" -x", u"\"\\Windows\\Camera.exe\" -x"},
        {"line end", "19#\\Windows\\Camera.exe\r\n", u"\\Windows\\Camera.exe"},
        {"wrong count", "5#\\Windows\\Camera.exe", u"\\Windows\\Camera.exe"},
        {"code page", "10#\\Windows\\\xe9t\xe9.exe", u"\\Windows\\\u00e9t\u00e9.exe"},
        {"UTF-16",
         std::string("\xff\xfe"
                     "2\0#\0a\0.\0e\0x\0e\0",
                     16),
         u"a.exe"},
        {"no hash", "\\Windows\\Camera.exe", std::nullopt},
        {"no count", "#\\Windows\\Camera.exe", std::nullopt},
        {"empty command", "3#  ", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        WriteFile(u"\\Windows\\Test.lnk", c.bytes);
        EXPECT_EQ(ce::ReadShortcut(u"\\Windows\\Test.lnk"), c.command) << c.what;
    }
    // A file that does not exist gives the same answer as one with unusable content.
    EXPECT_EQ(ce::ReadShortcut(u"\\Windows\\Missing.lnk"), std::nullopt);

    WriteFile(u"\\Windows\\Test.lnk", "23#\"\\Windows\\Camera.exe\" -x");
    char16_t target[ce::MAX_PATH];
    // Unlike `ReadShortcut`, which returns the whole command, this gives the target alone, without
    // quotes and without "-x".
    ASSERT_TRUE(ce::SHGetShortcutTarget(u"\\Windows\\Test.lnk", target, ce::MAX_PATH));
    EXPECT_EQ(std::u16string(target), u"\\Windows\\Camera.exe");
    // The size counts the terminating zero: 9 leaves room for the 8 characters of `\Windows`. The
    // target is cut to fit and the call still succeeds, so success does not prove the path is
    // complete.
    ASSERT_TRUE(ce::SHGetShortcutTarget(u"\\Windows\\Test.lnk", target, 9));
    EXPECT_EQ(std::u16string(target), u"\\Windows");
    EXPECT_FALSE(ce::SHGetShortcutTarget(u"\\Windows\\Missing.lnk", target, ce::MAX_PATH));
    // The buffer still held `\Windows` from the call before, so this shows that a failure clears
    // it.
    EXPECT_EQ(target[0], 0);
}

// A shortcut that could not be written as asked is not written at all.
TEST_F(ShellTest, ShortcutsThatCannotBeWrittenWholeFail) {
    MakeFolders({u"\\Windows"});
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\Caf\u00e9.lnk", u"\\Windows\\Caf\u00e9.exe"));
    // The é becomes the single byte E9, and the count follows: 8 for `\Windows`, 1 for the
    // backslash, 4 for the name and 4 for ".exe" make 17.
    EXPECT_EQ(ReadFile(u"\\Windows\\Caf\u00e9.lnk"), "17#\\Windows\\Caf\xe9.exe");

    // One backslash plus `MAX_PATH` letters is one character more than `MAX_PATH`, even before a
    // terminating zero.
    const std::u16string tooLong = u"\\" + std::u16string(ce::MAX_PATH, u'a');
    const struct {
        const char* what;
        std::u16string target;
        // Whether the storage is to act as full for this row.
        bool full;
        ce::DWORD error;
    } cases[] = {
        {"outside the code page", u"\\Windows\\\u30ab\u30e1\u30e9.exe", false, ce::ERROR_NO_UNICODE_TRANSLATION},
        {"a lone surrogate", u"\\Windows\\\xd800.exe", false, ce::ERROR_NO_UNICODE_TRANSLATION},
        {"longer than a path", tooLong, false, ce::ERROR_FILENAME_EXCED_RANGE},
        {"a full storage", u"\\Windows\\Camera.exe", true, ce::ERROR_DISK_FULL},
    };
    for (const auto& c : cases) {
        // Set anew for each row, so that a row never runs with the fault state of the row before
        // it.
        device().files().SetFaults(u"\\", ce::StorageFaults{std::nullopt, false, c.full});
        // Clears the thread's last error first; otherwise a call that failed without setting one
        // could pass on the value left by the previous row.
        ce::SetLastError(0);
        EXPECT_FALSE(ce::SHCreateShortcut(u"\\Windows\\Test.lnk", c.target.c_str())) << c.what;
        EXPECT_EQ(ce::GetLastError(), c.error) << c.what;
        // Even the full storage, where the text itself is fine, must leave no empty or partial
        // file behind.
        EXPECT_EQ(ce::GetFileAttributes(u"\\Windows\\Test.lnk"), ce::INVALID_FILE_ATTRIBUTES) << c.what;
    }
}

class ShellExecuteTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The entry point runs in the started program, not in the test, hence the lock around
        // `seen`. Its return value 5 becomes the exit code the tests look for.
        device().processes().Register(u"\\Windows\\Camera.exe",
                                      [this](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR commandLine, int show) {
                                          std::lock_guard lock(seenMutex);
                                          seen.emplace_back(commandLine, show);
                                          return 5;
                                      });
        MakeFolders({u"\\Windows", u"\\Windows\\StartUp", u"\\My Documents"});
    }

    // Asks for the process handle to be returned, which the caller then has to close. The strings
    // are held by pointer and must live until the call is made; the size field must be right, or
    // the call is refused.
    ce::SHELLEXECUTEINFO Info(const char16_t* file, const char16_t* parameters = nullptr) {
        ce::SHELLEXECUTEINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
        info.lpFile = file;
        info.lpParameters = parameters;
        info.nShow = 1;
        return info;
    }

    // Guards `seen`, which the started program writes and the test reads.
    std::mutex seenMutex;
    // Command line and show value of each start, in order.
    std::vector<std::pair<std::u16string, int>> seen;
};

TEST_F(ShellExecuteTest, StartsAProgramDirectlyOrThroughItsShortcut) {
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\StartUp\\Camera.lnk", u"\"\\Windows\\Camera.exe\" -boot"));
    // This shortcut points to the first one, so starting it has to follow two links before it
    // comes to the program.
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\StartUp\\Again.lnk", u"\\Windows\\StartUp\\Camera.lnk"));
    struct Case {
        const char16_t* file;
        const char16_t* parameters;
        const char16_t* commandLine;
    };
    // Arguments stored in a shortcut come first and the caller's are added after them: "-boot" and
    // "-y" arrive as "-boot -y". The program's own path is not part of the command line. The bare
    // name `Camera.exe` is found in `\Windows`, where the program is registered.
    const Case cases[] = {
        {u"\\Windows\\Camera.exe", u"-x", u"-x"},
        {u"Camera.exe", nullptr, u""},
        {u"\\Windows\\StartUp\\Camera.lnk", u"-y", u"-boot -y"},
        {u"\\Windows\\StartUp\\Again.lnk", nullptr, u"-boot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.file));
        ce::SHELLEXECUTEINFO info = Info(c.file, c.parameters);
        ASSERT_TRUE(ce::ShellExecuteEx(&info));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info.hInstApp), ce::kShellExecuteOk);
        ASSERT_NE(info.hProcess, nullptr);
        // Waits for the program to end before reading the exit code and `seen`; until then neither
        // need be there yet.
        EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, ce::INFINITE), ce::WAIT_OBJECT_0);
        ce::DWORD code = 0;
        EXPECT_TRUE(ce::GetExitCodeProcess(info.hProcess, &code));
        EXPECT_EQ(code, 5u);
        ce::CloseHandle(info.hProcess);
        std::lock_guard lock(seenMutex);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(U8(seen.back().first), U8(c.commandLine));
        EXPECT_EQ(seen.back().second, 1);
    }
    // Without SEE_MASK_NOCLOSEPROCESS no handle comes back.
    ce::SHELLEXECUTEINFO info = Info(u"Camera.exe");
    // The same launch as in the table, with just the mask cleared, so the missing handle can be
    // put down to the mask.
    info.fMask = 0;
    ASSERT_TRUE(ce::ShellExecuteEx(&info));
    EXPECT_EQ(info.hProcess, nullptr);
}

// Each failure is reported in two places, the last error and `hInstApp`, and the two must agree.
TEST_F(ShellExecuteTest, FailuresSayWhatIsMissing) {
    WriteFile(u"\\My Documents\\note.txt", "text");
    // There is no "#" in this content, so the file cannot be read as a shortcut.
    WriteFile(u"\\Windows\\Broken.lnk", "no shortcut");
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\Dangling.lnk", u"\\Windows\\Gone.exe"));
    struct Case {
        const char16_t* file;
        ce::DWORD error;
        std::uintptr_t code;
    };
    // A program that is not there, a shortcut that is not there, one that cannot be read and one
    // whose target is gone all give "file not found". An existing file that is not a program gives
    // "no association" instead.
    const Case cases[] = {
        {u"\\Windows\\Nothing.exe", ce::ERROR_FILE_NOT_FOUND, ce::SE_ERR_FNF},
        {u"\\Windows\\Nothing.lnk", ce::ERROR_FILE_NOT_FOUND, ce::SE_ERR_FNF},
        {u"\\Windows\\Broken.lnk", ce::ERROR_FILE_NOT_FOUND, ce::SE_ERR_FNF},
        {u"\\Windows\\Dangling.lnk", ce::ERROR_FILE_NOT_FOUND, ce::SE_ERR_FNF},
        {u"\\My Documents\\note.txt", ce::ERROR_NO_ASSOCIATION, ce::SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        ce::SHELLEXECUTEINFO info = Info(c.file);
        EXPECT_FALSE(ce::ShellExecuteEx(&info)) << U8(c.file);
        EXPECT_EQ(ce::GetLastError(), c.error) << U8(c.file);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info.hInstApp), c.code) << U8(c.file);
        EXPECT_EQ(info.hProcess, nullptr);
    }
    ce::SHELLEXECUTEINFO info = Info(u"Camera.exe");
    // The file is one that could be started, so the wrong size is the sole reason for the refusal.
    info.cbSize = 8;
    EXPECT_FALSE(ce::ShellExecuteEx(&info));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ce::ShellExecuteEx(nullptr));
    // None of the failed calls, including the two with bad arguments, may have run the program.
    EXPECT_TRUE(seen.empty());
}

// --- the hardware-button map ---

TEST_F(ShellTest, AButtonIsTheFirstKeyWhoseCommandNamesTheProgram) {
    char16_t programs[ce::MAX_PATH];
    // Called to make the Programs folder that the shortcuts below are written into; the returned
    // path itself is not used.
    ASSERT_TRUE(ce::SHGetSpecialFolderPath(nullptr, programs, ce::CSIDL_PROGRAMS, ce::TRUE));
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\Start Menu\\Programs\\Camera.lnk", u"\\Windows\\Camera.exe"));
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\Start Menu\\Programs\\Player.lnk", u"\\Windows\\wmplayer.exe"));
    // A shortcut to the Player shortcut, so finding the program behind it takes two steps.
    ASSERT_TRUE(ce::SHCreateShortcut(u"\\Windows\\Start Menu\\Programs\\Media.lnk",
                                     u"\\Windows\\Start Menu\\Programs\\Player.lnk"));
    const char16_t* keys = u"Software\\Microsoft\\Shell\\Keys\\";
    // Fills the button map. Keys count when their name is "40" and two hex digits, in either case,
    // so `5001`, `40C` and `40CG` are decoys. `40C5` has a fitting name but holds just an Icon,
    // which is not a command.
    auto set = [&](const char16_t* key, const char16_t* value, const char16_t* command) {
        SetString(ce::HKEY_LOCAL_MACHINE, (std::u16string(keys) + key).c_str(), value, command);
    };
    set(u"40C0", u"Default", u"\\Windows\\pimg.exe");
    set(u"40C1", u"Default", u"\"\\Windows\\Start Menu\\Programs\\Camera.lnk\"");
    set(u"40C2", u"ResetCmd", u"\\Windows\\tmail.exe -service \"SMS\"");
    set(u"40C3", u"Default", u"\\Windows\\Start Menu\\Programs\\Camera.lnk");
    set(u"40c4", u"Default", u"\\Windows\\Start Menu\\Programs\\Media.lnk");
    set(u"40C5", u"Icon", u"\\Windows\\notes.exe");
    set(u"5001", u"Default", u"\\Windows\\notes.exe");
    set(u"40C", u"Default", u"\\Windows\\notes.exe");
    set(u"40CG", u"Default", u"\\Windows\\notes.exe");

    struct Case {
        const char16_t* program;
        ce::BYTE button;
    };
    // The answer is the low byte of the key's name: `40C1` gives 0xC1, and 0 means no button. A
    // bare name is compared with the file name and a full path with the whole path, ignoring case,
    // which is why the Storage Card camera has no button. A program matches the shortcut named in
    // the command as well as what it leads to.
    const Case cases[] = {
        {u"Camera.exe", 0xC1},  // through the quoted shortcut; 40C3 comes later
        {u"CAMERA.EXE", 0xC1},
        {u"\\Windows\\Camera.exe", 0xC1},
        {u"\\Storage Card\\Camera.exe", 0},
        {u"Camera.lnk", 0xC1},
        {u"pimg.exe", 0xC0},
        {u"tmail.exe", 0xC2},     // ResetCmd counts too, arguments left out
        {u"wmplayer.exe", 0xC4},  // a shortcut of a shortcut
        {u"notes.exe", 0},        // only in other values and other keys
        {u"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ce::SHGetAppKeyAssoc(c.program), c.button) << (c.program ? U8(c.program) : "null");
    }
    // Without its shortcut, the camera has no button left.
    ASSERT_TRUE(ce::DeleteFile(u"\\Windows\\Start Menu\\Programs\\Camera.lnk"));
    // `40C1` and `40C3` both go through the deleted shortcut, so there is no later key to fall
    // back on.
    EXPECT_EQ(ce::SHGetAppKeyAssoc(u"Camera.exe"), 0);
}

// --- full screen, input panel, memory, idle ---

TEST_F(ShellTest, FullScreenHidesAndShowsTheChrome) {
    const ce::HWND window = FakeWindow(0x1000);
    EXPECT_TRUE(ce::SHFullScreen(window, ce::SHFS_HIDETASKBAR | ce::SHFS_HIDESIPBUTTON));
    // This is a copy of the state, so it has to be fetched again after each call that changes it.
    auto chrome = device().shell().chrome();
    EXPECT_FALSE(chrome.taskbar);
    EXPECT_FALSE(chrome.sipButton);
    // The call named no flag for the Start icon, and parts that are not named keep their state.
    EXPECT_TRUE(chrome.startIcon);
    // The window is remembered as the full-screen one while the task bar is hidden at its request;
    // showing the task bar again clears it.
    EXPECT_EQ(chrome.fullScreenWindow, window);

    ce::SIPINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(ce::SipGetInfo(&info));
    // With the task bar hidden the usable area starts at the top edge, where the input panel test
    // finds 52 with the bar shown.
    EXPECT_EQ(info.rcVisibleDesktop.top, 0);

    EXPECT_TRUE(ce::SHFullScreen(window, ce::SHFS_SHOWTASKBAR | ce::SHFS_HIDESTARTICON));
    chrome = device().shell().chrome();
    EXPECT_TRUE(chrome.taskbar);
    EXPECT_FALSE(chrome.startIcon);
    EXPECT_EQ(chrome.fullScreenWindow, nullptr);
    // A show and a hide at once: the hide wins.
    EXPECT_TRUE(ce::SHFullScreen(window, ce::SHFS_SHOWSIPBUTTON | ce::SHFS_HIDESIPBUTTON));
    EXPECT_FALSE(device().shell().chrome().sipButton);

    // A window is required even for flags that concern the chrome alone.
    EXPECT_FALSE(ce::SHFullScreen(nullptr, ce::SHFS_HIDETASKBAR));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ShellTest, TheInputPanelReportsWhereItIs) {
    ce::SIPINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(ce::SipGetInfo(&info));
    // The panel is down at first: docked, but without the "on" flag.
    EXPECT_EQ(info.fdwFlags, ce::SIPF_DOCKED);
    EXPECT_EQ(info.rcVisibleDesktop.top, 52);
    // While the panel is down, the visible desktop reaches to the panel's lower edge. Once it is
    // up, the desktop ends at the panel's upper edge, so programs can size themselves from this
    // rectangle alone.
    EXPECT_EQ(info.rcVisibleDesktop.bottom, info.rcSipRect.bottom);
    EXPECT_EQ(info.rcSipRect.right - info.rcSipRect.left, 480);

    ASSERT_TRUE(ce::SipShowIM(ce::SIPF_ON));
    ASSERT_TRUE(ce::SipGetInfo(&info));
    EXPECT_EQ(info.fdwFlags, ce::SIPF_DOCKED | ce::SIPF_ON);
    EXPECT_EQ(info.rcVisibleDesktop.bottom, info.rcSipRect.top);

    // A preference takes effect at once: the panel turned on above is hidden again.
    EXPECT_TRUE(ce::SHSipPreference(FakeWindow(0x1000), ce::SIP_FORCEDOWN));
    EXPECT_FALSE(device().shell().chrome().sipShown);
    EXPECT_TRUE(ce::SHSipPreference(FakeWindow(0x1000), ce::SIP_UNCHANGED));
    const auto preferences = device().shell().SipPreferences();
    // Both requests are logged in the order they came, including the one that asked for no change.
    ASSERT_EQ(preferences.size(), 2u);
    EXPECT_EQ(preferences[0].second, ce::SIP_FORCEDOWN);

    // A value that is neither on nor off is refused.
    EXPECT_FALSE(ce::SipShowIM(5));
    info.cbSize = 8;
    // As with the other sized structures, a wrong `cbSize` makes the call fail with "invalid
    // parameter".
    EXPECT_FALSE(ce::SipGetInfo(&info));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
}

TEST_F(ShellTest, CloseAppsAnswersWhetherTheMemoryIsThere) {
    // 10 << 20 is 10,485,760 bytes. A request for exactly that much succeeds and one byte more
    // fails, which fixes the boundary.
    device().shell().SetAvailableMemory(10u << 20);
    EXPECT_TRUE(ce::SHCloseApps(5u << 20));
    EXPECT_TRUE(ce::SHCloseApps(10u << 20));
    EXPECT_FALSE(ce::SHCloseApps((10u << 20) + 1));
    // The request that was refused is logged too.
    EXPECT_EQ(device().shell().CloseAppsRequests(), (std::vector<ce::DWORD>{5u << 20, 10u << 20, (10u << 20) + 1}));
    ce::SHIdleTimerReset();
    ce::SHIdleTimerReset();
    EXPECT_EQ(device().shell().IdleTimerResets(), 2u);
}

// --- file change notifications ---

class FileChangeTest : public ShellTest {
protected:
    // Copy of one file change. The posted record is freed as soon as it has been read, so its
    // texts cannot be kept as pointers.
    struct Seen {
        ce::LONG event;
        std::string item1;
        std::string item2;
        ce::DWORD attributes;
        ce::ULONG size;
    };

    void SetUp() override {
        ShellTest::SetUp();
        MakeFolders({u"\\My Documents", u"\\My Documents\\Templates"});
        // Starts each test with an empty list, whatever the preparation posted.
        TakePosts();
    }

    // Every record posted since the last call, freed as the receiver would.
    std::vector<Seen> Take(ce::HWND window) {
        std::vector<Seen> seen;
        for (const Posted& post : TakePosts()) {
            EXPECT_EQ(post.window, window);
            EXPECT_EQ(post.message, ce::WM_FILECHANGEINFO);
            // The message carries the record's address in `lParam`, and ownership passes to the
            // receiver with it.
            auto* notify = reinterpret_cast<ce::FILECHANGENOTIFY*>(post.lParam);
            const ce::FILECHANGEINFO& info = notify->fci;
            EXPECT_EQ(info.cbSize, sizeof(ce::FILECHANGEINFO));
            EXPECT_EQ(info.uFlags, ce::SHCNF_PATH);
            // The items are addresses of path strings inside the posted data and have to be
            // converted before the record is freed below. The second item is null unless the event
            // has two paths, and is then shown as an empty text.
            seen.push_back({info.wEventId, U8(reinterpret_cast<const ce::WCHAR*>(info.dwItem1)),
                            info.dwItem2 ? U8(reinterpret_cast<const ce::WCHAR*>(info.dwItem2)) : "", info.dwAttributes,
                            info.nFileSize});
            ce::SHChangeNotifyFree(notify);
        }
        // Holds as long as a test takes its posts through this method. Posts taken with
        // `TakePosts` have to be freed by the test itself.
        EXPECT_EQ(device().shell().OutstandingFileChanges(), 0u);
        return seen;
    }

    // Cuts the records down to event and first path, for tests where the order and kind of events
    // matter. It empties the list and frees the records just as `Take` does.
    std::vector<std::pair<ce::LONG, std::string>> Events(ce::HWND window) {
        std::vector<std::pair<ce::LONG, std::string>> out;
        for (const Seen& seen : Take(window)) out.emplace_back(seen.event, seen.item1);
        return out;
    }

    const ce::HWND window = reinterpret_cast<ce::HWND>(0x2000);
};

TEST_F(FileChangeTest, ChangesInTheWatchedFolderComeToTheWindow) {
    std::u16string folder = u"\\My Documents\\Templates";
    // The last field is the recursion flag; FALSE limits the watch to the folder's direct items.
    ce::SHCHANGENOTIFYENTRY entry{0x2381F, folder.data(), ce::FALSE};
    ASSERT_TRUE(ce::SHChangeNotifyRegister(window, &entry));

    WriteFile(u"\\My Documents\\Templates\\Cat.gif", "GIF89a");
    auto seen = Take(window);
    // One `WriteFile` gives two events: the file appears, then its content changes. The size is
    // reported with the second, 6 bytes for "GIF89a".
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].event, ce::SHCNE_CREATE);
    EXPECT_EQ(seen[0].item1, "\\My Documents\\Templates\\Cat.gif");
    EXPECT_EQ(seen[0].item2, "");
    EXPECT_EQ(seen[1].event, ce::SHCNE_UPDATEITEM);
    EXPECT_EQ(seen[1].size, 6u);
    EXPECT_NE(seen[1].attributes, 0u);

    ASSERT_TRUE(ce::SetFileAttributes(u"\\My Documents\\Templates\\Cat.gif", ce::FILE_ATTRIBUTE_READONLY));
    seen = Take(window);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, ce::SHCNE_ATTRIBUTES);
    EXPECT_NE(seen[0].attributes & ce::FILE_ATTRIBUTE_READONLY, 0u);
    // Takes the read-only attribute off again, because a read-only file cannot be deleted later in
    // the test. The event this causes is dropped by the `Take` that follows.
    ASSERT_TRUE(ce::SetFileAttributes(u"\\My Documents\\Templates\\Cat.gif", ce::FILE_ATTRIBUTE_NORMAL));
    Take(window);

    ASSERT_TRUE(ce::MoveFile(u"\\My Documents\\Templates\\Cat.gif", u"\\My Documents\\Templates\\Dog.gif"));
    seen = Take(window);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, ce::SHCNE_RENAMEITEM);
    // A rename is a single event with the old path first and the new one second, not a delete and
    // a create.
    EXPECT_EQ(seen[0].item1, "\\My Documents\\Templates\\Cat.gif");
    EXPECT_EQ(seen[0].item2, "\\My Documents\\Templates\\Dog.gif");

    ASSERT_TRUE(ce::DeleteFile(u"\\My Documents\\Templates\\Dog.gif"));
    seen = Take(window);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].event, ce::SHCNE_DELETE);
    // The file is gone by the time the record is filled, so there are no attributes to report.
    EXPECT_EQ(seen[0].attributes, 0u);

    MakeFolders({u"\\My Documents\\Templates\\Sub"});
    ASSERT_TRUE(ce::MoveFile(u"\\My Documents\\Templates\\Sub", u"\\My Documents\\Templates\\Old"));
    // Folders have event codes of their own for making, renaming and removing. The removal names
    // `Old`, the path at that moment, while the rename names `Sub`.
    ASSERT_TRUE(ce::RemoveDirectory(u"\\My Documents\\Templates\\Old"));
    using EventList = std::vector<std::pair<ce::LONG, std::string>>;
    EXPECT_EQ(Events(window), (EventList{{ce::SHCNE_MKDIR, "\\My Documents\\Templates\\Sub"},
                                         {ce::SHCNE_RENAMEFOLDER, "\\My Documents\\Templates\\Sub"},
                                         {ce::SHCNE_RMDIR, "\\My Documents\\Templates\\Old"}}));

    // Neither a sub-folder's items nor the parent's.
    MakeFolders({u"\\My Documents\\Templates\\Sub"});
    // The new folder is itself an item of the watched folder and gives an event, which must be
    // cleared before checking that its contents give none.
    Take(window);
    WriteFile(u"\\My Documents\\Templates\\Sub\\x.gif", "x");
    WriteFile(u"\\My Documents\\y.gif", "y");
    EXPECT_EQ(Events(window), EventList{});
    // A rename into the folder comes too, item 1 the old path.
    ASSERT_TRUE(ce::MoveFile(u"\\My Documents\\y.gif", u"\\My Documents\\Templates\\y.gif"));
    EXPECT_EQ(Events(window), (EventList{{ce::SHCNE_RENAMEITEM, "\\My Documents\\y.gif"}}));
}

TEST_F(FileChangeTest, TheMaskTheFolderAndRecursionChooseTheEvents) {
    MakeFolders({u"\\My Documents\\Templates\\Sub"});
    using EventList = std::vector<std::pair<ce::LONG, std::string>>;
    // Written with a trailing backslash, which must not stop the folder from matching.
    std::u16string documents = u"\\My Documents\\";
    // The mask lets creations through and nothing else, so the update from the write and the
    // deletion after it stay silent. The flag TRUE brings in the file two levels down.
    ce::SHCHANGENOTIFYENTRY recursive{ce::SHCNE_CREATE, documents.data(), ce::TRUE};
    ASSERT_TRUE(ce::SHChangeNotifyRegister(window, &recursive));
    WriteFile(u"\\My Documents\\Templates\\Sub\\x.gif", "x");
    ASSERT_TRUE(ce::DeleteFile(u"\\My Documents\\Templates\\Sub\\x.gif"));
    EXPECT_EQ(Events(window), (EventList{{ce::SHCNE_CREATE, "\\My Documents\\Templates\\Sub\\x.gif"}}));

    // Registering again replaces the window's entry; no folder watches everywhere.
    ce::SHCHANGENOTIFYENTRY everywhere{ce::SHCNE_DELETE, nullptr, ce::FALSE};
    ASSERT_TRUE(ce::SHChangeNotifyRegister(window, &everywhere));
    MakeFolders({u"\\Windows"});
    WriteFile(u"\\Windows\\a.txt", "a");
    ASSERT_TRUE(ce::DeleteFile(u"\\Windows\\a.txt"));
    EXPECT_EQ(Events(window), (EventList{{ce::SHCNE_DELETE, "\\Windows\\a.txt"}}));

    ASSERT_TRUE(ce::SHChangeNotifyDeregister(window));
    WriteFile(u"\\Windows\\b.txt", "b");
    ASSERT_TRUE(ce::DeleteFile(u"\\Windows\\b.txt"));
    EXPECT_EQ(Events(window), EventList{});
    // The window has no entry left after the first call, and taking away nothing is reported as a
    // failure.
    EXPECT_FALSE(ce::SHChangeNotifyDeregister(window));
    EXPECT_FALSE(ce::SHChangeNotifyRegister(nullptr, &everywhere));
    EXPECT_FALSE(ce::SHChangeNotifyRegister(window, nullptr));
}

// A record belongs to the shell until its post is accepted. If the post is refused, no receiver
// will ever free it, so the shell must.
TEST_F(FileChangeTest, ARecordThatCannotBePostedIsFreedAtOnce) {
    ce::SHCHANGENOTIFYENTRY entry{ce::SHCNE_ALLEVENTS, nullptr, ce::TRUE};
    ASSERT_TRUE(ce::SHChangeNotifyRegister(window, &entry));
    acceptPosts_ = false;
    WriteFile(u"\\My Documents\\a.txt", "a");
    EXPECT_EQ(device().shell().OutstandingFileChanges(), 0u);
    // The attempts were made and recorded, but their `lParam` values now point to freed records
    // and must not be followed.
    EXPECT_FALSE(TakePosts().empty());
    // Freeing what was never handed out, or freeing twice, does nothing.
    acceptPosts_ = true;
    WriteFile(u"\\My Documents\\b.txt", "b");
    auto posts = TakePosts();
    ASSERT_FALSE(posts.empty());
    auto* notify = reinterpret_cast<ce::FILECHANGENOTIFY*>(posts[0].lParam);
    // Each accepted post carries a record of its own, so the two counts agree.
    EXPECT_EQ(device().shell().OutstandingFileChanges(), posts.size());
    ce::SHChangeNotifyFree(notify);
    // The second free of the same address and the free of null must change nothing, so the count
    // drops by just one.
    ce::SHChangeNotifyFree(notify);
    ce::SHChangeNotifyFree(nullptr);
    EXPECT_EQ(device().shell().OutstandingFileChanges(), posts.size() - 1);
    // Frees the rest by hand, from index 1 because the first is gone already. These posts were
    // taken with `TakePosts`, which frees nothing.
    for (std::size_t i = 1; i < posts.size(); ++i) {
        ce::SHChangeNotifyFree(reinterpret_cast<ce::FILECHANGENOTIFY*>(posts[i].lParam));
    }
}

// --- registry notifications ---

constexpr ce::UINT kSlideKeyMessage = 0x53C;

TEST_F(ShellTest, AWriteOfTheWatchedValuePostsToTheWindow) {
    const ce::HWND window = FakeWindow(0x3000);
    // The key must exist before it can be watched. It is made with a different value, so that
    // `SlideKey` itself is not there yet: a value may be watched before it is first written.
    SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"Angle", 0);
    TakePosts();
    ce::HREGNOTIFY notify = nullptr;
    // The leading backslash in the path is accepted. 77 is the caller's own number and comes back
    // unchanged in `lParam`.
    ASSERT_EQ(ce::RegistryNotifyWindow(ce::HKEY_LOCAL_MACHINE, u"\\System\\GDI\\ROTATION", u"SlideKey", window,
                                       kSlideKeyMessage, 77, nullptr, &notify),
              ce::S_OK);
    ASSERT_NE(notify, nullptr);

    // One registry action, whether it has to post, and the `wParam` expected with the post.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool posted;
        ce::WPARAM wParam;
    };
    // A DWORD arrives as its number in `wParam`; text and a deletion arrive as 0. Writes count,
    // not differences, so storing 1 over 1 posts again, and names match in any case. The rows run
    // in order on one registration, which must outlive the deletion of its value: the later write
    // of 3 still posts. Deleting the parent `System\GDI` removes the value with it and posts once.
    const Step steps[] = {
        {"DWORD set", [&] { SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", 1); }, true, 1},
        {"the same value again", [&] { SetDword(ce::HKEY_LOCAL_MACHINE, u"system\\gdi\\rotation", u"slidekey", 1); },
         true, 1},
        {"text", [&] { SetString(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", u"2"); }, true, 0},
        {"another value", [&] { SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"Angle", 90); }, false, 0},
        {"another hive", [&] { SetDword(ce::HKEY_CURRENT_USER, u"System\\GDI\\ROTATION", u"SlideKey", 1); }, false, 0},
        {"a sub-key", [&] { SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION\\X", u"SlideKey", 1); }, false, 0},
        {"deleted",
         [&] {
             ce::HKEY key = nullptr;
             // Deleting a value needs an open key, so it is opened and closed here; the helpers
             // only write.
             ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", 0, 0, &key);
             ASSERT_EQ(ce::RegDeleteValue(key, u"SlideKey"), ce::ERROR_SUCCESS);
             ce::RegCloseKey(key);
         },
         true, 0},
        {"set once more", [&] { SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", 3); }, true, 3},
        {"the key deleted with its parent",
         [&] { ASSERT_EQ(ce::RegDeleteKey(ce::HKEY_LOCAL_MACHINE, u"System\\GDI"), ce::ERROR_SUCCESS); }, true, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const auto posts = TakePosts();
        // Exactly one post for a watched change: a second one would fail here just as a missing
        // one would.
        ASSERT_EQ(posts.size(), step.posted ? 1u : 0u);
        if (!step.posted) continue;
        EXPECT_EQ(posts[0].window, window);
        EXPECT_EQ(posts[0].message, kSlideKeyMessage);
        EXPECT_EQ(posts[0].wParam, step.wParam);
        EXPECT_EQ(posts[0].lParam, 77);
    }

    EXPECT_EQ(ce::RegistryCloseNotification(notify), ce::S_OK);
    // The same write posted before; after closing it must not. A second close of the same handle
    // is an error rather than a success without effect.
    SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", 4);
    EXPECT_TRUE(TakePosts().empty());
    EXPECT_EQ(ce::RegistryCloseNotification(notify), ce::E_INVALIDARG);
    EXPECT_EQ(device().shell().RegistryNotifications(), 0u);
}

TEST_F(ShellTest, ANullValueNameWatchesTheDefaultValue) {
    const ce::HWND window = FakeWindow(0x3000);
    // Creates the key through a named value, which later serves as the one that must not be
    // reported.
    SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\VideoShare", u"Is3G", 0);
    ce::HREGNOTIFY notify = nullptr;
    ASSERT_EQ(ce::RegistryNotifyWindow(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\VideoShare", nullptr, window, 0x53F,
                                       0, nullptr, &notify),
              ce::S_OK);
    TakePosts();
    // A null name does not mean "any value": writing a named value in the same key stays silent.
    SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\VideoShare", u"Is3G", 1);
    EXPECT_TRUE(TakePosts().empty());
    // An empty name addresses the key's default value, the one this registration watches.
    SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\VideoShare", u"", 9);
    const auto posts = TakePosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].wParam, 9u);
    EXPECT_EQ(ce::RegistryCloseNotification(notify), ce::S_OK);
}

TEST_F(ShellTest, RegistrationsThatCannotBeMade) {
    SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", 0);
    const ce::HWND window = FakeWindow(0x3000);
    // Starts as a non-null value, so the null check after the first call shows that a failure
    // clears the caller's handle.
    ce::HREGNOTIFY notify = reinterpret_cast<ce::HREGNOTIFY>(1);
    EXPECT_EQ(ce::RegistryNotifyWindow(ce::HKEY_LOCAL_MACHINE, u"System\\Missing", u"SlideKey", window, 1, 0, nullptr,
                                       &notify),
              ce::HRESULT_FROM_WIN32(ce::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(notify, nullptr);
    EXPECT_EQ(ce::RegistryNotifyWindow(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", nullptr, 1, 0,
                                       nullptr, &notify),
              ce::E_INVALIDARG);
    // Merely something to point at. A condition that is not null is refused, so callers must do
    // any filtering themselves.
    int condition = 0;
    EXPECT_EQ(ce::RegistryNotifyWindow(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", window, 1, 0,
                                       reinterpret_cast<ce::NOTIFICATIONCONDITION*>(&condition), &notify),
              ce::E_INVALIDARG);
    EXPECT_EQ(ce::RegistryNotifyWindow(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", window, 1, 0,
                                       nullptr, nullptr),
              ce::E_INVALIDARG);
    EXPECT_EQ(ce::RegistryNotifyCallback(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", nullptr, 0,
                                         nullptr, &notify),
              ce::E_INVALIDARG);
    EXPECT_EQ(ce::RegistryCloseNotification(nullptr), ce::E_INVALIDARG);
    // None of the refused calls may leave a half-made registration behind.
    EXPECT_EQ(device().shell().RegistryNotifications(), 0u);
}

TEST_F(ShellTest, AnOpenKeyWithNoSubKeyIsWatchedToo) {
    SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue", 0);
    ce::HKEY key = nullptr;
    ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM", 0, 0, &key),
              ce::ERROR_SUCCESS);
    ce::HREGNOTIFY notify = nullptr;
    // The path is relative to an open key here, not to one of the root hives.
    const ce::HRESULT hr = ce::RegistryNotifyWindow(key, u"DisablingConditions", u"CSPValue", FakeWindow(0x3000), 0x542,
                                                    5, nullptr, &notify);
    // Closed before the write on purpose: the registration must not depend on the caller's key
    // handle staying open.
    ce::RegCloseKey(key);
    ASSERT_EQ(hr, ce::S_OK);
    TakePosts();
    SetDword(ce::HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue", 1);
    const auto posts = TakePosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, 0x542u);
    EXPECT_EQ(posts[0].wParam, 1u);
    EXPECT_EQ(ce::RegistryCloseNotification(notify), ce::S_OK);
}

// Without a test's poster: the message reaches a real window's thread.
using ShellWindowTest = DeviceTest;

// Written by the window's thread and read by the test's thread, hence atomic.
std::atomic<ce::WPARAM> g_slideKey{0};
std::atomic<ce::LPARAM> g_slideData{0};

// On the awaited message it keeps both values and destroys its window. That brings WM_DESTROY,
// which posts the quit message, which ends the thread's message loop, so the thread exiting is
// itself the sign that the message came.
ce::LRESULT SlideKeyProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    if (message == kSlideKeyMessage) {
        g_slideKey = wParam;
        g_slideData = lParam;
        ce::DestroyWindow(window);
        return 0;
    }
    if (message == ce::WM_DESTROY) {
        ce::PostQuitMessage(0);
        return 0;
    }
    return ce::DefWindowProc(window, message, wParam, lParam);
}

TEST_F(ShellWindowTest, ARegistryWriteReachesTheWindowsThread) {
    ce::HKEY key = nullptr;
    ASSERT_EQ(
        ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", 0, nullptr, 0, 0, nullptr, &key, nullptr),
        ce::ERROR_SUCCESS);
    // Static so that the thread's lambda, which must be a plain function without captures, can
    // reach it.
    static ce::HANDLE s_ready;
    s_ready = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    g_slideKey = 0;
    // A window's messages go to the thread that created it, so this thread makes the window,
    // registers it and runs the loop.
    ce::HANDLE thread = ce::CreateThread(
        nullptr, 0,
        [](void*) -> ce::DWORD {
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &SlideKeyProc;
            wc.lpszClassName = u"SlideKeyWindow";
            ce::RegisterClass(&wc);
            ce::HWND window =
                ce::CreateWindowEx(0, u"SlideKeyWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            ce::HREGNOTIFY notify = nullptr;
            const ce::HRESULT hr =
                ce::RegistryNotifyWindow(ce::HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", window,
                                         kSlideKeyMessage, 42, nullptr, &notify);
            // Signalled before the result is looked at, so the test does not wait for ever if
            // registering failed. A message posted before the loop starts waits in the queue.
            ce::SetEvent(s_ready);
            if (hr != ce::S_OK) return 1;
            ce::MSG msg{};
            while (ce::GetMessage(&msg, nullptr, 0, 0) > 0) ce::DispatchMessage(&msg);
            ce::RegistryCloseNotification(notify);
            return 0;
        },
        nullptr, 0, nullptr);
    // The write below must not come before the registration, or nothing would be posted.
    ASSERT_EQ(ce::WaitForSingleObject(s_ready, ce::INFINITE), ce::WAIT_OBJECT_0);
    const ce::DWORD value = 1;
    ASSERT_EQ(ce::RegSetValueEx(key, u"SlideKey", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), 4),
              ce::ERROR_SUCCESS);
    // Limited to 10,000 ms, so a message that never arrives fails the test instead of hanging it.
    ASSERT_EQ(ce::WaitForSingleObject(thread, 10000), ce::WAIT_OBJECT_0);
    // Starts at a value the thread never returns, so a failed query cannot pass for success.
    ce::DWORD code = 9;
    ce::GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(g_slideKey.load(), 1u);
    EXPECT_EQ(g_slideData.load(), 42);
    ce::CloseHandle(thread);
    ce::CloseHandle(s_ready);
    ce::RegCloseKey(key);
}

// Callbacks record what they saw; they run on the shell's notification thread.
struct Call {
    ce::DWORD thread;
    // Process id seen inside the callback; one test expects 0 here, for a thread that belongs to
    // no process.
    ce::DWORD process;
    ce::DWORD userData;
    std::string data;  // "<deleted>" for a null pointer
};
// Guards `g_calls`, which the notification thread fills while the test reads it.
std::mutex g_callsMutex;
std::vector<Call> g_calls;
// The one notification that `Record` closes from within its own callback; null when no test wants
// that.
ce::HREGNOTIFY g_closeFromInside = nullptr;
// When set, `Record` signals it on entry and then waits for `g_release`, which holds a callback in
// the middle of its run for as long as a test needs.
ce::HANDLE g_entered = nullptr;
ce::HANDLE g_release = nullptr;

// The callback used by all notifications in these tests; the globals above choose whether it
// pauses first and whether it closes its own notification at the end.
void Record(ce::HREGNOTIFY notify, ce::DWORD userData, const ce::BYTE* data, ce::UINT size) {
    if (g_entered) {
        ce::SetEvent(g_entered);
        ce::WaitForSingleObject(g_release, ce::INFINITE);
    }
    {
        std::lock_guard lock(g_callsMutex);
        // Copies the bytes with their given size, so a DWORD of 1 is kept as the four bytes 01 00
        // 00 00. The lock ends with this block and is not held during the close that may follow.
        g_calls.push_back({ce::GetCurrentThreadId(), ce::GetCurrentProcessId(), userData,
                           data ? std::string(reinterpret_cast<const char*>(data), size) : "<deleted>"});
    }
    if (notify == g_closeFromInside) {
        EXPECT_EQ(ce::RegistryCloseNotification(notify), ce::S_OK);
    }
}

class RegistryCallbackTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        {
            std::lock_guard lock(g_callsMutex);
            g_calls.clear();
        }
        // These globals outlive a test, so handles left from an earlier one must not steer the
        // callbacks of the next.
        g_closeFromInside = nullptr;
        g_entered = nullptr;
        g_release = nullptr;
        // Makes the key that `Watch` needs. Nothing is registered yet, so this write causes no
        // call.
        SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\GSensor", u"EventChanged", 0);
    }

    // Waits, on the virtual clock, until the callbacks made `count` calls in all.
    std::vector<Call> WaitForCalls(std::size_t count) {
        // Up to 1000 rounds of 10 ms, that is 10 seconds. The sleep is outside the lock so that
        // the callback can add its record meanwhile.
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard lock(g_callsMutex);
                if (g_calls.size() >= count) return g_calls;
            }
            ce::Sleep(10);
        }
        // On running out of time it returns what there is; the caller's check of the size then
        // reports the shortfall.
        std::lock_guard lock(g_callsMutex);
        return g_calls;
    }

    // Registers `Record` for the value. `userData` tells the calls of several notifications apart,
    // and the caller has to close the returned handle.
    ce::HREGNOTIFY Watch(ce::DWORD userData) {
        ce::HREGNOTIFY notify = nullptr;
        EXPECT_EQ(ce::RegistryNotifyCallback(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\GSensor", u"EventChanged",
                                             &Record, userData, nullptr, &notify),
                  ce::S_OK);
        return notify;
    }

    void Change(ce::DWORD value) {
        SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\GSensor", u"EventChanged", value);
    }
};

TEST_F(RegistryCallbackTest, CallbacksRunOnTheNotificationThreadInTheOrderOfTheWrites) {
    ce::HREGNOTIFY notify = Watch(11);
    Change(1);
    Change(2);
    ce::HKEY key = nullptr;
    ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\GSensor", 0, 0, &key);
    // The third change is a deletion, which reaches the callback as a null data pointer.
    ce::RegDeleteValue(key, u"EventChanged");
    ce::RegCloseKey(key);

    const auto calls = WaitForCalls(3);
    ASSERT_EQ(calls.size(), 3u);
    // The DWORD's bytes, low byte first. The explicit length 4 is needed because the text would
    // otherwise end at the first zero.
    const std::string one("\1\0\0\0", 4);
    const std::string two("\2\0\0\0", 4);
    EXPECT_EQ(calls[0].data, one);
    EXPECT_EQ(calls[1].data, two);
    EXPECT_EQ(calls[2].data, "<deleted>");
    for (const Call& call : calls) {
        EXPECT_EQ(call.userData, 11u);
        EXPECT_NE(call.thread, ce::GetCurrentThreadId());
        // One thread serves all the calls, and it is not the thread that wrote the values.
        EXPECT_EQ(call.thread, calls[0].thread);
    }
    EXPECT_EQ(ce::RegistryCloseNotification(notify), ce::S_OK);
    Change(3);
    ce::Sleep(100);
    // Asks for one call more than may come, so this polls for the full 10 seconds and still has to
    // find the same three.
    EXPECT_EQ(WaitForCalls(4).size(), 3u);
}

TEST_F(RegistryCallbackTest, ACallbackMayCloseItsOwnNotification) {
    // Set before the first change, so the very first call for this notification closes it.
    g_closeFromInside = Watch(1);
    ce::HREGNOTIFY other = Watch(2);
    Change(1);
    ASSERT_EQ(WaitForCalls(2).size(), 2u);
    Change(2);
    const auto calls = WaitForCalls(3);
    // The first change calls both notifications, the second just the one still open: 2 + 1 = 3.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].userData, 2u);
    EXPECT_EQ(device().shell().RegistryNotifications(), 1u);
    EXPECT_EQ(ce::RegistryCloseNotification(other), ce::S_OK);
}

TEST_F(RegistryCallbackTest, ClosingWaitsForARunningCallback) {
    g_entered = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    // Manual reset, so once released it stays open and no callback can get stuck on it.
    g_release = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    // Static for the same reason as elsewhere: the closing thread's lambda cannot capture.
    static ce::HREGNOTIFY s_notify;
    static std::atomic<bool> s_closed;
    s_notify = Watch(1);
    s_closed = false;
    Change(1);
    // From here on the callback is known to be inside `Record`, waiting for the release.
    ASSERT_EQ(ce::WaitForSingleObject(g_entered, ce::INFINITE), ce::WAIT_OBJECT_0);

    ce::HANDLE closer = ce::CreateThread(
        nullptr, 0,
        [](void*) -> ce::DWORD {
            ce::RegistryCloseNotification(s_notify);
            s_closed = true;
            return 0;
        },
        nullptr, 0, nullptr);
    // The virtual clock moves when the threads are all waiting, so by the end of this sleep the
    // closing thread has reached its wait inside the close.
    ce::Sleep(1000);
    EXPECT_FALSE(s_closed) << "closed while its callback still ran";
    ce::SetEvent(g_release);
    // With the callback let go, the close must come to an end. After it returns, a caller may
    // dispose of whatever the callback uses.
    ASSERT_EQ(ce::WaitForSingleObject(closer, ce::INFINITE), ce::WAIT_OBJECT_0);
    EXPECT_TRUE(s_closed);
    EXPECT_EQ(WaitForCalls(1).size(), 1u);
    ce::CloseHandle(closer);
    ce::CloseHandle(g_entered);
    ce::CloseHandle(g_release);
    // Cleared so that no later callback uses the handles closed above.
    g_entered = nullptr;
}

TEST_F(RegistryCallbackTest, TheNotificationThreadBelongsToNoProcessWhoeverStartedIt) {
    ce::HREGNOTIFY notify = Watch(3);
    // A program of its own does the write, so the change comes from a thread that does belong to a
    // process.
    device().processes().Register(u"\\Windows\\GSensorService.exe", [](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
        ce::HKEY key = nullptr;
        ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Software\\Orlix\\GSensor", 0, 0, &key);
        const ce::DWORD value = 1;
        const ce::LONG rc =
            ce::RegSetValueEx(key, u"EventChanged", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), 4);
        ce::RegCloseKey(key);
        return static_cast<int>(rc);
    });
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(ce::CreateProcess(u"GSensorService.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                                  nullptr, &info));
    EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, ce::INFINITE), ce::WAIT_OBJECT_0);
    const auto calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // The callback must not take on the identity of the process whose write set it off.
    EXPECT_EQ(calls[0].process, 0u);
    ce::CloseHandle(info.hProcess);
    ce::CloseHandle(info.hThread);
    EXPECT_EQ(ce::RegistryCloseNotification(notify), ce::S_OK);
}

// --- the shell's registry reads ---

TEST_F(ShellTest, RegistryGetStringReadsTextOnly) {
    // The text is `\windows\Camera.exe` with 19 characters and ",-1" with 3, so 22 in all; the
    // size limits in the table build on that.
    SetString(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40C1", u"icon", u"\\windows\\Camera.exe,-1");
    SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40C1", u"Number", 5);
    const char16_t* key = u"\\Software\\Microsoft\\Shell\\Keys\\40C1";
    struct Case {
        const char16_t* subKey;
        const char16_t* value;
        ce::UINT size;
        ce::HRESULT result;
        const char16_t* text;
    };
    // The size is in characters and includes the terminating zero: 23 holds the 22 characters, 22
    // does not. A text that does not fit is refused, not cut as `SHGetShortcutTarget` does. A
    // value of another type is an invalid argument, distinct from one that is not found.
    const Case cases[] = {
        {key, u"icon", 260, ce::S_OK, u"\\windows\\Camera.exe,-1"},
        {key, u"ICON", 23, ce::S_OK, u"\\windows\\Camera.exe,-1"},
        {key, u"icon", 22, ce::HRESULT_FROM_WIN32(ce::ERROR_INSUFFICIENT_BUFFER), u""},
        {key, u"ResetCmd", 260, ce::HRESULT_FROM_WIN32(ce::ERROR_FILE_NOT_FOUND), u""},
        {u"Software\\Missing", u"icon", 260, ce::HRESULT_FROM_WIN32(ce::ERROR_FILE_NOT_FOUND), u""},
        {key, u"Number", 260, ce::E_INVALIDARG, u""},
    };
    for (const Case& c : cases) {
        // Starts with a character in it, so the failing rows show that the buffer is emptied on
        // error.
        char16_t buffer[260] = {u'#', 0};
        EXPECT_EQ(ce::RegistryGetString(ce::HKEY_LOCAL_MACHINE, c.subKey, c.value, buffer, c.size), c.result)
            << U8(c.value) << " " << c.size;
        EXPECT_EQ(U8(buffer), U8(c.text));
    }
    EXPECT_EQ(ce::RegistryGetString(ce::HKEY_LOCAL_MACHINE, key, u"icon", nullptr, 260), ce::E_INVALIDARG);

    ce::DWORD number = 0;
    EXPECT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, key, u"Number", &number), ce::S_OK);
    EXPECT_EQ(number, 5u);
    // The type check works the other way round too: text is not converted to a number.
    EXPECT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, key, u"icon", &number), ce::E_INVALIDARG);
    EXPECT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, key, u"Missing", &number),
              ce::HRESULT_FROM_WIN32(ce::ERROR_FILE_NOT_FOUND));
    // An open key with no sub-key.
    ce::HKEY opened = nullptr;
    ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, key, 0, 0, &opened), ce::ERROR_SUCCESS);
    char16_t buffer[260];
    // A null sub-key means the open key itself.
    EXPECT_EQ(ce::RegistryGetString(opened, nullptr, u"icon", buffer, 260), ce::S_OK);
    ce::RegCloseKey(opened);
}

// --- the desktop and the buttons ---

class DesktopTest : public ce::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The desktop has to be up before any program window, so that it starts in front and the
        // programs are opened above it.
        ASSERT_TRUE(device().shell().StartDesktop());
        desktop_ = device().shell().Desktop();
        ASSERT_NE(desktop_, nullptr);
    }
    // Makes a visible window over the whole 480 by 800 screen. It keeps using the caller's
    // `Behaviour`, so the window must be destroyed before that object goes out of scope.
    ce::HWND MakeProgramWindow(ce::test::Behaviour* behaviour) {
        return ce::test::MakeWindow(behaviour, ce::WS_VISIBLE, {0, 0, 480, 800});
    }
    // Presses and releases a key, then pumps so that the resulting messages have been handled when
    // it returns.
    void Press(ce::UINT vk) {
        EXPECT_TRUE(windows().InjectKey(vk, true));
        EXPECT_TRUE(windows().InjectKey(vk, false));
        ce::test::PumpAll();
    }
    // Windows are listed from the top down and the callback overwrites the same variable each
    // time, so what remains is the lowest one. Returning TRUE keeps the listing going to its end.
    ce::HWND Bottom() {
        ce::HWND last = nullptr;
        ce::EnumWindows(
            [](ce::HWND window, ce::LPARAM last) {
                *reinterpret_cast<ce::HWND*>(last) = window;
                return ce::TRUE;
            },
            reinterpret_cast<ce::LPARAM>(&last));
        return last;
    }

    ce::HWND desktop_ = nullptr;
};

// Whichever way the program in front leaves, the window below takes the foreground, and at the
// end the desktop, which stays at the bottom and covers the screen.
TEST_F(DesktopTest, TakesTheForegroundWhenTheProgramInFrontLeaves) {
    EXPECT_EQ(ce::GetForegroundWindow(), desktop_);
    ce::RECT rect{};
    ASSERT_TRUE(ce::GetWindowRect(desktop_, &rect));
    EXPECT_EQ(rect.right - rect.left, 480);
    EXPECT_EQ(rect.bottom - rect.top, 800);
    // Starting again succeeds but must not make a second desktop; the handle stays the same.
    EXPECT_TRUE(device().shell().StartDesktop());
    EXPECT_EQ(device().shell().Desktop(), desktop_) << "one desktop";

    // The lambdas capture nothing, so they fit a plain function pointer.
    const struct {
        const char* how;
        void (*leave)(ce::HWND);
    } ways[] = {
        {"destroyed", [](ce::HWND window) { ce::DestroyWindow(window); }},
        {"hidden", [](ce::HWND window) { ce::ShowWindow(window, ce::SW_HIDE); }},
        {"sent back", [](ce::HWND window) {
             ce::SetWindowPos(window, ce::HWND_BOTTOM, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // Declared inside the loop, so each way of leaving starts with empty records and new
        // windows.
        ce::test::Behaviour below, front;
        const ce::HWND first = MakeProgramWindow(&below);
        const ce::HWND second = MakeProgramWindow(&front);
        EXPECT_EQ(ce::GetForegroundWindow(), second);
        EXPECT_EQ(Bottom(), desktop_);
        way.leave(second);
        EXPECT_EQ(ce::GetForegroundWindow(), first);
        way.leave(first);
        EXPECT_EQ(ce::GetForegroundWindow(), desktop_);
        for (ce::HWND window : {first, second}) {
            // Destroying was one of the ways, so the windows may be gone already. Hidden and
            // sent-back ones still exist and must go before their `Behaviour` objects do.
            if (ce::IsWindow(window)) ce::DestroyWindow(window);
        }
        ce::test::PumpAll();
    }
}

// The desktop paints its Today screen when it comes to the front, never while behind; the
// program brought back is damaged where the desktop covered it, so that it shows itself again.
TEST_F(DesktopTest, PaintsOnlyInFrontAndWhatItCoveredIsShownAgain) {
    // Reads the middle of the composed screen: row 400 of 480 pixels plus column 240 is index
    // 192,240.
    const auto pixel = [this] { return device().screen().Compose()[400 * 480 + 240]; };
    ce::TodayScreen today;
    ASSERT_TRUE(today.Render({480, 800}, {}));
    // The same point, x 240 and y 400, from a separately drawn Today picture, converted to the
    // screen's 16-bit form so the two can be compared.
    const ce::WORD todayPixel = ce::Rgb565(ce::GetPixel(today.Picture(), 240, 400));
    // 0xF800 is full red in 5-6-5 form, the colour the program paints. Were the Today picture red
    // there too, the later checks could not tell who drew.
    ASSERT_NE(todayPixel, 0xF800);
    // The desktop's own first paint, on its thread, is over before the program comes up: the
    // virtual clock moves only once every thread waits.
    ce::Sleep(10);
    ce::test::Behaviour program;
    const ce::HWND window = MakeProgramWindow(&program);
    ce::test::PumpAll();
    const ce::HDC dc = ce::GetDC(window);
    const ce::RECT all{0, 0, 480, 800};
    const ce::HBRUSH red = ce::CreateSolidBrush(ce::RGB(255, 0, 0));
    // Painted directly and not in answer to WM_PAINT, so the program does not redraw by itself and
    // a red pixel shows that nothing drew over it.
    ce::FillRect(dc, &all, red);
    ce::ReleaseDC(window, dc);
    ASSERT_EQ(pixel(), 0xF800);
    ce::InvalidateRect(nullptr, nullptr, ce::TRUE);  // every top-level window, the desktop too
    // Lets the desktop's thread run and deal with the invalidation before the pixel is checked.
    ce::Sleep(10);
    // The invalidation above marked the program's window as well. Clearing that makes the later
    // update-region checks speak of the desktop's covering alone.
    ce::ValidateRect(window, nullptr);
    EXPECT_EQ(pixel(), 0xF800) << "the desktop drew behind the program";

    Press(ce::VK_THOME);
    ce::Sleep(10);
    EXPECT_EQ(pixel(), todayPixel);
    ce::RECT update{};
    EXPECT_FALSE(ce::GetUpdateRect(window, &update, ce::FALSE)) << "a window behind is not damaged by being covered";
    // Coming back to the front is what marks the window for repainting, and the whole 480 by 800,
    // since the desktop had covered all of it.
    ASSERT_TRUE(ce::SetForegroundWindow(window));
    ASSERT_TRUE(ce::GetUpdateRect(window, &update, ce::FALSE));
    EXPECT_EQ(update.right - update.left, 480);
    EXPECT_EQ(update.bottom - update.top, 800);
    ce::DeleteObject(red);
    ce::DestroyWindow(window);
}

// Home brings the desktop forward; neither its press nor its release reaches the program, whose
// other keys still come to it.
TEST_F(DesktopTest, HomeBringsTheDesktopForward) {
    ce::test::Behaviour program;
    const ce::HWND window = MakeProgramWindow(&program);
    // Injected in two steps instead of through `Press`, so that the key state can be looked at
    // while the key is down.
    ASSERT_TRUE(windows().InjectKey(ce::VK_THOME, true));
    // The top bit of the state says "down", which makes the signed value negative.
    EXPECT_LT(ce::GetKeyState(ce::VK_THOME), 0) << "a key the shell took is still down";
    ASSERT_TRUE(windows().InjectKey(ce::VK_THOME, false));
    ce::test::PumpAll();
    EXPECT_EQ(ce::GetForegroundWindow(), desktop_);
    EXPECT_TRUE(program.Of(ce::WM_KEYDOWN).empty());
    EXPECT_TRUE(program.Of(ce::WM_KEYUP).empty());

    ASSERT_TRUE(ce::SetForegroundWindow(window));
    // Shows that ordinary keys still get through once the program is in front again.
    Press('A');
    EXPECT_EQ(program.Messages({ce::WM_KEYDOWN, ce::WM_KEYUP}), (std::vector<ce::UINT>{ce::WM_KEYDOWN, ce::WM_KEYUP}));
    ce::DestroyWindow(window);
}

// A button whose program is not on the phone still takes the key, and says so in the debug output.
TEST_F(DesktopTest, AButtonWithoutItsProgramSaysSo) {
    // Written after the desktop was started, so the button must be looked up when it is pressed,
    // not from a map read at the start.
    ce::HKEY key = nullptr;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40C3", 0, nullptr, 0, 0,
                                 nullptr, &key, nullptr),
              ce::ERROR_SUCCESS);
    // Quoted and with arguments, because the message has to repeat the command exactly as it
    // stands in the registry.
    const std::u16string command = u"\"\\Windows\\Nothing.exe\" -x";
    ASSERT_EQ(ce::RegSetValueEx(key, u"Default", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(command.c_str()),
                                static_cast<ce::DWORD>((command.size() + 1) * 2)),
              ce::ERROR_SUCCESS);
    ce::RegCloseKey(key);
    ce::test::Behaviour program;
    const ce::HWND window = MakeProgramWindow(&program);
    // Empties the debug output first, since the whole text is compared below.
    device().debug().Clear();
    Press(0xC3);
    EXPECT_TRUE(program.Of(ce::WM_KEYDOWN).empty());
    // C3 is the pressed button, the low byte of the key name `40C3`, and 2 is the "file not found"
    // error of the failed start.
    EXPECT_EQ(DebugText(), "Shell: the button C3 cannot start \"\\Windows\\Nothing.exe\" -x (error 2)\n");
    // The failed start must not take the foreground away from the program that had it.
    EXPECT_EQ(ce::GetForegroundWindow(), window);
    ce::DestroyWindow(window);
}

}  // namespace
