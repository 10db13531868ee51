/*
 * Runs the path helpers over tables of inputs and expected results, row by row. The first five
 * tests only handle text and need no device. The last two use a fixture that adds the camera's
 * string table as a module and initialises the library with it, because a refused file name is
 * reported with a message from that table and the existence check needs a file system. Buffers,
 * strings and records are filled with a marker before a call, so a write past the given size, or
 * one that should not have happened, shows up in the comparison.
 */
#include "foundation/cam_path.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/camera_strings.h"
#include "foundation/cam_lib.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

std::string U8(const CamString& s) { return ce::WideToUtf8(s.CStr()); }
std::string U8(const char16_t* s) { return ce::WideToUtf8(s); }

TEST(CamPath, PartsOfAPath) {
    struct Case {
        const char16_t* path;
        const char* fileName;
        const char* title;
        const char* directory;     // without the separator
        const char* directorySep;  // with it
        const char* extension;
    };
    // Backslash, slash and colon each end the directory part. Without any of them the directory is
    // the whole path in both forms, as for "pimg.exe". The extension is what follows the last dot,
    // or the whole path when there is no dot, which is why "\file" gives "\file". The title is the
    // name cut at its last dot: "clip.tar.gz" gives "clip.tar", and ".profile" gives an empty
    // title.
    const Case cases[] = {
        {u"\\Windows\\pimg.exe", "pimg.exe", "pimg", "\\Windows", "\\Windows\\", "exe"},
        // The extension is taken from the whole path, the title from the name alone.
        {u"\\A.B\\file", "file", "file", "\\A.B", "\\A.B\\", "B\\file"},
        {u"\\My Documents\\clip.tar.gz", "clip.tar.gz", "clip.tar", "\\My Documents", "\\My Documents\\", "gz"},
        {u"\\file", "file", "file", "", "\\", "\\file"},
        {u"pimg.exe", "pimg.exe", "pimg", "pimg.exe", "pimg.exe", "exe"},
        {u"Storage Card:IMAGE.jpg", "IMAGE.jpg", "IMAGE", "Storage Card", "Storage Card:", "jpg"},
        {u"a/b.c/d", "d", "d", "a/b.c", "a/b.c/", "c/d"},
        {u"\\Temp\\", "", "", "\\Temp", "\\Temp\\", "\\Temp\\"},
        {u"\\.profile", ".profile", "", "", "\\", "profile"},
        {u"name.", "name.", "name", "name.", "name.", ""},
        {u"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.path));
        EXPECT_EQ(U8(CamPathFileName(c.path)), c.fileName);
        EXPECT_EQ(U8(CamPathFileTitle(c.path)), c.title);
        // The flag 1 drops the final separator and 0 keeps it: for "\file" the results are an
        // empty text and a single backslash.
        EXPECT_EQ(U8(CamPathDirectory(c.path, 1)), c.directory);
        EXPECT_EQ(U8(CamPathDirectory(c.path, 0)), c.directorySep);
        EXPECT_EQ(U8(CamPathExtension(c.path)), c.extension);
    }
    // Null is taken as an empty path.
    EXPECT_EQ(U8(CamPathFileName(nullptr)), "");
    EXPECT_EQ(U8(CamPathDirectory(nullptr, 0)), "");
}

TEST(CamPath, BufferFormsCutAtTheSizeAndTerminate) {
    struct Case {
        int size;
        const char* fileName;
        const char* directory;
    };
    // The size counts characters with the terminator. "pimg.exe" has 8 and just fits in 9.
    // "\Windows\" has 9, so it needs 10; a size of 9 cuts off the separator although the flag asks
    // for it.
    const Case cases[] = {{64, "pimg.exe", "\\Windows\\"},
                          {10, "pimg.exe", "\\Windows\\"},
                          {9, "pimg.exe", "\\Windows"},
                          {5, "pimg", "\\Win"},
                          {1, "", ""}};
    for (const Case& c : cases) {
        // The array is larger than the largest size in the table, 64, so buffer[c.size] can be
        // read in each row.
        char16_t buffer[80];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        CamPathFileNameBuf(u"\\Windows\\pimg.exe", buffer, c.size);
        EXPECT_EQ(U8(buffer), c.fileName) << c.size;
        // The first character past the given size must still hold the marker.
        EXPECT_EQ(buffer[c.size], u'#') << c.size;
        CamPathDirectoryBuf(u"\\Windows\\pimg.exe", 0, buffer, c.size);
        EXPECT_EQ(U8(buffer), c.directory) << c.size;
    }
    // With a size of 0 nothing may be written, not even a terminator. The array carries its own 0
    // at the end so that it can still be read as a string.
    char16_t untouched[4] = {u'#', u'#', u'#', 0};
    CamPathFileTitleBuf(u"\\a.b", untouched, 0);
    CamPathExtensionBuf(u"\\a.b", untouched, 0);
    EXPECT_EQ(U8(untouched), "###");
    char16_t buffer[8];
    CamPathExtensionBuf(u"\\a.jpeg", buffer, 4);
    EXPECT_EQ(U8(buffer), "jpe");
    CamPathFileTitleBuf(u"\\dir\\abcdef.jpg", buffer, 4);
    EXPECT_EQ(U8(buffer), "abc");
}

TEST(CamPath, AddSlash) {
    struct Case {
        const char16_t* path;
        const char* result;
    };
    // A backslash is added unless the path already ends in one or has fewer than two characters. A
    // final slash does not count as one, so "\My Documents/" gets a backslash after it, and a path
    // of two backslashes becomes three.
    const Case cases[] = {
        {u"", ""},
        {u"\\", "\\"},  // the root, and any single character, stay as they are
        {u"a", "a"},
        {u"\\Windows", "\\Windows\\"},
        {u"\\Windows\\", "\\Windows\\"},
        {u"\\My Documents/", "\\My Documents/\\"},
        {u"\\\\server", "\\\\server\\"},  // a bare network server name
        {u"\\\\server\\share", "\\\\server\\share\\"},
        {u"\\\\", "\\\\\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U8(CamPathAddSlash(c.path)), c.result) << U8(c.path);
        // This form is given no size, so the caller must leave room for the path, one more
        // character and the terminator. The longest results here have 15 characters.
        char16_t buffer[32];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        CamPathAddSlashBuf(c.path, buffer);
        EXPECT_EQ(U8(buffer), c.result) << U8(c.path);
    }
    EXPECT_EQ(U8(CamPathAddSlash(nullptr)), "");
}

TEST(CamPath, NameAfterSlash) {
    struct Case {
        const char16_t* path;
        int size;
        int rc;
        const char* name;
    };
    // Unlike the buffer forms above, this function fails when the name does not fit instead of
    // cutting it: "pimg.exe" needs 9 characters with its terminator, so 8 gives -1. A null or
    // empty path gives -1 as well, while a path ending in a backslash succeeds with an empty name.
    const Case cases[] = {
        {u"\\Windows\\pimg.exe", 64, 0, "pimg.exe"},
        {u"\\Windows\\pimg.exe", 9, 0, "pimg.exe"},
        {u"\\Windows\\pimg.exe", 8, -1, ""},  // no room for the terminator
        {u"pimg.exe", 64, 0, "pimg.exe"},
        {u"Card:a/b", 64, 0, "Card:a/b"},  // only a backslash counts
        {u"\\Temp\\", 64, 0, ""},
        {u"", 64, -1, ""},
        {nullptr, 64, -1, ""},
    };
    for (const Case& c : cases) {
        char16_t buffer[64];
        // A failed call must still store a terminator at the start; otherwise the markers would
        // show in the comparison with the empty name.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(CamNameAfterSlash(c.path, buffer, c.size), c.rc) << (c.path ? U8(c.path) : "null") << " " << c.size;
        EXPECT_EQ(U8(buffer), c.name) << (c.path ? U8(c.path) : "null") << " " << c.size;
    }
}

TEST(CamPath, NthField) {
    struct Case {
        const char16_t* text;
        int field;
        bool found;
        std::u16string result;
    };
    const std::u16string longField(300, u'w');
    const std::u16string longText = u"a|" + longField + u"|c";
    // Fields count from 0, and empty ones count too: "a|b|" has an empty field 2. An empty text,
    // though, has no field at all, not even field 0.
    const Case cases[] = {
        {u"a|b|c", 0, true, u"a"},
        {u"a|b|c", 1, true, u"b"},
        {u"a|b|c", 2, true, u"c"},
        {u"a|b|c", 3, false, u"kept"},
        {u"a||c", 1, true, u""},
        {u"|x", 0, true, u""},
        {u"a|b|", 2, true, u""},
        {u"abc", 0, true, u"abc"},
        {u"abc", 1, false, u"kept"},
        {u"", 0, false, u"kept"},
        {nullptr, 0, false, u"kept"},
        {u"a|b", -1, false, u"kept"},
        {longText.c_str(), 1, true, longField},  // longer than any fixed work buffer
    };
    for (const Case& c : cases) {
        // The preset text tells a field that was not found, which leaves the result alone, from
        // one that was found empty, which clears it.
        CamString result = u"kept";
        EXPECT_EQ(CamNthField(c.text, c.field, result, u'|'), c.found) << (c.text ? U8(c.text) : "null") << c.field;
        EXPECT_EQ(std::u16string(result.CStr()), c.result) << (c.text ? U8(c.text) : "null") << c.field;
    }
    // The text may be the result itself.
    CamString both = u"first,second";
    // Field 1 lies inside the very text the call replaces, so it has to be taken before the old
    // text goes.
    EXPECT_TRUE(CamNthField(both, 1, both, u','));
    EXPECT_EQ(U8(both), "second");
}

class CamPathDeviceTest : public ce::test::DeviceTest {
protected:
    // The base class goes first because the module is added to its device, and the module must
    // exist before its handle is passed to CamLibInit. The reset comes before the init so that a
    // test does not build on library state from an earlier one.
    void SetUp() override {
        DeviceTest::SetUp();
        module_ = device().modules().Add(u"Camera.exe", camera::CameraStringTable());
        CamLibReset();
        CamLibInit(module_, module_, 0);
    }

    ce::HMODULE module_ = nullptr;
};

TEST_F(CamPathDeviceTest, ValidateFileName) {
    struct Case {
        std::u16string name;
        const char16_t* folder;
        const char16_t* extra;
        DWORD id;  // 0: valid
    };
    const std::u16string folder249(249, u'f');
    // Leading blanks are skipped before the test for an empty name or a dot, so " .jpg" fails just
    // as ".hidden" does. The limit of 260 covers folder, separator and name together. The third
    // argument adds to the forbidden characters: "a#b" fails with "#%" while "a&b" passes.
    const Case cases[] = {
        {u"IMAGE_0001.jpg", nullptr, nullptr, 0},
        {u"  leading blanks.jpg", nullptr, nullptr, 0},
        {u"trailing blank ", nullptr, nullptr, 0},
        {u"", nullptr, nullptr, ERR_CAM_BAD_FILE_NAME_3},
        {u" \t ", nullptr, nullptr, ERR_CAM_BAD_FILE_NAME_3},
        {u".hidden", nullptr, nullptr, ERR_CAM_BAD_FILE_NAME_3},
        {u" .jpg", nullptr, nullptr, ERR_CAM_BAD_FILE_NAME_3},
        {u"a?b", nullptr, nullptr, ERR_CAM_BAD_FILE_NAME},
        {std::u16string(260, u'n'), nullptr, nullptr, 0},
        {std::u16string(261, u'n'), nullptr, nullptr, ERR_CAM_BAD_FILE_NAME_2},
        {std::u16string(10, u'n'), folder249.c_str(), nullptr, 0},  // 249 + 1 + 10 = 260
        {std::u16string(11, u'n'), folder249.c_str(), nullptr, ERR_CAM_BAD_FILE_NAME_2},
        {u"a#b", nullptr, u"#%", ERR_CAM_BAD_FILE_NAME},
        {u"a%b", nullptr, u"#%", ERR_CAM_BAD_FILE_NAME},
        {u"a&b", nullptr, u"#%", 0},
        // The checks come in order: blank or dot first, then length, then characters.
        {u"." + std::u16string(300, u'?'), nullptr, nullptr, ERR_CAM_BAD_FILE_NAME_3},
        {std::u16string(300, u'?'), nullptr, nullptr, ERR_CAM_BAD_FILE_NAME_2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.name.c_str()));
        CamErrorRecord record;
        // A preset id shows whether the record was written; a valid name must leave it at 1.
        record.m_nMessageId = 1;
        EXPECT_EQ(CamValidateFileName(c.name.c_str(), c.folder, c.extra, &record), c.id == 0);
        if (c.id == 0) {
            EXPECT_EQ(record.m_nMessageId, 1u);  // untouched
            continue;
        }
        EXPECT_EQ(record.m_nMessageId, c.id);
        // These four numbers are the same for each of the three errors.
        EXPECT_EQ(record.m_nNumber[0], 100u);
        EXPECT_EQ(record.m_nNumber[1], 2100u);
        EXPECT_EQ(record.m_nNumber[2], 10u);
        EXPECT_EQ(record.m_nNumber[3], 0u);
        const std::string message = ce::WideToUtf8(camera::CameraStringTable().at(c.id));
        // Only the start of the text has to match the table's message; what may follow it is not
        // checked.
        EXPECT_EQ(ce::WideToUtf8(record.m_szText).substr(0, message.size()), message);
    }
    // Each forbidden character alone in a name.
    for (char16_t ch : std::u16string(u"\\/:*?\"<>|")) {
        // The separators are in this list too: a name that holds a path is refused, not split.
        const std::u16string name = u"a" + std::u16string(1, ch) + u"b";
        EXPECT_FALSE(CamValidateFileName(name.c_str())) << U8(name.c_str());
    }
    EXPECT_FALSE(CamValidateFileName(nullptr));
    EXPECT_TRUE(CamValidateFileName(u"ok.jpg"));
}

TEST_F(CamPathDeviceTest, FileExists) {
    ASSERT_TRUE(ce::CreateDirectory(u"\\My Documents", nullptr));
    const ce::HANDLE file =
        ce::CreateFile(u"\\My Documents\\IMAGE.jpg", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(ce::WriteFile(file, "12345", 5, &written, nullptr));
    ASSERT_TRUE(ce::CloseHandle(file));

    ce::WIN32_FIND_DATA data;
    // The fill shows which members a call has set.
    std::memset(&data, 0x7F, sizeof data);
    // The lookup ignores case, but the record gets the name as it was stored.
    EXPECT_TRUE(CamFileExists(u"\\my documents\\image.JPG", &data));
    EXPECT_EQ(U8(data.cFileName), "IMAGE.jpg");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_TRUE(CamFileExists(u"\\My Documents\\IMAGE.jpg"));

    // A folder counts as existing too; callers that want a file must look at the attributes.
    EXPECT_TRUE(CamFileExists(u"\\My Documents", &data));
    EXPECT_EQ(data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY, ce::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(U8(data.cFileName), "My Documents");

    // The root: a folder of size 0 named "\"; the rest of the record is left alone.
    std::memset(&data, 0x7F, sizeof data);
    EXPECT_TRUE(CamFileExists(u"\\", &data));
    EXPECT_EQ(data.dwFileAttributes, ce::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_EQ(U8(data.cFileName), "\\");
    EXPECT_EQ(data.dwOID, 0x7F7F7F7Fu);

    std::memset(&data, 0x7F, sizeof data);
    // A failed lookup leaves the caller's record as it was.
    EXPECT_FALSE(CamFileExists(u"\\My Documents\\Missing.jpg", &data));
    EXPECT_EQ(data.dwOID, 0x7F7F7F7Fu);
    EXPECT_FALSE(CamFileExists(u""));
    EXPECT_FALSE(CamFileExists(nullptr));
}

}  // namespace
