/*
 * Drives the device registry two ways: through the Reg* functions a program calls, and through the
 * Registry object behind them for dumps, loads, the change hook and saving. The small helpers
 * below fill in the reserved arguments and return the raw result code, so a test can expect a
 * failure as easily as a success. The Reg* functions take no device argument, so a device has to
 * be running while they are called. RegistryTest gets one from its fixture, while
 * RegistryRebootTest boots its own, because it has to stop and start phones on one folder. Handles
 * that succeed belong to the test and are closed by it; several tests end by checking that the
 * open-handle count is back where it started.
 */
#include "platform/registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/format.h"
#include "platform/kernel/clock_service.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using ce::BYTE;
using ce::DWORD;
using ce::HKEY;
using ce::HKEY_CURRENT_USER;
using ce::HKEY_LOCAL_MACHINE;
using ce::LONG;
using ::testing::HasSubstr;

using RegistryTest = ce::test::DeviceTest;

// Takes ints so that character literals and values such as 0xFF can stand in one list without
// narrowing errors. Each is cut to its low eight bits.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> out;
    for (int v : values) out.push_back(static_cast<BYTE>(v));
    return out;
}

// The UTF-16 bytes of text, with its terminator.
std::vector<BYTE> SzBytes(std::u16string_view text) {
    std::vector<BYTE> out;
    for (char16_t ch : text) {
        // Low byte first, as the registry stores text: é (0x00E9) becomes E9 00.
        out.push_back(static_cast<BYTE>(ch & 0xFF));
        out.push_back(static_cast<BYTE>(ch >> 8));
    }
    // The terminator is two zero bytes and counts towards the size, so "Mail" gives 4 * 2 + 2 = 10
    // bytes.
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Returns an open handle that the caller must close. The check inside is an EXPECT because an
// ASSERT cannot be used in a function that returns a value; after a failure the test goes on with
// whatever the call left in key, which starts as null.
HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(ce::RegCreateKeyEx(root, path, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key, disposition),
              ce::ERROR_SUCCESS)
        << ce::WideToUtf8(path);
    return key;
}

// Hands back the result code unchecked, since many tests expect the open to fail. On success the
// caller owns the handle in *key.
LONG Open(HKEY root, const char16_t* path, HKEY* key) {
    return ce::RegOpenKeyEx(root, path, 0, ce::KEY_ALL_ACCESS, key);
}

// The size passed is the vector's byte count, with no terminator added. An empty vector passes
// size 0 and possibly a null pointer, which stores a value without bytes.
LONG Set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    return ce::RegSetValueEx(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Stores the number as it lies in memory. The tests expect the low byte first: 5 is read back as
// 05 00 00 00.
LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
    return ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// The value's type and bytes, through a buffer of exactly the reported size.
LONG Query(HKEY key, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
    // The first call has no buffer and asks for the size alone; the second fetches the bytes into
    // a buffer of that size. The value must not change between the two.
    DWORD size = 0;
    const LONG rc = ce::RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
    // On failure *data keeps its old contents, so callers check the code before they look at the
    // bytes.
    if (rc != ce::ERROR_SUCCESS) return rc;
    // Filled with 0xEE rather than zeros, so bytes the second call fails to write show up as a
    // mismatch even where the value holds zeros.
    data->assign(size, 0xEE);
    return ce::RegQueryValueEx(key, name, nullptr, type, data->data(), &size);
}

// Asks for index 0, 1, 2 and so on until the registry reports no more items. Indexes shift when
// sub-keys come or go, so the key must stay unchanged during the walk.
std::vector<std::u16string> SubKeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[300];
        // Has to be set again in each round: going in it is the room in the buffer, terminator
        // included, and coming out it is the length of the name without the terminator.
        DWORD size = 300;
        const LONG rc = ce::RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ce::ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ce::ERROR_SUCCESS);
        // Without this, an error that repeats at each index would keep the loop from ending.
        if (rc != ce::ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    return names;
}

// The same walk over values. The null arguments leave out type and data, so a value of any size
// can be listed. The unnamed value appears as an empty string.
std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[300];
        DWORD size = 300;
        const LONG rc = ce::RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ce::ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ce::ERROR_SUCCESS);
        if (rc != ce::ERROR_SUCCESS) break;
        names.emplace_back(name, size);
    }
    return names;
}

// ---- values

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytes) {
    // The cases cover text without a terminator, text with an odd byte count and a dword of three
    // bytes: the registry keeps type and bytes as given and does not check that they fit each
    // other.
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Case cases[] = {
        {u"Dword", ce::REG_DWORD, Bytes({0x78, 0x56, 0x34, 0x12})},
        {u"Text", ce::REG_SZ, SzBytes(u"\\My Documents\\My Pictures")},
        {u"Unterminated", ce::REG_SZ, Bytes({'a', 0, 'b', 0})},
        {u"OddText", ce::REG_SZ, Bytes({'a', 0, 'b'})},
        {u"Binary", ce::REG_BINARY, Bytes({0, 1, 2, 0xFF, 0})},
        {u"EmptyBinary", ce::REG_BINARY, {}},
        {u"ShortDword", ce::REG_DWORD, Bytes({1, 2, 3})},
        {u"MultiString", 7, SzBytes(u"a\0b")},
        {u"", ce::REG_SZ, SzBytes(u"default")},
    };
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Image");
    // All values are written before the first is read, so one value overwriting another would be
    // noticed.
    for (const Case& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ce::ERROR_SUCCESS);
    for (const Case& c : cases) {
        // No case uses type 99, so a query that left the type unwritten could not pass.
        DWORD type = 99;
        std::vector<BYTE> data;
        ASSERT_EQ(Query(key, c.name, &type, &data), ce::ERROR_SUCCESS) << ce::WideToUtf8(c.name);
        EXPECT_EQ(type, c.type) << ce::WideToUtf8(c.name);
        EXPECT_EQ(data, c.data) << ce::WideToUtf8(c.name);
    }
    // A null name is the unnamed value.
    DWORD size = 0;
    // The last case stored its text under an empty name; asking with a null name must reach that
    // same value, of 7 * 2 + 2 = 16 bytes.
    EXPECT_EQ(ce::RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size), ce::ERROR_SUCCESS);
    EXPECT_EQ(size, SzBytes(u"default").size());
    // Setting again replaces type and bytes.
    ASSERT_EQ(SetDword(key, u"Text", 5), ce::ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Query(key, u"Text", &type, &data), ce::ERROR_SUCCESS);
    EXPECT_EQ(type, ce::REG_DWORD);
    EXPECT_EQ(data, Bytes({5, 0, 0, 0}));
    EXPECT_EQ(ce::RegCloseKey(key), ce::ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryBufferRules) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences");
    // 200 bytes of one pattern, different from the 0x11 the buffers below are filled with.
    const std::vector<BYTE> record(200, 0xA5);
    ASSERT_EQ(Set(key, u"Values", ce::REG_BINARY, record), ce::ERROR_SUCCESS);

    // size is what the caller claims to have and sizeAfter what the call reports. In each case the
    // report is the full 200 bytes, also when nothing was copied, so a caller can allocate and ask
    // again.
    struct Case {
        bool buffer;
        DWORD size;
        LONG rc;
        DWORD sizeAfter;
        bool copied;
    };
    const Case cases[] = {
        {false, 0, ce::ERROR_SUCCESS, 200, false},     // size and type only
        {false, 7, ce::ERROR_SUCCESS, 200, false},     // the size given is ignored
        {true, 199, ce::ERROR_MORE_DATA, 200, false},  // one byte short
        {true, 0, ce::ERROR_MORE_DATA, 200, false},   {true, 200, ce::ERROR_SUCCESS, 200, true},
        {true, 300, ce::ERROR_SUCCESS, 200, true},  // a larger buffer reports the value's size
    };
    for (const Case& c : cases) {
        // The buffer is larger than any size claimed below 300, so the 0x11 fill tells what was
        // touched: byte 0 shows whether copying took place, and byte 200, the first after the
        // value, must be untouched even when 300 is claimed.
        std::vector<BYTE> buffer(300, 0x11);
        DWORD type = 0;
        DWORD size = c.size;
        // The value was stored as "Values" and is asked for as "values", so the lookup without
        // case is used here too.
        EXPECT_EQ(ce::RegQueryValueEx(key, u"values", nullptr, &type, c.buffer ? buffer.data() : nullptr, &size), c.rc)
            << c.size;
        EXPECT_EQ(type, ce::REG_BINARY) << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        // A short buffer gets no partial copy: with 199 bytes of room the first byte is still
        // 0x11.
        EXPECT_EQ(buffer[0], c.copied ? 0xA5 : 0x11) << c.size;
        EXPECT_EQ(buffer[200], 0x11) << c.size;
    }
    // A buffer without a size, and no size at all.
    BYTE byte = 0;
    // With a buffer but no size the call cannot know how much room there is, so it refuses. With
    // neither, it still reports the type.
    EXPECT_EQ(ce::RegQueryValueEx(key, u"Values", nullptr, nullptr, &byte, nullptr), ce::ERROR_INVALID_PARAMETER);
    DWORD type = 0;
    EXPECT_EQ(ce::RegQueryValueEx(key, u"Values", nullptr, &type, nullptr, nullptr), ce::ERROR_SUCCESS);
    EXPECT_EQ(type, ce::REG_BINARY);
    // Missing values leave the outputs alone.
    type = 42;
    DWORD size = 42;
    EXPECT_EQ(ce::RegQueryValueEx(key, u"Missing", nullptr, &type, nullptr, &size), ce::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(type, 42u);
    EXPECT_EQ(size, 42u);
    // A null pointer is accepted only together with size 0, where it stores an empty value; with 4
    // bytes promised it is an invalid argument.
    EXPECT_EQ(ce::RegSetValueEx(key, u"Bad", 0, ce::REG_BINARY, nullptr, 4), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::RegSetValueEx(key, u"Empty", 0, ce::REG_BINARY, nullptr, 0), ce::ERROR_SUCCESS);
    ce::RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteValue) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"A");
    ASSERT_EQ(SetDword(key, u"Count", 1), ce::ERROR_SUCCESS);
    // Deleting compares names without case, so "COUNT" removes "Count". A second delete finds
    // nothing and says so instead of succeeding quietly.
    EXPECT_EQ(ce::RegDeleteValue(key, u"COUNT"), ce::ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(ce::RegQueryValueEx(key, u"Count", nullptr, nullptr, nullptr, &size), ce::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ce::RegDeleteValue(key, u"Count"), ce::ERROR_FILE_NOT_FOUND);
    ce::RegCloseKey(key);
}

