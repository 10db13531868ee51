// The factory image: what a new phone holds, read back the way the programs read it.
#include <gif_lib.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "device/camera_driver/sensor_publisher.h"
#include "device/factory.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel/clock_service.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "tests/phone/factory_device.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// Files the image must hold in My Documents\Templates; TemplatesAreThemeGifs opens each by this
// name.
const char* const kTemplates[] = {"Cat-Bubble.gif", "Clothes-Line.gif", "Cook.gif", "Seashell.gif", "Totem2.gif"};

// Reads the raw bytes from the host's side, past the phone's file calls. A file that cannot be
// opened reads as an empty string.
std::string ReadHostFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a string under HKEY_LOCAL_MACHINE. A failed read is reported with its key and value, and
// the test goes on with what the zeroed buffer holds.
std::u16string RegString(const ce::WCHAR* key, const ce::WCHAR* value) {
    ce::WCHAR buffer[ce::MAX_PATH] = {};
    const ce::HRESULT result = ce::RegistryGetString(ce::HKEY_LOCAL_MACHINE, key, value, buffer, ce::MAX_PATH);
    EXPECT_EQ(result, ce::S_OK) << ce::WideToUtf8(key) << " " << ce::WideToUtf8(value);
    return buffer;
}

using FactoryImageTest = test::FactoryDeviceTest;

// SetUp has already made one copy in folder(), so the first checks look at a filled folder; the
// others use siblings of it under the same temporary root.
TEST_F(FactoryImageTest, CopyIsWholeAndOnlyIntoAnEmptyFolder) {
    for (const char* file : {"registry.reg", "device.ini"}) EXPECT_TRUE(fs::is_regular_file(folder() / file)) << file;
    EXPECT_FALSE(NeedsFactoryImage(folder()));
    // A second copy into the filled folder must throw rather than write over a phone's files.
    EXPECT_THROW(CreateDeviceFolder(folder()), std::runtime_error);
    // Here the target is new and it is the image that does not exist.
    EXPECT_THROW(CreateDeviceFolder(folder().parent_path() / "other", folder().parent_path() / "no-image"),
                 std::runtime_error);

    fs::create_directories(folder().parent_path() / "empty");
    // An empty folder and one that does not exist both count as needing the image.
    EXPECT_TRUE(NeedsFactoryImage(folder().parent_path() / "empty"));
    EXPECT_TRUE(NeedsFactoryImage(folder().parent_path() / "missing"));
    CreateDeviceFolder(folder().parent_path() / "empty");
    EXPECT_EQ(ReadHostFile(folder().parent_path() / "empty" / "registry.reg"), ReadHostFile(folder() / "registry.reg"));
}

