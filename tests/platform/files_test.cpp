/*
 * Runs the phone's file calls against a Device whose files live in a host folder or in memory, and
 * checks results, last errors and what is left behind. FilesBase boots the device and supplies
 * helpers that work through the same emulated calls; FilesTest repeats its tests on both stores,
 * and HostFilesTest holds those that look at the host folder itself. Cards, quotas, faults and the
 * change hook are set through files(), the rest goes through the free functions. The last error is
 * shared state that later calls may overwrite, so it is read straight after the call under test.
 */
#include "platform/files.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/clock/calendar_clock.h"
#include "platform/debug.h"
#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "tests/support/temp_folder.h"

namespace ce {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Names are compared as UTF-8, so expected values can be plain literals and failure messages stay
// readable.
std::string U8(const std::u16string& s) { return WideToUtf8(s); }

// Joins the two halves into one count of 100 ns units, so that times can be compared and added to.
// High 1 and low 5 give 4294967296 + 5 = 4294967301.
ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The host's time in FILETIME units. The system clock counts from 1970 and FILETIME from 1601, so
// the constant shifts the epoch, and dividing nanoseconds by 100 gives the 100 ns unit.
ULONGLONG HostNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return 116444736000000000ULL +
           static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

// A phone whose files live on a host folder, or in memory; it can be rebooted on the same
// folder.
class FilesBase : public ::testing::Test {
protected:
    // An empty folder_ is what selects the in-memory store. The temporary folder is made on the
    // first host boot and kept, so that later devices find the same files.
    void Boot(bool host) {
        if (host && folder_.empty()) {
            temp_.emplace("phone-files");
            folder_ = temp_->path();
        }
        device_ = std::make_unique<Device>(Device::Config{ClockKind::Virtual, folder_});
    }
    // The old device is destroyed before the new one is built; assigning over it directly would
    // have two devices on one folder for a moment. With the in-memory store there is no folder to
    // read back, so the new device starts empty.
    void Reboot() {
        device_.reset();
        device_ = std::make_unique<Device>(Device::Config{ClockKind::Virtual, folder_});
    }
    // Destroys the device while the temporary folder it works in still exists.
    void TearDown() override { device_.reset(); }

    Files& files() { return device_->files(); }
    Device& device() { return *device_; }
    // The phone's calendar at noon of 14 March 2010: that time.
    FILETIME StartAtNoon() {
        // The third field is the day of the week, where 0 is Sunday, which that date was; the
        // fourth is the day of the month.
        const SYSTEMTIME noon{2010, 3, 0, 14, 12, 0, 0, 0};
        FILETIME start{};
        EXPECT_TRUE(SystemTimeToFileTime(&noon, &start));
        EXPECT_TRUE(device().calendar().SetNow(start));
        return start;
    }
    // Adds keys and values in the registry's text form.
    void Registry(const std::string& text) { device_->registry().Load(text); }
    const fs::path& folder() const { return folder_; }

