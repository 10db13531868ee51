#include "host/programs.h"

#include "app/entry.h"
#include "firstrun/firstrun.h"
#include "platform/process/processes.h"
#include "platform/text.h"

namespace phone::host {

void RegisterBuiltInPrograms(ce::Processes& processes) {
    RegisterFirstrun(processes);
    camera::RegisterCamera(processes);
}

ce::DWORD ShutdownTimeOf(const std::u16string& path) {
    return ce::EqualNoCase(path, camera::kCameraPath) ? camera::kCameraShutdownMs : 0;
}

}  // namespace phone::host
