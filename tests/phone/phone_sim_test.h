// A phone-sim run of a script on a device folder of the test's own (device_, below root_), with
// what the run printed, its log lines and its screenshots.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/programs.h"
#include "host/run.h"
#include "tests/support/png_picture.h"
#include "tests/support/temp_folder.h"

namespace phone {

class PhoneSimTest : public ::testing::Test {
protected:
    explicit PhoneSimTest(const char* folderName) : temp_{folderName} {}

    // phone-sim run's exit code. The device folder is kept from run to run.
    int RunScript(const std::string& script, std::vector<std::filesystem::path> scene = {},
                  const std::function<void(ce::Processes&)>& registerPrograms = &host::RegisterBuiltInPrograms) {
        std::ofstream(root_ / "s.txt", std::ios::binary) << script;
        host::Options options;
        options.action = host::Options::Action::Run;
        options.device = device_;
        options.script = root_ / "s.txt";
        options.scene = std::move(scene);
        out_.str("");
        err_.str("");
        return host::Run(options, registerPrograms, out_, err_, &host::ShutdownTimeOf);
    }
    ce::test::PngPicture Screenshot(const char* name) {
        ce::test::PngPicture picture;
        EXPECT_TRUE(ce::test::ReadPng(device_ / name, picture)) << name;
        return picture;
    }
    bool Logged(const std::string& text) const { return err_.str().find(text) != std::string::npos; }
    // The photos under the phone's documents folder, wherever the device keeps it, by path.
    std::vector<std::filesystem::path> DocumentPhotos() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(device_)) {
            const std::string text = entry.path().generic_string();
            if (entry.is_regular_file() && entry.path().extension() == ".jpg" &&
                text.find("/My Documents/") != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    ce::test::TempFolder temp_;
    const std::filesystem::path root_ = temp_.path();
    const std::filesystem::path device_ = root_ / "device";
    std::ostringstream out_;
    std::ostringstream err_;
};

}  // namespace phone
