/*
 * Exercises how an emulated device serves program modules: string tables, loading and freeing of
 * libraries, exported functions, file names, resources with their packs, and message box answers.
 * Each test registers module images with the device's modules service, then calls the `ce`
 * functions a program would call and compares results, buffers and last errors. The library and
 * resource fixtures register one image in SetUp, so their tests start from the same known module
 * and change it by registering a variant or by setting faults. Exports are plain functions without
 * a context, so what they record goes into globals that have to be reset before use.
 */
#include "platform/modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;

using ModulesTest = DeviceTest;

// The size counts the terminator. "Camera" has 6 characters, so size 7 holds it whole, size 6
// gives "Camer" and returns 5, and size 1 leaves room for the terminator alone and returns 0. An
// unknown id and an empty string both give 0 and an empty buffer, so the result alone does not
// tell them apart.
TEST_F(ModulesTest, LoadStringCopiesAtMostSizeMinusOne) {
    ce::HMODULE module = device().modules().Add(u"Camera.exe", {{35000, u"Camera"}, {7, u""}});
    struct Case {
        ce::UINT id;
        int size;
        int result;
        std::u16string text;
    };
    const Case cases[] = {
        {35000, 64, 6, u"Camera"}, {35000, 7, 6, u"Camera"}, {35000, 6, 5, u"Camer"},
        {35000, 1, 0, u""},        {99, 64, 0, u""},         {7, 64, 0, u""},
    };
    for (const Case& c : cases) {
        char16_t buffer[64];
        // With no zero anywhere in the buffer, the text comparison below holds only if LoadString
        // writes the terminator itself, also in the rows where it returns 0.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(ce::LoadString(module, c.id, buffer, c.size), c.result) << c.id << " " << c.size;
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    // No program module is set here, so a null module has no strings to offer. The marker in the
    // first element shows that the call still empties the buffer.
    char16_t buffer[4] = {u'#', 0};
    EXPECT_EQ(ce::LoadString(nullptr, 35000, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(ModulesTest, ModulesAreFoundByNameWithoutCase) {
    ce::HMODULE first = device().modules().Add(u"Vaskelo.dll", {{1, u"one"}});
    EXPECT_EQ(ce::GetModuleHandle(u"VASKELO.DLL"), first);
    EXPECT_EQ(ce::GetModuleHandle(u"missing.dll"), nullptr);
    EXPECT_EQ(ce::GetModuleHandle(nullptr), nullptr);
    // A null name means the program module, which is null until a test sets one. That is why the
    // same call gives null one line earlier and the module here.
    device().modules().SetProgramModule(first);
    EXPECT_EQ(ce::GetModuleHandle(nullptr), first);
    // A test's variant under the same name wins lookups; the old handle still works.
    ce::HMODULE variant = device().modules().Add(u"vaskelo.dll", {{1, u"two"}});
    EXPECT_EQ(ce::GetModuleHandle(u"Vaskelo.dll"), variant);
    char16_t buffer[8];
    EXPECT_EQ(ce::LoadString(first, 1, buffer, 8), 3);
    EXPECT_EQ(std::u16string(buffer), u"one");
}

// --- libraries ---

int g_driverCalls = 0;
ce::INT_PTR DriverInit() { return ++g_driverCalls; }
ce::INT_PTR DriverDeinit() { return 0; }
ce::INT_PTR FailingInit() { return -1; }

class LibraryTest : public DeviceTest {
protected:
    // Registers the module without loading it: `driver` is a usable handle from the start, but its
    // load count is 0 and the entry has not run. Tests that count loads or entry calls rely on
    // this.
    void SetUp() override {
        DeviceTest::SetUp();
        g_driverCalls = 0;
        ce::ModuleImage image;
        image.name = u"OrlixCamera1.dll";
        image.Export("Camera_Init", &DriverInit).Export("Camera_Deinit", &DriverDeinit);
        // Ordinal 65 leads to the deinit function, not to init, so a lookup by ordinal that
        // wrongly ended at the init export would show.
        image.ordinals[65] = ce::ToFarProc(&DriverDeinit);
        // The callback holds a pointer to the fixture and reads `refuse` when it runs, so a test
        // can change the answer after registration. A call is recorded before it is answered,
        // which means that refused attaches are in the list too.
        image.entry = [this](ce::HMODULE module, ce::DWORD reason) {
            entryCalls.emplace_back(module, reason);
            return refuse ? ce::FALSE : ce::TRUE;
        };
        driver = device().modules().Register(image);
    }

    using Init = ce::INT_PTR (*)();
    ce::HMODULE driver = nullptr;
    // Module and reason of each entry call in order, so that tests can check both how often the
    // entry ran and why.
    std::vector<std::pair<ce::HMODULE, ce::DWORD>> entryCalls;
    bool refuse = false;
};

// Only the last part of the path counts, case is ignored, and a name without an extension finds
// the .dll. A different extension is a different file: OrlixCamera1.exe is not found. Null and
// empty names are bad parameters, not unknown modules.
TEST_F(LibraryTest, LoadLibraryFindsTheFileNameWhateverTheFolderAndCase) {
    const char16_t* names[] = {u"OrlixCamera1.dll", u"orlixcamera1.DLL", u"\\Windows\\OrlixCamera1.dll",
                               u"\\Storage Card\\ORLIXCAMERA1.dll", u"OrlixCamera1"};
    for (const char16_t* name : names) {
        EXPECT_EQ(ce::LoadLibrary(name), driver) << ce::WideToUtf8(name);
    }
    // Each of the five spellings reached the same module and added one to its count. A load
    // returning the same handle still has to be matched by a free of its own.
    EXPECT_EQ(device().modules().LoadCount(driver), 5u);

    struct Missing {
        const char16_t* name;
        ce::DWORD error;
    };
    const Missing missing[] = {{u"Plovane.dll", ce::ERROR_MOD_NOT_FOUND},
                               {u"OrlixCamera1.exe", ce::ERROR_MOD_NOT_FOUND},
                               {u"", ce::ERROR_INVALID_PARAMETER},
                               {nullptr, ce::ERROR_INVALID_PARAMETER}};
    for (const Missing& m : missing) {
        // Neighbouring rows expect the same error, so without this reset a call that set no error
        // could pass on the value left by the row before.
        ce::SetLastError(0);
        EXPECT_EQ(ce::LoadLibrary(m.name), nullptr);
        EXPECT_EQ(ce::GetLastError(), m.error);
    }
}

// The count goes 1, 2, 1, 0, and the entry runs only on the steps from 0 to 1 and from 1 to 0. The
// sizes are checked in between, because the final list alone would not show at which free the
// detach came.
TEST_F(LibraryTest, TheEntryRunsAtTheFirstLoadAndTheLastFree) {
    ASSERT_EQ(ce::LoadLibrary(u"OrlixCamera1.dll"), driver);
    ASSERT_EQ(ce::LoadLibrary(u"OrlixCamera1.dll"), driver);
    EXPECT_EQ(entryCalls.size(), 1u);
    EXPECT_TRUE(ce::FreeLibrary(driver));
    EXPECT_EQ(entryCalls.size(), 1u);
    EXPECT_TRUE(ce::FreeLibrary(driver));
    ASSERT_EQ(entryCalls.size(), 2u);
    EXPECT_EQ(entryCalls[0], std::pair(driver, ce::DLL_PROCESS_ATTACH));
    EXPECT_EQ(entryCalls[1], std::pair(driver, ce::DLL_PROCESS_DETACH));
    // One free too many.
    EXPECT_FALSE(ce::FreeLibrary(driver));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ce::FreeLibrary(nullptr));
}

TEST_F(LibraryTest, AnEntryThatRefusesFailsTheLoadAndLeavesItUnloaded) {
    // The entry now returns FALSE, which has to undo the load: null handle, count still 0. The
    // module itself stays registered, so the same call succeeds once the entry accepts, and the
    // count is then 1 with nothing left over from the failed attempt.
    refuse = true;
    EXPECT_EQ(ce::LoadLibrary(u"OrlixCamera1.dll"), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DLL_INIT_FAILED);
    EXPECT_EQ(device().modules().LoadCount(driver), 0u);
    refuse = false;
    EXPECT_EQ(ce::LoadLibrary(u"OrlixCamera1.dll"), driver);
    EXPECT_EQ(device().modules().LoadCount(driver), 1u);
}

// Export names are compared with case, unlike module names. An ordinal travels in the name
// argument as a small pointer value made by MAKEINTRESOURCE, so 65 is found through the image's
// ordinal table and 66 is not.
TEST_F(LibraryTest, ExportsAreFoundByNameWithCaseOrByOrdinal) {
    auto init = reinterpret_cast<Init>(ce::GetProcAddress(driver, u"Camera_Init"));
    ASSERT_NE(init, nullptr);
    // The lookup works without a LoadLibrary before it, since the handle comes from registration.
    // The result is 1 because SetUp reset the counter and this is the first call.
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(ce::GetProcAddress(driver, ce::MAKEINTRESOURCE(65)), ce::ToFarProc(&DriverDeinit));

    struct Missing {
        ce::HMODULE module;
        const char16_t* name;
        ce::DWORD error;
    };
    const Missing missing[] = {
        {driver, u"camera_init", ce::ERROR_PROC_NOT_FOUND},
        {driver, u"Camera_Begin", ce::ERROR_PROC_NOT_FOUND},
        {driver, ce::MAKEINTRESOURCE(66), ce::ERROR_PROC_NOT_FOUND},
        {driver, nullptr, ce::ERROR_INVALID_PARAMETER},
        {nullptr, u"Camera_Init", ce::ERROR_INVALID_HANDLE},
        {reinterpret_cast<ce::HMODULE>(0x1234), u"Camera_Init", ce::ERROR_INVALID_HANDLE},
    };
    for (const Missing& m : missing) {
        ce::SetLastError(0);
        EXPECT_EQ(ce::GetProcAddress(m.module, m.name), nullptr);
        EXPECT_EQ(ce::GetLastError(), m.error);
    }
}

// Names of the calls made through RecordingInit. It has to be a global because an export is a bare
// function pointer and cannot carry a reference to the test.
std::vector<std::string> g_recorded;
ce::INT_PTR RecordingInit() {
    g_recorded.push_back("Camera_Init");
    return DriverInit();
}

// Takes the registered image, changes one export and registers it again under the same name. Later
// loads by name get the new module, while a handle from before keeps the exports it had.
TEST_F(LibraryTest, ATestsVariantReplacesTheModuleForLaterLoadsOnly) {
    ce::HMODULE original = ce::LoadLibrary(u"OrlixCamera1.dll");
    g_recorded.clear();

    struct Variant {
        const char* what;
        // Edits the image before it is registered. Each change sets or erases Camera_Init itself,
        // so a row does not depend on what an earlier row did to that export.
        void (*change)(ce::ModuleImage&);
        bool hasInit;
        ce::INT_PTR initResult;
        std::vector<std::string> recorded;
    };
    const Variant variants[] = {
        {"missing export", [](ce::ModuleImage& image) { image.exports.erase("Camera_Init"); }, false, 0, {}},
        {"failing export", [](ce::ModuleImage& image) { image.Export("Camera_Init", &FailingInit); }, true, -1, {}},
        {"call recorder",
         [](ce::ModuleImage& image) { image.Export("Camera_Init", &RecordingInit); },
         true,
         1,
         {"Camera_Init"}},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        // The recorder passes its call on to DriverInit, so its expected result of 1 holds only if
        // the counter starts at 0 in each round.
        g_driverCalls = 0;
        g_recorded.clear();
        // This is an image to work on: the edits below reach the device only through the Register
        // call that follows them.
        auto image = device().modules().Image(u"OrlixCamera1.dll");
        ASSERT_TRUE(image);
        // The variants need no entry. Dropping it keeps the fixture's callback out of these loads,
        // and a module without one loads all the same.
        image->entry = nullptr;
        v.change(*image);
        ce::HMODULE replaced = device().modules().Register(*image);
        ASSERT_EQ(ce::LoadLibrary(u"OrlixCamera1.dll"), replaced);
        auto init = reinterpret_cast<Init>(ce::GetProcAddress(replaced, u"Camera_Init"));
        EXPECT_EQ(init != nullptr, v.hasInit);
        // The export is absent in the first variant, and the check above has already reported any
        // difference from `hasInit`. The guard keeps a null pointer from being called.
        if (init) {
            EXPECT_EQ(init(), v.initResult);
        }
        EXPECT_EQ(g_recorded, v.recorded);
        // The rest of the module came along.
        EXPECT_NE(ce::GetProcAddress(replaced, u"Camera_Deinit"), nullptr);
    }
    // The handle given out before keeps its own exports.
    EXPECT_EQ(ce::GetProcAddress(original, u"Camera_Init"), ce::ToFarProc(&DriverInit));
}

// The result is the number of characters copied, without the terminator. "\Windows\Vaskelo.dll"
// has 20, so size 21 is the smallest that holds it. Size 9 keeps the 8 characters of "\Windows",
// still terminated, and reports the cut only through the last error.
TEST_F(ModulesTest, GetModuleFileNameGivesThePathCutToTheBuffer) {
    ce::HMODULE inWindows = device().modules().Add(u"Vaskelo.dll", {});
    ce::ModuleImage elsewhere;
    elsewhere.name = u"Helper.dll";
    // An image that sets a path reports that one. The other module gives only a name, and its path
    // is then formed under \Windows.
    elsewhere.path = u"\\Storage Card\\Helper.dll";
    ce::HMODULE onCard = device().modules().Register(elsewhere);

    struct Case {
        ce::HMODULE module;
        ce::DWORD size;
        ce::DWORD result;
        std::u16string text;
        ce::DWORD error;
    };
    const Case cases[] = {
        {inWindows, 260, 20, u"\\Windows\\Vaskelo.dll", ce::ERROR_SUCCESS},
        {onCard, 260, 24, u"\\Storage Card\\Helper.dll", ce::ERROR_SUCCESS},
        {inWindows, 21, 20, u"\\Windows\\Vaskelo.dll", ce::ERROR_SUCCESS},
        {inWindows, 9, 8, u"\\Windows", ce::ERROR_INSUFFICIENT_BUFFER},
        {reinterpret_cast<ce::HMODULE>(0x10), 260, 0, u"", ce::ERROR_INVALID_HANDLE},
    };
    // The last error is not reset between rows, and the rows that expect success come first. A
    // success row added after a failing one would depend on the call clearing the error itself.
    for (const Case& c : cases) {
        char16_t buffer[260] = {};
        EXPECT_EQ(ce::GetModuleFileName(c.module, buffer, c.size), c.result) << ce::WideToUtf8(c.text);
        EXPECT_EQ(std::u16string(buffer), c.text);
        EXPECT_EQ(ce::GetLastError(), c.error);
    }
    // Null is the calling thread's process's module: on a thread outside every program, the
    // program module.
    char16_t buffer[260];
    EXPECT_EQ(ce::GetModuleFileName(nullptr, buffer, 260), 0u);
    device().modules().SetProgramModule(inWindows);
    EXPECT_EQ(ce::GetModuleFileName(nullptr, buffer, 260), 20u);
}

// --- resources ---

std::vector<ce::BYTE> Bytes(const std::string& text) { return std::vector<ce::BYTE>(text.begin(), text.end()); }

// Walks the whole chain of find, size, load and lock, and returns the bytes as text. The two
// failure texts separate a resource that was not found from one whose data could not be had, while
// a found resource of no bytes gives an empty string.
std::string Read(ce::HMODULE module, const ce::WCHAR* name, const ce::WCHAR* type) {
    ce::HRSRC found = ce::FindResource(module, name, type);
    if (!found) return "<none>";
    const ce::DWORD size = ce::SizeofResource(module, found);
    const void* data = ce::LockResource(ce::LoadResource(module, found));
    if (!data) return "<unloadable>";
    // The length is passed along because resource bytes have no terminator and may contain zeros.
    return std::string(static_cast<const char*>(data), size);
}

// Provides one module whose resources come from two places, its own list and an attached pack,
// with one id present in both so that precedence can be tested.
class ResourceTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The "#6" entry is a string: its bytes are UTF-16 with the low byte first, so six bytes
        // make the three characters "Cam". It is stored under the string's own id, 2000, which is
        // the id LoadString is later given.
        packBytes = ce::ResourcePack::Build({
            {u"OSDGIFSRC", 1214, Bytes("GIF89a launch strip")},
            {u"OSDGIFSRC", 1221, Bytes("GIF89a from the pack")},
            {u"WAVE", 1024, Bytes("RIFF beep")},
            {u"#6", 2000, {'C', 0, 'a', 0, 'm', 0}},
            {u"#10", 7, Bytes("raw")},
        });
        ce::ModuleImage image;
        image.name = u"Vaskelo.dll";
        image.strings = {{2001, u"Own"}};
        // Type and id also occur in the pack, with other bytes and other case, so reading 1221
        // tells which source was used.
        image.Resource(u"osdgifsrc", 1221, Bytes("GIF89a of the module"));
        image.Resource(u"WAVE", 1020, {});
        image.packs.push_back(ce::ResourcePack::FromBytes(packBytes));
        library = device().modules().Register(image);
    }

    // Kept after SetUp so that a test can write the same bytes to a file and compare both ways of
    // reading a pack.
    std::vector<ce::BYTE> packBytes;
    ce::HMODULE library = nullptr;
};

// Types match without case, and "#1214" or "#10" as text means the same as the number. The errors
// differ by how far the search got: id 1024 under OSDGIFSRC fails on the name, as that type
// exists, while "MIDI" fails on the type.
TEST_F(ResourceTest, ResourcesAreFoundByTypeAndId) {
    struct Case {
        const ce::WCHAR* name;
        const ce::WCHAR* type;
        std::string bytes;
        ce::DWORD error;
    };
    const Case cases[] = {
        {ce::MAKEINTRESOURCE(1214), u"OSDGIFSRC", "GIF89a launch strip", 0},
        {ce::MAKEINTRESOURCE(1214), u"osdGifSrc", "GIF89a launch strip", 0},
        {u"#1214", u"OSDGIFSRC", "GIF89a launch strip", 0},
        // The module's own resource comes before the pack's of the same type and id.
        {ce::MAKEINTRESOURCE(1221), u"OSDGIFSRC", "GIF89a of the module", 0},
        {ce::MAKEINTRESOURCE(1024), u"WAVE", "RIFF beep", 0},
        {ce::MAKEINTRESOURCE(1020), u"WAVE", "", 0},
        {ce::MAKEINTRESOURCE(7), ce::MAKEINTRESOURCE(ce::RT_RCDATA_ID), "raw", 0},
        {ce::MAKEINTRESOURCE(7), u"#10", "raw", 0},
        {ce::MAKEINTRESOURCE(1025), u"WAVE", "<none>", ce::ERROR_RESOURCE_NAME_NOT_FOUND},
        {ce::MAKEINTRESOURCE(1024), u"OSDGIFSRC", "<none>", ce::ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"beep", u"WAVE", "<none>", ce::ERROR_RESOURCE_NAME_NOT_FOUND},
        {ce::MAKEINTRESOURCE(1024), u"MIDI", "<none>", ce::ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ce::SetLastError(0);
        EXPECT_EQ(Read(library, c.name, c.type), c.bytes);
        // A zero means the row makes no claim about the last error, which is why it is not
        // compared after a successful read.
        if (c.error) {
            EXPECT_EQ(ce::GetLastError(), c.error);
        }
    }
}

// Finding the same resource twice, even with the type in other case, gives the same handle, and
// loading it twice gives the same address. Callers may therefore keep both for as long as they use
// the module.
TEST_F(ResourceTest, FoundResourcesStayValidAndBelongToTheirModule) {
    ce::HRSRC found = ce::FindResource(library, ce::MAKEINTRESOURCE(1024), u"WAVE");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ce::FindResource(library, ce::MAKEINTRESOURCE(1024), u"wave"), found);
    const void* data = ce::LoadResource(library, found);
    EXPECT_EQ(ce::LoadResource(library, found), data);
    EXPECT_EQ(ce::LockResource(const_cast<void*>(data)), data);
    EXPECT_EQ(ce::LockResource(nullptr), nullptr);

    // Another module does not know the record.
    ce::HMODULE other = device().modules().Add(u"Vaskelo_Launch.dll", {});
    EXPECT_EQ(ce::SizeofResource(other, found), 0u);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_HANDLE);
    EXPECT_EQ(ce::LoadResource(other, found), nullptr);
    EXPECT_EQ(ce::FindResource(nullptr, ce::MAKEINTRESOURCE(1024), u"WAVE"), nullptr);

    // A resource of no bytes still loads.
    ce::HRSRC empty = ce::FindResource(library, ce::MAKEINTRESOURCE(1020), u"WAVE");
    EXPECT_EQ(ce::SizeofResource(library, empty), 0u);
    // The pointer must not be null even for zero bytes, because null is how a failed load is
    // reported.
    EXPECT_NE(ce::LoadResource(library, empty), nullptr);
}