// ---- keys and names

TEST_F(RegistryTest, NamesKeepTheirCaseAndCompareWithoutIt) {
    DWORD disposition = 0;
    // The path is created with a leading backslash and mixed case. The spelling of this first
    // create is what enumeration and the dump must show later.
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"\\Drivers\\BuiltIn\\Caméra", &disposition);
    EXPECT_EQ(disposition, ce::REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetDword(key, u"ÄnderungsZähler", 7), ce::ERROR_SUCCESS);
    ce::RegCloseKey(key);

    // Spellings of one key: with or without the leading backslash, any case (through the
    // device's case table, so Latin-1 letters too), a trailing backslash.
    const char16_t* spellings[] = {u"Drivers\\BuiltIn\\Caméra", u"\\drivers\\builtin\\CAMÉRA",
                                   u"DRIVERS\\BUILTIN\\caméra\\"};
    for (const char16_t* spelling : spellings) {
        HKEY same = nullptr;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, spelling, &same), ce::ERROR_SUCCESS) << ce::WideToUtf8(spelling);
        // Zero first, so that the 7 can only come from the query.
        DWORD value = 0;
        DWORD size = 4;
        EXPECT_EQ(
            ce::RegQueryValueEx(same, u"änderungszähler", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ce::ERROR_SUCCESS);
        EXPECT_EQ(value, 7u);
        ce::RegCloseKey(same);

        // Reset in each round; otherwise a call that wrote no disposition could pass on the answer
        // of the round before.
        disposition = 0;
        // Creating a key that exists opens it, and that handle needs closing as well, which is why
        // the result goes straight into RegCloseKey.
        ce::RegCloseKey(Create(HKEY_LOCAL_MACHINE, spelling, &disposition));
        EXPECT_EQ(disposition, ce::REG_OPENED_EXISTING_KEY) << ce::WideToUtf8(spelling);
    }
    // A value set under another spelling keeps the first name.
    HKEY same = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"DRIVERS\\BUILTIN\\CAMÉRA", &same), ce::ERROR_SUCCESS);
    ASSERT_EQ(SetDword(same, u"ÄNDERUNGSZÄHLER", 8), ce::ERROR_SUCCESS);
    // Exactly one name means the second spelling replaced the data of the existing value and did
    // not add a value beside it.
    EXPECT_EQ(ValueNames(same), std::vector<std::u16string>{u"ÄnderungsZähler"});
    ce::RegCloseKey(same);

    // Stored case shows in enumeration and the dump.
    HKEY drivers = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"drivers", &drivers), ce::ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(drivers), std::vector<std::u16string>{u"BuiltIn"});
    ce::RegCloseKey(drivers);
    EXPECT_THAT(device().registry().Dump(), HasSubstr("[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Caméra]\n"));
}

TEST_F(RegistryTest, CreateMakesEveryMissingLevel) {
    DWORD disposition = 0;
    // One call makes four levels here. The disposition speaks of the last one, P1.
    HKEY deep = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\P1", &disposition);
    EXPECT_EQ(disposition, ce::REG_CREATED_NEW_KEY);
    for (const char16_t* level : {u"SOFTWARE", u"SOFTWARE\\Orlix", u"SOFTWARE\\Orlix\\Camera"}) {
        HKEY key = nullptr;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, level, &key), ce::ERROR_SUCCESS) << ce::WideToUtf8(level);
        ce::RegCloseKey(key);
    }
    // Relative to an open key; the last level existing or not decides the disposition.
    ce::RegCloseKey(Create(deep, u"Sub\\Leaf", &disposition));
    EXPECT_EQ(disposition, ce::REG_CREATED_NEW_KEY);
    // P1 exists below camera already, so the same relative create now reports an existing key, in
    // contrast to Sub\Leaf just above.
    HKEY camera = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", &camera), ce::ERROR_SUCCESS);
    ce::RegCloseKey(Create(camera, u"P1", &disposition));
    EXPECT_EQ(disposition, ce::REG_OPENED_EXISTING_KEY);
    // An empty or null sub-key opens the key itself again.
    HKEY again = nullptr;
    ASSERT_EQ(Open(camera, nullptr, &again), ce::ERROR_SUCCESS);
    // Two opens of one key give two different handles, and each has to be closed. The enumeration
    // below shows that they lead to the same key.
    EXPECT_NE(again, camera);
    EXPECT_EQ(SubKeys(again), (std::vector<std::u16string>{u"P1"}));
    ce::RegCloseKey(again);
    ce::RegCloseKey(Create(camera, u"", &disposition));
    EXPECT_EQ(disposition, ce::REG_OPENED_EXISTING_KEY);
    ce::RegCloseKey(camera);
    ce::RegCloseKey(deep);
    // The hives are separate trees.
    HKEY user = nullptr;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"SOFTWARE", &user), ce::ERROR_FILE_NOT_FOUND);
    // Each successful open and create above was paired with a close, and the failed open of the
    // user hive left no handle, so the count is zero.
    EXPECT_EQ(device().registry().OpenHandleCount(), 0u);
}