    // Without further arguments this opens for reading and writing, shares nothing and creates a
    // missing file. Because nothing is shared, a handle left open makes a later data open of the
    // same file fail. Failure comes back as INVALID_HANDLE_VALUE for the caller to check.
    static HANDLE Open(const std::u16string& path, DWORD access = GENERIC_READ | GENERIC_WRITE, DWORD share = 0,
                       DWORD creation = OPEN_ALWAYS) {
        return CreateFile(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Replaces the whole contents, creating the file if needed; its folder must exist. An ASSERT
    // that fails here ends this helper but not the test that called it. The calls inside can
    // change the last error, so tests set that after using Put.
    static void Put(const std::u16string& path, const std::string& bytes) {
        HANDLE file = Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << U8(path) << " error " << GetLastError();
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_EQ(written, bytes.size());
        ASSERT_TRUE(CloseHandle(file));
    }

    // Reports a failed open as text, such as "<error 2>" for a missing file, so that one
    // comparison covers both contents and errors. It shares reading but not writing, so it also
    // fails while another handle has the file open for writing.
    static std::string Get(const std::u16string& path) {
        HANDLE file = Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (file == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
        std::string bytes(GetFileSize(file, nullptr), '\0');
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
        // Cuts the buffer to the count read, so a short read shows up as a difference from the
        // expected contents.
        bytes.resize(read);
        CloseHandle(file);
        return bytes;
    }

    // The names a search finds, in order, or the error.
    static std::vector<std::string> Find(const std::u16string& pattern) {
        WIN32_FIND_DATA data;
        HANDLE find = FindFirstFile(pattern.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return {"<error " + std::to_string(GetLastError()) + ">"};
        std::vector<std::string> names;
        // FindFirstFile has already filled in the first match, so its name is taken before the
        // next one is asked for.
        do {
            names.push_back(U8(data.cFileName));
        } while (FindNextFile(find, &data));
        // FindNextFile returns false on a failure too; this error tells that the listing really
        // came to its end. It must be read before FindClose, which could change it.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(find));
        return names;
    }

    // The folder must exist. The space open to the caller and the space free in total are expected
    // to be equal, so one number can stand for both.
    static ULONGLONG Free(const std::u16string& folder) {
        ULARGE_INTEGER free{}, total{}, totalFree{};
        EXPECT_TRUE(GetDiskFreeSpaceEx(folder.c_str(), &free, &total, &totalFree)) << GetLastError();
        EXPECT_EQ(free.QuadPart, totalFree.QuadPart);
        return free.QuadPart;
    }

private:
    // Filled only when a host folder is used. It is declared before device_ because members are
    // destroyed in reverse order, which keeps the folder alive longer than the device.
    std::optional<test::TempFolder> temp_;
    // Empty for the in-memory store; tests use this to tell the stores apart as well.
    fs::path folder_;
    std::unique_ptr<Device> device_;
};

// Most behaviour must be the same on both stores.
class FilesTest : public FilesBase, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is true for the host store and false for memory.
    void SetUp() override { Boot(GetParam()); }
};

// The generator names the two runs "Host" and "Memory", so a failing test says which store it ran
// on.
INSTANTIATE_TEST_SUITE_P(Stores, FilesTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Host" : "Memory"; });

// For tests that look at or prepare the host folder directly, or need files to outlive a device,
// neither of which the in-memory store can offer.
class HostFilesTest : public FilesBase {
protected:
    void SetUp() override { Boot(true); }
};

// --- paths ---

TEST_P(FilesTest, PathsAreReadWithTheDeviceRules) {
    ASSERT_TRUE(CreateDirectory(u"\\Folder", nullptr));
    Put(u"\\Folder\\Name.txt", "x");
    const std::u16string longFolder = u"\\" + std::u16string(100, u'f');
    ASSERT_TRUE(CreateDirectory(longFolder.c_str(), nullptr));
    // Separator, 100 characters, separator and 158 characters make 260, the longest path that is
    // accepted. One more character, as in the table below, is refused.
    const std::u16string at260 = longFolder + u"\\" + std::u16string(158, u'n');
    ASSERT_EQ(at260.size(), 260u);
    Put(at260, "y");

    // The first rows are spellings that must all reach the same entry: other case, forward
    // slashes, no leading separator, doubled separators. Further down, a missing last name gives
    // ERROR_FILE_NOT_FOUND, while a missing folder before it, or a file standing where a folder is
    // needed, gives ERROR_PATH_NOT_FOUND. The row with 256 characters after the separator is 257
    // long in all, under the path limit, so it is the single name that is too long. Drive letters,
    // dot steps, wildcards, control characters and an unpaired surrogate make the name invalid.
    struct Case {
        std::u16string path;
        DWORD attributes;  // INVALID_FILE_ATTRIBUTES: fails with error
        DWORD error;
    } cases[] = {
        {u"\\Folder\\Name.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"\\FOLDER\\name.TXT", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"/folder/name.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"folder\\name.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"\\\\Folder\\\\Name.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"\\Folder\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {at260, FILE_ATTRIBUTE_ARCHIVE, 0},
        {at260 + u"x", INVALID_FILE_ATTRIBUTES, ERROR_FILENAME_EXCED_RANGE},
        {u"\\" + std::u16string(256, u'n'), INVALID_FILE_ATTRIBUTES, ERROR_FILENAME_EXCED_RANGE},
        {u"\\Folder\\Other.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {u"\\Missing\\Name.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {u"\\Folder\\Name.txt\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {u"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {u"C:\\Folder\\Name.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\Folder\\..\\Folder\\Name.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\Folder\\.\\Name.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\Folder\\Na*e.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\Folder\\Na?e.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\Folder\\Na|e.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {u"\\Folder\\Na\u0001e.txt", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {std::u16string(u"\\Folder\\N") + char16_t(0xD800), INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, so that an old error cannot pass for the expected
        // one.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributes(c.path.c_str()), c.attributes) << U8(c.path);
        if (c.attributes == INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(GetLastError(), c.error) << U8(c.path);
        }
    }
    SetLastError(0);
    // A null path is answered like the empty one in the table.
    EXPECT_EQ(GetFileAttributes(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_P(FilesTest, NamesKeepTheCaseTheyWereCreatedWith) {
    ASSERT_TRUE(CreateDirectory(u"\\My Documents", nullptr));
    Put(u"\\my documents\\Photo.JPG", "1");
    // Another spelling opens the same file: no second file appears.
    Put(u"\\MY DOCUMENTS\\PHOTO.jpg", "22");
    // Both writes used other spellings than these. The listing gives back the folder and file as
    // first created, and the contents come from the second write.
    EXPECT_THAT(Find(u"\\My Documents\\*"), ElementsAre("Photo.JPG"));
    EXPECT_THAT(Find(u"\\*"), ElementsAre("My Documents"));
    EXPECT_EQ(Get(u"\\my documents\\photo.jpg"), "22");
    // The case table reaches past ASCII.
    Put(u"\\my documents\\\u00C9t\u00E9.txt", "3");
    EXPECT_EQ(Get(u"\\My Documents\\\u00E9T\u00C9.TXT"), "3");
    // In UTF-8 U+00C9 is C3 89 and U+00E9 is C3 A9. The name comes back as it was created, not as
    // the lookup above spelled it.
    EXPECT_THAT(Find(u"\\My Documents\\*.txt"), ElementsAre("\xC3\x89t\xC3\xA9.txt"));
}

TEST_F(HostFilesTest, TheTreeLivesUnderTheDeviceFolder) {
    ASSERT_TRUE(CreateDirectory(u"\\My Documents", nullptr));
    Put(u"\\My Documents\\Photo.JPG", "abc");
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    Put(u"\\storage card\\Clip.mp4", "de");

    // The main storage lives under "fs" and the cards under "cards" beside it, though the phone
    // sees a card as a folder in its root. Names on the host keep the case they were created with.
    EXPECT_TRUE(fs::is_regular_file(folder() / "fs" / "My Documents" / "Photo.JPG"));
    EXPECT_TRUE(fs::is_regular_file(folder() / "cards" / "Storage Card" / "Clip.mp4"));
    // HostPath ignores the case of what it is given and returns the spelling on the host; for an
    // entry that does not exist it returns an empty path.
    EXPECT_EQ(files().HostPath(u"\\MY DOCUMENTS\\photo.jpg"), folder() / "fs" / "My Documents" / "Photo.JPG");
    EXPECT_EQ(files().HostPath(u"\\My Documents\\none"), fs::path());

    // What the host puts there is seen, whatever its case.
    std::ofstream(folder() / "fs" / "My Documents" / "Host.TXT") << "host";
    // The temporary stream that wrote the file was closed at the end of its statement, so the
    // bytes are on the host's disk by now. The running device has to find a file it did not create
    // itself.
    EXPECT_EQ(Get(u"\\my documents\\host.txt"), "host");
    EXPECT_EQ(GetFileAttributes(u"\\My Documents\\HOST.txt"), FILE_ATTRIBUTE_ARCHIVE);
}

// --- opening ---

TEST_P(FilesTest, CreationModes) {
    // The last error is part of the result even on success: CREATE_ALWAYS and OPEN_ALWAYS succeed
    // on an existing file and leave ERROR_ALREADY_EXISTS, which is how a caller learns that the
    // file was there. The modes run from 1 to 5, so 0 and 6 lie just outside on either side, and
    // being refused they must leave the file as it was.
    struct Case {
        DWORD creation;
        bool exists;
        bool opens;
        DWORD error;  // the last error after the call
        std::string contents;  // afterwards; "-" for no file
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {TRUNCATE_EXISTING, true, true, 0, ""},
        {0, true, false, ERROR_INVALID_PARAMETER, "old"},
        {6, true, false, ERROR_INVALID_PARAMETER, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "creation " << c.creation << (c.exists ? " existing" : " missing"));
        // Removes what the previous case left. The result is ignored because there may be nothing
        // to remove.
        DeleteFile(u"\\f.bin");
        if (c.exists) Put(u"\\f.bin", "old");
        // A value that no case expects. Where the table says 0, the call must have set 0 itself
        // and not merely left the last error alone.
        SetLastError(12345);
        HANDLE file = Open(u"\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, c.creation);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        // The handle is closed by now, which matters for Get below: it does not share writing and
        // would otherwise be refused.
        EXPECT_EQ(GetFileAttributes(u"\\f.bin") != INVALID_FILE_ATTRIBUTES, c.contents != "-");
        if (c.contents != "-") {
            EXPECT_EQ(Get(u"\\f.bin"), c.contents);
        }
    }
    // Truncating needs write access.
    EXPECT_EQ(Open(u"\\f.bin", GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    // The last case left the file in place, so the refusal is for the missing write access and not
    // for a missing file.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_P(FilesTest, OpeningWhatIsNotAFile) {
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    ASSERT_TRUE(CreateDirectory(u"\\Folder", nullptr));
    // Folders, the root and a card's root are refused alike, whichever creation mode is used.
    // OPEN_ALWAYS creates a missing file but not the folders on the way to it, hence the path
    // error.
    struct Case {
        std::u16string path;
        DWORD creation;
        DWORD error;
    } cases[] = {
        {u"\\Folder", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"\\Folder", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {u"\\", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {u"\\Storage Card", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {u"\\Missing\\f.txt", OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"\\Folder\\f*.txt", OPEN_ALWAYS, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open(c.path, GENERIC_READ | GENERIC_WRITE, 0, c.creation), INVALID_HANDLE_VALUE) << U8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << U8(c.path);
    }
}

TEST_P(FilesTest, SharingIsEnforcedAmongTheDevicesHandles) {
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // Two opens go together when each one's access is allowed by the other's share mode, so the
    // check runs both ways. For {W, SR} then {R, SR}, the first allows the second's reading, but
    // the second does not allow the first's writing, and the open fails. Adding SW to the second
    // makes it pass.
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    } cases[] = {
        {R, SR, R, SR, true},
        {R, SR, W, SR, false},        // the first does not share writing
        {R, 0, R, SR, false},         // the first shares nothing
        {R, SR, R, 0, false},         // the second would not share the first's reading
        {R | W, SR | SW, R | W, SR | SW, true},
        {W, SR, R, SR, false},        // the second does not share the first's writing
        {W, SR, R, SR | SW, true},
        {0, 0, R | W, 0, true},       // an open without data access takes no part
        {R | W, 0, 0, 0, true},
    };
    Put(u"\\shared.bin", "data");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                        << c.secondAccess << "/" << c.secondShare);
        HANDLE first = Open(u"\\shared.bin", c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // The other spelling shows that sharing is kept for the file and not for the text of its
        // path.
        HANDLE second = Open(u"\\SHARED.BIN", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        if (second != INVALID_HANDLE_VALUE) {
            CloseHandle(second);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        // Both handles must be gone before the next case, which would otherwise be judged against
        // them too.
        CloseHandle(first);
    }
}

TEST_P(FilesTest, AnOpenFileCannotBeDeletedMovedOrOverwritten) {
    ASSERT_TRUE(CreateDirectory(u"\\Folder", nullptr));
    Put(u"\\Folder\\open.bin", "data");
    Put(u"\\other.bin", "other");
    HANDLE file = Open(u"\\Folder\\open.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    // Deleting, moving, moving the folder around it and overwriting are refused while the handle
    // is open, even though that handle was opened just for reading. They all report a sharing
    // violation, not an access error.
    EXPECT_FALSE(DeleteFile(u"\\folder\\OPEN.bin"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFile(u"\\Folder\\open.bin", u"\\moved.bin"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The open file lies inside this folder, so moving the folder would change its path under the
    // handle.
    EXPECT_FALSE(MoveFile(u"\\Folder", u"\\Moved"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(CopyFile(u"\\other.bin", u"\\Folder\\open.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Reading it along is fine.
    EXPECT_TRUE(CopyFile(u"\\Folder\\open.bin", u"\\copy.bin", TRUE));

    ASSERT_TRUE(CloseHandle(file));
    // The same delete that failed above now succeeds: the open handle was the sole obstacle, and
    // the refused calls left nothing locked.
    EXPECT_TRUE(DeleteFile(u"\\Folder\\open.bin"));
}

// --- reading, writing and the file pointer ---

TEST_P(FilesTest, ReadsComeUpShortAtTheEnd) {
    Put(u"\\ten.bin", "0123456789");
    HANDLE file = Open(u"\\ten.bin", GENERIC_READ, 0, OPEN_EXISTING);
    char buffer[32] = {};
    // A value that the call must overwrite, so that a count left untouched is noticed.
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(file, buffer, 4, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "0123");
    // Asks for 32 bytes with 6 left. The call still succeeds, and the count says how many arrived.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "456789");
    // At the end a read succeeds with a count of 0, and that is how a reader recognises the end;
    // there is no error to look for.
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    // Past the end as well.
    EXPECT_EQ(SetFilePointer(file, 100, nullptr, FILE_BEGIN), 100u);
    read = 99;
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    CloseHandle(file);
}

TEST_P(FilesTest, TheFilePointer) {
    // Every case starts at position 4 of a ten-byte file. So 5 from the current position gives 9,
    // -3 from the end gives 7, and -5 from the current position would give -1 and is refused. A
    // refused move leaves the position at 4.
    struct Case {
        LONG distance;
        DWORD method;
        DWORD result;
        DWORD error;
        ULONGLONG position;  // afterwards
    } cases[] = {
        {0, FILE_BEGIN, 0, 0, 0},
        {3, FILE_BEGIN, 3, 0, 3},
        {-3, FILE_END, 7, 0, 7},
        {5, FILE_CURRENT, 9, 0, 9},
        {20, FILE_END, 30, 0, 30},  // past the end is allowed
        {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, 4},
        {-5, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, 4},
        {1, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER, 4},
        {-1, FILE_CURRENT, 3, 0, 3},
    };
    Put(u"\\ten.bin", "0123456789");
    HANDLE file = Open(u"\\ten.bin", GENERIC_READ, 0, OPEN_EXISTING);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " from " << c.method);
        ASSERT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
        // A success must set the last error to 0, since INVALID_SET_FILE_POINTER could also be the
        // low half of a valid position.
        SetLastError(12345);
        EXPECT_EQ(SetFilePointer(file, c.distance, nullptr, c.method), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        // Moving by 0 from the current position is the way to ask where the pointer is.
        EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), c.position);
    }

    // The 64-bit form: the high half goes in and comes back.
    LONG high = 1;
    // High 1 and low 16 together are the position 4294967296 + 16, far past the end of the file,
    // which is allowed.
    EXPECT_EQ(SetFilePointer(file, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    // A negative distance needs the high half sign-extended: -1 and -6 together form the 64-bit
    // value -6. From 4 GB + 16 that leads to 4 GB + 10, so the low half is 10 and the high half
    // comes back as 1.
    high = -1;
    EXPECT_EQ(SetFilePointer(file, -6, &high, FILE_CURRENT), 10u);
    EXPECT_EQ(high, 1);
    high = 0;
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_CURRENT), 10u);
    EXPECT_EQ(high, 1);
    // Without it the position must stay below 4 GB.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    // The position is 4 GB + 10, which a caller without a high half could not be told, so even a
    // query is refused.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(file);
}

TEST_P(FilesTest, WritingPastTheEndFillsWithZerosAndSetEndOfFileCuts) {
    HANDLE file = Open(u"\\grow.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Writing two bytes at 0 and two at 5 gives a length of 7, with the three bytes between them
    // zero.
    ASSERT_TRUE(WriteFile(file, "ab", 2, &written, nullptr));
    ASSERT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
    ASSERT_TRUE(WriteFile(file, "cd", 2, &written, nullptr));
    // Starts at 7 so that the high half has to be written, even when it is 0.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 7u);
    EXPECT_EQ(high, 0u);

    // After the cut at 3 the file is set to a length of 6. The byte at 5 once held the "c", so the
    // final comparison shows that growing gives zeros and does not bring the old bytes back.
    ASSERT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 3u);
    ASSERT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_TRUE(FlushFileBuffers(file));
    ASSERT_TRUE(CloseHandle(file));
    // The length is passed because the literal contains zero bytes, at the first of which a plain
    // conversion would stop.
    EXPECT_EQ(Get(u"\\grow.bin"), std::string("ab\0\0\0\0", 6));
}

TEST_P(FilesTest, WhatAHandleMayDo) {
    Put(u"\\f.bin", "data");
    // The reader and the writer each share both kinds of access, as they must to be open together.
    // The third handle has no data access, so its share mode of 0 does not get in their way.
    HANDLE reader = Open(u"\\f.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    HANDLE writer = Open(u"\\f.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    HANDLE neither = Open(u"\\f.bin", 0, 0, OPEN_EXISTING);
    char buffer[4];
    DWORD count = 0;
    // The rows run in order on the same file. The allowed write puts one byte at the start of
    // four, so the length is still 4 when the last row asks for it. That row also shows that
    // asking for the size needs no data access.
    struct Case {
        const char* what;
        HANDLE handle;
        std::function<BOOL(HANDLE)> call;
        bool succeeds;
    } cases[] = {
        {"read a reader", reader, [&](HANDLE h) { return ReadFile(h, buffer, 4, &count, nullptr); }, true},
        {"read a writer", writer, [&](HANDLE h) { return ReadFile(h, buffer, 4, &count, nullptr); }, false},
        {"write a reader", reader, [&](HANDLE h) { return WriteFile(h, "x", 1, &count, nullptr); }, false},
        {"write a writer", writer, [&](HANDLE h) { return WriteFile(h, "x", 1, &count, nullptr); }, true},
        {"read neither", neither, [&](HANDLE h) { return ReadFile(h, buffer, 4, &count, nullptr); }, false},
        {"flush a reader", reader, [](HANDLE h) { return FlushFileBuffers(h); }, false},
        {"cut a reader", reader, [](HANDLE h) { return SetEndOfFile(h); }, false},
        {"size of neither", neither, [](HANDLE h) { return GetFileSize(h, nullptr) == 4 ? TRUE : FALSE; }, true},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(c.call(c.handle) != FALSE, c.succeeds) << c.what;
        if (!c.succeeds) {
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.what;
        }
    }
    for (HANDLE h : {reader, writer, neither}) EXPECT_TRUE(CloseHandle(h));

    // Handles that are not open files.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // A closed handle, a handle of another kind, the invalid value and null are all answered in
    // the same way.
    for (HANDLE h : {reader, event, INVALID_HANDLE_VALUE, HANDLE{}}) {
        EXPECT_FALSE(ReadFile(h, buffer, 4, &count, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // The event was created after the reader was closed, so this also requires that a closed
    // handle's value is not handed to the next object: the close would then succeed and hit the
    // event.
    EXPECT_FALSE(CloseHandle(reader));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(event);
}

TEST_P(FilesTest, FileTimesComeFromThePhonesClock) {
    const FILETIME start = StartAtNoon();
    // One second in the 100 ns units of FILETIME.
    constexpr ULONGLONG kSecond = 10000000;

    ASSERT_TRUE(CreateDirectory(u"\\Dir", nullptr));
    Put(u"\\Dir\\timed.bin", "data");
    // Moves the phone's time before the file is opened, so the checks below show that opening
    // leaves the creation and last write times alone.
    device().clock().Advance(5000);
    HANDLE file = Open(u"\\Dir\\timed.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    FILETIME created{}, accessed{}, written{};
    ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
    EXPECT_EQ(Ticks(created), Ticks(start));
    EXPECT_EQ(Ticks(written), Ticks(start));
    DWORD count = 0;
    // Writing moves the last write time to the phone's present, 5 seconds after the start, while
    // the creation time stays.
    ASSERT_TRUE(WriteFile(file, "more", 4, &count, nullptr));
    ASSERT_TRUE(GetFileTime(file, &created, nullptr, &written));
    EXPECT_EQ(Ticks(created), Ticks(start));
    EXPECT_EQ(Ticks(written), Ticks(start) + 5 * kSecond);
    // Each of the three results may be left out, even all of them.
    EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, nullptr));
    CloseHandle(file);

    // A copy is new, with the source's last write.
    device().clock().Advance(5000);
    ASSERT_TRUE(CopyFile(u"\\Dir\\timed.bin", u"\\copy.bin", TRUE));
    WIN32_FIND_DATA copy;
    HANDLE find = FindFirstFile(u"\\copy.bin", &copy);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    // The copy was made at 10 seconds, but the contents it holds were last written at 5 seconds.
    EXPECT_EQ(Ticks(copy.ftCreationTime), Ticks(start) + 10 * kSecond);
    EXPECT_EQ(Ticks(copy.ftLastWriteTime), Ticks(start) + 5 * kSecond);

    // Folders too; and a move keeps the times.
    ASSERT_TRUE(MoveFile(u"\\Dir", u"\\Moved"));
    WIN32_FIND_DATA folder;
    find = FindFirstFile(u"\\*", &folder);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // Steps through the root, which also holds the copy, until the folder turns up. If it never
    // does, the loop ends with the last entry and the name check below fails.
    while (U8(folder.cFileName) != "Moved" && FindNextFile(find, &folder)) {
    }
    FindClose(find);
    EXPECT_EQ(U8(folder.cFileName), "Moved");
    EXPECT_EQ(Ticks(folder.ftCreationTime), Ticks(start));
    // The file went along with its folder, so its times are also checked at the new path.
    file = Open(u"\\Moved\\timed.bin", GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_TRUE(GetFileTime(file, &created, nullptr, &written));
    EXPECT_EQ(Ticks(created), Ticks(start));
    EXPECT_EQ(Ticks(written), Ticks(start) + 5 * kSecond);
    CloseHandle(file);
}

// A write's time is the phone's wherever it is read: through any handle of the file, in a
// search while the file is open, and on the card once it is closed; of two handles writing in
// turn, the later write's.
TEST_P(FilesTest, AWriteTakesThePhonesTimeWhereverItIsRead) {
    const FILETIME start = StartAtNoon();
    constexpr ULONGLONG kSecond = 10000000;
    constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Reads the last write time through a handle; found reads it through a search. Comparing both
    // shows that they answer from the same time.
    const auto written = [](HANDLE file) {
        FILETIME time{};
        EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &time));
        return Ticks(time);
    };
    const auto found = [] {
        WIN32_FIND_DATA data;
        HANDLE find = FindFirstFile(u"\\timed.bin", &data);
        EXPECT_NE(find, INVALID_HANDLE_VALUE);
        FindClose(find);
        return Ticks(data.ftLastWriteTime);
    };
    const auto write = [](HANDLE file, const char* bytes) {
        DWORD count = 0;
        EXPECT_TRUE(WriteFile(file, bytes, 3, &count, nullptr));
    };

    HANDLE first = Open(u"\\timed.bin", GENERIC_READ | GENERIC_WRITE, kShared, CREATE_ALWAYS);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    device().clock().Advance(5000);
    write(first, "one");
    // The writing handle is still open here, so a search must know of the write without waiting
    // for the close.
    EXPECT_EQ(found(), Ticks(start) + 5 * kSecond);
    HANDLE second = Open(u"\\timed.bin", GENERIC_READ | GENERIC_WRITE, kShared, OPEN_EXISTING);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(written(second), Ticks(start) + 5 * kSecond);

    device().clock().Advance(5000);
    write(first, "two");
    device().clock().Advance(5000);
    write(second, "thr");
    // The first handle wrote at 10 seconds and the second at 15; asked through the first, the file
    // must still report the later one.
    EXPECT_EQ(written(first), Ticks(start) + 15 * kSecond);
    // The handle with the later write is closed first. Closing the other one afterwards must not
    // take the time back from 15 to 10 seconds.
    ASSERT_TRUE(CloseHandle(second));
    ASSERT_TRUE(CloseHandle(first));
    EXPECT_EQ(found(), Ticks(start) + 15 * kSecond);
    if (GetParam()) {
        // Reads the stamp from the host's own file system and converts it to FILETIME units, so
        // this checks what was really stored and not what the device remembers. The in-memory
        // store has no such file.
        const auto host = std::chrono::file_clock::to_sys(fs::last_write_time(folder() / "fs" / "timed.bin"));
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(host.time_since_epoch()).count();
        EXPECT_EQ(116444736000000000ULL + static_cast<ULONGLONG>(since / 100), Ticks(start) + 15 * kSecond)
            << "on the card";
    }

    // Cutting the file through another handle comes after a write held back.
    ULONGLONG seconds = 15;
    // Each round writes 5 seconds after the previous round and cuts 5 seconds later, so the
    // expected time grows by 10, to 25 and then 35 seconds.
    for (const bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "truncated as it opens" : "its end set");
        HANDLE writer = Open(u"\\timed.bin", GENERIC_READ | GENERIC_WRITE, kShared, OPEN_EXISTING);
        device().clock().Advance(5000);
        write(writer, "fou");
        device().clock().Advance(5000);
        seconds += 10;
        HANDLE cutter =
            Open(u"\\timed.bin", GENERIC_READ | GENERIC_WRITE, kShared, atOpen ? TRUNCATE_EXISTING : OPEN_EXISTING);
        ASSERT_NE(cutter, INVALID_HANDLE_VALUE);
        if (!atOpen) {
            // The new handle's pointer is at 0, so this cuts the file to nothing, as
            // TRUNCATE_EXISTING does while opening.
            EXPECT_TRUE(SetEndOfFile(cutter));
        }
        // The cutter closes before the writer, so the writer's older write is the last to be
        // settled and must not replace the time of the cut.
        ASSERT_TRUE(CloseHandle(cutter));
        ASSERT_TRUE(CloseHandle(writer));
        EXPECT_EQ(found(), Ticks(start) + seconds * kSecond);
    }
}

TEST_F(HostFilesTest, AFileTheHostPutThereWasCreatedWhenLastWritten) {
    std::ofstream(folder() / "fs" / "host.txt") << "host";
    // A day in the past, so that the stamp cannot be confused with the time of the test run.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(folder() / "fs" / "host.txt", stamp);
    HANDLE file = Open(u"\\host.txt", GENERIC_READ, 0, OPEN_EXISTING);
    FILETIME created{}, written{};
    ASSERT_TRUE(GetFileTime(file, &created, nullptr, &written));
    EXPECT_EQ(Ticks(created), Ticks(written));
    // The stamp is 24 hours old and 23 are asked for, which leaves an hour of slack and still
    // rules out the time at which the file was made or opened.
    EXPECT_LT(Ticks(written), HostNow() - 23ULL * 3600 * 10000000);
    CloseHandle(file);
}

// --- attributes ---

TEST_P(FilesTest, AttributesAndWhatReadOnlyRefuses) {
    ASSERT_TRUE(CreateDirectory(u"\\Folder", nullptr));
    Put(u"\\Folder\\f.txt", "data");
    EXPECT_EQ(GetFileAttributes(u"\\Folder\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes(u"\\Folder"), FILE_ATTRIBUTE_DIRECTORY);

    // The directory bit is not a file's to set, so it is dropped without an error. The last row
    // leaves the file read-only and hidden, and the checks after the loop depend on that, so new
    // rows belong before it.
    struct Case {
        DWORD set;
        DWORD reads;
    } cases[] = {
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_ARCHIVE},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFileAttributes(u"\\FOLDER\\F.TXT", c.set));
        EXPECT_EQ(GetFileAttributes(u"\\Folder\\f.txt"), c.reads) << std::hex << c.set;
    }

    // Read-only now: reading is all it allows.
    EXPECT_FALSE(DeleteFile(u"\\Folder\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Each mode is tried with write access. The two that would empty the file must be refused
    // before they touch it, as the contents checked below show.
    for (DWORD creation : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(Open(u"\\Folder\\f.txt", GENERIC_WRITE, 0, creation), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(Get(u"\\Folder\\f.txt"), "data");
    Put(u"\\other.txt", "other");
    EXPECT_FALSE(CopyFile(u"\\other.txt", u"\\Folder\\f.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A copy is read-only too; a move carries the attributes.
    ASSERT_TRUE(CopyFile(u"\\Folder\\f.txt", u"\\copy.txt", TRUE));
    // A copy has the archive bit set in addition to the source's attributes; the move further down
    // gives exactly the attributes the file had.
    EXPECT_EQ(GetFileAttributes(u"\\copy.txt"),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(MoveFile(u"\\Folder", u"\\Moved"));
    EXPECT_EQ(GetFileAttributes(u"\\Moved\\f.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    // The read-only mark has to go first: deleting was refused above while it was set.
    ASSERT_TRUE(SetFileAttributes(u"\\Moved\\f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile(u"\\Moved\\f.txt"));
    // A new file of that name starts afresh.
    Put(u"\\Moved\\f.txt", "new");
    EXPECT_EQ(GetFileAttributes(u"\\Moved\\f.txt"), FILE_ATTRIBUTE_ARCHIVE);

    // A new file takes the attributes it is created with.
    HANDLE file = CreateFile(u"\\hidden.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The read-only attribute limits later opens, not the handle that created the file with it.
    EXPECT_TRUE(WriteFile(file, "x", 1, &written, nullptr));  // the creating handle still writes
    CloseHandle(file);
    EXPECT_EQ(GetFileAttributes(u"\\hidden.txt"),
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

    EXPECT_FALSE(SetFileAttributes(u"\\missing.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The root exists, so the error is about access and not about a missing file.
    EXPECT_FALSE(SetFileAttributes(u"\\", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(HostFilesTest, AttributesSurviveAReboot) {
    ASSERT_TRUE(CreateDirectory(u"\\Windows", nullptr));
    Put(u"\\Windows\\Camera.lnk", "link");
    ASSERT_TRUE(SetFileAttributes(u"\\windows\\camera.LNK", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(SetFileAttributes(u"\\Windows", FILE_ATTRIBUTE_HIDDEN));

    std::ifstream table(folder() / "fs-attributes");
    const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
    // A line is eight hexadecimal digits, a space and the path. Read-only is 1 and archive is 20
    // in hexadecimal, together 21. The path has the spelling the entry was created with, not the
    // one passed to SetFileAttributes.
    EXPECT_THAT(text, HasSubstr("00000021 \\Windows\\Camera.lnk\n"));
    // For a folder just the hidden bit is written. The directory bit is not in the table, yet
    // GetFileAttributes reports it after the reboot.
    EXPECT_THAT(text, HasSubstr("00000002 \\Windows\n"));

    // The new device has nothing but the folder to go by, so what it reports below was read back
    // from there.
    Reboot();
    EXPECT_EQ(GetFileAttributes(u"\\Windows\\Camera.lnk"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes(u"\\Windows"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(DeleteFile(u"\\Windows\\Camera.lnk"));
    EXPECT_EQ(Get(u"\\Windows\\Camera.lnk"), "link");
}

// A table that cannot be saved is no change made: the call fails and the attribute stays.
TEST_F(HostFilesTest, AttributesThatCannotBeSavedAreRefused) {
    Put(u"\\photo.jpg", "jpeg");
    // The table's temporary file cannot be made while a folder has its name.
    fs::create_directory(folder() / "fs-attributes.tmp");
    SetLastError(0);
    EXPECT_FALSE(SetFileAttributes(u"\\photo.jpg", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_EQ(GetFileAttributes(u"\\photo.jpg"), FILE_ATTRIBUTE_ARCHIVE);
    // Deleting works, which a read-only file would not allow: the refused change really had no
    // effect.
    EXPECT_TRUE(DeleteFile(u"\\photo.jpg"));
    // A new file whose attributes cannot be kept is not made.
    EXPECT_EQ(CreateFile(u"\\hidden.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    // The refusal must not leave an empty file behind.
    EXPECT_EQ(GetFileAttributes(u"\\hidden.txt"), INVALID_FILE_ATTRIBUTES);

    // With the obstacle gone the same call succeeds. The reboot then shows that the attributes
    // were really saved and not just remembered.
    fs::remove(folder() / "fs-attributes.tmp");
    Put(u"\\photo.jpg", "jpeg");
    ASSERT_TRUE(SetFileAttributes(u"\\photo.jpg", FILE_ATTRIBUTE_READONLY));
    Reboot();
    EXPECT_EQ(GetFileAttributes(u"\\photo.jpg"), FILE_ATTRIBUTE_READONLY);
}

// --- searching ---

TEST_P(FilesTest, SearchPatterns) {
    ASSERT_TRUE(CreateDirectory(u"\\Pics", nullptr));
    // The files are made in another order than the expected lists show: searches are expected to
    // give names sorted without regard to case.
    for (const char16_t* name : {u"a.jpg", u"B.JPG", u"c.gif", u"ab.jpg.bak", u"README"}) {
        Put(std::u16string(u"\\Pics\\") + name, "x");
    }
    ASSERT_TRUE(CreateDirectory(u"\\Pics\\Sub", nullptr));
    // The pattern *.* also matches names without a dot, such as README and Sub, and readme.*
    // matches README. In a?*.bak the ? takes the b of ab.jpg.bak and the * takes ".jpg". Error 2
    // means that nothing matched, also when the pattern after the last separator is empty; error 3
    // means that the folder is missing or is a file; error 123 means an invalid name, here a
    // wildcard before the last separator.
    struct Case {
        std::u16string pattern;
        std::vector<std::string> names;
    } cases[] = {
        {u"\\Pics\\*", {"a.jpg", "ab.jpg.bak", "B.JPG", "c.gif", "README", "Sub"}},
        {u"\\Pics\\*.*", {"a.jpg", "ab.jpg.bak", "B.JPG", "c.gif", "README", "Sub"}},
        {u"\\pics\\*.jpg", {"a.jpg", "B.JPG"}},
        {u"\\Pics\\?.gif", {"c.gif"}},
        {u"\\Pics\\a*", {"a.jpg", "ab.jpg.bak"}},
        {u"\\Pics\\*b*", {"ab.jpg.bak", "B.JPG", "Sub"}},
        {u"\\Pics\\a?*.bak", {"ab.jpg.bak"}},
        {u"\\Pics\\readme.*", {"README"}},
        {u"\\Pics\\b.jpg", {"B.JPG"}},
        {u"\\Pics\\sub", {"Sub"}},
        {u"\\Pics\\x*", {"<error 2>"}},
        {u"\\Pics\\none.jpg", {"<error 2>"}},
        {u"\\Missing\\*", {"<error 3>"}},
        {u"\\Pics\\a.jpg\\*", {"<error 3>"}},
        {u"\\Pics\\", {"<error 2>"}},
        {u"\\", {"<error 2>"}},
        {u"\\P*\\a.jpg", {"<error 123>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.pattern), c.names) << U8(c.pattern);
}

TEST_P(FilesTest, TheFindRecord) {
    ASSERT_TRUE(CreateDirectory(u"\\Pics", nullptr));
    Put(u"\\Pics\\Photo.jpg", std::string(1234, 'x'));
    ASSERT_TRUE(SetFileAttributes(u"\\Pics\\Photo.jpg", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    WIN32_FIND_DATA data;
    // Fills the record with a pattern other than zero, so that any field the search fails to write
    // is noticed.
    std::memset(&data, 0xCC, sizeof data);
    HANDLE find = FindFirstFile(u"\\pics\\photo.JPG", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(U8(data.cFileName), "Photo.jpg");
    // The name has nine characters, so index 9 must hold its terminator.
    EXPECT_EQ(data.cFileName[9], 0);
    EXPECT_EQ(data.cFileName[MAX_PATH - 1], 0);  // the rest is cleared
    EXPECT_NE(Ticks(data.ftLastWriteTime), 0u);

    HANDLE file = Open(u"\\Pics\\Photo.jpg", GENERIC_READ, 0, OPEN_EXISTING);
    FILETIME written{};
    GetFileTime(file, nullptr, nullptr, &written);
    // The search and an open handle must agree on the time of the last write.
    EXPECT_EQ(Ticks(data.ftLastWriteTime), Ticks(written));
    // A search handle is not a file, nor a file a search.
    EXPECT_FALSE(FindClose(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindNextFile(file, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    char byte;
    DWORD read;
    EXPECT_FALSE(ReadFile(find, &byte, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(file);
    EXPECT_TRUE(FindClose(find));
    // A second close of the same search is an error.
    EXPECT_FALSE(FindClose(find));

    EXPECT_EQ(FindFirstFile(u"\\Pics\\*", nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// --- folders, deleting, moving, copying ---

TEST_P(FilesTest, FolderErrors) {
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    ASSERT_TRUE(CreateDirectory(u"\\Full", nullptr));
    Put(u"\\Full\\f.txt", "x");
    ASSERT_TRUE(CreateDirectory(u"\\Empty", nullptr));
    // Every call must fail and leave the tree as it was, because other rows use the same folders
    // and the check after the loop still needs \Empty.
    struct Call {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    } calls[] = {
        {"create existing", [] { return CreateDirectory(u"\\full", nullptr); }, ERROR_ALREADY_EXISTS},
        {"create root", [] { return CreateDirectory(u"\\", nullptr); }, ERROR_ALREADY_EXISTS},
        {"create over a card", [] { return CreateDirectory(u"\\storage card", nullptr); }, ERROR_ALREADY_EXISTS},
        {"create without parent", [] { return CreateDirectory(u"\\No\\Sub", nullptr); }, ERROR_PATH_NOT_FOUND},
        {"remove not empty", [] { return RemoveDirectory(u"\\Full"); }, ERROR_DIR_NOT_EMPTY},
        {"remove a file", [] { return RemoveDirectory(u"\\Full\\f.txt"); }, ERROR_DIRECTORY},
        {"remove missing", [] { return RemoveDirectory(u"\\None"); }, ERROR_FILE_NOT_FOUND},
        {"remove a card", [] { return RemoveDirectory(u"\\Storage Card"); }, ERROR_ACCESS_DENIED},
        {"remove root", [] { return RemoveDirectory(u"\\"); }, ERROR_ACCESS_DENIED},
        {"delete a folder", [] { return DeleteFile(u"\\Empty"); }, ERROR_ACCESS_DENIED},
        {"delete missing", [] { return DeleteFile(u"\\Full\\none.txt"); }, ERROR_FILE_NOT_FOUND},
        {"delete in missing", [] { return DeleteFile(u"\\None\\none.txt"); }, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : calls) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Shows that an empty folder can be removed, under another spelling, so the failures above
    // came from their own causes.
    EXPECT_TRUE(RemoveDirectory(u"\\EMPTY"));
    EXPECT_EQ(GetFileAttributes(u"\\Empty"), INVALID_FILE_ATTRIBUTES);
}

TEST_P(FilesTest, Moving) {
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    ASSERT_TRUE(CreateDirectory(u"\\A", nullptr));
    ASSERT_TRUE(CreateDirectory(u"\\A\\Inner", nullptr));
    Put(u"\\A\\f.txt", "f");
    Put(u"\\A\\g.txt", "g");

    // The moves build on each other, so their order matters: f.txt becomes h.txt and goes into
    // Inner, and g.txt becomes G.TXT before it goes to the card. A change of case alone is a real
    // rename and does not collide with itself. A folder cannot cross to a card but a single file
    // can, and the last move takes what is left of \A to \B.
    struct Call {
        const char* what;
        std::u16string from, to;
        DWORD error;  // 0: succeeds
    } calls[] = {
        {"rename", u"\\A\\f.txt", u"\\A\\h.txt", 0},
        {"to another folder", u"\\a\\H.TXT", u"\\A\\Inner\\h.txt", 0},
        {"only the case", u"\\A\\g.txt", u"\\a\\G.TXT", 0},
        {"onto an existing name", u"\\A\\Inner\\h.txt", u"\\A\\g.txt", ERROR_ALREADY_EXISTS},
        {"missing source", u"\\A\\none.txt", u"\\A\\x.txt", ERROR_FILE_NOT_FOUND},
        {"into a missing folder", u"\\A\\G.TXT", u"\\None\\x.txt", ERROR_PATH_NOT_FOUND},
        {"a folder into itself", u"\\A", u"\\A\\Inner\\A", ERROR_ACCESS_DENIED},
        {"a folder to a card", u"\\A", u"\\Storage Card\\A", ERROR_NOT_SAME_DEVICE},
        {"a card", u"\\Storage Card", u"\\Card", ERROR_ACCESS_DENIED},
        {"a file to a card", u"\\A\\G.TXT", u"\\Storage Card\\g.txt", 0},
        {"a folder", u"\\A", u"\\B", 0},
    };
    for (const auto& c : calls) {
        SetLastError(0);
        EXPECT_EQ(MoveFile(c.from.c_str(), c.to.c_str()) != FALSE, c.error == 0) << c.what;
        // The last error is compared just for failures; a success is judged by the result alone.
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    // G.TXT left for the card before the folder was renamed, so Inner is all that remains. On the
    // card the file has the destination's spelling.
    EXPECT_THAT(Find(u"\\B\\*"), ElementsAre("Inner"));
    EXPECT_THAT(Find(u"\\B\\Inner\\*"), ElementsAre("h.txt"));
    EXPECT_EQ(Get(u"\\B\\Inner\\h.txt"), "f");
    EXPECT_THAT(Find(u"\\Storage Card\\*"), ElementsAre("g.txt"));
    EXPECT_EQ(Get(u"\\Storage Card\\g.txt"), "g");
    EXPECT_EQ(GetFileAttributes(u"\\A"), INVALID_FILE_ATTRIBUTES);
}

TEST_P(FilesTest, Copying) {
    Put(u"\\src.bin", "source bytes");
    Put(u"\\old.bin", "old");
    ASSERT_TRUE(CreateDirectory(u"\\Folder", nullptr));
    // The rows run in order. The refused copy onto old.bin comes before the one allowed to replace
    // it, so the contents checked at the end come from the latter. Copying a file onto itself is
    // detected in another case too and reported as a sharing violation.
    struct Call {
        const char* what;
        std::u16string from, to;
        BOOL failIfExists;
        DWORD error;
    } calls[] = {
        {"new", u"\\src.bin", u"\\new.bin", TRUE, 0},
        {"over an existing one, kept", u"\\src.bin", u"\\old.bin", TRUE, ERROR_FILE_EXISTS},
        {"over an existing one", u"\\SRC.bin", u"\\OLD.bin", FALSE, 0},
        {"onto itself", u"\\src.bin", u"\\SRC.BIN", FALSE, ERROR_SHARING_VIOLATION},
        {"a folder", u"\\Folder", u"\\f2", FALSE, ERROR_ACCESS_DENIED},
        {"onto a folder", u"\\src.bin", u"\\Folder", FALSE, ERROR_ACCESS_DENIED},
        {"missing", u"\\none.bin", u"\\x.bin", FALSE, ERROR_FILE_NOT_FOUND},
        {"into a missing folder", u"\\src.bin", u"\\None\\x.bin", FALSE, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : calls) {
        SetLastError(0);
        EXPECT_EQ(CopyFile(c.from.c_str(), c.to.c_str(), c.failIfExists) != FALSE, c.error == 0) << c.what;
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    EXPECT_EQ(Get(u"\\new.bin"), "source bytes");
    EXPECT_EQ(Get(u"\\old.bin"), "source bytes");
    // Replacing old.bin under the spelling OLD.bin kept the existing name, and none of the refused
    // copies left an x.bin.
    EXPECT_THAT(Find(u"\\*.bin"), ElementsAre("new.bin", "old.bin", "src.bin"));

    // A source open for writing that does not share reading cannot be copied.
    HANDLE writer = Open(u"\\src.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_FALSE(CopyFile(u"\\src.bin", u"\\x.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(writer);
}

// --- storage cards, free space and faults ---

TEST_P(FilesTest, StorageCards) {
    EXPECT_TRUE(files().Cards().empty());
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    ASSERT_TRUE(files().InsertCard(u"SIM Card"));
    // Card names are compared without regard to case, and a name must be a single, non-empty path
    // step.
    EXPECT_FALSE(files().InsertCard(u"storage card"));
    EXPECT_FALSE(files().InsertCard(u"A\\B"));
    EXPECT_FALSE(files().InsertCard(u""));
    // The list is sorted by name and not by the order of insertion.
    EXPECT_THAT(files().Cards(), ElementsAre(u"SIM Card", u"Storage Card"));

    // A folder of the main storage with a card's name is hidden while the card is in.
    ASSERT_TRUE(CreateDirectory(u"\\My Documents", nullptr));
    EXPECT_FALSE(CreateDirectory(u"\\Storage Card", nullptr));
    ASSERT_TRUE(CreateDirectory(u"\\Storage Card\\DCIM", nullptr));
    Put(u"\\Storage Card\\DCIM\\p.jpg", "card");
    // The temporary bit tells a card's root from an ordinary folder.
    EXPECT_EQ(GetFileAttributes(u"\\storage card"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
    // A search of the root gives folders of the main storage and cards in one sorted list.
    EXPECT_THAT(Find(u"\\*"), ElementsAre("My Documents", "SIM Card", "Storage Card"));
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(u"\\STORAGE CARD", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(U8(data.cFileName), "Storage Card");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
    FindClose(find);

    ASSERT_TRUE(files().EjectCard(u"STORAGE CARD"));
    EXPECT_FALSE(files().EjectCard(u"Storage Card"));
    EXPECT_THAT(files().Cards(), ElementsAre(u"SIM Card"));
    EXPECT_EQ(GetFileAttributes(u"\\Storage Card"), INVALID_FILE_ATTRIBUTES);
    // The card's root is now a missing name in an existing folder, which is a file error. For the
    // photo below it, a folder on the way is missing, which gives error 3.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(u"\\Storage Card\\DCIM\\p.jpg"), "<error 3>");
    EXPECT_THAT(Find(u"\\*"), ElementsAre("My Documents", "SIM Card"));

    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    // Ejecting hides the card's contents without losing them, on the in-memory store as well.
    EXPECT_EQ(Get(u"\\Storage Card\\DCIM\\p.jpg"), "card");
}

TEST_F(HostFilesTest, CardFoldersPresentAtBootAreInsertedCards) {
    fs::create_directories(folder() / "cards" / "Storage Card" / "DCIM");
    std::ofstream(folder() / "cards" / "Storage Card" / "DCIM" / "p.jpg") << "jpeg";
    // The card folder was made behind the device's back; cards are looked for when a device
    // starts, so a new one is needed to find it.
    Reboot();
    EXPECT_THAT(files().Cards(), ElementsAre(u"Storage Card"));
    EXPECT_EQ(Get(u"\\storage card\\dcim\\P.JPG"), "jpeg");
}

TEST_P(FilesTest, QuotaFreeSpaceAndShortWrites) {
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    Put(u"\\Storage Card\\old.bin", std::string(100, 'o'));
    // The quota is the storage's total size, and what it already holds counts: 1000 less the 100
    // bytes of old.bin leaves 900.
    ASSERT_TRUE(files().SetQuota(u"\\Storage Card", 1000));
    ULARGE_INTEGER free{}, total{}, totalFree{};
    ASSERT_TRUE(GetDiskFreeSpaceEx(u"\\Storage Card\\", &free, &total, &totalFree));
    EXPECT_EQ(total.QuadPart, 1000u);
    EXPECT_EQ(free.QuadPart, 900u);

    HANDLE file = Open(u"\\Storage Card\\new.bin", GENERIC_WRITE, 0, CREATE_NEW);
    const std::string block(600, 'x');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, block.data(), 600, &written, nullptr));
    EXPECT_EQ(written, 600u);
    EXPECT_EQ(Free(u"\\Storage Card"), 300u);
    // What fits is taken, and the count says so.
    ASSERT_TRUE(WriteFile(file, block.data(), 600, &written, nullptr));
    // Of the second 600 bytes only the 300 that were left fit. The call still succeeds, so a
    // caller has to compare the count; the next write has no room at all and fails.
    EXPECT_EQ(written, 300u);
    EXPECT_FALSE(WriteFile(file, block.data(), 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    // Overwriting inside the file needs no room.
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    // The file is 900 bytes long, so these 600 replace existing ones and need no space, although
    // the card is full.
    ASSERT_TRUE(WriteFile(file, block.data(), 600, &written, nullptr));
    EXPECT_EQ(written, 600u);
    // Nor does cutting; growing does.
    ASSERT_EQ(SetFilePointer(file, 400, nullptr, FILE_BEGIN), 400u);
    ASSERT_TRUE(SetEndOfFile(file));
    // The file shrank from 900 to 400 bytes; with the 100 of old.bin that leaves 500 of 1000.
    EXPECT_EQ(Free(u"\\Storage Card"), 500u);
    ASSERT_EQ(SetFilePointer(file, 1000, nullptr, FILE_BEGIN), 1000u);
    // Growing from 400 to 1000 takes 600 more bytes with 500 free. Space counts when the length is
    // set, not just when data is written.
    EXPECT_FALSE(SetEndOfFile(file));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    CloseHandle(file);

    // Copies and moves onto the card need room for the whole file.
    Put(u"\\big.bin", std::string(501, 'b'));
    // The file is 501 bytes against 500 free, one too many. Unlike a single write, a copy or a
    // move does not take the part that fits, and it leaves nothing on the card.
    EXPECT_FALSE(CopyFile(u"\\big.bin", u"\\Storage Card\\big.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_FALSE(MoveFile(u"\\big.bin", u"\\Storage Card\\big.bin"));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(GetFileAttributes(u"\\Storage Card\\big.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFile(u"\\Storage Card\\new.bin"));
    // Deleting gives back the file's 400 bytes; the move then takes 501 of the 900 and leaves 399.
    EXPECT_EQ(Free(u"\\Storage Card"), 900u);
    EXPECT_TRUE(MoveFile(u"\\big.bin", u"\\Storage Card\\big.bin"));
    EXPECT_EQ(Free(u"\\Storage Card"), 399u);

    // The main storage is counted apart.
    ASSERT_TRUE(files().SetQuota(u"\\", 10));
    // The move took big.bin out of the main storage, which now holds nothing, so its whole quota
    // is free.
    EXPECT_EQ(Free(u"\\"), 10u);
    EXPECT_EQ(Free(u"\\Storage Card\\"), 399u);
    // The results may be left out, so the failure is about the missing folder.
    EXPECT_FALSE(GetDiskFreeSpaceEx(u"\\None\\", nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesBase, WithoutAFolderEverythingStaysInMemory) {
    // Uses the base fixture directly, so it has to boot the device itself.
    Boot(false);
    Put(u"\\memory.bin", "bytes");
    EXPECT_EQ(Get(u"\\MEMORY.BIN"), "bytes");
    EXPECT_EQ(files().HostPath(u"\\memory.bin"), fs::path());
    ULARGE_INTEGER free{}, total{};
    // A null path stands for the main storage. Its size without a quota is 256 MB, and the 5 bytes
    // of the file are taken off the free space.
    ASSERT_TRUE(GetDiskFreeSpaceEx(nullptr, &free, &total, nullptr));
    EXPECT_EQ(total.QuadPart, 256u * 1024 * 1024);
    EXPECT_EQ(free.QuadPart, total.QuadPart - 5);
}

TEST_P(FilesTest, InjectedFaults) {
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    // A storage that takes only part of each write.
    ASSERT_TRUE(files().SetFaults(u"\\Storage Card\\DCIM", StorageFaults{10}));
    // The fault was set through a path below the card that does not exist; it still holds for the
    // whole card and for files made later.
    HANDLE file = Open(u"\\Storage Card\\short.bin", GENERIC_WRITE, 0, CREATE_NEW);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, std::string(100, 'x').data(), 100, &written, nullptr));
    // The write reports success with 10 of 100 bytes, so just the count shows the loss.
    EXPECT_EQ(written, 10u);
    EXPECT_TRUE(CloseHandle(file));
    // Other storages are untouched.
    Put(u"\\main.bin", std::string(100, 'y'));

    // A close that fails still closes.
    files().SetFaults(u"\\Storage Card", StorageFaults{std::nullopt, true});
    // Setting faults replaces the earlier ones: the limit on writes is gone and closing fails
    // instead.
    file = Open(u"\\Storage Card\\close.bin", GENERIC_WRITE, 0, CREATE_NEW);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    // The failed close has already ended the handle, so trying again is an error of its own and
    // not a second chance.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Works because the failed close left no open handle that would hold the file.
    EXPECT_TRUE(DeleteFile(u"\\Storage Card\\close.bin"));

    // A full card.
    files().SetFaults(u"\\Storage Card", StorageFaults{std::nullopt, false, true});
    // The full fault makes the card report no space whatever it holds. An empty file can still be
    // created, and the first byte written to it fails.
    EXPECT_EQ(Free(u"\\Storage Card"), 0u);
    file = Open(u"\\Storage Card\\full.bin", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    CloseHandle(file);
    EXPECT_FALSE(CopyFile(u"\\main.bin", u"\\Storage Card\\copy.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);

    EXPECT_TRUE(files().Faults(u"\\Storage Card").full);
    // Lifts the faults without touching the files, so the card's real free space shows again.
    files().ClearFaults();
    EXPECT_FALSE(files().Faults(u"\\Storage Card").full);
    EXPECT_GT(Free(u"\\Storage Card"), 0u);
}

// --- mapping ---

TEST_P(FilesTest, ReadOnlyMappings) {
    // Long enough for the last view, which starts at kAllocationGranularity and covers 100 bytes.
    // The bytes are i * 7 cut to eight bits, so byte 40 is 280 - 256 = 24.
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    Put(u"\\map.bin", bytes);

    HANDLE file = CreateFileForMapping(u"\\map.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A size of 0 in both halves maps the file at its full length; CreateFileMapping reports
    // failure with null, unlike the opens.
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, HANDLE{});
    const void* first = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    const void* second = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // A view may start inside the file, but its offset must be a multiple of
    // kAllocationGranularity.
    const void* tail = MapViewOfFile(mapping, FILE_MAP_READ, 0, kAllocationGranularity, 100);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(tail, nullptr);
    // Views outlive the handles they came from.
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(std::string(static_cast<const char*>(first), bytes.size()), bytes);
    EXPECT_EQ(std::string(static_cast<const char*>(second), bytes.size()), bytes);
    EXPECT_EQ(std::string(static_cast<const char*>(tail), 100), bytes.substr(kAllocationGranularity, 100));
    EXPECT_TRUE(UnmapViewOfFile(first));
    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    // The address was given back above, so it no longer names a view.
    EXPECT_FALSE(UnmapViewOfFile(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A plain open maps as well, and the file is free again.
    file = Open(u"\\map.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    // The open just above asks to write and shares nothing, so it could not have succeeded if the
    // earlier mapping or its views still held the file.
    mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 16, nullptr);
    ASSERT_NE(mapping, HANDLE{});
    // The view asks for 0 bytes, which means up to the end of the mapping: 16 bytes here, not the
    // whole file.
    const void* part = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(part), 16), bytes.substr(0, 16));
    UnmapViewOfFile(part);
    CloseHandle(mapping);
    CloseHandle(file);
}

TEST_P(FilesTest, MappingRefusals) {
    Put(u"\\empty.bin", "");
    Put(u"\\data.bin", "some data");
    Put(u"\\other.bin", "other");
    HANDLE empty = CreateFileForMapping(u"\\empty.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
    HANDLE data = CreateFileForMapping(u"\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                       nullptr);
    HANDLE writeOnly = CreateFile(u"\\other.bin", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
    // A mapping is read-only and cannot be longer than its file, here 9 bytes, nor cover an empty
    // one. The handle it is made from must allow reading, and there is no mapping without a file.
    struct Case {
        const char* what;
        HANDLE file;
        DWORD protect, sizeLow;
        DWORD error;
    } cases[] = {
        {"a 0-byte file", empty, PAGE_READONLY, 0, ERROR_FILE_INVALID},
        {"writable", data, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
        {"longer than the file", data, PAGE_READONLY, 100, ERROR_ACCESS_DENIED},
        {"without read access", writeOnly, PAGE_READONLY, 0, ERROR_ACCESS_DENIED},
        {"no file", INVALID_HANDLE_VALUE, PAGE_READONLY, 100, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateFileMapping(c.file, nullptr, c.protect, 0, c.sizeLow, nullptr), HANDLE{}) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    HANDLE mapping = CreateFileMapping(data, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, HANDLE{});
    // The mapping covers 9 bytes, so a view of 10 runs past its end. An offset of 4 is no multiple
    // of the granularity, and a file's own handle cannot stand in for a mapping.
    struct View {
        const char* what;
        HANDLE mapping;
        DWORD access, offset;
        std::size_t bytes;
        DWORD error;
    } views[] = {
        {"for writing", mapping, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"off the grain", mapping, FILE_MAP_READ, 4, 0, ERROR_MAPPED_ALIGNMENT},
        {"past the end", mapping, FILE_MAP_READ, 0, 10, ERROR_INVALID_PARAMETER},
        {"of a file handle", data, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
    };
    for (const auto& v : views) {
        SetLastError(0);
        EXPECT_EQ(MapViewOfFile(v.mapping, v.access, 0, v.offset, v.bytes), nullptr) << v.what;
        EXPECT_EQ(GetLastError(), v.error) << v.what;
    }
    for (HANDLE h : {mapping, empty, data, writeOnly}) CloseHandle(h);
}

// --- threads ---

// Each thread churns files of its own and a shared one; handles close on one thread while
// others open, search and copy.
DWORD Churn(void* arg) {
    // The argument points into the caller's array, which must live until the thread has ended.
    // Each early return has its own number, so the exit code tells which step failed; 0 means that
    // all rounds passed.
    const int id = *static_cast<int*>(arg);
    const std::string block(100, static_cast<char>('a' + id));
    for (int i = 0; i < 40; ++i) {
        // The index is taken modulo 4, so each thread makes four files and then overwrites them
        // again and again.
        const std::u16string own = u"\\Work\\t" + Utf8ToWide(std::to_string(id)) + u"_" +
                                   Utf8ToWide(std::to_string(i % 4)) + u".bin";
        HANDLE file = CreateFile(own.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        if (!WriteFile(file, block.data(), 100, &written, nullptr) || written != 100) return 2;
        if (!CloseHandle(file)) return 3;
        // The other thread may hold it: a sharing violation is all that may go wrong.
        if (!CopyFile(own.c_str(), u"\\Work\\shared.bin", FALSE) && GetLastError() != ERROR_SHARING_VIOLATION) {
            return 4;
        }
        WIN32_FIND_DATA data;
        HANDLE find = FindFirstFile(u"\\Work\\*", &data);
        if (find == INVALID_HANDLE_VALUE) return 5;
        // The other thread may change the folder during the listing, so the names are not checked;
        // the search just has to come to an end and close.
        while (FindNextFile(find, &data)) {
        }
        if (!FindClose(find)) return 6;
    }
    return 0;
}

TEST_P(FilesTest, ThreadsShareTheFileSystem) {
    ASSERT_TRUE(CreateDirectory(u"\\Work", nullptr));
    int ids[2] = {0, 1};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) threads[i] = CreateThread(nullptr, 0, Churn, &ids[i], 0, nullptr);
    // Waits for both threads, which keeps ids alive for as long as they read it.
    ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(thread);
    }
    // Two threads with four files each, and shared.bin, make 9.
    EXPECT_EQ(Find(u"\\Work\\*").size(), 9u);
}

// --- change notifications ---

TEST_P(FilesTest, ChangesAreTold) {
    std::vector<std::string> told;
    files().SetChangeHook([&](const FileChange& change) {
        static const char* const kinds[] = {"added", "removed", "modified", "renamed",
                                            "attributes", "folder added", "folder removed"};
        // The numeric value of the kind picks the text, so the list above must stay in the order
        // of the enumeration.
        std::string line = std::string(kinds[static_cast<int>(change.kind)]) + " " + U8(change.path);
        if (!change.oldPath.empty()) line += " from " + U8(change.oldPath);
        told.push_back(line);
        // The hook may use the file system.
        GetFileAttributes(change.path.c_str());
    });
    ASSERT_TRUE(CreateDirectory(u"\\Dir", nullptr));
    HANDLE file = Open(u"\\dir\\F.txt", GENERIC_WRITE, 0, CREATE_NEW);
    DWORD written;
    // Two writes through one handle and its close are told as a single "modified". The expected
    // paths also show the created spelling, \Dir, although the file was opened through \dir.
    WriteFile(file, "a", 1, &written, nullptr);
    WriteFile(file, "b", 1, &written, nullptr);
    CloseHandle(file);
    SetFileAttributes(u"\\Dir\\F.txt", FILE_ATTRIBUTE_HIDDEN);
    MoveFile(u"\\Dir\\F.txt", u"\\Dir\\G.txt");
    DeleteFile(u"\\Dir\\G.txt");
    RemoveDirectory(u"\\Dir");
    // Inserting and ejecting a card are told as a folder appearing in the root and going away.
    files().InsertCard(u"Storage Card");
    files().EjectCard(u"Storage Card");
    EXPECT_THAT(told, ElementsAreArray({
                          "folder added \\Dir",
                          "added \\Dir\\F.txt",
                          "modified \\Dir\\F.txt",
                          "attributes \\Dir\\F.txt",
                          "renamed \\Dir\\G.txt from \\Dir\\F.txt",
                          "removed \\Dir\\G.txt",
                          "folder removed \\Dir",
                          "folder added \\Storage Card",
                          "folder removed \\Storage Card",
                      }));
}

// --- failures of the storage ---

// A storage that cannot say how big a file is fails what needs the size, instead of taking the
// file for empty.
TEST_P(FilesTest, FailedQueriesAreNotTakenForEmptyFiles) {
    // Written before the fault is set, because replacing a file needs its size.
    Put(u"\\old.bin", "old bytes");
    ASSERT_TRUE(files().SetFaults(u"\\", StorageFaults{std::nullopt, false, false, true}));
    // Each call returns true if it went through, which none may while sizes cannot be read. Two of
    // them would empty the file, so they have to fail before changing it.
    const struct {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"CREATE_ALWAYS",
         [] { return Open(u"\\old.bin", GENERIC_WRITE, 0, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; }},
        {"TRUNCATE_EXISTING",
         [] { return Open(u"\\old.bin", GENERIC_WRITE, 0, TRUNCATE_EXISTING) != INVALID_HANDLE_VALUE; }},
        {"FindFirstFile",
         [] {
             WIN32_FIND_DATA data;
             return FindFirstFile(u"\\*.bin", &data) != INVALID_HANDLE_VALUE;
         }},
        {"DeleteFile", [] { return DeleteFile(u"\\old.bin") != FALSE; }},
        {"CopyFile", [] { return CopyFile(u"\\old.bin", u"\\copy.bin", TRUE) != FALSE; }},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_READ_FAULT) << c.what;
    }
    files().ClearFaults();
    // With the fault lifted the old contents are still there, and the refused copy left no file.
    EXPECT_EQ(Get(u"\\old.bin"), "old bytes");
    EXPECT_THAT(Find(u"\\*.bin"), ElementsAre("old.bin"));
}

// --- the host's links ---

// Links the host put in the tree lead nowhere: the phone sees none of them, and what lies
// outside its folder is neither read, listed, written nor removed.
TEST_F(HostFilesTest, HostLinksAreNotFollowed) {
    // Lies beside "fs" and "cards", so it is part of neither the main storage nor a card and can
    // be reached just through a link.
    const fs::path outside = folder() / "outside";
    fs::create_directories(outside / "inner");
    std::ofstream(outside / "secret.txt") << "secret";
    const fs::path main = folder() / "fs";
    const fs::path card = folder() / "cards" / "Storage Card";
    fs::create_directories(card);
    fs::create_directory_symlink(outside, main / "Out");
    fs::create_symlink(outside / "secret.txt", main / "secret.txt");
    fs::create_symlink(main / "gone.txt", main / "dangling.txt");
    // Two links to the folder itself: a listing that followed them would never end.
    fs::create_directory_symlink(".", main / "loop1");
    fs::create_directory_symlink(".", main / "loop2");
    fs::create_directory_symlink(outside, card / "Out");
    // A card folder that is a link is no card.
    fs::create_directory_symlink(outside, folder() / "cards" / "Linked Card");
    // The card folders were made on the host, and cards are found at boot.
    Reboot();
    Put(u"\\mine.txt", "mine");

    EXPECT_THAT(files().Cards(), ElementsAre(u"Storage Card"));
    EXPECT_THAT(Find(u"\\*"), ElementsAre("mine.txt", "Storage Card"));
    // The card itself is there, but its sole entry is a link, so the search finds nothing.
    EXPECT_THAT(Find(u"\\Storage Card\\*"), ElementsAre("<error 2>"));
    for (const std::u16string path : {u"\\Out", u"\\Out\\secret.txt", u"\\secret.txt", u"\\dangling.txt", u"\\loop1",
                                      u"\\Storage Card\\Out\\secret.txt"}) {
        EXPECT_EQ(GetFileAttributes(path.c_str()), INVALID_FILE_ATTRIBUTES) << U8(path);
        // The paths fail at different steps, so just the fact of an error is checked and not its
        // number.
        EXPECT_THAT(Get(path), ::testing::StartsWith("<error ")) << U8(path);
    }
    EXPECT_THAT(Find(u"\\Out\\*"), ElementsAre("<error 3>"));
    EXPECT_FALSE(DeleteFile(u"\\secret.txt"));
    EXPECT_FALSE(DeleteFile(u"\\Out\\secret.txt"));
    EXPECT_FALSE(RemoveDirectory(u"\\Out\\inner"));
    EXPECT_FALSE(CreateDirectory(u"\\Out\\made", nullptr));
    EXPECT_FALSE(CreateDirectory(u"\\Storage Card\\Out\\made", nullptr));
    // Creating a file through the dangling link would make its target on the host; the check for
    // gone.txt below would show that.
    for (const std::u16string path : {u"\\secret.txt", u"\\dangling.txt", u"\\Out\\new.txt"}) {
        EXPECT_EQ(Open(path, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE) << U8(path);
    }
    EXPECT_FALSE(MoveFile(u"\\mine.txt", u"\\secret.txt"));
    EXPECT_FALSE(CopyFile(u"\\mine.txt", u"\\Storage Card\\Out\\copy.txt", FALSE));
    // Nor do they count as used room.
    ASSERT_TRUE(files().SetQuota(u"\\", 100));
    // Of the 100 bytes the 4 of mine.txt are used. The linked file and the looping folders add
    // nothing.
    EXPECT_EQ(Free(u"\\"), 96u);

    // Looks at the host directly, since the phone's view could not show damage outside its folder.
    std::ifstream secret(outside / "secret.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(secret)), std::istreambuf_iterator<char>()), "secret");
    EXPECT_FALSE(fs::exists(main / "gone.txt"));
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "made"));
    EXPECT_FALSE(fs::exists(outside / "copy.txt"));
    EXPECT_TRUE(fs::is_directory(outside / "inner"));
    // The link itself is still a link: it was neither deleted nor replaced by a file.
    EXPECT_TRUE(fs::is_symlink(main / "secret.txt"));
}

// --- storage cards taken out ---

// On the phone a card's handles die with the card: what they do fails, and they still close.
TEST_P(FilesTest, HandlesOfACardTakenOutAreDead) {
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    Put(u"\\Storage Card\\clip.avi", "frames");
    HANDLE file = Open(u"\\Storage Card\\clip.avi", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Opened before the card goes, to show that ejecting affects the card's handles alone.
    HANDLE main = Open(u"\\main.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(files().EjectCard(u"Storage Card"));

    char buffer[8];
    DWORD count = 0;
    FILETIME times[3];
    // Covers the calls that take a file handle, even those that would not need the store, such as
    // moving the pointer. Each returns true if it went through.
    const struct {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"ReadFile", [&] { return ReadFile(file, buffer, sizeof buffer, &count, nullptr) != FALSE; }},
        {"WriteFile", [&] { return WriteFile(file, "x", 1, &count, nullptr) != FALSE; }},
        {"SetFilePointer", [&] { return SetFilePointer(file, 1, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }},
        {"SetEndOfFile", [&] { return SetEndOfFile(file) != FALSE; }},
        {"FlushFileBuffers", [&] { return FlushFileBuffers(file) != FALSE; }},
        {"GetFileSize", [&] { return GetFileSize(file, nullptr) != INVALID_FILE_SIZE; }},
        {"GetFileTime", [&] { return GetFileTime(file, &times[0], &times[1], &times[2]) != FALSE; }},
        {"CreateFileMapping",
         [&] {
             HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
             if (mapping) CloseHandle(mapping);
             return mapping != nullptr;
         }},
    };
    // Back in, the card has the old handle still dead, and new ones are not kept out by it.
    for (const bool back : {false, true}) {
        // The second round has the same card in again. The handle belongs to the earlier insertion
        // and must not come back to life.
        if (back) {
            ASSERT_TRUE(files().InsertCard(u"Storage Card"));
        }
        for (const auto& c : cases) {
            SetLastError(0);
            EXPECT_FALSE(c.call()) << c.what << (back ? " after the card is back" : "");
            EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED) << c.what;
        }
    }
    // The old handle was opened without sharing and is still not closed, yet the file can be read
    // and deleted: a dead handle no longer counts for sharing.
    EXPECT_EQ(Get(u"\\Storage Card\\clip.avi"), "frames");
    EXPECT_TRUE(DeleteFile(u"\\Storage Card\\clip.avi"));
    // Handles of the main storage are untouched.
    EXPECT_TRUE(WriteFile(main, "m", 1, &count, nullptr));
    // Closing a dead handle succeeds, so a program's usual cleanup still works.
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(CloseHandle(main));
}

// --- card names ---

// A card in the root hides what the main storage has there: a card may not take such a name.
TEST_P(FilesTest, CardNamesThatWouldHideTheMainStorageAreRefused) {
    ASSERT_TRUE(CreateDirectory(u"\\Windows", nullptr));
    ASSERT_TRUE(CreateDirectory(u"\\My Documents", nullptr));
    Put(u"\\notes.txt", "n");
    // A name already used in the root, by a folder or a file and in any case, is refused with
    // ERROR_FILE_EXISTS. Names that are empty, blank or contain a separator or wildcard are
    // invalid whatever the root holds.
    const struct {
        const char16_t* name;
        DWORD error;
    } cases[] = {
        {u"Windows", ERROR_FILE_EXISTS},  {u"MY DOCUMENTS", ERROR_FILE_EXISTS}, {u"notes.txt", ERROR_FILE_EXISTS},
        {u"", ERROR_INVALID_NAME},        {u"   ", ERROR_INVALID_NAME},         {u"\t", ERROR_INVALID_NAME},
        {u"A\\B", ERROR_INVALID_NAME},    {u"Card?", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(files().InsertCard(c.name)) << U8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << U8(c.name);
    }
    EXPECT_TRUE(files().Cards().empty());
    ASSERT_TRUE(files().InsertCard(u"Storage Card"));
    // A name taken by another card gives an error different from that for a name the main storage
    // uses.
    EXPECT_FALSE(files().InsertCard(u"storage card"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // While the card is out the main storage cannot take its name, so the card comes back.
    ASSERT_TRUE(files().EjectCard(u"Storage Card"));
    EXPECT_FALSE(files().EjectCard(u"Storage Card"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The name is free to look at but reserved; otherwise a folder made now would keep the card
    // from coming back, as the table above shows.
    EXPECT_FALSE(CreateDirectory(u"\\Storage Card", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(files().InsertCard(u"Storage Card"));
}

// A card taken out, or one the storage manager has a profile for, keeps its name in the root:
// nothing new is made there or below it (a photo saved as the card goes lands nowhere), and the
// card always goes back in. What the main storage held under that name before stays reachable.
TEST_P(FilesTest, AKnownCardsNameIsKeptForItWhileItIsOut) {
    // Each entry tries to make something at the card's name or below it and returns true if that
    // worked. At the name itself access is denied; below it the error is about the path, since the
    // folder does not exist while the card is out.
    const struct {
        const char* what;
        std::function<bool()> make;
        DWORD error;
    } makes[] = {
        {"CreateDirectory", [] { return CreateDirectory(u"\\Storage Card", nullptr) != FALSE; }, ERROR_ACCESS_DENIED},
        {"CreateDirectory in another case", [] { return CreateDirectory(u"\\STORAGE CARD\\", nullptr) != FALSE; },
         ERROR_ACCESS_DENIED},
        {"CreateDirectory below", [] { return CreateDirectory(u"\\Storage Card\\My Documents", nullptr) != FALSE; },
         ERROR_PATH_NOT_FOUND},
        {"CreateFile CREATE_NEW",
         [] {
             // A handle that was opened against expectation is closed here, so that it cannot
             // disturb the entries after it.
             HANDLE file = Open(u"\\storage card", GENERIC_WRITE, 0, CREATE_NEW);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         },
         ERROR_ACCESS_DENIED},
        {"CreateFile OPEN_ALWAYS",
         [] {
             HANDLE file = Open(u"\\Storage Card", GENERIC_WRITE, 0, OPEN_ALWAYS);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         },
         ERROR_ACCESS_DENIED},
        {"CreateFile below",
         [] {
             HANDLE file = Open(u"\\Storage Card\\IMAGE_001.jpg", GENERIC_WRITE, 0, CREATE_ALWAYS);
             return file != INVALID_HANDLE_VALUE && CloseHandle(file);
         },
         ERROR_PATH_NOT_FOUND},
        {"MoveFile", [] { return MoveFile(u"\\photo.jpg", u"\\Storage Card") != FALSE; }, ERROR_ACCESS_DENIED},
        {"CopyFile", [] { return CopyFile(u"\\photo.jpg", u"\\Storage Card", FALSE) != FALSE; }, ERROR_ACCESS_DENIED},
    };
    // A name becomes known by an ejected card, by a profile in the registry or by both, and the
    // outcome must be the same. "Zz" sorts after the other profile names, so finding it takes a
    // search through all of them.
    const struct {
        const char* how;
        const char* profile;  // the storage manager's profile of the card, if any
        bool insertedFirst;   // it was in and was taken out
    } knowns[] = {
        {"taken out", nullptr, true},
        {"named by a profile", "SDMemory", false},
        {"named by the last of the profiles", "Zz", false},
        {"taken out and named by a profile", "SDMemory", true},
    };
    for (const auto& known : knowns) {
        SCOPED_TRACE(known.how);
        // Each on a phone that has had no card yet.
        if (!folder().empty()) fs::remove_all(folder());
        // The host folder was just deleted, and the in-memory store starts empty with each device,
        // so no card from the previous round is known.
        Reboot();
        // Two profiles that must not matter: one gives another folder name, the other has no
        // folder at all and must not end the search.
        Registry("[HKLM\\System\\StorageManager\\Profiles\\HDProfile]\n\"Folder\"=\"Hard Disk\"\n"
                 "[HKLM\\System\\StorageManager\\Profiles\\NoFolder]\n\"Name\"=\"x\"\n");
        if (known.profile) {
            Registry("[HKLM\\System\\StorageManager\\Profiles\\" + std::string(known.profile) +
                     "]\n\"Folder\"=\"Storage Card\"\n");
        }
        // The source for the move and copy attempts. They all fail, so it is still there for the
        // copy to the card later.
        Put(u"\\photo.jpg", "jpeg");
        if (known.insertedFirst) {
            ASSERT_TRUE(files().InsertCard(u"Storage Card"));
            ASSERT_TRUE(files().EjectCard(u"Storage Card"));
        }
        for (const auto& make : makes) {
            SetLastError(0);
            EXPECT_FALSE(make.make()) << make.what;
            EXPECT_EQ(GetLastError(), make.error) << make.what;
        }
        // The refused attempts left nothing in the root, and the reserved name itself is not
        // listed.
        EXPECT_THAT(Find(u"\\*"), ElementsAre("photo.jpg"));
        ASSERT_TRUE(files().InsertCard(u"Storage Card"));
        // In, the card takes what is made in it, and keeps it when it is out and back.
        EXPECT_TRUE(CreateDirectory(u"\\Storage Card\\My Documents", nullptr));
        EXPECT_TRUE(CopyFile(u"\\photo.jpg", u"\\Storage Card\\My Documents\\photo.jpg", TRUE));
        ASSERT_TRUE(files().EjectCard(u"Storage Card"));
        // Ejecting reserves the name again, also where it was a profile that first made it known.
        EXPECT_FALSE(CreateDirectory(u"\\Storage Card", nullptr));
        EXPECT_THAT(Find(u"\\*"), ElementsAre("photo.jpg"));
        ASSERT_TRUE(files().InsertCard(u"Storage Card"));
        EXPECT_EQ(Get(u"\\Storage Card\\My Documents\\photo.jpg"), "jpeg");
        // Names no card is known by are the main storage's to take, and so is a card's name
        // below the root.
        EXPECT_TRUE(CreateDirectory(u"\\SIM Card", nullptr));
        // Reservation is for a whole name in the root: the same name inside a folder is free, and
        // so is a longer one that merely begins with it.
        EXPECT_TRUE(CreateDirectory(u"\\SIM Card\\Storage Card", nullptr));
        EXPECT_TRUE(MoveFile(u"\\photo.jpg", u"\\Storage Card 2"));
    }
}

// What the main storage held under a name before a profile gave it to a card stays reachable,
// and goes for good once removed.
TEST_P(FilesTest, WhatTheMainStorageHeldUnderACardsNameBeforeStaysReachable) {
    // The folder has to exist before the profile is loaded; afterwards creating it would be
    // refused.
    ASSERT_TRUE(CreateDirectory(u"\\Storage Card", nullptr));
    Put(u"\\Storage Card\\old.jpg", "old");
    Registry("[HKLM\\System\\StorageManager\\Profiles\\SDMemory]\n\"Folder\"=\"Storage Card\"\n");
    EXPECT_EQ(Get(u"\\Storage Card\\old.jpg"), "old");
    // The folder is still in use under that name, and the card would hide it.
    EXPECT_FALSE(files().InsertCard(u"Storage Card"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(DeleteFile(u"\\Storage Card\\old.jpg"));
    EXPECT_TRUE(RemoveDirectory(u"\\Storage Card"));
    // With the old folder removed the reservation takes full effect: the main storage cannot have
    // the name back, and the card can now go in.
    EXPECT_FALSE(CreateDirectory(u"\\Storage Card", nullptr));
    EXPECT_TRUE(files().InsertCard(u"Storage Card"));
}

TEST_F(HostFilesTest, CardFoldersThatWouldHideTheMainStorageAreSkippedAtBoot) {
    // Made on the host before the reboot, so that the new device meets the conflict while it
    // starts.
    fs::create_directories(folder() / "fs" / "Windows");
    std::ofstream(folder() / "fs" / "Windows" / "main.txt") << "main";
    // The first differs from the main storage's folder just by case, the second is a blank that no
    // card can be called, and the third is fine and must still be inserted.
    for (const char* name : {"windows", " ", "Storage Card"}) fs::create_directories(folder() / "cards" / name);
    Reboot();
    EXPECT_THAT(files().Cards(), ElementsAre(u"Storage Card"));
    // Read through the other card's would-be name, the path still leads to the main storage.
    EXPECT_EQ(Get(u"\\Windows\\main.txt"), "main");
    const std::u16string debug = device().debug().Text();
    EXPECT_THAT(U8(debug), HasSubstr("cards/windows skipped: the main storage has an entry of that name"));
    // There are two spaces before "skipped" because the first one is the folder's name.
    EXPECT_THAT(U8(debug), HasSubstr("cards/  skipped: no card can have that name"));
}

}  // namespace
}  // namespace ce
