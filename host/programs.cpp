#include "host/programs.h"

#include "firstrun/firstrun.h"
#include "tests/phone/hello_program.h"

namespace phone::host {

void RegisterBuiltInPrograms(ce::Processes& processes) {
    RegisterFirstrun(processes);
    RegisterHelloProgram(processes);
}

}  // namespace phone::host
