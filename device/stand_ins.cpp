#include "device/stand_ins.h"

#include <mutex>

#include "platform/debug.h"
#include "platform/device/device.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/process/processes.h"

namespace phone {

namespace {

// The device's record of the starts, shared by every stand-in.
struct StandInRecord {
    std::mutex mutex;
    std::vector<StandInStart> starts;
};

int StandInMain(ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR commandLine, int) {
    const StandInStart start{ce::CurrentProcess().path(), commandLine ? commandLine : u""};
    ce::OutputDebugString(ce::Format(u"%s started: %s\n", start.path.c_str(), start.commandLine.c_str()).c_str());
    auto& record = ce::Device::Current().Extension<StandInRecord>();
    std::lock_guard lock(record.mutex);
    record.starts.push_back(start);
    return 0;
}

}  // namespace

void RegisterStandIn(ce::Device& device, const ce::WCHAR* path) { device.processes().Register(path, &StandInMain); }

std::vector<StandInStart> StandInStarts(ce::Device& device) {
    auto& record = device.Extension<StandInRecord>();
    std::lock_guard lock(record.mutex);
    return record.starts;
}

}  // namespace phone
