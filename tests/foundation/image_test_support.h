// Shared by the stream, image and GIF tests: a phone with the library set up, what a call
// raised, and failing one nothrow allocation on purpose.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>

#include <gtest/gtest.h>

#include "app/camera_strings.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "tests/support/device_fixture.h"

namespace image_test {

// A raise as the tests compare it: the id and the first three location numbers.
struct Raised {
    DWORD id = 0;
    std::array<DWORD, 3> at{};

    bool operator==(const Raised& other) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Raised& r) {
    if (r.id == 0) return out << "nothing raised";
    return out << r.id << " (" << r.at[0] << ", " << r.at[1] << ", " << r.at[2] << ")";
}

inline constexpr Raised kNothing{};

// What body raised, or kNothing.
template <class Body>
Raised RaisedBy(Body&& body) {
    Raised raised;
    CamTry(std::forward<Body>(body), [&](CamException* e) {
        raised.id = e->GetMessageId();
        raised.at = {e->m_nNumber[0], e->m_nNumber[1], e->m_nNumber[2]};
    });
    return raised;
}

class LibTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ce::HMODULE module = device().modules().Add(u"Camera.exe", camera::CameraStringTable());
        device().modules().SetProgramModule(module);
        CamLibReset();
        CamLibInit(module, module, 0);
    }
    void TearDown() override {
        CamLibReset();
        DeviceTest::TearDown();
    }
};

// The n-th operator new (std::nothrow) from now on this thread returns null (n = 0: the next
// one); -1 disarms. The test binary replaces the nothrow forms of operator new for this.
void FailNothrowAllocation(int n);
// Nothrow allocations made on this thread since the last FailNothrowAllocation.
int NothrowAllocations();

}  // namespace image_test