// A person may write the hardware first: a folder holding only device.ini is filled from the
// image around it and boots with that hardware; a bad one stops the copy, any other file stops it.
TEST_F(FactoryImageTest, AFolderHoldingOnlyDeviceIniIsFilledAroundIt) {
    const fs::path person = folder().parent_path() / "person";
    fs::create_directories(person);
    const std::string ini = "# no camera on this one\nsensor=0\nsensor-delay-ms=10\n";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line looks at the folder.
    std::ofstream(person / "device.ini", std::ios::binary) << ini;
    EXPECT_TRUE(NeedsFactoryImage(person));
    {
        // The inner block ends the session before device.ini is read back, so the comparison also
        // covers whatever the run and its end may write.
        host::Session session(
            host::Session::Config{person, ce::ClockKind::Virtual, false, nullptr, nullptr, nullptr});
        // The ini delays the sensor by 10 ms, so 20 ms of virtual time is enough for its type to
        // reach the registry.
        ce::Sleep(20);
        // Starts at a value other than the expected 0, so a read that stores nothing cannot pass
        // for sensor=0.
        ce::DWORD type = 0xFFFF;
        EXPECT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, kSensorTypeValue, &type), ce::S_OK);
        EXPECT_EQ(type, 0u);
        // This shortcut was not in the person's folder, so finding it shows the image was filled
        // in.
        EXPECT_NE(ce::GetFileAttributes(u"\\Windows\\StartUp\\Firstrun.lnk"), ce::INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(ReadHostFile(person / "device.ini"), ini);
    EXPECT_FALSE(NeedsFactoryImage(person));

    // Each row is a folder the copy must refuse, with a part of the message it must give. The
    // first fails on the ini's content, the other two on what the folder holds.
    const struct {
        const char* name;
        const char* ini;    // null: a folder named device.ini
        const char* other;  // a second file, when not null
        const char* error;
    } refused[] = {
        {"bad-ini", "sensor=camera\n", nullptr, "device.ini:1: sensor: expected a number or none, not 'camera'"},
        {"notes", "sensor=0\n", "notes.txt", "holds more than a device.ini"},
        {"ini-folder", nullptr, nullptr, "holds more than a device.ini"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder().parent_path() / c.name;
        if (c.ini) {
            fs::create_directories(target);
            std::ofstream(target / "device.ini", std::ios::binary) << c.ini;
        } else {
            fs::create_directories(target / "device.ini");
        }
        if (c.other) std::ofstream(target / c.other) << "mine";
        // Caught by hand rather than with EXPECT_THROW because the message is checked too; a copy
        // that returns is reported as a failure.
        try {
            CreateDeviceFolder(target);
            ADD_FAILURE() << "copied";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(target / "registry.reg")) << "nothing copied";
        // The person's ini must be left as written. In the "ini-folder" case device.ini is a
        // directory and c.ini is null, so both sides are empty strings.
        EXPECT_EQ(fs::is_regular_file(target / "device.ini") ? ReadHostFile(target / "device.ini") : "",
                  c.ini ? c.ini : "");
    }
}

// Shortcuts hold the shell's own text: the command's length, '#', the quoted target.
TEST_F(FactoryImageTest, ShortcutsAndFoldersAsTheShellReadsThem) {
    Boot();
    const struct {
        const ce::WCHAR* shortcut;
        const ce::WCHAR* target;
    } shortcuts[] = {
        {u"\\Windows\\StartUp\\Firstrun.lnk", u"\\Windows\\Firstrun.exe"},
        {u"\\Windows\\Start Menu\\Programs\\Camera.lnk", u"\\Windows\\Camera.exe"},
        {u"\\Windows\\Start Menu\\Camera.lnk", u"\\Windows\\Camera.exe"},
        {u"\\Windows\\AppButtons\\Camera.lnk", u"\\Windows\\Camera.exe"},
        {u"\\Windows\\Start Menu\\Programs\\Pictures & Videos.lnk", u"\\Windows\\pimg.exe"},
        {u"\\Windows\\Start Menu\\Pictures & Videos.lnk", u"\\Windows\\pimg.exe"},
    };
    // Each shortcut is read twice: through the shell's call for its target, then as raw text from
    // the host file.
    for (const auto& [shortcut, target] : shortcuts) {
        ce::WCHAR read[ce::MAX_PATH] = {};
        ASSERT_TRUE(ce::SHGetShortcutTarget(shortcut, read, ce::MAX_PATH)) << ce::WideToUtf8(shortcut);
        EXPECT_EQ(std::u16string(read), target);
        // The length counts the quotes: \Windows\pimg.exe has 17 characters, so its file holds
        // 19#"\Windows\pimg.exe".
        const std::u16string command = u"\"" + std::u16string(target) + u"\"";
        EXPECT_EQ(ReadHostFile(device().files().HostPath(shortcut)),
                  std::to_string(command.size()) + "#" + ce::WideToUtf8(command));
    }
    for (const int csidl : {ce::CSIDL_PROGRAMS, ce::CSIDL_PERSONAL, ce::CSIDL_STARTUP, ce::CSIDL_STARTMENU,
                            ce::CSIDL_TEMPLATES}) {
        ce::WCHAR path[ce::MAX_PATH] = {};
        // FALSE asks the shell for the path without creating the folder.
        ASSERT_TRUE(ce::SHGetSpecialFolderPath(nullptr, path, csidl, ce::FALSE)) << csidl;
        EXPECT_EQ(ce::GetFileAttributes(path) & ce::FILE_ATTRIBUTE_DIRECTORY, ce::FILE_ATTRIBUTE_DIRECTORY)
            << ce::WideToUtf8(path);
    }
    for (const ce::WCHAR* folder : {u"\\Windows\\Help", u"\\My Documents\\My Pictures"}) {
        // The whole value is compared, so a missing folder fails, and so does one with a further
        // attribute such as hidden.
        EXPECT_EQ(ce::GetFileAttributes(folder), ce::FILE_ATTRIBUTE_DIRECTORY) << ce::WideToUtf8(folder);
    }
}

TEST_F(FactoryImageTest, RegistryHoldsWhatFirstrunReads) {
    Boot();
    // The camera key: its icon names the camera exactly as Firstrun compares it (lower-case
    // "windows"), and its shortcut is Camera.lnk in the Programs folder.
    const ce::WCHAR* cameraKey = u"Software\\Microsoft\\Shell\\Keys\\40C1";
    // rfind with position 0 tests for a prefix, case included; the value may go on after the path.
    EXPECT_EQ(RegString(cameraKey, u"icon").rfind(u"\\windows\\Camera.exe", 0), 0u);
    EXPECT_EQ(RegString(cameraKey, u"ResetCmd"), u"\"\\Windows\\Start Menu\\Programs\\Camera.lnk\"");
    // 0xC1 is the low byte of the 40C1 that names the key above.
    EXPECT_EQ(ce::SHGetAppKeyAssoc(u"Camera.exe"), 0xC1);

    const std::u16string linkPath = RegString(u"Software\\Orlix\\Camera", u"LinkPath");
    // The value is itself a path, and what it points to must exist on the phone.
    EXPECT_NE(ce::GetFileAttributes(linkPath.c_str()), ce::INVALID_FILE_ATTRIBUTES) << ce::WideToUtf8(linkPath);
    EXPECT_EQ(RegString(u"System\\Pictures\\Camera\\OEM", u"OEMCameraCaptureDLL").empty(), false);
    EXPECT_EQ(RegString(u"Explorer\\Shell Folders", u"Templates_0409"), u"\\My Documents\\Templates");

    // 0xFFFF is the SensorType right after Boot; the device.ini test above reads 0 there once its
    // sensor has reported.
    const struct {
        const ce::WCHAR* key;
        const ce::WCHAR* value;
        ce::DWORD expected;
    } dwords[] = {
        {u"Software\\Microsoft\\Pictures\\Camera\\OEM", u"DisableCamera", 0},
        {u"SOFTWARE\\Arcsoft\\ArcSoft MMS UA\\Config\\UI", u"CaptureEnable", 1},
        {u"Drivers\\BuiltIn\\Camera", u"SensorType", 0xFFFF},
    };
    for (const auto& [key, value, expected] : dwords) {
        ce::DWORD read = 0;
        // DisableCamera is expected to be 0, which is also where read starts, so this result is
        // what tells a stored zero from a missing value.
        EXPECT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, key, value, &read), ce::S_OK) << ce::WideToUtf8(value);
        EXPECT_EQ(read, expected) << ce::WideToUtf8(value);
    }
}

