/*
 * Drives a file object against the device's simulated storage and checks the results through
 * separate platform handles. Open turns a mode word into access, sharing and creation, and reports
 * failure by its return value and an optional record. Reading, writing, seeking and closing raise
 * an exception instead, which the fixture's Raised helper turns into a message id. A file opened
 * by the object is closed by Close, Abort, a reopening or the destructor, and these differ in how
 * they treat a failed close. The rest covers status records, file times and cutting names out of
 * paths.
 */
#include "foundation/cam_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_strings.h"
#include "foundation/cam_lib.h"
#include "platform/clock.h"
#include "platform/clock/calendar_clock.h"
#include "platform/debug/debug_sink.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;
using ::testing::HasSubstr;
using ::testing::Not;

// Null becomes an empty string because some path cases below pass null.
std::string U8(const WCHAR* s) { return ce::WideToUtf8(s ? s : u""); }

class CamFileTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Raising needs the initialised library, and the expected error texts come from this
        // module's string table.
        module_ = device().modules().Add(u"Camera.exe", camera::CameraStringTable());
        CamLibReset();
        CamLibInit(module_, module_, 0);
        // The zone is read once and kept: each test reads its own phone's.
        CamTimeReset();
    }

    // The message id raised by body, 0 when nothing was raised.
    static DWORD Raised(const std::function<void()>& body) {
        DWORD id = 0;
        // A null exception would give 1, so it could not be mistaken for 0, which means that
        // nothing was raised.
        CamTry(body, [&](CamException* e) { id = e ? e->GetMessageId() : 1; });
        return id;
    }

    static void Put(const WCHAR* path, const std::string& bytes) {
        ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        // In a helper, ASSERT leaves just the helper. The test itself goes on after a failed Put,
        // though it is marked as failed.
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ce::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ce::CloseHandle(file);
    }

    static std::string Get(const WCHAR* path) {
        // Shares reading and writing so as not to add a sharing conflict of its own. A file that
        // another handle refuses to share also reads as "<missing>", and contents beyond 1024
        // bytes are not returned.
        ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE, nullptr,
                                         ce::OPEN_EXISTING, 0, nullptr);
        if (file == ce::INVALID_HANDLE_VALUE) return "<missing>";
        std::string bytes(1024, '\0');
        DWORD read = 0;
        ce::ReadFile(file, bytes.data(), 1024, &read, nullptr);
        ce::CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }

    // Whether another handle, itself sharing everything, may open the file this way now.
    static bool OthersMay(const WCHAR* path, DWORD access) {
        // The probe shares everything and opens only an existing file, so with the file present a
        // refusal comes from the handle already open. It closes at once and changes no contents.
        ce::HANDLE file = ce::CreateFile(path, access, ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE, nullptr,
                                         ce::OPEN_EXISTING, 0, nullptr);
        if (file == ce::INVALID_HANDLE_VALUE) return false;
        ce::CloseHandle(file);
        return true;
    }

    ce::HMODULE module_ = nullptr;
};

// --- opening ---

