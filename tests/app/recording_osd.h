// A main set's manager for tests: it records every command it is sent (texts as UTF-8) and the
// frame and shown state each control was last given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "platform/text.h"

namespace camera::test {

class RecordingOsd : public CZuOSDManager {
public:
    struct Sent {
        int id;
        int command;
        int a;
        std::intptr_t b;
        std::string text;
    };
    int SendCommand(int id, int command, int a, std::intptr_t b) override {
        std::string text;
        if (command == kOsdCmdSetText && b) text = ce::WideToUtf8(reinterpret_cast<const ce::WCHAR*>(b));
        sent.push_back({id, command, a, b, text});
        if (command == kOsdCmdSetFrame) frames[id] = static_cast<int>(b);
        if (command == kOsdCmdShow) shown[id] = a != 0;
        return 0;
    }
    std::vector<Sent> sent;
    std::map<int, int> frames;
    std::map<int, bool> shown;
};

}  // namespace camera::test