TEST_F(RegistryTest, BadNamesHandlesAndArguments) {
    struct Case {
        std::u16string path;
        LONG rc;
    };
    // A name may have 255 units: at 255 the path is well formed and merely not found, at 256 it is
    // refused before any lookup. Control characters and lone surrogates are refused as well.
    const Case cases[] = {
        {u"Missing", ce::ERROR_FILE_NOT_FOUND},
        {u"A\\\\B", ce::ERROR_INVALID_PARAMETER},  // an empty name inside
        {u"\\\\A", ce::ERROR_INVALID_PARAMETER},
        {std::u16string(256, u'k'), ce::ERROR_INVALID_PARAMETER},
        {std::u16string(255, u'k'), ce::ERROR_FILE_NOT_FOUND},
        {u"Tab\there", ce::ERROR_INVALID_PARAMETER},
        {u"Lone\xD800surrogate", ce::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, c.path.c_str(), &key), c.rc) << ce::WideToUtf8(c.path);
        // A failed open must leave the caller's handle as it was, here null.
        EXPECT_EQ(key, nullptr);
        // Only malformed paths go on to the create. The ones that are merely not found would be
        // created and would spoil the cases after them.
        if (c.rc == ce::ERROR_INVALID_PARAMETER) {
            EXPECT_EQ(ce::RegCreateKeyEx(HKEY_LOCAL_MACHINE, c.path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
                      c.rc);
        }
    }
    // 513 levels of a one-letter name. Each name is valid and a trailing backslash is accepted
    // elsewhere, so it is the size of the whole path that is refused.
    std::u16string deep;
    for (int i = 0; i < 513; ++i) deep += u"k\\";
    HKEY key = nullptr;
    EXPECT_EQ(ce::RegCreateKeyEx(HKEY_LOCAL_MACHINE, deep.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ce::ERROR_INVALID_PARAMETER);
    // Without a place for the handle the create is refused, since nobody could close the key it
    // opened.
    EXPECT_EQ(ce::RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"A", 0, nullptr, 0, 0, nullptr, nullptr, nullptr),
              ce::ERROR_INVALID_PARAMETER);

    // Handles that are not open keys.
    HKEY closed = Create(HKEY_LOCAL_MACHINE, u"A");
    EXPECT_EQ(ce::RegCloseKey(closed), ce::ERROR_SUCCESS);
    // A handle that was closed, a null one, and a number that is neither an open key nor one of
    // the two hives. All must give the same error from each call.
    const HKEY bad[] = {closed, nullptr, reinterpret_cast<HKEY>(std::uintptr_t{0x80000000})};
    for (HKEY handle : bad) {
        HKEY out = nullptr;
        DWORD size = 0;
        EXPECT_EQ(Open(handle, u"x", &out), ce::ERROR_INVALID_HANDLE);
        EXPECT_EQ(SetDword(handle, u"v", 1), ce::ERROR_INVALID_HANDLE);
        EXPECT_EQ(ce::RegQueryValueEx(handle, u"v", nullptr, nullptr, nullptr, &size), ce::ERROR_INVALID_HANDLE);
        // Closing twice is reported, not ignored, so closed fails here after its successful close
        // above.
        EXPECT_EQ(ce::RegCloseKey(handle), ce::ERROR_INVALID_HANDLE);
        EXPECT_EQ(ce::RegFlushKey(handle), ce::ERROR_INVALID_HANDLE);
    }
    // The hives need no opening or closing.
    EXPECT_EQ(ce::RegCloseKey(HKEY_LOCAL_MACHINE), ce::ERROR_SUCCESS);
    // Written after the hive was closed: closing a hive succeeds and changes nothing, so it can
    // still be used.
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"AtTheRoot", 1), ce::ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteKeyTakesItsSubtreeAndStrandsItsHandles) {
    // Both handles point below Orlix, which is deleted through its own path and not through either
    // of them.
    HKEY leaf = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\P1");
    HKEY camera = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera");
    ASSERT_EQ(SetDword(leaf, u"Enable", 1), ce::ERROR_SUCCESS);

    // The delete ignores case, and removes P1 and Camera along with Orlix without asking for an
    // empty key first.
    EXPECT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"software\\ORLIX"), ce::ERROR_SUCCESS);
    HKEY key = nullptr;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix", &key), ce::ERROR_FILE_NOT_FOUND);
    // The parent stays, even though it has no sub-keys left.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE), std::vector<std::u16string>{u"SOFTWARE"});
    // A handle whose key was deleted is not the same as a closed one: its use gives
    // ERROR_KEY_DELETED, not ERROR_INVALID_HANDLE, and it still has to be closed, which succeeds.
    for (HKEY stranded : {leaf, camera}) {
        DWORD size = 0;
        EXPECT_EQ(ce::RegQueryValueEx(stranded, u"Enable", nullptr, nullptr, nullptr, &size), ce::ERROR_KEY_DELETED);
        EXPECT_EQ(SetDword(stranded, u"Enable", 1), ce::ERROR_KEY_DELETED);
        EXPECT_EQ(Open(stranded, nullptr, &key), ce::ERROR_KEY_DELETED);
        EXPECT_EQ(ce::RegCreateKeyEx(stranded, u"New", 0, nullptr, 0, 0, nullptr, &key, nullptr),
                  ce::ERROR_KEY_DELETED);
        EXPECT_EQ(ce::RegCloseKey(stranded), ce::ERROR_SUCCESS);
    }
    // Re-created under the same name, it is a new, empty key.
    key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\P1");
    EXPECT_TRUE(ValueNames(key).empty());
    ce::RegCloseKey(key);

    // A key not found and a parent not found give the same code. An empty or null path would mean
    // the hive itself, and that cannot be deleted.
    EXPECT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"Missing"), ce::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"Missing\\Deeper"), ce::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u""), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, nullptr), ce::ERROR_INVALID_PARAMETER);
}

// Opening the same path again (as the program does once per value) finds the key as it is
// now, and a closed handle stays closed when its slot is used again.
TEST_F(RegistryTest, OpeningAgainFindsTheKeyAsItIsNowAndClosedHandlesStayClosed) {
    // The key is opened and closed twice before the delete, so anything remembered about this path
    // is in place by then.
    HKEY first = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera");
    ASSERT_EQ(SetDword(first, u"Old", 1), ce::ERROR_SUCCESS);
    ce::RegCloseKey(first);
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", &key), ce::ERROR_SUCCESS);
    // Keeps the number of a handle that is about to be closed, to try it again once later opens
    // have taken its place.
    const HKEY closed = key;
    ce::RegCloseKey(key);

    // Deletes the parent, not the path that was opened. The open that follows fails only if the
    // lookup also forgets keys further down.
    ASSERT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix"), ce::ERROR_SUCCESS);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", &key), ce::ERROR_FILE_NOT_FOUND);
    HKEY again = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera");
    ASSERT_EQ(SetDword(again, u"New", 2), ce::ERROR_SUCCESS);
    ce::RegCloseKey(again);
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", &key), ce::ERROR_SUCCESS);
    // Only New: the path leads to the re-created key and not to the one that held Old.
    EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u"New"});

    // key took the slot closed had; closed still names nothing.
    EXPECT_NE(key, closed);
    // If closed were accepted because its slot is in use again, this query would find New, and the
    // close after it would shut key. The final close shows that key was left open.
    DWORD size = 0;
    EXPECT_EQ(ce::RegQueryValueEx(closed, u"New", nullptr, nullptr, nullptr, &size), ce::ERROR_INVALID_HANDLE);
    EXPECT_EQ(ce::RegCloseKey(closed), ce::ERROR_INVALID_HANDLE);
    EXPECT_EQ(ce::RegCloseKey(key), ce::ERROR_SUCCESS);
}