// Each SetResourceFaults call replaces the faults set before, so naming only `failLock` also lifts
// `failLoad`, and an empty set restores normal reads. The resource is found before any fault is
// set, so the handle itself is good when the load fails.
TEST_F(ResourceTest, InjectedFaultsFailLoadOrLock) {
    ce::HRSRC found = ce::FindResource(library, ce::MAKEINTRESOURCE(1214), u"OSDGIFSRC");
    ASSERT_TRUE(device().modules().SetResourceFaults(library, {.failLoad = true}));
    EXPECT_EQ(ce::LoadResource(library, found), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_RESOURCE_DATA_NOT_FOUND);
    ASSERT_TRUE(device().modules().SetResourceFaults(library, {.failLock = true}));
    EXPECT_EQ(Read(library, ce::MAKEINTRESOURCE(1214), u"OSDGIFSRC"), "<unloadable>");
    ASSERT_TRUE(device().modules().SetResourceFaults(library, {}));
    EXPECT_EQ(Read(library, ce::MAKEINTRESOURCE(1214), u"OSDGIFSRC"), "GIF89a launch strip");
}

// String 2001 stands in the module's own table and 2000 only in the pack. An id in neither place
// gives 0 and a last error, which tells it from a string that is merely empty.
TEST_F(ResourceTest, StringsComeFromTheTableThenFromThePacks) {
    char16_t buffer[16];
    EXPECT_EQ(ce::LoadString(library, 2001, buffer, 16), 3);
    EXPECT_EQ(std::u16string(buffer), u"Own");
    EXPECT_EQ(ce::LoadString(library, 2000, buffer, 16), 3);
    EXPECT_EQ(std::u16string(buffer), u"Cam");
    EXPECT_EQ(ce::LoadString(library, 2002, buffer, 16), 0);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ResourceTest, APackFileReadsLikeCompiledBytes) {
    const auto file = folder() / "Vaskelo.pack";
    // Binary mode matters: a text stream may translate line ends on some platforms, which would
    // change bytes and shift the offsets in the pack. The unnamed stream closes at the end of the
    // statement, so the file is complete before it is read.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(packBytes.data()), static_cast<std::streamsize>(packBytes.size()));
    auto pack = ce::ResourcePack::FromFile(file);
    EXPECT_EQ(pack->count(), 5u);
    auto wave = pack->Find(u"wave", 1024);
    ASSERT_TRUE(wave);
    EXPECT_EQ(std::string(wave->begin(), wave->end()), "RIFF beep");
    EXPECT_TRUE(pack->HasType(ce::MAKEINTRESOURCE(6)));
    EXPECT_FALSE(pack->Find(u"WAVE", 1025));
    EXPECT_THROW(ce::ResourcePack::FromFile(folder() / "missing.pack"), std::runtime_error);
}