TEST_F(CamFileTest, OpenModes) {
    // The lowest digit selects access: 0 read, 1 write, 2 both, 3 neither. The 0x10 to 0x70 field
    // governs sharing: 0x20 lets others read, 0x30 lets them write, 0x40 allows both, and 0, 0x10,
    // 0x50 and 0x70 allow neither. 0x1000 creates and truncates, adding 0x2000 keeps existing
    // contents, and 0x2000 without 0x1000 creates nothing.
    struct Case {
        ce::UINT mode;
        bool exists;
        bool opens;
        const char* contents;  // right after opening
        bool reads, writes;
        bool othersRead, othersWrite;
    } cases[] = {
        {0x0000, true, true, "old", true, false, false, false},     // the contact picture's mode
        {0x0000, false, false, "<missing>", false, false, false, false},
        {0x0001, true, true, "old", false, true, false, false},
        {0x0002, true, true, "old", true, true, false, false},
        {0x0003, true, true, "old", false, false, true, true},      // no access: no part in sharing
        {0x1002, true, true, "", true, true, false, false},          // 4098: create, truncating
        {0x1002, false, true, "", true, true, false, false},
        {0x3002, true, true, "old", true, true, false, false},       // create without truncating
        {0x3002, false, true, "", true, true, false, false},
        {0x2002, false, false, "<missing>", false, false, false, false},  // 0x2000 alone: nothing
        {0x0010, true, true, "old", true, false, false, false},
        {0x0020, true, true, "old", true, false, true, false},
        {0x0030, true, true, "old", true, false, false, true},
        {0x0040, true, true, "old", true, false, true, true},
        {0x0050, true, true, "old", true, false, false, false},
        {0x0070, true, true, "old", true, false, false, false},
        {0x00C0, true, true, "old", true, false, true, true},        // no inherit changes nothing here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode << (c.exists ? " existing" : " missing"));
        // Each case starts from a known state. A file left by the case before would turn a
        // "missing" case into an existing one.
        ce::DeleteFile(u"\\f.bin");
        if (c.exists) Put(u"\\f.bin", "old");
        CamFile file;
        CamErrorRecord error;
        ASSERT_EQ(file.Open(u"\\f.bin", c.mode, &error), c.opens);
        if (!c.opens) {
            EXPECT_EQ(error.m_nMessageId, ERR_CAM_FILE_IO);
            // A refused open must not leave a new file behind, so the path still reads as missing.
            EXPECT_EQ(Get(u"\\f.bin"), c.contents);
            continue;
        }
        EXPECT_TRUE(file.m_bCloseOnDelete);
        // Sharing is probed while the object holds the file, as the limits end when its handle
        // closes.
        EXPECT_EQ(OthersMay(u"\\f.bin", ce::GENERIC_READ), c.othersRead);
        EXPECT_EQ(OthersMay(u"\\f.bin", ce::GENERIC_WRITE), c.othersWrite);
        char buffer[8];
        ce::UINT read = 0;
        // Reading comes before writing, so the bytes seen are those present right after the open.
        EXPECT_EQ(Raised([&] { read = file.Read(buffer, sizeof buffer); }), c.reads ? 0u : ERR_CAM_FILE_IO);
        if (c.reads) {
            EXPECT_EQ(std::string(buffer, read), c.contents);
        }
        // The right to write is tested by attempting it. A mode without write access still opens
        // but raises here.
        EXPECT_EQ(Raised([&] { file.Write("new", 3); }), c.writes ? 0u : ERR_CAM_FILE_IO);
        file.Close();
    }
}

TEST_F(CamFileTest, AFailedOpenKeepsThePathAndTheLastError) {
    CamFile file;
    // An earlier path and a nonzero number are planted to show that a failed open replaces the
    // path and resets the record.
    file.SetPath(u"\\old path");
    CamErrorRecord error;
    error.m_nNumber[0] = 7;
    EXPECT_FALSE(file.Open(u"\\No Folder\\f.bin", 0x1002, &error));
    // Has to be checked directly after Open, because later platform calls may set another last
    // error.
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(error.m_nMessageId, ERR_CAM_FILE_IO);
    EXPECT_EQ(error.m_nNumber[0], 0u);
    EXPECT_EQ(U8(error.m_szText), "The file could not be read or written.");
    EXPECT_EQ(file.m_hFile, ce::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(file.m_bCloseOnDelete);
    EXPECT_EQ(U8(file.m_strFileName), "\\No Folder\\f.bin");
    // Without a record as well.
    EXPECT_FALSE(file.Open(u"\\No Folder\\f.bin", 0, nullptr));
}

TEST_F(CamFileTest, ReopeningClosesTheFileStillOpen) {
    Put(u"\\a.bin", "a");
    Put(u"\\b.bin", "b");
    CamFile file;
    // Opened exclusively, so the later probe of a.bin can succeed only if reopening let go of it.
    ASSERT_TRUE(file.Open(u"\\a.bin", CAM_FILE_READ_WRITE | CAM_FILE_SHARE_EXCLUSIVE, nullptr));
    const ce::HANDLE first = file.m_hFile;
    ASSERT_TRUE(file.Open(u"\\b.bin", CAM_FILE_READ, nullptr));
    // The first handle is gone, so the file is free again.
    EXPECT_TRUE(OthersMay(u"\\a.bin", ce::GENERIC_WRITE));
    // Closing the saved handle must fail, which shows that Open had already closed it.
    EXPECT_FALSE(ce::CloseHandle(first));
    EXPECT_EQ(U8(file.m_strFileName), "\\b.bin");
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'b');
}

// --- reading, writing, seeking ---