// A query by path gives what opening the key, querying and closing give, each case after the
// registry changed, and leaves no key handle open.
TEST_F(RegistryTest, QueryByPathGivesWhatOpenQueryAndCloseGive) {
    HKEY camera = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera");
    ASSERT_EQ(SetDword(camera, u"Count", 7), ce::ERROR_SUCCESS);
    ASSERT_EQ(Set(camera, u"Name", ce::REG_SZ, SzBytes(u"IMAGE")), ce::ERROR_SUCCESS);
    ce::RegCloseKey(camera);
    auto& registry = ce::Device::Current().registry();
    // The count before any case runs. One case opens a handle and a later one closes it, so the
    // end of the test must come back to this number.
    const std::size_t handles = registry.OpenHandleCount();

    // One query to be made both ways. A null root stands for the handle in open, which has no
    // value yet when the table is built.
    struct Case {
        const char* what;
        // Runs just before the query. The changes add up from case to case, so the order of the
        // table matters: Video is first not found and then made, and open is first set, then
        // stranded by a delete, then closed.
        std::function<void()> before;
        HKEY root;
        const char16_t* subKey;
        const char16_t* name;
        DWORD bufferSize;  // 0: no buffer, the size alone
    };
    // Captured by reference: the case "below an open key" fills it when it runs, and the two cases
    // on deleted and closed keys use it again.
    HKEY open = nullptr;
    const std::vector<Case> cases = {
        {"a dword", [] {}, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", u"Count", 4},
        {"a string", [] {}, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", u"Name", 64},
        {"the size alone", [] {}, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", u"Name", 0},
        {"a short buffer", [] {}, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", u"Name", 4},
        {"other case", [] {}, HKEY_LOCAL_MACHINE, u"\\software\\ORLIX\\camera", u"COUNT", 4},
        {"a missing value", [] {}, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", u"Nothing", 4},
        {"a missing key", [] {}, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Video", u"Count", 4},
        {"the other hive", [] {}, HKEY_CURRENT_USER, u"SOFTWARE\\Orlix\\Camera", u"Count", 4},
        {"the key made since",
         [] {
             // The case "a missing key" has already asked for this path, so a remembered miss
             // would show as a difference here.
             HKEY video = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Video");
             SetDword(video, u"Count", 9);
             ce::RegCloseKey(video);
         },
         HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Video", u"Count", 4},
        {"below an open key", [&] { Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix", &open); }, nullptr, u"Camera",
         u"Count", 4},
        {"the hive itself", [] {}, HKEY_LOCAL_MACHINE, u"", u"Count", 4},
        {"a bad name", [] {}, HKEY_LOCAL_MACHINE, u"SOFTWARE\\\\Orlix", u"Count", 4},
        {"the key deleted since",
         [] { ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera"); },
         HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera", u"Count", 4},
        {"below a deleted key", [] { ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix"); }, nullptr,
         u"Camera", u"Count", 4},
        {"below a closed key", [&] { ce::RegCloseKey(open); }, nullptr, u"Camera", u"Count", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before root is chosen, as this call may be what gives open its value.
        c.before();
        const HKEY root = c.root ? c.root : open;
        struct Result {
            LONG rc;
            DWORD type;
            DWORD size;
            std::vector<BYTE> data;
            bool operator==(const Result&) const = default;
        };
        // Runs one way of asking from fixed starting values: type 0xEEEE and a buffer of 0xEE.
        // When the query fails these stay visible, so the comparison also covers which outputs are
        // left alone.
        const auto run = [&](auto query) {
            Result r{0, 0xEEEE, c.bufferSize, std::vector<BYTE>(c.bufferSize, 0xEE)};
            // A bufferSize of 0 passes a null buffer, which asks for the size alone. For "IMAGE"
            // that is 5 * 2 + 2 = 12 bytes, so the case with room for 4 is a short buffer.
            r.rc = query(&r.type, c.bufferSize ? r.data.data() : nullptr, &r.size);
            return r;
        };
        const std::size_t handlesBefore = registry.OpenHandleCount();
        const Result byPath = run([&](DWORD* type, BYTE* data, DWORD* size) {
            return ce::RegQueryValueAt(root, c.subKey, c.name, type, data, size);
        });
        // Checked for failures too: a query by path that stops halfway must not leave its key
        // open.
        EXPECT_EQ(registry.OpenHandleCount(), handlesBefore);
        const Result threeCalls = run([&](DWORD* type, BYTE* data, DWORD* size) {
            HKEY key = nullptr;
            // When the open fails no query is made and the outputs keep their fills.
            // RegQueryValueAt has to behave the same for keys that are not found and for bad
            // names.
            if (const LONG rc = Open(root, c.subKey, &key)) return rc;
            const LONG rc = ce::RegQueryValueEx(key, c.name, nullptr, type, data, size);
            ce::RegCloseKey(key);
            return rc;
        });
        EXPECT_EQ(byPath.rc, threeCalls.rc);
        EXPECT_EQ(byPath.type, threeCalls.type);
        EXPECT_EQ(byPath.size, threeCalls.size);
        EXPECT_EQ(byPath.data, threeCalls.data);
    }
    EXPECT_EQ(registry.OpenHandleCount(), handles);
}

// Paths opened once are found again by their text: many of them, sharing their beginnings and
// their lengths, in both hives, each still open on its own key; a deleted key or cleared hives
// are not found again, and a value set since is seen.
TEST_F(RegistryTest, ManyOpenedPathsEachFindTheirOwnKeyUntilKeysGo) {
    // Gives S000 to S149: paths of equal length that differ in the last three digits only, so a
    // lookup that compared just the length or the beginning would mix them up.
    constexpr int kKeys = 150;
    const auto path = [](int n) { return ce::Format(u"SOFTWARE\\Orlix\\Camera\\S%03d", n); };
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (int n = 0; n < kKeys; ++n) {
            HKEY key = Create(hive, path(n).c_str());
            // The user hive's numbers are 1000 higher: S005 holds 5 in one hive and 1005 in the
            // other, so a mix-up of hives shows in the value.
            ASSERT_EQ(SetDword(key, u"N", static_cast<DWORD>(n + (hive == HKEY_CURRENT_USER ? 1000 : 0))), 0);
            ce::RegCloseKey(key);
        }
    }
    // Opens, reads and closes in one go. No value comes back both when the key cannot be opened
    // and when the value is not in it.
    const auto read = [&](HKEY hive, const std::u16string& keyPath, const char16_t* name) -> std::optional<DWORD> {
        HKEY key = nullptr;
        if (Open(hive, keyPath.c_str(), &key) != ce::ERROR_SUCCESS) return std::nullopt;
        DWORD value = 0;
        DWORD size = sizeof value;
        const LONG rc = ce::RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        EXPECT_EQ(ce::RegCloseKey(key), ce::ERROR_SUCCESS);
        return rc == ce::ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
    };
    // The second pass opens paths that the first has already opened, so an answer found again by
    // text must equal the first one.
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < kKeys; ++n) {
            EXPECT_EQ(read(HKEY_LOCAL_MACHINE, path(n), u"N"), std::optional<DWORD>(n)) << n;
            EXPECT_EQ(read(HKEY_CURRENT_USER, path(n), u"N"), std::optional<DWORD>(n + 1000)) << n;
        }
    }
    // The same text in another case is the same key.
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, u"software\\orlix\\camera\\s007", u"N"), std::optional<DWORD>(7));

    // A create of an opened path opens it again.
    DWORD disposition = 0;
    HKEY key = Create(HKEY_LOCAL_MACHINE, path(3).c_str(), &disposition);
    EXPECT_EQ(disposition, ce::REG_OPENED_EXISTING_KEY);
    // Written through the handle of the create; the read that follows opens the path anew and must
    // see it.
    ASSERT_EQ(SetDword(key, u"Later", 9), 0);
    ce::RegCloseKey(key);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, path(3), u"Later"), std::optional<DWORD>(9));

    ASSERT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, path(5).c_str()), ce::ERROR_SUCCESS);
    // Only the deleted path is gone: its neighbour S006 and the S005 of the other hive still
    // answer.
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, path(5), u"N"), std::nullopt);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, path(6), u"N"), std::optional<DWORD>(6));
    EXPECT_EQ(read(HKEY_CURRENT_USER, path(5), u"N"), std::optional<DWORD>(1005));
    key = Create(HKEY_LOCAL_MACHINE, path(5).c_str(), &disposition);
    EXPECT_EQ(disposition, ce::REG_CREATED_NEW_KEY);
    EXPECT_TRUE(ValueNames(key).empty());
    ce::RegCloseKey(key);

    // A path found missing is found once it is made, by a create or a load.
    const std::u16string missing = path(kKeys) + u"\\Deeper";
    // Asked twice, so the second try meets a path that was already found to be absent.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(read(HKEY_LOCAL_MACHINE, missing, u"N"), std::nullopt);
    key = Create(HKEY_LOCAL_MACHINE, path(kKeys).c_str());
    ce::RegCloseKey(key);
    // Making the parent must not make the child appear.
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, missing, u"N"), std::nullopt);
    key = Create(HKEY_LOCAL_MACHINE, missing.c_str());
    ASSERT_EQ(SetDword(key, u"N", 8), 0);
    ce::RegCloseKey(key);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, missing, u"N"), std::optional<DWORD>(8));
    // Asked before the load, so that Load has to undo a remembered miss just as a create does.
    EXPECT_EQ(read(HKEY_CURRENT_USER, u"Loaded\\Later", u"N"), std::nullopt);
    device().registry().Load("[HKEY_CURRENT_USER\\Loaded\\Later]\n\"N\"=dword:00000004\n");
    EXPECT_EQ(read(HKEY_CURRENT_USER, u"Loaded\\Later", u"N"), std::optional<DWORD>(4));

    // Clear drops both hives at once; the first and the last path are tried in each.
    device().registry().Clear();
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        EXPECT_EQ(read(hive, path(0), u"N"), std::nullopt);
        EXPECT_EQ(read(hive, path(kKeys - 1), u"N"), std::nullopt);
    }
    key = Create(HKEY_LOCAL_MACHINE, path(0).c_str());
    ASSERT_EQ(SetDword(key, u"N", 77), 0);
    ce::RegCloseKey(key);
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, path(0), u"N"), std::optional<DWORD>(77));
    EXPECT_EQ(device().registry().OpenHandleCount(), 0u);
}