// Damages one field at a time in a valid pack. The offsets show the layout: a 12-byte header with
// magic at 0, version at 4 and count at 8, then entries of 16 bytes with the type offset first and
// the id at 4. The second entry's id thus lies at 12 + 16 + 4 = 32, and writing 1214 there repeats
// the first entry's.
TEST_F(ResourceTest, MalformedPacksAreRefused) {
    // Writes the value low byte first, whatever the host's order: 1000 is 0x3E8 and becomes E8 03
    // 00 00.
    auto put32 = [](std::vector<ce::BYTE>& bytes, std::size_t at, ce::DWORD value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<ce::BYTE>(value >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<ce::BYTE>&)> damage;
    };
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }},
        {"version", [&](auto& b) { put32(b, 4, 2); }},
        {"count past the end", [&](auto& b) { put32(b, 8, 1000); }},
        {"data past the end", [&](auto& b) { put32(b, 12 + 12, 0x10000); }},
        {"odd type offset", [&](auto& b) { put32(b, 12, 13); }},
        {"unterminated type", [&](auto& b) { put32(b, 12, static_cast<ce::DWORD>(b.size() - 1)); }},
        {"same type and id twice", [&](auto& b) { put32(b, 12 + 16 + 4, 1214); }},
        {"too short", [](auto& b) { b.resize(10); }},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so a refusal can come only from that row's damage.
        auto bytes = ce::ResourcePack::Build({{u"OSDGIFSRC", 1214, Bytes("a")}, {u"OSDGIFSRC", 1215, Bytes("b")}});
        c.damage(bytes);
        EXPECT_THROW(ce::ResourcePack::FromBytes(bytes), std::runtime_error) << c.what;
    }
}

