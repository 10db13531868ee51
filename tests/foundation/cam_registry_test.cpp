/*
 * Checks the registry helpers, both those that take key and value name in one path and those that
 * work on an open key. The fixture's own store and fetch routines go straight to the platform
 * calls, so the tests can compare the exact type and bytes a helper wrote, and can plant values of
 * the wrong type or size for it to read. A read is judged by its return value and by what it
 * leaves in the caller's variable. Each test must close the keys it opens, because the teardown
 * requires that no handle is left.
 */
#include "foundation/cam_registry.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::BYTE;
using ce::DWORD;
using ce::HKEY;
using ce::HKEY_CURRENT_USER;
using ce::HKEY_LOCAL_MACHINE;

std::string U8(const CamString& s) { return ce::WideToUtf8(s.CStr()); }

class CamRegistryTest : public ce::test::DeviceTest {
protected:
    // The count is taken before the base class tears down, while the device can still be asked.
    void TearDown() override {
        // No function may leave a key open.
        EXPECT_EQ(device().registry().OpenHandleCount(), 0u);
        DeviceTest::TearDown();
    }

    // Stores a value through the platform, creating its key.
    void Store(HKEY root, const char16_t* key, const char16_t* name, DWORD type, std::vector<BYTE> data) {
        // The create call also opens a key that already exists, so a test can store one value
        // again and again with different types. The method returns void because ASSERT needs that;
        // a failed ASSERT leaves only this method, and the test goes on.
        HKEY opened = nullptr;
        ASSERT_EQ(ce::RegCreateKeyEx(root, key, 0, nullptr, 0, 0, nullptr, &opened, nullptr), ce::ERROR_SUCCESS);
        ASSERT_EQ(ce::RegSetValueEx(opened, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
                  ce::ERROR_SUCCESS);
        ce::RegCloseKey(opened);
    }

    // The stored type and bytes, or type 0xFFFF when key or value is missing.
    std::pair<DWORD, std::vector<BYTE>> Stored(HKEY root, const char16_t* key, const char16_t* name) {
        HKEY opened = nullptr;
        if (ce::RegOpenKeyEx(root, key, 0, 0, &opened) != ce::ERROR_SUCCESS) return {0xFFFF, {}};
        DWORD type = 0;
        DWORD size = 0;
        std::vector<BYTE> data;
        // The first query passes no buffer and only learns the size; the second one fetches the
        // bytes.
        if (ce::RegQueryValueEx(opened, name, nullptr, &type, nullptr, &size) == ce::ERROR_SUCCESS) {
            data.resize(size);
            ce::RegQueryValueEx(opened, name, nullptr, &type, data.data(), &size);
        } else {
            type = 0xFFFF;
        }
        // The key is closed whether the value was found or not, or the teardown count would fail.
        ce::RegCloseKey(opened);
        return {type, data};
    }
};

// The bytes of a string as the registry holds them, low byte first: "a" becomes 'a', 0, 0, 0 with
// its terminator. Taking a view keeps a 0 inside the text.
std::vector<BYTE> Sz(std::u16string_view text, bool terminator = true) {
    std::vector<BYTE> out;
    for (char16_t ch : text) {
        out.push_back(static_cast<BYTE>(ch & 0xFF));
        out.push_back(static_cast<BYTE>(ch >> 8));
    }
    if (terminator) out.insert(out.end(), {0, 0});
    return out;
}

// String blocks that come filled with 'A's, so that a read measured past the bytes the
// registry returned shows.
void* FilledAlloc(std::size_t bytes) {
    void* block = std::malloc(bytes);
    // Two such bytes make a character that is not 0, so a string left without a terminator runs on
    // visibly.
    if (block) std::memset(block, 'A', bytes);
    return block;
}

// Installs the filling allocator for as long as the object lives and puts the previous one back at
// the end, so that other tests are not affected.
struct FilledStringBlocks {
    FilledStringBlocks() : previous(CamStringSetAllocator({FilledAlloc, std::free})) {}
    ~FilledStringBlocks() { CamStringSetAllocator(previous); }
    CamStringAllocator previous;
};

// The value's bytes in memory order, as a REG_DWORD is stored.
std::vector<BYTE> Dword(DWORD value) {
    std::vector<BYTE> out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

TEST_F(CamRegistryTest, WritesRoundTripThroughReadsInBothHives) {
    const std::vector<BYTE> record(200, 0x5A);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        EXPECT_TRUE(CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\Image\\Quality", 95, root));
        EXPECT_TRUE(CamRegWriteString(u"SOFTWARE\\Orlix\\Camera\\Image\\StampFormat", u"%04d/%02d", root));
        EXPECT_TRUE(CamRegWriteBinary(u"Software\\Orlix\\Camera\\6.06\\Preferences\\Values", record.data(), 200, root));

        DWORD quality = 0;
        // Key and value names are found whatever their case.
        EXPECT_TRUE(CamRegReadDword(u"software\\orlix\\camera\\image\\QUALITY", &quality, root));
        EXPECT_EQ(quality, 95u);
        CamString stamp;
        EXPECT_TRUE(CamRegReadString(u"SOFTWARE\\Orlix\\Camera\\Image\\StampFormat", stamp, 260, u"default", root));
        EXPECT_EQ(U8(stamp), "%04d/%02d");
        std::vector<BYTE> read(200, 0);
        EXPECT_TRUE(CamRegReadBinary(u"Software\\Orlix\\Camera\\6.06\\Preferences\\Values", read.data(), 200, root));
        EXPECT_EQ(read, record);
    }
    // The bytes stored are the platform's usual forms: a string with its terminator.
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Image", u"StampFormat"),
              std::make_pair(ce::REG_SZ, Sz(u"%04d/%02d")));
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Image", u"Quality"),
              std::make_pair(ce::REG_DWORD, Dword(95)));
    // A null text is stored as an empty string, that is, as a terminator of two zero bytes, and
    // not as a missing value.
    EXPECT_TRUE(CamRegWriteString(u"A\\Empty", nullptr, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, u"A", u"Empty"), std::make_pair(ce::REG_SZ, Sz(u"")));
}