// ---- enumeration

TEST_F(RegistryTest, EnumerationIsSortedWithoutCaseAndEnds) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\SendCommand");
    // Made out of order and in mixed case, so neither creation order nor plain code order, which
    // puts ZETA before beta, gives the expected list.
    for (const char16_t* name : {u"mail", u"Album", u"ZETA", u"beta", u"Éclair"}) ce::RegCloseKey(Create(key, name));
    for (const char16_t* name : {u"Order", u"enable", u"", u"AgentName"}) ASSERT_EQ(SetDword(key, name, 1), 0);
    // É sorts by its lower case, é (0xE9), after the ASCII letters.
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"Album", u"beta", u"mail", u"ZETA", u"Éclair"}));
    // The unnamed value sorts first, which puts it at index 0 and AgentName at index 1 in the
    // calls below.
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"", u"AgentName", u"enable", u"Order"}));

    // The name buffer must hold the terminator; a short one reports what it needs.
    char16_t name[8];
    // The '#' fill shows that a call which reports too little room wrote nothing into the buffer.
    std::fill(std::begin(name), std::end(name), u'#');
    DWORD size = 5;  // "Album" without room for the 0
    EXPECT_EQ(ce::RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ce::ERROR_MORE_DATA);
    // After a failure the size includes the terminator, 5 + 1 = 6; after a success, as below, it
    // is the bare length 5.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(name[0], u'#');
    size = 6;
    EXPECT_EQ(ce::RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ce::ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::u16string(name), u"Album");
    size = 8;
    // With five sub-keys, index 5 is the first past the end. The largest index must end the walk
    // in the same way and not wrap round.
    EXPECT_EQ(ce::RegEnumKeyEx(key, 5, name, &size, nullptr, nullptr, nullptr, nullptr), ce::ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(ce::RegEnumKeyEx(key, 0xFFFFFFFF, name, &size, nullptr, nullptr, nullptr, nullptr),
              ce::ERROR_NO_MORE_ITEMS);
    // The class, when asked for, is empty.
    char16_t keyClass[4] = {u'#', u'#', 0, 0};
    DWORD classSize = 4;
    size = 8;
    EXPECT_EQ(ce::RegEnumKeyEx(key, 1, name, &size, nullptr, keyClass, &classSize, nullptr), ce::ERROR_SUCCESS);
    EXPECT_EQ(keyClass[0], 0);
    EXPECT_EQ(classSize, 0u);

    // Values enumerate with their data, under the query's buffer rules.
    ASSERT_EQ(Set(key, u"AgentName", ce::REG_SZ, SzBytes(u"Mail")), 0);
    DWORD type = 0;
    BYTE data[16];
    // Both buffers are too short in this call: AgentName needs 10 units and has 8, its data needs
    // 10 bytes and has 4. The data size and the type are reported all the same.
    DWORD dataSize = 4;
    size = 8;
    EXPECT_EQ(ce::RegEnumValue(key, 1, name, &size, nullptr, &type, data, &dataSize), ce::ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 10u);
    EXPECT_EQ(type, ce::REG_SZ);
    size = 8;
    // Now the data fits and the name alone is too short, which is still ERROR_MORE_DATA.
    dataSize = 16;
    EXPECT_EQ(ce::RegEnumValue(key, 1, name, &size, nullptr, &type, data, &dataSize), ce::ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);  // "AgentName" and its 0
    char16_t longName[16];
    // dataSize is not set again here. Whether the call before left it at 16 or changed it to 10,
    // there is room for the 10 bytes.
    size = 16;
    EXPECT_EQ(ce::RegEnumValue(key, 1, longName, &size, nullptr, &type, data, &dataSize), ce::ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(longName), u"AgentName");
    EXPECT_EQ(std::vector<BYTE>(data, data + dataSize), SzBytes(u"Mail"));
    size = 16;
    EXPECT_EQ(ce::RegEnumValue(key, 4, longName, &size, nullptr, nullptr, nullptr, nullptr), ce::ERROR_NO_MORE_ITEMS);

    // Deleting at index 0 until nothing is left visits every sub-key once.
    int deleted = 0;
    // The index stays at 0 because the next sub-key moves up after each delete; counting up would
    // skip every second one. Eight units are enough for the longest name here.
    for (;;) {
        size = 8;
        if (ce::RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ce::ERROR_SUCCESS) break;
        // An ASSERT, since a delete that failed would leave the same key at index 0 and the loop
        // would not end.
        ASSERT_EQ(ce::RegDeleteKey(key, name), ce::ERROR_SUCCESS);
        ++deleted;
    }
    EXPECT_EQ(deleted, 5);
    ce::RegCloseKey(key);
}

// ---- change hook