using MessageBoxAnswerTest = DeviceTest;

// A queued answer is used up by the next box, so later ones are not affected. Without one the
// answerer is asked, and its 0 means no opinion: the box then takes its default button, which is
// the first unless the type names another, as MB_DEFBUTTON2 does to turn Yes into No.
TEST_F(MessageBoxAnswerTest, AnswersComeFromTheQueueTheAnswererOrTheDefaultButton) {
    auto& boxes = device().messageBoxes();
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_YESNO | ce::MB_ICONEXCLAMATION), ce::IDYES);
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_YESNO | ce::MB_DEFBUTTON2), ce::IDNO);
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_RETRYCANCEL), ce::IDRETRY);
    boxes.QueueAnswer(ce::IDCANCEL);
    EXPECT_EQ(ce::MessageBox(nullptr, u"t", u"c", ce::MB_OKCANCEL), ce::IDCANCEL);
    boxes.SetAnswerer([](const ce::MessageBoxRecord& r) { return r.text == u"ask" ? ce::IDNO : 0; });
    EXPECT_EQ(ce::MessageBox(nullptr, u"ask", u"Camera", 52), ce::IDNO);
    EXPECT_EQ(ce::MessageBox(nullptr, u"other", u"Camera", 0), ce::IDOK);

    const auto shown = boxes.Shown();
    // Each of the six calls above left a record, whichever way it was answered. Index 4 is the
    // fifth, the one the answerer decided.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[4].text, u"ask");
    EXPECT_EQ(shown[4].caption, u"Camera");
    EXPECT_EQ(shown[4].type, 52u);
    EXPECT_EQ(shown[4].answer, ce::IDNO);
}

// A device on which no window was made has no active window, and a made-up handle is not taken for
// one.
TEST_F(MessageBoxAnswerTest, APhoneWithoutWindows) {
    EXPECT_FALSE(ce::IsWindow(reinterpret_cast<ce::HWND>(0x1234)));
    EXPECT_EQ(ce::GetActiveWindow(), nullptr);
}

}  // namespace
