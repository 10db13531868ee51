// The camera's start on the simulated phone: from its process's start to its message loop
// (the main window answers a sent message), against Hello.exe's start in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/entry.h"
#include "bench/reference_ratio.h"
#include "device/boot.h"
#include "device/hello_program.h"
#include "host/programs.h"
#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

namespace {

// Starts the program and waits until its window takes a sent message; the process handle.
ce::HANDLE StartToLoop(const ce::WCHAR* path, const ce::WCHAR* windowClass) {
    ce::PROCESS_INFORMATION info{};
    if (!ce::CreateProcess(path, u"", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info)) return nullptr;
    ce::CloseHandle(info.hThread);
    for (;;) {
        if (const ce::HWND window = ce::FindWindow(windowClass, nullptr)) {
            ce::SendMessage(window, ce::WM_NULL, 0, 0);
            return info.hProcess;
        }
        if (ce::WaitForSingleObject(info.hProcess, 1) == ce::WAIT_OBJECT_0) return info.hProcess;
    }
}

void Close(ce::HANDLE process, const ce::WCHAR* windowClass, ce::UINT message, ce::WPARAM wParam) {
    if (const ce::HWND window = ce::FindWindow(windowClass, nullptr)) ce::PostMessage(window, message, wParam, 0);
    ce::WaitForSingleObject(process, ce::INFINITE);
    ce::CloseHandle(process);
}

void BM_CameraStartToMessageLoop(benchmark::State& state) {
    ce::test::TempFolder folder{"camera-bench"};
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, folder.path()});
    phone::BootDevice(device, phone::DeviceSettings{}, &phone::host::RegisterBuiltInPrograms);
    const double helloNs = bench::BestNanoseconds(3, 5, [](int) {
        const ce::HANDLE hello = StartToLoop(phone::kHelloPath, phone::kHelloClass);
        Close(hello, phone::kHelloClass, ce::WM_KEYDOWN, ce::VK_TBACK);
    });
    bench::Clock::duration spent{};
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        const ce::HANDLE camera = StartToLoop(camera::kCameraPath, camera::kMainClass);
        spent += bench::Clock::now() - start;
        state.PauseTiming();
        Close(camera, camera::kMainClass, ce::WM_CLOSE, 0);
        state.ResumeTiming();
    }
    bench::ReportRatio(state, "x_hello_start_and_close", spent, helloNs);
}
BENCHMARK(BM_CameraStartToMessageLoop)->Unit(benchmark::kMillisecond);

}  // namespace