TEST_F(RegistryTest, ChangeHookHearsEveryChangeAfterItIsMade) {
    std::vector<std::string> heard;
    // The hook keeps a reference to heard, which ends with the test body while the device lives on
    // in the fixture. It is therefore taken off again below.
    device().registry().SetChangeHook([&](const ce::RegistryChange& change) {
        // Indexed by the number of change.kind, so the order must match the order of the Kind
        // enum.
        static const char* const kinds[] = {"created", "deleted", "set", "value deleted"};
        std::string line = std::string(change.hive == HKEY_LOCAL_MACHINE ? "HKLM " : "HKCU ") +
                           kinds[static_cast<int>(change.kind)] + " " + ce::WideToUtf8(change.key);
        // Changes to a key carry no value name, so the line ends with the path.
        if (!change.value.empty()) line += " : " + ce::WideToUtf8(change.value);
        // The change is in place, and the registry is free to call.
        if (change.kind == ce::RegistryChange::Kind::ValueSet) {
            // Calls back into the registry from inside the hook. If the hook ran while the
            // registry held a lock that cannot be taken twice, these calls could not finish.
            HKEY key = nullptr;
            EXPECT_EQ(Open(change.hive, change.key.c_str(), &key), ce::ERROR_SUCCESS);
            DWORD size = 0;
            EXPECT_EQ(ce::RegQueryValueEx(key, change.value.c_str(), nullptr, nullptr, nullptr, &size),
                      ce::ERROR_SUCCESS);
            ce::RegCloseKey(key);
        }
        heard.push_back(line);
    });
    // Makes two levels and so two changes, the outer key first.
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"System\\GSensor");
    ce::RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SYSTEM\\gsensor"));  // nothing new
    ASSERT_EQ(SetDword(key, u"EventChanged", 1), 0);
    // The hook is told the stored name, EventChanged, and not the spelling used in this call.
    ASSERT_EQ(SetDword(key, u"eventchanged", 1), 0);  // the same bytes are still a change
    ASSERT_EQ(ce::RegDeleteValue(key, u"EVENTCHANGED"), 0);
    // A delete that fails changes nothing and is not heard.
    ASSERT_EQ(ce::RegDeleteValue(key, u"EventChanged"), ce::ERROR_FILE_NOT_FOUND);
    ce::RegCloseKey(key);
    ce::RegCloseKey(Create(HKEY_CURRENT_USER, u"Software"));
    // Heard once, for the key named in the call. GSensor below it goes without a line of its own.
    ASSERT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"system"), 0);
    // A loaded fixture is no change a program hears of.
    device().registry().Load("[HKLM\\Loaded]\n\"v\"=dword:1\n");
    const std::vector<std::string> expected = {
        "HKLM created System",
        "HKLM created System\\GSensor",
        "HKLM set System\\GSensor : EventChanged",
        "HKLM set System\\GSensor : EventChanged",
        "HKLM value deleted System\\GSensor : EventChanged",
        "HKCU created Software",
        "HKLM deleted System",
    };
    EXPECT_EQ(heard, expected);
    device().registry().SetChangeHook(nullptr);
    // With the hook removed this change must not be heard, so the count stays the same.
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Quiet", 1), 0);
    EXPECT_EQ(heard.size(), expected.size());
}

TEST_F(RegistryTest, ManyThreadsWriteAndReadTheirOwnKeys) {
    constexpr int kThreads = 4;
    constexpr int kValues = 100;
    // The threads only count what goes wrong; the total is checked once, after they have all
    // ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            // The digit is made by adding t to '0', so this works for up to ten threads.
            const std::u16string path = u"Load\\T" + std::u16string(1, char16_t(u'0' + t));
            HKEY key = nullptr;
            // The threads may race to make the shared parent Load. It must come into being once,
            // with room for the key of each.
            if (ce::RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr)) {
                ++failures;
                return;
            }
            for (int i = 0; i < kValues; ++i) {
                const std::u16string name = u"V" + ce::Utf8ToWide(std::to_string(i));
                // Thread and index make the number unique while kValues stays at or below 1000:
                // thread 2 writes 2005 into V5. Reading another thread's value would be noticed.
                if (SetDword(key, name.c_str(), static_cast<DWORD>(t * 1000 + i))) ++failures;
                DWORD value = 0;
                DWORD size = 4;
                if (ce::RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ||
                    value != static_cast<DWORD>(t * 1000 + i)) {
                    ++failures;
                }
                // Dumps read the whole tree while the others write.
                if (i % 10 == 0 && ce::Device::Current().registry().Dump().empty()) ++failures;
            }
            ce::RegCloseKey(key);
        });
    }
    // The threads hold a reference to failures, so they must end before it is read and before it
    // goes out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    HKEY load = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Load", &load), ce::ERROR_SUCCESS);
    // Four sub-keys show that no thread lost its key to another's create.
    EXPECT_EQ(SubKeys(load).size(), static_cast<std::size_t>(kThreads));
    ce::RegCloseKey(load);
}

// ---- the text form

TEST_F(RegistryTest, DumpIsSortedReadableAndShowsEmptyKeys) {
    ce::Registry& registry = device().registry();
    EXPECT_EQ(registry.Dump(), "");
    HKEY image = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Image");
    ASSERT_EQ(Set(image, u"StampFormat", ce::REG_SZ, SzBytes(u"%04d\\%02d \"q\"")), 0);
    ASSERT_EQ(SetDword(image, u"Quality", 80), 0);
    ce::RegCloseKey(image);
    ce::RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\P1"));
    // Sets the unnamed value of the hive itself, which appears as @ below a header without a path.
    ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, nullptr, ce::REG_SZ, SzBytes(u"root")), 0);
    HKEY prefs = Create(HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences");
    std::vector<BYTE> record;
    // 20 bytes are more than one line of 16, so the hex list is continued with a backslash and an
    // indented second line of four.
    for (int i = 0; i < 20; ++i) record.push_back(static_cast<BYTE>(i));
    ASSERT_EQ(Set(prefs, u"Values", ce::REG_BINARY, record), 0);
    ce::RegCloseKey(prefs);

    // The user hive comes first and a blank line separates the keys. SOFTWARE, Orlix and Camera
    // get no header, since the headers of deeper keys already name them; P1 has neither values nor
    // sub-keys and is shown so that it is not lost.
    EXPECT_EQ(registry.Dump(),
              "[HKEY_CURRENT_USER\\Software\\Orlix\\Camera\\6.06\\Preferences]\n"
              "\"Values\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n"
              "  10,11,12,13\n"
              "\n"
              "[HKEY_LOCAL_MACHINE]\n"
              "@=\"root\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\Image]\n"
              "\"Quality\"=dword:00000050\n"
              "\"StampFormat\"=\"%04d\\\\%02d \\\"q\\\"\"\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\P1]\n");
}

