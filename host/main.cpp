// phone-sim: boots a device folder and runs the phone, headless from a script or in a window.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/programs.h"
#include "host/run.h"

int main(int argc, char** argv) {
    using namespace phone::host;
    Options options;
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "phone-sim: " << error.what() << std::endl;
        return kExitUsage;
    }
    if (options.action == Options::Action::Help) {
        std::cout << HelpText();
        return 0;
    }
    return Run(options, &RegisterBuiltInPrograms, std::cout, std::cerr, &ShutdownTimeOf);
}
