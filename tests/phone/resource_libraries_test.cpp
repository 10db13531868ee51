// The camera's resource libraries on the booted phone: every picture and sound the camera asks
// for, in the library it asks, in the form it relies on; the name of the main one from the
// registry; a variant without a resource.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/resource_libraries.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/phone/factory_device.h"
#include "tests/support/device_fixture.h"
#include "tests/support/gif_fixtures.h"

namespace phone {
namespace {

using gif_fixtures::Bytes;

constexpr const ce::WCHAR* kPicture = u"OSDGIFSRC";
constexpr const ce::WCHAR* kSound = u"WAVE";

struct ExpectedPicture {
    const ce::WCHAR* library;
    ce::UINT id;
    int frames;
    int width, height;  // of one frame
    bool pressable;     // the second half of the strip is the first half pressed
};

// What the camera's sets, panels, message box and animation ask for.
const ExpectedPicture kPictures[] = {
    {kMainResourceLibrary, 1200, 2, 84, 84, true},     // exit
    {kMainResourceLibrary, 1201, 10, 154, 103, true},  // white balance, five states
    {kMainResourceLibrary, 1206, 2, 95, 95, true},     // review: send
    {kMainResourceLibrary, 1207, 2, 154, 103, true},   // control-panel cell: settings
    {kMainResourceLibrary, 1210, 16, 154, 103, true},  // capture size, eight states
    {kMainResourceLibrary, 1214, 10, 304, 247, false},  // launch picture, a frame a capture kind
    {kMainResourceLibrary, 1224, 2, 95, 95, true},     // review: to a contact
    {kMainResourceLibrary, 1228, 2, 95, 95, true},     // review: accept
    {kMainResourceLibrary, 1250, 6, 154, 103, true},   // camera, three states
    {kMainResourceLibrary, 1251, 6, 154, 103, true},   // self-timer, three states
    {kMainResourceLibrary, 1292, 2, 154, 103, true},   // exposure
    {kMainResourceLibrary, 1294, 1, 40, 40, false},    // combo arrow, list closed
    {kMainResourceLibrary, 1296, 1, 40, 40, false},    // combo arrow, list open
    {kMainResourceLibrary, 1301, 1, 490, 272, false},  // control panel frame
    {kMainResourceLibrary, 1302, 2, 64, 64, true},  // exposure step
    {kMainResourceLibrary, 1303, 2, 200, 80, true},  // box and menu button
    {kMainResourceLibrary, 1304, 1, 540, 200, false},  // drop-down list
    {kMainResourceLibrary, 1305, 1, 40, 40, false},  // focus mark
    {kMainResourceLibrary, 1306, 2, 64, 64, true},  // brightness down
    {kMainResourceLibrary, 1307, 2, 64, 64, true},  // brightness up
    {kMainResourceLibrary, 1308, 2, 95, 95, true},  // switch camera
    {kMainResourceLibrary, 1309, 4, 95, 95, true},  // exposure panel, two states
    {kMainResourceLibrary, 1310, 2, 95, 95, true},  // album
    {kMainResourceLibrary, 1311, 4, 95, 95, true},  // capture-mode panel, two states
    {kMainResourceLibrary, 1312, 2, 95, 95, true},  // next template
    {kMainResourceLibrary, 1313, 2, 95, 95, true},  // finish
    {kMainResourceLibrary, 1314, 6, 95, 95, true},  // self-timer, three states
    {kMainResourceLibrary, 1315, 2, 40, 40, false},  // recording, dim and lit
    {kMainResourceLibrary, 1316, 2, 95, 95, true},  // review: back to the camera
    {kMainResourceLibrary, 1317, 2, 95, 95, true},  // review: delete
    {kMainResourceLibrary, 1318, 2, 95, 95, true},  // review: view
    {kMainResourceLibrary, 1319, 2, 95, 95, true},  // review: play
    {kMainResourceLibrary, 1320, 2, 95, 95, true},  // request: cancel
    {kMainResourceLibrary, 1321, 2, 64, 64, true},  // zoom in
    {kMainResourceLibrary, 1323, 2, 64, 64, true},  // zoom out
    {kMainResourceLibrary, 1324, 1, 40, 40, false},  // chosen row
    {kMainResourceLibrary, 1325, 2, 80, 80, true},  // previous
    {kMainResourceLibrary, 1326, 2, 80, 80, true},  // next
    {kMainResourceLibrary, 1327, 2, 48, 48, false},  // GPS, two states
    {kMainResourceLibrary, 1328, 2, 160, 120, false},  // focus, two states
    {kMainResourceLibrary, 1329, 1, 64, 40, false},  // recording without sound
    {kMainResourceLibrary, 1330, 2, 95, 95, true},  // live video share
    {kMainResourceLibrary, 1331, 2, 40, 40, false},  // check box, two states
    {kMainResourceLibrary, 1332, 2, 48, 48, false},  // uploading, two states
    {kMainResourceLibrary, 1333, 2, 48, 48, false},  // upload result, two states
    {kMainResourceLibrary, 1334, 1, 300, 20, false},  // recording time bar
    {kMainResourceLibrary, 1335, 2, 160, 95, true},  // show the controls
    {kMainResourceLibrary, 1336, 2, 160, 95, true},  // hide the controls
    {kMainResourceLibrary, 1337, 1, 400, 40, false},  // slider track
    {kMainResourceLibrary, 1338, 1, 300, 120, false},  // about
    {kMainResourceLibrary, 1339, 2, 64, 64, true},  // row up
    {kMainResourceLibrary, 1340, 2, 64, 64, true},  // row down
    {kMainResourceLibrary, 1535, 2, 154, 103, true},   // capture-mode cells 1535 to 1544
    {kMainResourceLibrary, 1536, 2, 154, 103, true},
    {kMainResourceLibrary, 1537, 2, 154, 103, true},
    {kMainResourceLibrary, 1538, 2, 154, 103, true},
    {kMainResourceLibrary, 1539, 2, 154, 103, true},
    {kMainResourceLibrary, 1540, 2, 154, 103, true},
    {kMainResourceLibrary, 1541, 2, 154, 103, true},
    {kMainResourceLibrary, 1542, 2, 154, 103, true},
    {kMainResourceLibrary, 1543, 2, 154, 103, true},
    {kMainResourceLibrary, 1544, 2, 154, 103, true},
    {kMainResourceLibrary, 1545, 2, 154, 103, true},  // next page
    {kMainResourceLibrary, 1546, 2, 154, 103, true},  // previous page
    {kMainResourceLibrary, 1554, 2, 95, 95, true},  // review: share a clip
    {kMainResourceLibrary, 1555, 2, 95, 95, true},  // review: sharing unavailable
    {kMainResourceLibrary, 1560, 2, 131, 92, true},   // shutter
    {kLaunchResourceLibrary, 1214, 10, 304, 247, false},
    {kLaunchResourceLibrary, 1560, 2, 131, 92, true},
    {kStartupResourceLibrary, 1262, 1, 250, 220, false},  // the ten animation frames
    {kStartupResourceLibrary, 1263, 1, 250, 220, false},
    {kStartupResourceLibrary, 1264, 1, 250, 220, false},
    {kStartupResourceLibrary, 1265, 1, 250, 220, false},
    {kStartupResourceLibrary, 1266, 1, 250, 220, false},
    {kStartupResourceLibrary, 1267, 1, 250, 220, false},
    {kStartupResourceLibrary, 1268, 1, 250, 220, false},
    {kStartupResourceLibrary, 1269, 1, 250, 220, false},
    {kStartupResourceLibrary, 1270, 1, 250, 220, false},
    {kStartupResourceLibrary, 1271, 1, 250, 220, false},
};
constexpr ce::UINT kTemplate = 1221;
constexpr ce::UINT kFirstSound = 1020, kLastSound = 1027;

std::string U8(std::u16string_view text) { return ce::WideToUtf8(text); }

int Rgb565(gif_fixtures::Rgb c) { return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3; }

// The resource as the camera reads it: FindResource, SizeofResource, LoadResource, LockResource.
std::optional<Bytes> ReadResource(ce::HMODULE module, ce::UINT id, const ce::WCHAR* type) {
    const ce::HRSRC found = ce::FindResource(module, ce::MAKEINTRESOURCE(id), type);
    if (!found) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(ce::LockResource(ce::LoadResource(module, found)));
    if (!data) return std::nullopt;
    return Bytes(data, data + ce::SizeofResource(module, found));
}

class ResourceLibrariesTest : public test::FactoryDeviceTest {
protected:
    void SetUp() override {
        test::FactoryDeviceTest::SetUp();
        Boot();
    }
    // The resources of a library by type and id, from its registration.
    std::set<std::pair<std::u16string, ce::UINT>> Contents(const ce::WCHAR* name) {
        std::set<std::pair<std::u16string, ce::UINT>> contents;
        const std::optional<ce::ModuleImage> image = device().modules().Image(name);
        if (!image) return contents;
        for (const auto& pack : image->packs)
            for (const auto& entry : pack->Entries()) contents.emplace(entry.type, entry.id);
        return contents;
    }
};

TEST_F(ResourceLibrariesTest, EachLibraryHoldsWhatTheCameraAsksOfIt) {
    std::map<std::u16string, std::set<std::pair<std::u16string, ce::UINT>>> expected;
    for (const ExpectedPicture& p : kPictures) expected[p.library].emplace(kPicture, p.id);
    expected[kMainResourceLibrary].emplace(kPicture, kTemplate);
    for (ce::UINT id = kFirstSound; id <= kLastSound; ++id) expected[kMainResourceLibrary].emplace(kSound, id);
    ASSERT_EQ(expected.size(), 3u);
    for (const auto& [library, contents] : expected) EXPECT_EQ(Contents(library.c_str()), contents) << U8(library);
}

// Each strip decodes with giflib into equal frames with one transparent entry, every frame drawn
// with something, no drawn pixel in the key colour or in the transparent entry's colour, and a
// pressed frame that looks unlike its normal one.
TEST_F(ResourceLibrariesTest, PicturesAreStripsOfEqualFramesWithOneTransparentEntry) {
    for (const ExpectedPicture& p : kPictures) {
        SCOPED_TRACE(U8(p.library) + " " + std::to_string(p.id));
        const ce::HMODULE module = ce::LoadLibrary(p.library);
        ASSERT_NE(module, nullptr);
        const std::optional<Bytes> bytes = ReadResource(module, p.id, kPicture);
        ce::FreeLibrary(module);
        ASSERT_TRUE(bytes);
        const gif_fixtures::Oracle gif = gif_fixtures::SlurpWithGiflib(*bytes);
        ASSERT_TRUE(gif.ok);
        ASSERT_EQ(gif.images.size(), 1u);
        const gif_fixtures::OracleImage& image = gif.images[0];
        EXPECT_EQ(gif.width % p.frames, 0);
        EXPECT_EQ(gif.width, p.width * p.frames);
        EXPECT_EQ(gif.height, p.height);
        ASSERT_EQ(image.width, gif.width);
        ASSERT_EQ(image.height, gif.height);
        ASSERT_TRUE(image.hasControl);
        const int transparent = image.control.TransparentColor;
        const gif_fixtures::Palette& palette = image.local.empty() ? gif.global : image.local;
        ASSERT_GE(transparent, 0);
        ASSERT_LT(transparent, static_cast<int>(palette.size()));

        std::vector<int> drawn(p.frames, 0);
        std::set<int> keyed;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int index = image.raster[static_cast<std::size_t>(y) * image.width + x];
                if (index == transparent) continue;
                ++drawn[x / p.width];
                const int colour = Rgb565(palette[index]);
                if (colour == 0x0040 || colour == Rgb565(palette[transparent])) keyed.insert(index);
            }
        }
        EXPECT_TRUE(keyed.empty()) << "palette entries drawn in the key or transparent colour: " << keyed.size();
        for (int f = 0; f < p.frames; ++f) EXPECT_GT(drawn[f], p.width * p.height / 4) << "frame " << f;