// The number counterpart of RegString: a failed read is reported and the caller goes on, with 0 if
// nothing was stored.
ce::DWORD RegDword(const std::u16string& key, const ce::WCHAR* value) {
    ce::DWORD read = 0;
    EXPECT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, key.c_str(), value, &read), ce::S_OK)
        << ce::WideToUtf8(key) << " " << ce::WideToUtf8(value);
    return read;
}

// True for exactly one set bit. value & (value - 1) clears the lowest one: 0x40 & 0x3F is 0, while
// 0x14 & 0x13 leaves 0x10. Zero would pass that step, so it is ruled out first.
bool OneHot(ce::DWORD value) { return value != 0 && (value & (value - 1)) == 0; }

// The maker's ten capture profiles, read as the camera reads them: one of each kind, sizes the
// two cameras have (a 5-megapixel main camera, a VGA second one), each default among its
// profile's supported sizes.
TEST_F(FactoryImageTest, CaptureProfilesFitTheCameras) {
    Boot();
    // Sizes are flags, one bit each, so a set of sizes is their OR: 0xED4 here, 0x54 for the VGA
    // stills and 0x3A for video.
    constexpr ce::DWORD kStillSizes = 0x4 | 0x10 | 0x40 | 0x80 | 0x200 | 0x400 | 0x800;
    constexpr ce::DWORD kVgaStillSizes = 0x4 | 0x10 | 0x40;
    constexpr ce::DWORD kVideoSizes = 0x2 | 0x8 | 0x10 | 0x20;
    // Rows stand in the order P1 to P10, and the kind is not the position: P3 holds kind 4 and P5
    // kind 2.
    const struct {
        ce::DWORD kind;
        bool video;
        bool secondCamera;  // Property 0x800
    } profiles[] = {
        {0, false, true}, {1, true, true},   {4, true, true},   {3, false, true},  {2, false, true},
        {5, false, false}, {6, false, false}, {7, false, false}, {8, false, false}, {9, true, true},
    };
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("P" + std::to_string(n));
        const auto& expected = profiles[n - 1];
        const std::u16string key = u"Software\\Orlix\\Camera\\P" + ce::Utf8ToWide(std::to_string(n));
        EXPECT_EQ(RegDword(key, u"Enable"), 1u);
        EXPECT_EQ(RegDword(key, u"CaptureType"), expected.kind);
        const ce::DWORD property = RegDword(key, u"Property");
        // The low two bits tell still (1) from video (2); a profile with both or neither fails.
        EXPECT_EQ(property & 0x3, expected.video ? 0x2u : 0x1u);
        EXPECT_EQ((property & 0x800) != 0, expected.secondCamera);
        // Compared both ways: kind 4 must have the bit and the other kinds must not. The template
        // bit below is held to kind 2 in the same way.
        EXPECT_EQ((property & 0x20000) != 0, expected.kind == 4) << "the MMS limit";
        EXPECT_EQ((property & 0x400000) != 0, expected.kind == 2) << "templates";

        const ce::DWORD sizes = expected.video ? kVideoSizes : kStillSizes;
        const ce::DWORD secondSizes = expected.video ? kVideoSizes : kVgaStillSizes;
        const struct {
            const ce::WCHAR* size;
            const ce::WCHAR* supported;
            ce::DWORD allowed;
        } cameras[] = {{u"MainCamCaptSize", u"MainCamSupportCaptSize", sizes},
                       {u"2ndCamCaptSize", u"2ndCamSupportCaptSize", secondSizes}};
        // Both cameras are checked for each profile, so kinds 5 to 8 must hold valid second-camera
        // sizes too, although their Property lacks 0x800.
        for (const auto& camera : cameras) {
            const ce::DWORD size = RegDword(key, camera.size);
            const ce::DWORD supported = RegDword(key, camera.supported);
            // For example, size 0x40 with supported 0x54 passes for either still camera: one bit,
            // contained in 0x54, and nothing outside the allowed set. A supported 0x80 on the
            // second camera would leave 0x80 in the last check.
            EXPECT_TRUE(OneHot(size)) << ce::WideToUtf8(camera.size) << " " << size;
            EXPECT_EQ(size & supported, size) << ce::WideToUtf8(camera.size);
            EXPECT_EQ(supported & ~camera.allowed, 0u) << ce::WideToUtf8(camera.supported) << " " << supported;
        }

        const ce::DWORD encode = RegDword(key, u"EncodeFormat");
        const ce::DWORD capture = RegDword(key, u"CaptureFormat");
        if (expected.video) {
            EXPECT_EQ(encode & ~0x38u, 0u);
            // The capture format must be a single one of the encode formats: with encode 0x18, a
            // capture of 0x8 passes, 0x18 is two bits, and 0x20 is not among them.
            EXPECT_TRUE(OneHot(capture) && (capture & encode)) << capture;
        } else {
            EXPECT_EQ(encode, 2u);
            EXPECT_EQ(capture, 2u);
        }
        // Only the MMS video is limited, by size: the utility library gives the limit.
        EXPECT_EQ(RegDword(key, u"EnableRecLimit"), expected.kind == 4 ? 1u : 0u);
        // Holds for all ten profiles, whether or not their limit is on.
        EXPECT_EQ(RegDword(key, u"RecLimitedType"), 0u);
    }
    EXPECT_EQ(RegDword(u"Software\\Orlix\\Camera\\Common", u"FlashLight"), 1u) << "the phone has a flash";
}