TEST_F(RegistryTest, DumpAndLoadKeepEveryByte) {
    struct Case {
        // The unnamed value is written as a bare @, so a value really named "@" has to appear in
        // quotes to be told apart.
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
        const char* line;  // as the dump shows it
    };
    // 40 bytes falling from 0xF0 to 0xC9, enough for three lines of hex. Its text is not compared,
    // only its bytes after the reload.
    std::vector<BYTE> wide(40);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<BYTE>(0xF0 - i);
    // The readable forms are used only where they lose nothing. Quoted text needs a terminator at
    // the end and no zero before it, and dword: needs exactly four bytes; anything else becomes
    // hex with the type in brackets, written in hex too. InnerZero gives its length of 3 because a
    // bare literal would end at its first zero.
    const Case cases[] = {
        {u"", ce::REG_DWORD, Bytes({1, 0, 0, 0}), "@=dword:00000001"},
        {u"@", ce::REG_SZ, SzBytes(u""), "\"@\"=\"\""},
        {u"Accents", ce::REG_SZ, SzBytes(u"Caméra \U0001F4F7"), "\"Accents\"=\"Caméra \xF0\x9F\x93\xB7\""},
        {u"Controls", ce::REG_SZ, SzBytes(u"a\tb\r\nc\x01\x7F"), "\"Controls\"=\"a\\tb\\r\\nc\\u0001\\u007f\""},
        {u"Lone", ce::REG_SZ, SzBytes(u"x\xDC00y"), "\"Lone\"=\"x\\udc00y\""},
        {u"Name \"quoted\" \\ \xD800", ce::REG_DWORD, Bytes({0, 0, 0, 0x80}),
         "\"Name \\\"quoted\\\" \\\\ \\ud800\"=dword:80000000"},
        {u"NoTerminator", ce::REG_SZ, Bytes({'a', 0}), "\"NoTerminator\"=hex(1):61,00"},
        {u"InnerZero", ce::REG_SZ, SzBytes(std::u16string(u"a\0b", 3)), "\"InnerZero\"=hex(1):61,00,00,00,62,00,00,00"},
        {u"NoBytes", ce::REG_SZ, {}, "\"NoBytes\"=hex(1):"},
        {u"ShortDword", ce::REG_DWORD, Bytes({1, 2, 3}), "\"ShortDword\"=hex(4):01,02,03"},
        {u"Type7", 7, Bytes({'a', 0, 0, 0}), "\"Type7\"=hex(7):61,00,00,00"},
        {u"TypeMax", 0xFFFFFFFF, Bytes({9}), "\"TypeMax\"=hex(ffffffff):09"},
        {u"Empty", ce::REG_BINARY, {}, "\"Empty\"=hex:"},
        {u"Wide", ce::REG_BINARY, wide, nullptr},
    };
    // Quotes and brackets in a key name stand unescaped in the header, so a load must not take the
    // first closing bracket as the end of the name.
    HKEY key = Create(HKEY_CURRENT_USER, u"Edge \"cases\" [x]");
    for (const Case& c : cases) ASSERT_EQ(Set(key, c.name.c_str(), c.type, c.data), 0) << ce::WideToUtf8(c.name);
    ce::RegCloseKey(key);

    ce::Registry& registry = device().registry();
    const std::string dump = registry.Dump();
    EXPECT_THAT(dump, HasSubstr("[HKEY_CURRENT_USER\\Edge \"cases\" [x]]\n"));
    for (const Case& c : cases) {
        if (c.line) {
            // The line breaks on both sides make this match a whole line, so a longer line that
            // merely contains the expected text does not count.
            EXPECT_THAT(dump, HasSubstr(std::string("\n") + c.line + "\n"));
        }
    }
    registry.Clear();
    EXPECT_EQ(registry.Dump(), "");
    registry.Load(dump);
    // The text itself must survive the round trip. The queries below then check the bytes, as two
    // different values that dumped alike would pass here.
    EXPECT_EQ(registry.Dump(), dump);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"EDGE \"CASES\" [X]", &key), 0);
    for (const Case& c : cases) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(Query(key, c.name.c_str(), &type, &data), 0) << ce::WideToUtf8(c.name);
        EXPECT_EQ(type, c.type) << ce::WideToUtf8(c.name);
        EXPECT_EQ(data, c.data) << ce::WideToUtf8(c.name);
    }
    ce::RegCloseKey(key);
}

TEST_F(RegistryTest, LoadTakesHandWrittenFixturesAndMerges) {
    ce::Registry& registry = device().registry();
    // Set up before the load to show merging: EnableDCIM is to be replaced, Kept is not mentioned
    // and must stay.
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\General");
    ASSERT_EQ(SetDword(key, u"EnableDCIM", 0), 0);
    ASSERT_EQ(SetDword(key, u"Kept", 3), 0);
    ce::RegCloseKey(key);
    // Collects what people write by hand: a byte order mark, a comment, CRLF line ends, short hive
    // names in any case, blanks round the equals sign, numbers without leading zeros, a name given
    // twice, and a hex list that is continued and ends in a comma.
    registry.Load(
        "\xEF\xBB\xBF; the maker's values\r\n"
        "\r\n"
        "  [hklm\\software\\orlix\\camera\\general]  \r\n"
        "\"enabledcim\" = dword:1\r\n"
        "\"Prefix\"=\"IMG\"\r\n"
        "\"Prefix\"=\"IMAGE\"\r\n"
        "\"Blob\"=hex:01, 2 ,\\\r\n"
        "    ff,\r\n"
        "[HKCU\\Software]\n");
    // The key and EnableDCIM keep the case they were created with, the second Prefix wins, and
    // "01, 2 ," with ff on the next line gives the three bytes 01,02,ff.
    EXPECT_EQ(registry.Dump(),
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\General]\n"
              "\"Blob\"=hex:01,02,ff\n"
              "\"EnableDCIM\"=dword:00000001\n"
              "\"Kept\"=dword:00000003\n"
              "\"Prefix\"=\"IMAGE\"\n");

    const std::filesystem::path fixture = folder() / "fixture.reg";
    // The stream is a temporary, so it is closed at the end of this statement and the text is on
    // disk before LoadFile reads it.
    std::ofstream(fixture) << "[HKLM\\Drivers\\BuiltIn\\Camera]\n\"Index\"=dword:2\n";
    registry.LoadFile(fixture);
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\Camera", &key), 0);
    ce::RegCloseKey(key);
    // A file that is not there is an error and not an empty registry.
    EXPECT_THROW(registry.LoadFile(folder() / "missing.reg"), std::runtime_error);
}

TEST_F(RegistryTest, LoadRejectsBadTextWholeAndNamesTheLine) {
    // where starts with the line number counted within text alone, followed by the start of the
    // message.
    struct Case {
        std::string text;
        const char* where;
    };
    const Case cases[] = {
        {"[HKEY_CLASSES_ROOT\\A]\n", ":1: unknown hive"},
        {"[HKLM\\A\n", ":1: a key line must end"},
        {"[HKLM\\A\\\\B]\n", ":1: invalid key name"},
        {"; fine\n[HKLM\\A]\nv=1\n", ":3: expected a [key]"},
        {"[HKLM\\A]\n\"v\" dword:1\n", ":2: expected '='"},
        {"[HKLM\\A]\n\"v\"=dword:123456789\n", ":2: dword:"},
        {"[HKLM\\A]\n\"v\"=dword:\n", ":2: dword:"},
        {"[HKLM\\A]\n\"v\"=word:1\n", ":2: expected \"text\""},
        {"[HKLM\\A]\n\"v\"=hex:1,2,3zz\n", ":2: a byte"},
        {"[HKLM\\A]\n\"v\"=hex:1,,2\n", ":2: a byte"},
        {"[HKLM\\A]\n\"v\"=hex(1:00\n", ":2: hex("},
        {"[HKLM\\A]\n\"v\"=hex;00\n", ":2: expected ':'"},
        {"[HKLM\\A]\n\"v\"=hex:01,\\\n", ":2: a hex list continues"},
        {"[HKLM\\A]\n\"v\"=\"open\n", ":2: unterminated"},
        {"[HKLM\\A]\n\"v\"=\"\\q\"\n", ":2: unknown escape"},
        {"[HKLM\\A]\n\"v\"=\"\\u12\"\n", ":2: \\u needs"},
        {"[HKLM\\A]\n\"v\"=\"x\" tail\n", ":2: text after"},
        {"[HKLM\\A]\n\"v\"=\"\xFF\"\n", ":2: malformed UTF-8"},
        {"[HKLM\\A]\n\"v\"=\"\xED\xA0\x80\"\n", ":2: malformed UTF-8"},  // an encoded surrogate
        {"[HKLM\\A]\n\"v\"=\"\xC0\xAF\"\n", ":2: malformed UTF-8"},      // overlong
    };
    ce::Registry& registry = device().registry();
    try {
        // Tried on its own, since the key placed before the other cases would give this value
        // somewhere to go.
        registry.Load("\"v\"=dword:1\n");
        ADD_FAILURE() << "loaded a value outside any key";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("registry text:1: a value before"));
    }
    for (const Case& c : cases) {
        // The good key before the fault must not be applied either.
        try {
            registry.Load("[HKLM\\Good]\n\"v\"=dword:1\n" + c.text);
            ADD_FAILURE() << "loaded: " << c.text;
        } catch (const std::runtime_error& e) {
            // Two lines of the good key come first.
            const std::string where = c.where;
            const int line = std::stoi(where.substr(1)) + 2;
            EXPECT_THAT(e.what(), HasSubstr("registry text:" + std::to_string(line) + where.substr(where.find(':', 1))))
                << c.text;
        }
        // Still empty although Good came first and was well formed, so a load applies nothing
        // until the whole text has been accepted.
        EXPECT_EQ(registry.Dump(), "") << c.text;
    }
}