        if (!p.pressable) continue;
        const int half = p.frames / 2;
        for (int f = 0; f < half; ++f) {
            int differing = 0;
            for (int y = 0; y < p.height; ++y) {
                for (int x = 0; x < p.width; ++x) {
                    const auto at = [&](int frame) {
                        return palette[image.raster[static_cast<std::size_t>(y) * image.width + frame * p.width + x]];
                    };
                    differing += !(at(f) == at(f + half));
                }
            }
            EXPECT_GT(differing, p.width * p.height / 3) << "frame " << f << " and its pressed frame";
        }
    }
}

// States of one strip are told apart: no two normal frames are the same picture.
TEST_F(ResourceLibrariesTest, StatesOfAStripDiffer) {
    for (const ExpectedPicture& p : kPictures) {
        const int states = p.pressable ? p.frames / 2 : p.frames;
        if (states < 2) continue;
        SCOPED_TRACE(std::to_string(p.id));
        const std::optional<Bytes> bytes = ReadResource(ce::LoadLibrary(p.library), p.id, kPicture);
        ASSERT_TRUE(bytes);
        const gif_fixtures::Oracle gif = gif_fixtures::SlurpWithGiflib(*bytes);
        ASSERT_EQ(gif.images.size(), 1u);
        // As strings: GCC 12 at -O3 sees a bogus overread in comparing byte vectors.
        std::set<std::string> frames;
        for (int f = 0; f < states; ++f) {
            Bytes frame;
            for (int y = 0; y < p.height; ++y) {
                const auto row = gif.images[0].raster.begin() + static_cast<std::ptrdiff_t>(y) * gif.width + f * p.width;
                frame.insert(frame.end(), row, row + p.width);
            }
            frames.emplace(frame.begin(), frame.end());
        }
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(states));
    }
}