TEST_F(CamFileTest, PositionsAndLength) {
    CamFile file;
    ASSERT_TRUE(file.Open(u"\\f.bin", 0x1002, nullptr));
    file.Write("0123456789", 10);
    EXPECT_EQ(file.Seek(3, CAM_FILE_BEGIN), 3u);
    // Length must leave the position alone: it is 3 before the call and still 3 in the Tell that
    // follows.
    EXPECT_EQ(file.Length(), 10u);
    EXPECT_EQ(file.Tell(), 3u);
    EXPECT_EQ(file.Seek(-2, CAM_FILE_END), 8u);
    // Relative to the 8 reached above, so the position is 7 and three bytes remain. A request for
    // 8 returns those three without raising, and the next read returns 0.
    EXPECT_EQ(file.Seek(-1, CAM_FILE_CURRENT), 7u);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, 8), 3u);  // short at the end
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(file.Read(buffer, 8), 0u);

    // SetLength also moves the position to the new end. The position was 10, so the 4 reported
    // next comes from this call.
    file.SetLength(4);
    EXPECT_EQ(file.Length(), 4u);
    EXPECT_EQ(file.Tell(), 4u);
    file.SetLength(6);
    EXPECT_EQ(file.Length(), 6u);
    file.Flush();
    file.Close();
    // The length is given because the two bytes added by growing to 6 are zeros, at which a plain
    // C string would end.
    EXPECT_EQ(Get(u"\\f.bin"), std::string("0123\0\0", 6));
}

TEST_F(CamFileTest, FailuresRaiseAndLeaveTheObjectAsItWas) {
    Put(u"\\f.bin", "data");
    CamFile file;
    ASSERT_TRUE(file.Open(u"\\f.bin", CAM_FILE_READ, nullptr));
    // Kept for comparison: after each failing call the handle, the close flag and the path must be
    // unchanged, so that the file can still be used and closed.
    const ce::HANDLE handle = file.m_hFile;
    char buffer[4];
    struct Case {
        const char* what;
        std::function<void()> call;
        DWORD raised;
    } cases[] = {
        {"seek before the start", [&] { file.Seek(-1, CAM_FILE_BEGIN); }, ERR_CAM_FILE_IO},
        {"seek from nowhere", [&] { file.Seek(0, 7); }, ERR_CAM_FILE_IO},
        {"write a reader", [&] { file.Write("x", 1); }, ERR_CAM_FILE_IO},
        {"flush a reader", [&] { file.Flush(); }, ERR_CAM_FILE_IO},
        {"cut a reader", [&] { file.SetLength(1); }, ERR_CAM_FILE_IO},
        {"write nothing", [&] { file.Write("x", 0); }, 0},
        {"read", [&] { file.Read(buffer, 4); }, 0},
    };
    // The cases share one open file. The last read therefore also shows that the failures before
    // it left the handle usable.
    for (const auto& c : cases) {
        EXPECT_EQ(Raised(c.call), c.raised) << c.what;
        EXPECT_EQ(file.m_hFile, handle) << c.what;
        EXPECT_TRUE(file.m_bCloseOnDelete) << c.what;
        EXPECT_EQ(U8(file.m_strFileName), "\\f.bin") << c.what;
    }

    // Nothing open: counts of 0 make no call, flushing does nothing, the rest raise.
    CamFile closed;
    // Read and Write appear with counts of 0 and 1, since the count alone decides here whether a
    // closed file raises.
    struct Unopened {
        const char* what;
        std::function<void()> call;
        DWORD raised;
    } unopened[] = {
        {"read nothing", [&] { EXPECT_EQ(closed.Read(buffer, 0), 0u); }, 0},
        {"write nothing", [&] { closed.Write("x", 0); }, 0},
        {"flush", [&] { closed.Flush(); }, 0},
        {"close", [&] { closed.Close(); }, 0},
        {"abort", [&] { closed.Abort(); }, 0},
        {"read", [&] { closed.Read(buffer, 1); }, ERR_CAM_FILE_IO},
        {"write", [&] { closed.Write("x", 1); }, ERR_CAM_FILE_IO},
        {"tell", [&] { closed.Tell(); }, ERR_CAM_FILE_IO},
        {"length", [&] { closed.Length(); }, ERR_CAM_FILE_IO},
    };
    for (const auto& c : unopened) EXPECT_EQ(Raised(c.call), c.raised) << c.what;
}

