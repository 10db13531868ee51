#include "foundation/cam_lib.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "foundation/cam_exception.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;

constexpr ce::UINT kFirstCaption = 35001;

// What each instance saw; written by its main thread, read once it has ended.
struct Seen {
    DWORD slotAtInit = CamLibGlobals::kNoTlsSlot;
    DWORD slotAtEnd = CamLibGlobals::kNoTlsSlot;
    ce::HINSTANCE resources = nullptr;
    std::string caption;
    DWORD caught = 0;
};

struct Scenario {
    std::array<Seen, 2> seen;
    std::array<ce::HANDLE, 2> initialised{};
    std::array<ce::HANDLE, 2> proceed{};
};
Scenario* g_scenario = nullptr;

// A program on the foundation: its caption id on the command line, then a raise it handles
// itself once the test lets it go on.
int CameraEntry(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR commandLine, int) {
    const auto captionId = static_cast<ce::UINT>(std::stoul(ce::WideToUtf8(commandLine)));
    const std::size_t me = captionId - kFirstCaption;
    Seen& seen = g_scenario->seen[me];
    seen.slotAtInit = CamLibInit(instance, instance, captionId);
    ce::SetEvent(g_scenario->initialised[me]);
    ce::WaitForSingleObject(g_scenario->proceed[me], ce::INFINITE);

    seen.slotAtEnd = CamLib().tlsSlot;
    seen.resources = CamLib().resources;
    seen.caption = ce::WideToUtf8(CamLib().caption);
    // A raise needs this instance's own slot: with another's it would find no handler.
    if (seen.slotAtEnd != seen.slotAtInit) return 1;
    CamTry([] { CamThrowNew(ERR_CAM_FILE_IO); }, [&](CamException* e) { seen.caught = e->GetMessageId(); });
    return 0;
}

class CamLibTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        for (auto* events : {&scenario_.initialised, &scenario_.proceed}) {
            for (ce::HANDLE& event : *events) event = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
        }
        g_scenario = &scenario_;
    }
    void TearDown() override {
        for (ce::HANDLE event : scenario_.proceed) ce::SetEvent(event);
        for (ce::HANDLE process : started_) {
            ce::WaitForSingleObject(process, ce::INFINITE);
            ce::CloseHandle(process);
        }
        for (auto* events : {&scenario_.initialised, &scenario_.proceed}) {
            for (ce::HANDLE event : *events) ce::CloseHandle(event);
        }
        g_scenario = nullptr;
        DeviceTest::TearDown();
    }

    ce::HANDLE Start(const char16_t* commandLine) {
        ce::PROCESS_INFORMATION info{};
        EXPECT_TRUE(ce::CreateProcess(u"\\Windows\\Camera.exe", commandLine, nullptr, nullptr, ce::FALSE, 0, nullptr,
                                      nullptr, nullptr, &info));
        ce::CloseHandle(info.hThread);
        started_.push_back(info.hProcess);
        return info.hProcess;
    }
    static DWORD Finish(ce::HANDLE process) {
        EXPECT_EQ(ce::WaitForSingleObject(process, ce::INFINITE), ce::WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(ce::GetExitCodeProcess(process, &code));
        return code;
    }

    Scenario scenario_;
    std::vector<ce::HANDLE> started_;
};

// Two camera instances in one phone: the second one's start and end leave the first one's
// caption, resources and handler slot as they were.
TEST_F(CamLibTest, TwoInstancesKeepTheirOwnLibraryState) {
    ce::ModuleImage image;
    image.strings = {{kFirstCaption, u"First camera"}, {kFirstCaption + 1, u"Second camera"}};
    const ce::HMODULE module = device().processes().Register(u"\\Windows\\Camera.exe", CameraEntry, image);

    const ce::HANDLE first = Start(u"35001");
    ASSERT_EQ(ce::WaitForSingleObject(scenario_.initialised[0], ce::INFINITE), ce::WAIT_OBJECT_0);
    const ce::HANDLE second = Start(u"35002");
    ASSERT_EQ(ce::WaitForSingleObject(scenario_.initialised[1], ce::INFINITE), ce::WAIT_OBJECT_0);
    ce::SetEvent(scenario_.proceed[1]);
    EXPECT_EQ(Finish(second), 0u);
    ce::SetEvent(scenario_.proceed[0]);
    EXPECT_EQ(Finish(first), 0u);

    const Seen& a = scenario_.seen[0];
    const Seen& b = scenario_.seen[1];
    EXPECT_NE(a.slotAtInit, CamLibGlobals::kNoTlsSlot);
    EXPECT_NE(a.slotAtInit, b.slotAtInit);
    EXPECT_EQ(a.slotAtEnd, a.slotAtInit);
    EXPECT_EQ(a.caption, "First camera");
    EXPECT_EQ(b.caption, "Second camera");
    EXPECT_EQ(a.resources, module);
    EXPECT_EQ(a.caught, ERR_CAM_FILE_IO);
    EXPECT_EQ(b.caught, ERR_CAM_FILE_IO);

    // Each slot went with its process; the test's own state was never touched.
    for (DWORD slot : {a.slotAtInit, b.slotAtInit}) {
        EXPECT_FALSE(ce::TlsSetValue(slot, &scenario_)) << slot;
        EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(CamLib().tlsSlot, CamLibGlobals::kNoTlsSlot);
    EXPECT_EQ(CamLib().caption[0], 0);
}

}  // namespace
