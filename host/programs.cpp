#include "host/programs.h"

#include "firstrun/firstrun.h"

#include "platform/process/processes.h"

namespace phone::host {

void RegisterBuiltInPrograms(ce::Processes& processes) { RegisterFirstrun(processes); }

}  // namespace phone::host