TEST_F(CamFileTest, StorageFaults) {
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    const std::string block(100, 'x');

    // A storage that takes only part of the write: short write, not an I/O failure.
    device().files().SetFaults(u"\\Storage Card", ce::StorageFaults{10});
    CamFile file;
    ASSERT_TRUE(file.Open(u"\\Storage Card\\short.jpg", 0x1002, nullptr));
    // The storage takes 10 of the 100 bytes, which has its own message id. A request for exactly
    // 10 then succeeds, so the file holds 20 bytes.
    EXPECT_EQ(Raised([&] { file.Write(block.data(), 100); }), ERR_CAM_SHORT_WRITE);
    EXPECT_EQ(Raised([&] { file.Write(block.data(), 10); }), 0u);

    // A full card: nothing written at all.
    device().files().SetFaults(u"\\Storage Card", ce::StorageFaults{std::nullopt, false, true});
    // With the card full nothing is written, which counts as an I/O failure rather than a short
    // write, and the length stays 20.
    EXPECT_EQ(Raised([&] { file.Write(block.data(), 100); }), ERR_CAM_FILE_IO);
    EXPECT_EQ(file.Length(), 20u);

    // A quota with some room left: what fits is written, and that is a short write.
    device().files().ClearFaults();
    device().files().SetQuota(u"\\Storage Card", 50);
    // The file already holds 20 of the 50 bytes allowed, so 30 more are written and 70 are not.
    EXPECT_EQ(Raised([&] { file.Write(block.data(), 100); }), ERR_CAM_SHORT_WRITE);
    EXPECT_EQ(file.Length(), 50u);

    // A close that fails: the object is reset before the raise.
    device().files().SetFaults(u"\\Storage Card", ce::StorageFaults{std::nullopt, true});
    // The second field of the faults makes closing fail. The object forgets its handle, flag and
    // path before raising, so the second Close below finds nothing to do and raises nothing.
    EXPECT_EQ(Raised([&] { file.Close(); }), ERR_CAM_FILE_IO);
    EXPECT_EQ(file.m_hFile, ce::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(file.m_bCloseOnDelete);
    EXPECT_TRUE(file.m_strFileName.IsEmpty());
    EXPECT_EQ(Raised([&] { file.Close(); }), 0u);
}

TEST_F(CamFileTest, TheDestructorClosesAndOnlyLogsAFailure) {
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    device().files().SetFaults(u"\\Storage Card", ce::StorageFaults{std::nullopt, true});
    // The file goes out of scope inside the body, so an exception raised by its destructor would
    // be seen here. The expected 0 means that the failure reaches the debug log alone.
    EXPECT_EQ(Raised([] {
                  CamFile file;
                  ASSERT_TRUE(file.Open(u"\\Storage Card\\f.jpg", 0x1002, nullptr));
              }),
              0u);
    EXPECT_THAT(DebugText(), HasSubstr("CamFile: closing \\Storage Card\\f.jpg failed (error 29)"));
    // The handle was closed all the same.
    EXPECT_TRUE(OthersMay(u"\\Storage Card\\f.jpg", ce::GENERIC_WRITE));

    // After Abort there is nothing left to close.
    device().debug().Clear();
    {
        CamFile file;
        ASSERT_TRUE(file.Open(u"\\Storage Card\\g.jpg", 0x1002, nullptr));
        // The close fault is still set, yet Abort neither raises nor logs. It also clears the
        // handle, so the destructor has nothing to close.
        EXPECT_EQ(Raised([&] { file.Abort(); }), 0u);
        EXPECT_EQ(file.m_hFile, ce::INVALID_HANDLE_VALUE);
        EXPECT_TRUE(file.m_strFileName.IsEmpty());
        EXPECT_TRUE(OthersMay(u"\\Storage Card\\g.jpg", ce::GENERIC_WRITE));
    }
    EXPECT_THAT(DebugText(), Not(HasSubstr("CamFile")));

    // A file the object did not open itself is left to its owner.
    device().files().ClearFaults();
    ce::HANDLE own = ce::CreateFile(u"\\own.bin", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    {
        CamFile file;
        // Assigning the handle directly leaves the close flag false, and the destructor goes by
        // that flag. Closing the handle afterwards succeeds because it is still open.
        file.m_hFile = own;
    }
    EXPECT_TRUE(ce::CloseHandle(own));
}

// --- status and names ---

TEST_F(CamFileTest, QueryStatusOfAnUnopenedObject) {
    CamFile file;
    file.SetPath(u"\\My Documents\\pic.jpg");
    CamFileStatus status{};
    // Filled with junk first, so the zeros below must come from QueryStatus. Without an open file
    // it supplies the path and clears the rest.
    status.m_size = 0xCCCC;
    status.m_attribute = 0xCC;
    ASSERT_TRUE(file.QueryStatus(status));
    EXPECT_EQ(U8(status.m_szFullName), "\\My Documents\\pic.jpg");
    EXPECT_EQ(status.m_size, 0u);
    EXPECT_EQ(status.m_attribute, 0);
    EXPECT_EQ(status.m_ctime.GetTime(), 0u);
    EXPECT_EQ(status.m_mtime.GetTime(), 0u);
    EXPECT_EQ(status.m_atime.GetTime(), 0u);
    EXPECT_EQ(U8(file.FilePath()), "\\My Documents\\pic.jpg");

    // A path longer than the record keeps its first 259 characters.
    const std::u16string longPath = u"\\" + std::u16string(300, u'p');
    // The path has 301 characters. The record keeps 259 of them, which with the terminator makes
    // 260.
    file.SetPath(longPath.c_str());
    ASSERT_TRUE(file.QueryStatus(status));
    EXPECT_EQ(U8(status.m_szFullName), ce::WideToUtf8(longPath.substr(0, 259)));
}

TEST_F(CamFileTest, QueryStatusOfAnOpenFile) {
    // The fields are year, month, weekday, day, hour, so the 0 is the weekday and 14 is the day.
    const ce::SYSTEMTIME noon{2010, 3, 0, 14, 12, 0, 0, 0};
    ASSERT_TRUE(device().calendar().SetNow(noon));
    // The folder has to exist first, since creating a file does not create the folders above it.
    ASSERT_TRUE(ce::CreateDirectory(u"\\My Documents", nullptr));
    CamFile file;
    ASSERT_TRUE(file.Open(u"\\My Documents\\pic.jpg", 0x1002, nullptr));
    // The clock counts in milliseconds, so it moves on one hour. Creation keeps 12:00, while the
    // write that follows sets the write and access times to 13:00.
    device().clock().Advance(3600 * 1000);
    file.Write("12345", 5);
    ce::SetFileAttributes(u"\\My Documents\\pic.jpg", ce::FILE_ATTRIBUTE_HIDDEN | ce::FILE_ATTRIBUTE_ARCHIVE);

    CamFileStatus status{};
    ASSERT_TRUE(file.QueryStatus(status));
    EXPECT_EQ(status.m_size, 5u);
    EXPECT_EQ(status.m_attribute, ce::FILE_ATTRIBUTE_HIDDEN | ce::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(U8(status.m_szFullName), "\\My Documents\\pic.jpg");
    // Created at noon, written (and so last touched) an hour later.
    EXPECT_EQ(status.m_ctime, CamTime(2010, 3, 14, 12, 0, 0));
    EXPECT_EQ(status.m_mtime, CamTime(2010, 3, 14, 13, 0, 0));
    EXPECT_EQ(status.m_atime, CamTime(2010, 3, 14, 13, 0, 0));
}

TEST_F(CamFileTest, QueryStatusFillsMissingTimesWithTheLastWrite) {
    // A file the host put there, whose creation and access times read as 1970-01-01 00:00 UTC:
    // each makes a calendar time of 0.
    const auto host = folder() / "fs" / "old.jpg";
    // The temporary stream closes at the end of the statement. The bytes are then on disk before
    // the times are set below and cannot change the modification time afterwards.
    std::ofstream(host) << "jpeg";
    const unsigned long long epoch = 116444736000000000ULL;
    // The platform layer reads the creation time from this attribute. The value counts
    // 100-nanosecond steps from 1601 and falls on the start of 1970.
    ASSERT_EQ(::setxattr(host.c_str(), "user.ce.created", &epoch, sizeof epoch, 0), 0);
    // utimensat takes the access time first and the modification time second, so only the last
    // write gets a real date.
    const timespec times[2] = {timespec{0, 0}, timespec{1268568000, 0}};  // 2010-03-14 12:00 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);

    CamFile file;
    ASSERT_TRUE(file.Open(u"\\old.jpg", CAM_FILE_READ, nullptr));
    ce::FILETIME created{}, accessed{};
    // Confirms the precondition after opening: if either time had become nonzero, the fallback to
    // the last write would go untested.
    ASSERT_TRUE(ce::GetFileTime(file.m_hFile, &created, &accessed, nullptr));
    ASSERT_EQ(CamTime(created).GetTime(), 0u);
    ASSERT_EQ(CamTime(accessed).GetTime(), 0u);

    CamFileStatus status{};
    ASSERT_TRUE(file.QueryStatus(status));
    EXPECT_EQ(status.m_mtime, CamTime(2010, 3, 14, 12, 0, 0));
    EXPECT_EQ(status.m_ctime, status.m_mtime);
    EXPECT_EQ(status.m_atime, status.m_mtime);
    EXPECT_EQ(status.m_size, 4u);
}

TEST_F(CamFileTest, NameAndTitleOfTheStoredPath) {
    // The name starts after the last backslash, slash or colon, the title after the last backslash
    // alone. "a:b\c/d.txt" therefore gives "d.txt" as name and "c/d.txt" as title. A path that
    // ends in a separator gives an empty name.
    struct Case {
        const char16_t* path;
        const char* name;
        const char* title;
    } cases[] = {
        {u"\\My Documents\\pic.001.jpg", "pic.001.jpg", "pic.001.jpg"},  // the title keeps the extension
        {u"a:b\\c/d.txt", "d.txt", "c/d.txt"},
        {u"Storage Card:photo", "photo", "Storage Card:photo"},
        {u"\\Folder\\", "", ""},
        {u"", "", ""},
    };
    for (const auto& c : cases) {
        CamFile file;
        // Works on the stored text, so none of these files needs to exist.
        file.SetPath(c.path);
        EXPECT_EQ(U8(file.FileName()), c.name) << U8(c.path);
        EXPECT_EQ(U8(file.FileTitle()), c.title) << U8(c.path);
        EXPECT_EQ(U8(file.FilePath()), U8(c.path));
        EXPECT_EQ(file.Reserved(), 0);
    }
}

TEST_F(CamFileTest, FileNameOfAndFileTitleOfCutToTheBuffer) {
    // Without a buffer the result is the size needed, terminator included: 7 for "abcdef" and 1
    // for a null path. With a buffer the result is 0 even when the text is cut.
    struct Case {
        const char16_t* path;
        int size;  // 0: no buffer
        int result;
        const char* nameText;
        const char* titleText;
    } cases[] = {
        {u"\\dir\\abcdef", 0, 7, "", ""},
        {u"\\dir\\abcdef", 7, 0, "abcdef", "abcdef"},
        {u"\\dir\\abcdef", 4, 0, "abc", "abc"},  // size - 1 and the terminator
        {u"\\dir\\abcdef", 1, 0, "", ""},
        {u"a/b:c\\d:e", 8, 0, "e", "d:e"},
        {u"a/b:c\\d:eeeee", 4, 0, "eee", "eee"},  // a title that does not fit falls back
        {nullptr, 0, 1, "", ""},
        {nullptr, 4, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << U8(c.path) << " size " << c.size);
        if (c.size == 0) {
            // The title is not compared in this branch, as its measuring rule differs and is
            // checked after the loop.
            EXPECT_EQ(CamFileNameOf(c.path, nullptr, 0), c.result);
            continue;
        }
        WCHAR buffer[16];
        // The filler shows where writing stopped. The largest size is 8, so buffer[c.size] lies
        // within the 16 characters and must still be '#'.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(CamFileNameOf(c.path, buffer, c.size), c.result);
        EXPECT_EQ(U8(buffer), c.nameText);
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // The title "d:eeeee" does not fit into 4 places, so the name "eeeee" is used and cut to
        // "eee". With 8 places "d:e" fits and is kept whole.
        EXPECT_EQ(CamFileTitleOf(c.path, buffer, c.size), c.result);
        EXPECT_EQ(U8(buffer), c.titleText);
        EXPECT_EQ(buffer[c.size], u'#');  // nothing past the buffer
    }
    // Without a buffer the title is measured in a 260-character one.
    EXPECT_EQ(CamFileTitleOf(u"a/b:c\\d:e", nullptr, 0), 4);
    const std::u16string longName = u"\\" + std::u16string(300, u't');
    // The 300 letters do not fit the 260-character buffer, so the measured title is 259 letters
    // and the terminator. The name is measured in full, which gives 301.
    EXPECT_EQ(CamFileTitleOf(longName.c_str(), nullptr, 0), 260);
    EXPECT_EQ(CamFileNameOf(longName.c_str(), nullptr, 0), 301);
}

}  // namespace