// The built-in picture-theme template, in the form the camera accepts of a template file.
TEST_F(ResourceLibrariesTest, TheBuiltInTemplateIsAUsableTemplate) {
    const std::optional<Bytes> bytes = ReadResource(ce::LoadLibrary(kMainResourceLibrary), kTemplate, kPicture);
    ASSERT_TRUE(bytes);
    const gif_fixtures::Oracle gif = gif_fixtures::SlurpWithGiflib(*bytes);
    ASSERT_TRUE(gif.ok);
    ASSERT_GE(gif.images.size(), 3u);
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
    const gif_fixtures::OracleImage& area = gif.images[1];
    EXPECT_EQ(area.width * area.height, 640 * 480);
    for (std::size_t i = 2; i < gif.images.size(); ++i) {
        const gif_fixtures::OracleImage& hole = gif.images[i];
        EXPECT_GE(hole.left, area.left);
        EXPECT_GE(hole.top, area.top);
        EXPECT_LE(hole.left + hole.width, area.left + area.width);
        EXPECT_LE(hole.top + hole.height, area.top + area.height);
        // The photo shows somewhere in the hole, and the picture around its edge.
        EXPECT_NE(std::count(hole.raster.begin(), hole.raster.end(), 0), 0);
        EXPECT_EQ(hole.raster.front(), 255);
    }
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// The sound routine takes the format from the 44-byte header and plays the rest as samples.
TEST_F(ResourceLibrariesTest, SoundsArePlainPcmWaves) {
    const ce::HMODULE module = ce::LoadLibrary(kMainResourceLibrary);
    for (ce::UINT id = kFirstSound; id <= kLastSound; ++id) {
        SCOPED_TRACE(id);
        const std::optional<Bytes> wav = ReadResource(module, id, kSound);
        ASSERT_TRUE(wav);
        ASSERT_GT(wav->size(), 44u);
        EXPECT_EQ(std::string(wav->begin(), wav->begin() + 4), "RIFF");
        EXPECT_EQ(U32(*wav, 4), wav->size() - 8);
        EXPECT_EQ(std::string(wav->begin() + 8, wav->begin() + 16), "WAVEfmt ");
        EXPECT_EQ(U32(*wav, 16), 16u);
        EXPECT_EQ(U16(*wav, 20), 1);  // PCM
        const std::uint16_t channels = U16(*wav, 22), bits = U16(*wav, 34), align = U16(*wav, 32);
        const std::uint32_t rate = U32(*wav, 24);
        EXPECT_EQ(align, channels * bits / 8);
        EXPECT_EQ(U32(*wav, 28), rate * align);
        EXPECT_EQ(std::string(wav->begin() + 36, wav->begin() + 40), "data");
        EXPECT_EQ(U32(*wav, 40), wav->size() - 44);
        // Short: between 20 ms and a second, and not silent.
        const double seconds = static_cast<double>(wav->size() - 44) / (rate * align);
        EXPECT_GT(seconds, 0.02);
        EXPECT_LT(seconds, 1.0);
        int loudest = 0;
        for (std::size_t at = 44; at + 1 < wav->size(); at += 2)
            loudest = std::max(loudest, std::abs(static_cast<int>(static_cast<std::int16_t>(U16(*wav, at)))));
        EXPECT_GT(loudest, 8000);
    }
}

TEST_F(ResourceLibrariesTest, AVariantLacksOnlyTheRemovedResources) {
    const ResourceId removed[] = {{u"osdgifsrc", 1560}, {kSound, 1022}};
    const ce::HMODULE before = ce::LoadLibrary(kMainResourceLibrary);
    const auto all = Contents(kMainResourceLibrary);
    const ce::HMODULE variant = RegisterResourceLibraryWithout(device(), kMainResourceLibrary, removed);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(ce::LoadLibrary(kMainResourceLibrary), variant);

    EXPECT_EQ(ce::FindResource(variant, ce::MAKEINTRESOURCE(1560), kPicture), nullptr);
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(ce::FindResource(variant, ce::MAKEINTRESOURCE(1022), kSound), nullptr);
    EXPECT_EQ(ReadResource(variant, 1200, kPicture), ReadResource(before, 1200, kPicture));
    EXPECT_EQ(ReadResource(variant, 1023, kSound), ReadResource(before, 1023, kSound));
    auto left = Contents(kMainResourceLibrary);
    left.emplace(kPicture, 1560);
    left.emplace(kSound, 1022);
    EXPECT_EQ(left, all);
    // The handle given out before keeps its module; the other libraries are untouched.
    EXPECT_TRUE(ReadResource(before, 1560, kPicture));
    EXPECT_TRUE(ReadResource(ce::LoadLibrary(kLaunchResourceLibrary), 1560, kPicture));

    EXPECT_THROW(RegisterResourceLibraryWithout(device(), u"Nothing.dll", removed), std::runtime_error);
}

// A maker that names its own library in the registry has it registered under that name.
class NamedResourceLibraryTest : public test::FactoryDeviceTest {};

TEST_F(NamedResourceLibraryTest, TheMainLibraryIsRegisteredUnderTheRegistrysName) {
    std::ofstream(folder() / "registry.reg", std::ios::binary | std::ios::app)
        << "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\Common]\n\"RCDLL\"=\"OrlixPictures.dll\"\n";
    Boot();
    const ce::HMODULE module = ce::LoadLibrary(u"OrlixPictures.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(ReadResource(module, 1560, kPicture));
    EXPECT_TRUE(ReadResource(module, 1020, kSound));
    EXPECT_EQ(ce::LoadLibrary(kMainResourceLibrary), nullptr);
    EXPECT_NE(ce::LoadLibrary(kLaunchResourceLibrary), nullptr);
}

class ResourceLibraryNameTest : public ce::test::DeviceTest {};

TEST_F(ResourceLibraryNameTest, AnUnusableValueGivesTheBuiltInName) {
    EXPECT_EQ(MainResourceLibraryName(), kMainResourceLibrary);  // no key at all
    ce::HKEY key = nullptr;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, kResourceLibraryKey, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ce::ERROR_SUCCESS);
    const std::u16string longest(259, u'a');
    const struct {
        ce::DWORD type;
        std::u16string value;
        bool terminated;
        std::u16string name;
    } cases[] = {
        {ce::REG_SZ, u"Pictures.dll", true, u"Pictures.dll"},
        {ce::REG_SZ, u"Pictures.dll", false, u"Pictures.dll"},
        {ce::REG_SZ, u"", true, kMainResourceLibrary},
        {ce::REG_SZ, longest, true, longest},
        {ce::REG_SZ, longest + u"a", true, kMainResourceLibrary},
        {ce::REG_SZ, longest + u"a", false, kMainResourceLibrary},
        {ce::REG_DWORD, u"ab", false, kMainResourceLibrary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.value) + (c.terminated ? "" : " unterminated"));
        const auto size = static_cast<ce::DWORD>((c.value.size() + (c.terminated ? 1 : 0)) * sizeof(ce::WCHAR));
        ASSERT_EQ(ce::RegSetValueEx(key, kResourceLibraryValue, 0, c.type, reinterpret_cast<const ce::BYTE*>(c.value.c_str()),
                                    size),
                  ce::ERROR_SUCCESS);
        EXPECT_EQ(MainResourceLibraryName(), c.name);
    }
    ce::RegCloseKey(key);
}

}  // namespace
}  // namespace phone
