// make-pack FOLDER PACK: builds a resource pack from a folder. Each subfolder is a resource type
// (its name, "#<decimal>" for an integer type) and each file in it one resource, whose name up to
// the first dot is its decimal id: FOLDER/OSDGIFSRC/1214.gif, FOLDER/#6/2000.txt (strings are
// UTF-16LE). Anything else in the folder is an error; the pack is written whole or not at all.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/device/host_file.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

std::vector<ce::BYTE> ReadFile(const fs::path& file) {
    const std::optional<std::string> text = ce::ReadHostFile(file);
    if (!text) throw std::runtime_error(file.string() + ": cannot read");
    return std::vector<ce::BYTE>(text->begin(), text->end());
}

ce::UINT IdOf(const fs::path& file) {
    const std::string name = file.filename().string();
    const std::string digits = name.substr(0, name.find('.'));
    ce::UINT id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || id > 0xFFFF) {
        throw std::runtime_error(file.string() + ": the name must start with a decimal id up to 65535");
    }
    return id;
}

std::vector<ce::ResourcePack::Entry> ReadFolder(const fs::path& folder) {
    if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + ": not a folder");
    std::vector<fs::path> types;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_directory()) throw std::runtime_error(entry.path().string() + ": not in a type's folder");
        types.push_back(entry.path());
    }
    std::sort(types.begin(), types.end());
    std::vector<ce::ResourcePack::Entry> entries;
    for (const fs::path& type : types) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(type)) {
            if (!entry.is_regular_file()) throw std::runtime_error(entry.path().string() + ": not a file");
            files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            entries.push_back({ce::Utf8ToWide(type.filename().string()), IdOf(file), ReadFile(file)});
        }
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make-pack FOLDER PACK\n", stderr);
        return 2;
    }
    try {
        const std::vector<ce::BYTE> bytes = ce::ResourcePack::Build(ReadFolder(argv[1]));
        // The reader's own checks: a type and id twice (the types compare without case), sizes.
        ce::ResourcePack::FromBytes(bytes);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (const std::error_code error = ce::WriteHostFileSafely(argv[2], text)) {
            throw std::runtime_error(std::string(argv[2]) + ": cannot write: " + error.message());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-pack: %s\n", error.what());
        return 1;
    }
    return 0;
}