TEST_F(CamRegistryTest, WritesCreateTheWholeKeyPath) {
    EXPECT_TRUE(CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\P7\\Enable", 1, HKEY_LOCAL_MACHINE));
    for (const char16_t* key :
         {u"SOFTWARE", u"SOFTWARE\\Orlix", u"SOFTWARE\\Orlix\\Camera", u"SOFTWARE\\Orlix\\Camera\\P7"}) {
        // The caller owns the opened key and must close it; null means that it could not be
        // opened.
        const HKEY opened = CamRegOpenKey(HKEY_LOCAL_MACHINE, key);
        EXPECT_NE(opened, nullptr) << ce::WideToUtf8(key);
        if (opened) ce::RegCloseKey(opened);
    }
    // Opening does not create: a missing key gives null.
    EXPECT_EQ(CamRegOpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing"), nullptr);
    // A key that cannot be created fails the write.
    EXPECT_FALSE(CamRegWriteDword(u"A\\\\B\\V", 1, HKEY_LOCAL_MACHINE));
    // The doubled backslash leaves an empty key name between A and B, which the registry refuses.
    // Each kind of write has to report that as false.
    EXPECT_FALSE(CamRegWriteString(u"A\\\\B\\V", u"x", HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(CamRegWriteBinary(u"A\\\\B\\V", "x", 1, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(CamRegCreateKey(HKEY_LOCAL_MACHINE, u"A\\\\B"), nullptr);
}

TEST_F(CamRegistryTest, PathsSplitAtTheLastSeparator) {
    struct Case {
        std::u16string path;
        std::u16string key;
        std::u16string value;
    };
    // A key path longer than the usual ones, split as any other.
    const std::u16string longKey = std::u16string(100, u'a') + u"\\" + std::u16string(100, u'b') + u"\\" +
                                   std::u16string(100, u'c');
    // The path is split at its last backslash, slash or colon. Earlier slashes and colons stay
    // part of a key's name, as in "Mixed/Separators:Here". A backslash at the front does not
    // count, so "\System\GSensor\EventChanged" is found under "System\GSensor". A separator at the
    // end leaves an empty value name.
    const Case cases[] = {
        {longKey + u"\\Far", longKey, u"Far"},
        {u"Mixed/Separators:Here\\Last", u"Mixed/Separators:Here", u"Last"},
        {u"SOFTWARE\\Orlix\\Camera\\Image\\StampFormat", u"SOFTWARE\\Orlix\\Camera\\Image", u"StampFormat"},
        {u"\\System\\GSensor\\EventChanged", u"System\\GSensor", u"EventChanged"},
        {u"Common:FlashLight", u"Common", u"FlashLight"},
        {u"Camera/OSDMenu", u"Camera", u"OSDMenu"},
        {u"Solo", u"Solo", u"Solo"},  // no separator: a key and a value of one name
        {u"Trailing\\", u"Trailing", u""},
    };
    for (const Case& c : cases) {
        const CamString path(c.path.c_str());
        ASSERT_TRUE(CamRegWriteDword(path, 7, HKEY_LOCAL_MACHINE)) << ce::WideToUtf8(c.path);
        // Key and value name are given separately here, which shows where the split fell. Reading
        // back through the same kind of path would succeed even if write and read split it wrongly
        // in the same way.
        EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, c.key.c_str(), c.value.c_str()), std::make_pair(ce::REG_DWORD, Dword(7)))
            << ce::WideToUtf8(c.path);
        DWORD read = 0;
        EXPECT_TRUE(CamRegReadDword(path, &read, HKEY_LOCAL_MACHINE)) << ce::WideToUtf8(c.path);
        EXPECT_EQ(read, 7u);
        CamString text;
        // The value is there but is a REG_DWORD, so the string read fails and hands out the
        // default.
        EXPECT_FALSE(CamRegReadString(path, text, 260, u"none", HKEY_LOCAL_MACHINE));
        EXPECT_EQ(text, u"none");
    }
}

// What is stored under the value "V" of key "K" for each case.
struct StoredValue {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
};

TEST_F(CamRegistryTest, DwordReadsKeepTheDefaultUnlessADwordWasRead) {
    // Type and size must both be right. The first row has the 4 bytes of a DWORD, since "a" and
    // its terminator take two each, and fails only by its type; the REG_DWORD rows of 3 and 8
    // bytes fail only by their size.
    const StoredValue cases[] = {
        {"a REG_SZ of 4 bytes", ce::REG_SZ, Sz(u"a")},
        {"a longer REG_SZ", ce::REG_SZ, Sz(u"12345")},
        {"a REG_BINARY of 4 bytes", ce::REG_BINARY, Dword(9)},
        {"a REG_DWORD of 3 bytes", ce::REG_DWORD, {1, 2, 3}},
        {"a REG_DWORD of 8 bytes", ce::REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"type 7 of 4 bytes", 7, Dword(9)},
    };
    for (const StoredValue& c : cases) {
        Store(HKEY_LOCAL_MACHINE, u"K", u"V", c.type, c.data);
        DWORD value = 0xDEFA;
        EXPECT_FALSE(CamRegReadDword(u"K\\V", &value, HKEY_LOCAL_MACHINE)) << c.what;
        EXPECT_EQ(value, 0xDEFAu) << c.what;
        // The function for an open key has to keep to the same rule as the one that takes a path.
        const HKEY key = CamRegOpenKey(HKEY_LOCAL_MACHINE, u"K");
        EXPECT_FALSE(CamRegQueryDword(key, u"V", value)) << c.what;
        EXPECT_EQ(value, 0xDEFAu) << c.what;
        ce::RegCloseKey(key);
    }
    DWORD value = 0xDEFA;
    // K is still there from the loop, so this call fails at the value, the next one at the key and
    // the third at the hive, where K was never stored.
    EXPECT_FALSE(CamRegReadDword(u"K\\Missing", &value, HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(CamRegReadDword(u"Missing\\V", &value, HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(CamRegReadDword(u"K\\V", &value, HKEY_CURRENT_USER));
    EXPECT_FALSE(CamRegReadDword(u"K\\V", nullptr, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(value, 0xDEFAu);
    // A null key is refused, so the result of a failed open can be passed on without a check.
    EXPECT_FALSE(CamRegQueryDword(nullptr, u"V", value));
    EXPECT_FALSE(CamRegSetDword(nullptr, u"V", 1));
}

TEST_F(CamRegistryTest, BinaryReadsNeedTheExactSizeAndKeepTheBufferOtherwise) {
    // Each value is read into 8 bytes. "abc" with its terminator takes exactly 8, so that row
    // fails by its type alone. The others have 4, 12, 4 and 0 bytes, and none of them may be
    // copied in part.
    const StoredValue cases[] = {
        {"a shorter REG_BINARY", ce::REG_BINARY, {1, 2, 3, 4}},
        {"a longer REG_BINARY", ce::REG_BINARY, std::vector<BYTE>(12, 1)},
        {"a REG_SZ of the size", ce::REG_SZ, Sz(u"abc")},
        {"a REG_DWORD", ce::REG_DWORD, Dword(1)},
        {"an empty REG_BINARY", ce::REG_BINARY, {}},
    };
    for (const StoredValue& c : cases) {
        Store(HKEY_LOCAL_MACHINE, u"K", u"V", c.type, c.data);
        std::vector<BYTE> buffer(8, 0xEE);
        EXPECT_FALSE(CamRegReadBinary(u"K\\V", buffer.data(), 8, HKEY_LOCAL_MACHINE)) << c.what;
        EXPECT_EQ(buffer, std::vector<BYTE>(8, 0xEE)) << c.what;
    }
    // Larger records than the local buffer go through the heap.
    const std::vector<BYTE> large(1000, 0x42);
    EXPECT_TRUE(CamRegWriteBinary(u"K\\Large", large.data(), 1000, HKEY_LOCAL_MACHINE));
    std::vector<BYTE> read(1000, 0);
    EXPECT_TRUE(CamRegReadBinary(u"K\\Large", read.data(), 1000, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(read, large);
    // One byte less than the stored size is refused as well, with nothing copied.
    std::vector<BYTE> shorter(999, 0xEE);
    EXPECT_FALSE(CamRegReadBinary(u"K\\Large", shorter.data(), 999, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(shorter, std::vector<BYTE>(999, 0xEE));
    // An empty value matches a size of 0.
    Store(HKEY_LOCAL_MACHINE, u"K", u"Empty", ce::REG_BINARY, {});
    // Even a read of no bytes needs a buffer pointer; with null it fails.
    BYTE none = 0;
    EXPECT_TRUE(CamRegReadBinary(u"K\\Empty", &none, 0, HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(CamRegReadBinary(u"K\\Empty", nullptr, 0, HKEY_LOCAL_MACHINE));
}

TEST_F(CamRegistryTest, StringReads) {
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        int maxChars;
        bool read;
        std::u16string result;
    };
    const std::u16string longText(1000, u'x');
    // The maximum counts characters with the stored terminator: "abcd" without one fills 4, but
    // with one it needs 5 and gives the default. A maximum of 0 sets no limit, and -5 does not
    // stop the read either. Of an odd byte count the last byte is dropped, so 3 bytes give "a".
    // The text ends at its first 0. The explicit length 5 is needed to get the inner 0 into the
    // test data at all.
    const Case cases[] = {
        {"a plain string", ce::REG_SZ, Sz(u"IMAGE"), 260, true, u"IMAGE"},
        {"the empty string", ce::REG_SZ, Sz(u""), 260, true, u""},
        {"no terminator", ce::REG_SZ, Sz(u"abc", false), 260, true, u"abc"},
        {"an odd byte count", ce::REG_SZ, {'a', 0, 'b'}, 260, true, u"a"},
        {"an inner 0", ce::REG_SZ, Sz(std::u16string(u"ab\0cd", 5)), 260, true, u"ab"},
        {"fills the maximum without a terminator", ce::REG_SZ, Sz(u"abcd", false), 4, true, u"abcd"},
        {"longer than the maximum", ce::REG_SZ, Sz(u"abcd"), 4, false, u"default"},
        {"maximum 0 reads any length", ce::REG_SZ, Sz(longText), 0, true, longText},
        {"a REG_DWORD", ce::REG_DWORD, Dword(1), 260, false, u"default"},
        {"a REG_DWORD, maximum 0", ce::REG_DWORD, Dword(1), 0, false, u"default"},
        {"a REG_BINARY", ce::REG_BINARY, Sz(u"text"), 260, false, u"default"},
        {"a negative maximum", ce::REG_SZ, Sz(u"IMAGE"), -5, true, u"IMAGE"},
    };
    // Declared before the strings below, so they are destroyed first, while this allocator is
    // still installed.
    const FilledStringBlocks filled;
    for (const Case& c : cases) {
        Store(HKEY_LOCAL_MACHINE, u"K", u"V", c.type, c.data);
        // If a read failed to end the new text properly, the tail of this longer one could show.
        CamString result = u"previous text that is longer than most values";
        EXPECT_EQ(CamRegReadString(u"K\\V", result, c.maxChars, u"default", HKEY_LOCAL_MACHINE), c.read) << c.what;
        EXPECT_EQ(std::u16string(result.CStr()), c.result) << c.what;
        // The comparison above stops at the first 0, so a wrong length would pass unnoticed there.
        EXPECT_EQ(result.Length(), static_cast<int>(c.result.size())) << c.what;
    }
    // Missing key or value, and a null default.
    CamString result = u"previous";
    // Unlike the DWORD and binary reads, a failed string read does change the caller's variable:
    // it receives the default.
    EXPECT_FALSE(CamRegReadString(u"K\\Missing", result, 260, u"IMAGE", HKEY_LOCAL_MACHINE));
    EXPECT_EQ(U8(result), "IMAGE");
    result = u"previous";
    EXPECT_FALSE(CamRegReadString(u"Missing\\V", result, 260, u"VIDEO", HKEY_LOCAL_MACHINE));
    EXPECT_EQ(U8(result), "VIDEO");
    // A null default gives an empty string.
    EXPECT_FALSE(CamRegReadString(u"K\\Missing", result, 0, nullptr, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(U8(result), "");
    // The default may be the result's own text.
    result = u"own";
    // The default points into the text that is about to be replaced, so it must not be released or
    // overwritten before it has been used.
    EXPECT_FALSE(CamRegReadString(u"K\\Missing", result, 260, result.CStr(), HKEY_LOCAL_MACHINE));
    EXPECT_EQ(U8(result), "own");
    const HKEY key = CamRegOpenKey(HKEY_LOCAL_MACHINE, u"K");
    // A copy of the result, to show that neither the default nor a later read into the result
    // changes other strings made from it.
    CamString shared = result;
    EXPECT_FALSE(CamRegQueryString(key, u"Missing", result, 260, result.CStr()));
    EXPECT_EQ(U8(result), "own");
    EXPECT_EQ(U8(shared), "own");
    EXPECT_TRUE(CamRegSetString(key, u"Set", u"written"));
    EXPECT_TRUE(CamRegQueryString(key, u"Set", result, 260, u""));
    EXPECT_EQ(U8(result), "written");
    EXPECT_EQ(U8(shared), "own");
    ce::RegCloseKey(key);
}

}  // namespace
