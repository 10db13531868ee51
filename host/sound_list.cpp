/*
 * Turns the device's record of played sounds into text, one line a sound. The record is read
 * first, and candidate names are gathered only when it holds something: WAVE resources of the main
 * resource library, then .wav files found under the host directory behind the phone's root. Each
 * sound is matched to a candidate by comparing raw sample bytes, so only the audio data links a
 * sound to its name.
 */
#include "host/sound_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "device/resource_libraries.h"
#include "platform/files/files_service.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/sound.h"
#include "platform/sound/sound_service.h"

namespace phone::host {

namespace {

namespace fs = std::filesystem;

using Samples = std::vector<ce::BYTE>;

// Copies the samples out, so the result outlives the image it was parsed from; KnownSounds drops
// each file's bytes right after this call.
std::optional<Samples> SamplesOf(std::span<const ce::BYTE> image) {
    const auto wave = ce::ParseWave(image);
    if (!wave) return std::nullopt;
    return Samples(wave->samples.begin(), wave->samples.end());
}

// What a played sound can be named by: the library's sounds, then the phone's .wav files.
std::vector<std::pair<std::string, Samples>> KnownSounds(ce::Device& device) {
    std::vector<std::pair<std::string, Samples>> known;
    const std::u16string library = MainResourceLibraryName();
    if (const auto image = device.modules().Image(library.c_str())) {
        for (const auto& pack : image->packs) {
            for (const auto& entry : pack->Entries()) {
                std::u16string type = entry.type;
                // Folds ASCII letters only, so a type stored as "Wave" or "wave" still matches
                // below.
                for (char16_t& c : type) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
                if (type != u"WAVE") continue;
                if (auto samples = SamplesOf(entry.data)) known.emplace_back(std::to_string(entry.id), std::move(*samples));
            }
        }
    }
    const fs::path root = device.files().HostPath(u"\\");
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error)) return known;
    // A failed step ends the walk without throwing, and the names found so far are kept.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension != ".wav" || !it->is_regular_file(error)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const Samples bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto samples = SamplesOf(bytes);
        if (!samples) continue;
        // A file at root/Music/a.wav becomes \Music\a.wav, the form the phone uses.
        std::string path = "\\" + fs::relative(it->path(), root, error).generic_string();
        std::replace(path.begin(), path.end(), '/', '\\');
        known.emplace_back("\"" + path + "\"", std::move(*samples));
    }
    return known;
}

}  // namespace

std::string SoundList(ce::Device& device) {
    const std::vector<ce::PlayedSound> played = device.sound().Played();
    if (played.empty()) return {};
    const auto known = KnownSounds(device);
    ce::Clock& clock = device.clock();
    // Ticks count from the device clock's zero plus the phone's uptime at boot.
    const ce::DWORD tickBase = clock.GetTickCount() - static_cast<ce::DWORD>(clock.Now());
    std::string list;
    for (const ce::PlayedSound& sound : played) {
        // The first match wins, so a library id is preferred to a file with the same samples.
        const auto match = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.second == sound.data; });
        // At least 1, since a format with no byte rate would otherwise divide by zero. At 22050
        // bytes a second, 44100 played bytes give 2000 ms.
        const ce::DWORD rate = std::max<ce::DWORD>(sound.format.nAvgBytesPerSec, 1);
        list += (match == known.end() ? std::string("?") : match->first) + " " +
                std::to_string(static_cast<ce::DWORD>(tickBase + sound.started)) + " " +
                std::to_string(sound.playedBytes * 1000 / rate) + "\n";
    }
    return list;
}

}  // namespace phone::host