// ---- the file

// Boots, shuts down and boots again phones on one device folder.
class RegistryRebootTest : public ::testing::Test {
protected:
    void SetUp() override { Boot(); }
    void TearDown() override { device_.reset(); }
    void Boot() {
        // The old device has to be gone before the new one is built, because its shutdown writes
        // the file that the new one reads. Assigning alone would build the new device first.
        device_.reset();
        device_ = std::make_unique<ce::Device>(ce::Device::Config{ce::ClockKind::Virtual, folder_});
    }
    std::filesystem::path File() const { return folder_ / "registry.reg"; }
    // Reads in binary so that line ends are compared as written. A file that does not exist gives
    // an empty string too, so tests that care ask whether it exists.
    std::string FileText() const {
        std::ifstream in(File(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The reference belongs to the running device and must not be kept across a Boot.
    ce::Registry& registry() { return device_->registry(); }

    // The order matters: folder_ takes its path from temp_, and device_, declared last, is
    // destroyed first, while the folder is still there for the shutdown to write to.
    ce::test::TempFolder temp_{"phone"};
    const std::filesystem::path folder_ = temp_.path();
    std::unique_ptr<ce::Device> device_;
};

TEST_F(RegistryRebootTest, ValuesSurviveAReboot) {
    HKEY prefs = Create(HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences");
    std::vector<BYTE> record(200);
    // Multiplying by 7 and cutting to a byte spreads the contents over small and large values: i =
    // 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(Set(prefs, u"Values", ce::REG_BINARY, record), 0);
    ce::RegCloseKey(prefs);
    HKEY image = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Image");
    ASSERT_EQ(Set(image, u"SaveFolder_0409", ce::REG_SZ, SzBytes(u"\\My Documents\\My Pictures")), 0);
    ASSERT_EQ(SetDword(image, u"Quality", 95), 0);
    ce::RegCloseKey(image);
    // A key without values has to survive as well.
    ce::RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Camera\\Empty"));
    const std::string before = registry().Dump();

    Boot();
    EXPECT_EQ(registry().Dump(), before);
    // The file holds the same text as the dump, byte for byte.
    EXPECT_EQ(FileText(), before);
    // The handle is opened anew, since the earlier one was closed and belonged to the device
    // before.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", &prefs), 0);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Query(prefs, u"Values", &type, &data), 0);
    EXPECT_EQ(type, ce::REG_BINARY);
    EXPECT_EQ(data, record);
    ce::RegCloseKey(prefs);

    // A change after the reboot reaches the next boot too; deleting everything empties the file.
    ASSERT_EQ(ce::RegDeleteKey(HKEY_LOCAL_MACHINE, u"SOFTWARE"), 0);
    Boot();
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE", &image), ce::ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(ce::RegDeleteKey(HKEY_CURRENT_USER, u"Software"), 0);
    Boot();
    EXPECT_EQ(registry().Dump(), "");
    EXPECT_EQ(FileText(), "");
}

TEST_F(RegistryRebootTest, TheFileIsWrittenOnFlushAndAtShutdownOnly) {
    EXPECT_FALSE(std::filesystem::exists(File()));
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"First", 1), 0);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(ce::RegFlushKey(HKEY_LOCAL_MACHINE), ce::ERROR_SUCCESS);
    const std::string flushed = FileText();
    EXPECT_EQ(flushed, "[HKEY_LOCAL_MACHINE]\n\"First\"=dword:00000001\n");
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Second", 2), 0);
    // A set changes memory only, so the file still shows the state at the last flush.
    EXPECT_EQ(FileText(), flushed);
    // Taken now because the registry goes away with the device on the next line.
    const std::string dump = registry().Dump();
    device_.reset();
    EXPECT_EQ(FileText(), dump);
    // No temporary file is left behind.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "registry.reg.tmp"));
}

TEST_F(RegistryRebootTest, AnUntouchedRegistryWritesNothing) {
    // Ends the device that SetUp booted. Nothing was changed in it, so no file may appear.
    Boot();
    EXPECT_FALSE(std::filesystem::exists(File()));
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"v", 1), 0);
    Boot();
    const auto written = std::filesystem::last_write_time(File());
    // Moves the time back by an hour, so a rewrite would be seen even where the file system keeps
    // coarse times.
    std::filesystem::last_write_time(File(), written - std::chrono::hours(1));
    // Shuts down the device that only read the file, then boots another. Neither step may write.
    Boot();  // read, not changed
    EXPECT_EQ(std::filesystem::last_write_time(File()), written - std::chrono::hours(1));
}

TEST_F(RegistryRebootTest, AFailedWriteLeavesTheOldFile) {
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"v", 1), 0);
    ASSERT_EQ(ce::RegFlushKey(HKEY_LOCAL_MACHINE), ce::ERROR_SUCCESS);
    const std::string old = FileText();
    // The temporary file cannot be made while a folder holds its name.
    const std::filesystem::path blocker = folder_ / "registry.reg.tmp";
    // A folder in the place of the temporary file makes the write fail before registry.reg itself
    // is touched.
    std::filesystem::create_directory(blocker);
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"v", 2), 0);
    EXPECT_EQ(ce::RegFlushKey(HKEY_LOCAL_MACHINE), ce::ERROR_REGISTRY_IO_FAILED);
    std::string why;
    // Save reports the same failure as the flush, with the reason in words. The failed flush must
    // not have marked the change as written, or Save would have nothing to do.
    EXPECT_FALSE(registry().Save(&why));
    // What the host tells: the file and the reason.
    EXPECT_THAT(why, HasSubstr("cannot write " + File().string() + ": "));
    EXPECT_EQ(FileText(), old);
    std::filesystem::remove(blocker);
    // Still pending, so the next flush writes it.
    EXPECT_EQ(ce::RegFlushKey(HKEY_LOCAL_MACHINE), ce::ERROR_SUCCESS);
    // The file now holds the 2 that could not be written before.
    EXPECT_EQ(FileText(), registry().Dump());
}

TEST_F(RegistryRebootTest, ADamagedFileStopsTheBootAndIsKept) {
    // Shut down first, so the damaged text is put in place while no device is using the folder.
    device_.reset();
    const std::string damaged = "[HKLM\\A]\n\"v\"=dword:xyz\n";
    std::ofstream(File(), std::ios::binary) << damaged;
    try {
        Boot();
        ADD_FAILURE() << "booted on a damaged registry";
    } catch (const std::runtime_error& e) {
        // The bad number is on the second line of the file, and the message names the file and
        // that line.
        EXPECT_THAT(e.what(), HasSubstr("registry.reg:2:"));
    }
    // The boot threw while the device was being built, so it must not be left behind as the
    // current one.
    EXPECT_EQ(ce::Device::CurrentOrNull(), nullptr);
    // The damaged file is neither overwritten nor removed, so its contents can still be mended by
    // hand.
    EXPECT_EQ(FileText(), damaged);
    // A phone boots again once the file is mended.
    std::ofstream(File(), std::ios::binary) << "[HKLM\\A]\n\"v\"=dword:1\n";
    Boot();
    HKEY key = nullptr;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, u"A", &key), 0);
    ce::RegCloseKey(key);
}

TEST(RegistryWithoutFolder, KeepsEverythingInMemory) {
    // An empty folder in the configuration means there is no file. The device is a local here and
    // serves the Reg* calls while it lives.
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    EXPECT_TRUE(device.registry().FilePath().empty());
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"v", 1), 0);
    // Flush and Save succeed although there is nowhere to write, so programs behave the same with
    // and without a folder.
    EXPECT_EQ(ce::RegFlushKey(HKEY_LOCAL_MACHINE), ce::ERROR_SUCCESS);
    EXPECT_TRUE(device.registry().Save());
}

}  // namespace