// The camera fills the burst interval from DefSportInterval and the sport interval from
// DefBurstInterval, each an index into the three speeds: sport shots come faster.
TEST_F(FactoryImageTest, BurstAndSportIntervalsAsTheCameraReadsThem) {
    Boot();
    const std::u16string key = u"Software\\Orlix\\Camera\\Captparam";
    const ce::DWORD speeds[] = {RegDword(key, u"SportSpeedSlow"), RegDword(key, u"SportSpeedMedium"),
                                RegDword(key, u"SportSpeedFast")};
    // The crossed names are intended: the burst index comes from the Sport value and the sport
    // index from the Burst value. Uncrossing them would swap the 600 and 400 expected below.
    const ce::DWORD burstIndex = RegDword(key, u"DefSportInterval");
    const ce::DWORD sportIndex = RegDword(key, u"DefBurstInterval");
    // Fatal, since an index of 3 or more would read past the three speeds.
    ASSERT_LT(burstIndex, 3u);
    ASSERT_LT(sportIndex, 3u);
    EXPECT_EQ(speeds[burstIndex], 600u);
    EXPECT_EQ(speeds[sportIndex], 400u);
}

// The picture-theme templates, read back with giflib: a 640 x 480 picture, the preview area,
// and hole masks inside it that hold both the photo (0) and the picture (255).
TEST_F(FactoryImageTest, TemplatesAreThemeGifs) {
    for (const char* name : kTemplates) {
        SCOPED_TRACE(name);
        // The host path of the phone's \My Documents\Templates: the phone's files lie under fs in
        // its device folder. No boot is needed to read them.
        const fs::path file = folder() / "fs" / "My Documents" / "Templates" / name;
        int error = 0;
        GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
        ASSERT_NE(gif, nullptr) << GifErrorString(error);
        // Decodes all frames into SavedImages; ImageCount and the frames used below rely on it.
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->SWidth, 640);
        EXPECT_EQ(gif->SHeight, 480);
        // Frame 0 is the picture, frame 1 the preview area, and those from 2 on are holes, so
        // three is the least a theme can have.
        ASSERT_GE(gif->ImageCount, 3);

        const GifImageDesc& area = gif->SavedImages[1].ImageDesc;
        EXPECT_EQ(area.Left, 0);
        EXPECT_EQ(area.Top, 0);
        EXPECT_EQ(area.Width, 640);
        EXPECT_EQ(area.Height, 480);

        // RasterBits holds one palette index per pixel, so this counts the different indexes used;
        // a blank or nearly flat picture fails.
        std::set<int> colours;
        const SavedImage& picture = gif->SavedImages[0];
        for (int i = 0; i < picture.ImageDesc.Width * picture.ImageDesc.Height; ++i) colours.insert(picture.RasterBits[i]);
        EXPECT_GT(colours.size(), 8u);

        // A hole's position is given on the whole picture, so its edges can be compared directly
        // with those of the area.
        for (int hole = 2; hole < gif->ImageCount; ++hole) {
            const SavedImage& frame = gif->SavedImages[hole];
            const GifImageDesc& desc = frame.ImageDesc;
            EXPECT_GE(desc.Left, area.Left);
            EXPECT_GE(desc.Top, area.Top);
            EXPECT_LE(desc.Left + desc.Width, area.Left + area.Width);
            EXPECT_LE(desc.Top + desc.Height, area.Top + area.Height);
            // Opacity 255 at the corner, 0 at the centre.
            EXPECT_EQ(frame.RasterBits[0], 255);
            // Row times width plus column, with the frame's own width and not the picture's 640: a
            // hole of 100 x 80 is read at 40 x 100 + 50 = 4050.
            EXPECT_EQ(frame.RasterBits[(desc.Height / 2) * desc.Width + desc.Width / 2], 0);
        }
        // Frees the saved frames as well, so area, picture and the hole references must not be
        // used after it.
        DGifCloseFile(gif, &error);
    }
}

}  // namespace
}  // namespace phone
