// The still road on a phone with the device's driver: a photo taken as the capture key takes it
// (still capture entered, then StartCaptureImage on the window thread), read back with
// libjpeg-turbo against the scene the driver saw and, for the program's own encoder, with the
// EXIF tools; and the ways a photo fails, each ending in its box with no file left.
#include <libyuv.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/date_stamp.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "capture/cam_dib.h"
#include "capture/capture_geometry.h"
#include "app/cam_gfunc.h"
#include "device/camera_driver/scene_source.h"
#include "device/factory.h"
#include "device/note_prj.h"
#include "platform/files/files_service.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/support/command_run.h"

namespace camera::test {
namespace {

constexpr char16_t kPhotoPath[] = u"\\My Documents\\IMAGE_001.jpg";

// A still scene of smooth gradients over the sensor frame, so that a frame of any view and size
// can be drawn again by the test exactly as the driver saw it.
class GradientScene : public phone::SceneSource {
public:
    void Render(ce::DWORD, ce::DWORD, const phone::SceneView& view, std::vector<ce::WORD>& pixels) const override {
        pixels.resize(static_cast<std::size_t>(view.width) * view.height);
        const double cropW = view.crop.right - view.crop.left, cropH = view.crop.bottom - view.crop.top;
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                const double u = (view.crop.left + (x + 0.5) * cropW / view.width) / view.sensorWidth;
                const double v = (view.crop.top + (y + 0.5) * cropH / view.height) / view.sensorHeight;
                const int r = static_cast<int>(31 * u), g = static_cast<int>(63 * (0.5 + 0.5 * std::sin(6 * v))),
                          b = static_cast<int>(31 * (1 - u * v));
                pixels[static_cast<std::size_t>(y) * view.width + x] = static_cast<ce::WORD>((r << 11) | (g << 5) | b);
            }
        }
    }
};

// Noise in cells of 8 x 8 pixels: a photo that compresses fairly and a reduced copy of it that
// compresses badly.
class NoiseScene : public phone::SceneSource {
public:
    void Render(ce::DWORD, ce::DWORD, const phone::SceneView& view, std::vector<ce::WORD>& pixels) const override {
        pixels.resize(static_cast<std::size_t>(view.width) * view.height);
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                const std::uint32_t cell = static_cast<std::uint32_t>((y / 8) * 4096 + x / 8);
                pixels[static_cast<std::size_t>(y) * view.width + x] =
                    static_cast<ce::WORD>((cell * 2654435761u) >> 16);
            }
        }
    }
};

std::vector<unsigned char> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The APP4 "SCALADO" segments before the scan: {offset, length field}.
std::vector<std::pair<std::size_t, std::size_t>> ScaladoSegments(const std::vector<unsigned char>& jpeg) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t at = 2;
    while (at + 12 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == 0xE4 && std::string(jpeg.begin() + static_cast<long>(at + 4),
                                                 jpeg.begin() + static_cast<long>(at + 12)) == std::string("SCALADO\0", 8)) {
            found.emplace_back(at, length);
        }
        at += 2 + length;
    }
    return found;
}

// The scene's view as the driver's frames carry it: planar 4:2:0, BT.601 full range (a JPEG's).
std::vector<ce::BYTE> SceneI420(const phone::SceneView& view) {
    std::vector<ce::WORD> pixels;
    GradientScene().Render(0, 0, view, pixels);
    const int w = view.width, h = view.height;
    std::vector<ce::BYTE> planes(static_cast<std::size_t>(w) * h * 3 / 2);
    ce::BYTE* y = planes.data();
    ce::BYTE* u = y + static_cast<std::size_t>(w) * h;
    ce::BYTE* v = u + static_cast<std::size_t>(w / 2) * (h / 2);
    std::vector<ce::BYTE> argb(static_cast<std::size_t>(w) * h * 4);
    libyuv::RGB565ToARGB(reinterpret_cast<const uint8_t*>(pixels.data()), w * 2, argb.data(), w * 4, w, h);
    libyuv::ARGBToJ420(argb.data(), w * 4, y, w, u, w / 2, v, w / 2, w, h);
    return planes;
}

// A 4:2:0 JPEG's planes, one after the other, as the encoder was given them.
struct DecodedJpeg {
    int width = 0, height = 0;
    std::vector<ce::BYTE> planes;
};
std::optional<DecodedJpeg> DecodeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    tjhandle tj = tjInitDecompress();
    DecodedJpeg d;
    int subsamp = 0, colorspace = 0;
    bool ok = tjDecompressHeader3(tj, bytes.data(), bytes.size(), &d.width, &d.height, &subsamp, &colorspace) == 0 &&
              subsamp == TJSAMP_420;
    if (ok) {
        const std::size_t luma = static_cast<std::size_t>(d.width) * d.height;
        d.planes.resize(luma * 3 / 2);
        unsigned char* planes[3] = {d.planes.data(), d.planes.data() + luma, d.planes.data() + luma + luma / 4};
        int strides[3] = {d.width, d.width / 2, d.width / 2};
        ok = tjDecompressToYUVPlanes(tj, bytes.data(), bytes.size(), planes, d.width, strides, d.height, 0) == 0;
    }
    tjDestroy(tj);
    if (!ok) return std::nullopt;
    return d;
}

double Psnr(const std::vector<ce::BYTE>& a, const std::vector<ce::BYTE>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

struct ToolRun {
    bool found = false;
    int status = -1;
    std::string output;
};
ToolRun RunTool(const std::string& tool, const std::string& arguments) {
    ToolRun run;
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return run;
    run.found = true;
    const ce::test::CommandRun done = ce::test::RunCommandLine(tool + " " + arguments + " 2>&1");
    run.status = done.status;
    run.output = done.output;
    return run;
}

class StillRoadTest : public CameraModesTest {
public:
    void SetUp() override {
        CameraModesTest::SetUp();
        // The EXIF values of a configured phone.
        Registry("[HKLM\\SOFTWARE\\Orlix\\CAMERA\\Captparam\\ExifInfo]\n"
                 "\"Make\"=\"Orlix\"\n\"Model\"=\"Zu 5\"\n\"YCbCrPositioning\"=dword:00000001\n"
                 "\"ComponentsConfiguration\"=\"1230\"\n\"FlashpixVersion\"=\"0100\"\n\"ColorSpace\"=dword:00000001\n");
    }

    // A photo profile of the size code ready in still capture, as the capture key leaves it.
    void EnterStill(CZuCameraApp& app, ce::DWORD sizeCode, int zoomStep, bool review,
                    const std::function<void()>& beforeEntry = {}) {
        PrepareStill(app, sizeCode, zoomStep, review);
        if (HasFatalFailure()) return;
        if (beforeEntry) beforeEntry();
        app.Modes().OnEnterRecImage();
        ASSERT_EQ(app.Modes().CurrentMode() & CAMMODE_CAPTURING, CAMMODE_CAPTURING);
    }
    // Up to the capture's entry, which starts the driver's still run.
    void PrepareStill(CZuCameraApp& app, ce::DWORD sizeCode, int zoomStep, bool review) {
        app.Settings().m_profiles[0].dwSizeCode[1] = sizeCode;
        app.Settings().m_prefs.byZoomStep = static_cast<ce::BYTE>(zoomStep);
        app.Settings().m_prefs.byJpegQuality = 'Z';
        app.Settings().m_prefs.dwNextImageNumber = 1;
        app.Settings().m_strImagePrefix = u"IMAGE";
        ce::DeleteFile(kPhotoPath);
        app.Settings().m_prefs.dwWordA = review ? (app.Settings().m_prefs.dwWordA | PREFA_REVIEW) : (app.Settings().m_prefs.dwWordA & ~PREFA_REVIEW);
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        app.Storage().SetupSavePath(0);
        ASSERT_EQ(app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE), 1);
        if (review) {
            ASSERT_EQ(CamGFunc::CreateDIB(480, 1600, &app.StillRoad().m_dibReview, 16, 1), 1);
        }
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
    }
    static void Done(CZuCameraApp& app) {
        app.StillRoad().WaitCaptureThreads(0);
        if (app.StillRoad().m_dibReview.pBits) CamGFunc::DeleteDIB(&app.StillRoad().m_dibReview);
    }

    std::filesystem::path HostFile(const char16_t* path) { return device().files().HostPath(path); }
    bool LoggedStart(const std::string& start) const {
        for (const std::string& line : LogLines()) {
            if (line.rfind(start, 0) == 0) return true;
        }
        return false;
    }
    std::u16string Box(int id) {
        return CameraStringTable().at(30020) + ce::Utf8ToWide(" (" + std::to_string(id) + ")");
    }
};

TEST_F(StillRoadTest, EveryStillPathSavesThePictureTheDriverSaw) {
    const int zoomStep = 10;
    const CamSize zoomed = capture::CropSize(zoomStep, 2592, 1944, false);
    struct Case {
        const char* name;
        ce::DWORD sizeCode;
        int zoomStep;
        bool review;
        CamSize size;
        bool ownEncoder;  // the program's encoder and EXIF, not the driver's
        CamSize field;    // of the full frame, what the photo shows
    };
    const Case cases[] = {
        {"the driver's encoder at full size", 2048, 0, false, {2592, 1944}, false, {2592, 1944}},
        {"the own encoder for a size the sensor has not", 8, 0, false, {176, 144}, true, {176, 144}},
        // The zoom step's field of view at the sensor's resolution, cut out by the driver.
        {"the software zoom", 2048, zoomStep, false, zoomed, false, {2592, 1944}},
        {"size code 4", 4, 0, false, {160, 120}, true, {160, 120}},
        {"review, the driver's encoder on the encode thread", 64, 0, true, {640, 480}, false, {640, 480}},
        {"review, the own encoder on the encode thread", 4, 0, true, {160, 120}, true, {160, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<GradientScene>());
            EnterStill(app, c.sizeCode, c.zoomStep, c.review);
            app.StillRoad().StartCaptureImage();
            if (c.review) {
                EXPECT_NE(app.StillRoad().m_htEncodeImage, nullptr);
                // The review frame is on the screen's picture before the photo is encoded.
                const auto* pixels = static_cast<const ce::WORD*>(app.StillRoad().m_dibReview.pBits);
                const CamRect preview = app.Estimates().m_rcPreview;
                EXPECT_NE(pixels[(preview.top + preview.Height() / 2) * 480 + preview.left + preview.Width() / 2], 0);
                EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
            }
            Done(app);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
            EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strLastCapture.CStr()), ce::WideToUtf8(kPhotoPath));
            EXPECT_EQ(Calls("Camera_EncodeJPEG").size(), c.ownEncoder ? 0u : 1u);
            for (const auto& box : device().messageBoxes().Shown()) ADD_FAILURE() << ce::WideToUtf8(box.text);
        });
        const std::filesystem::path file = HostFile(kPhotoPath);
        ASSERT_FALSE(file.empty());
        const std::optional<DecodedJpeg> decoded = DecodeFile(file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.size.cx);
        EXPECT_EQ(decoded->height, c.size.cy);
        phone::SceneView view{c.field.cx, c.field.cy, ce::RECT{0, 0, c.field.cx, c.field.cy}, c.size.cx, c.size.cy};
        if (c.zoomStep) {
            const ce::LONG left = (c.field.cx - c.size.cx) / 2, top = (c.field.cy - c.size.cy) / 2;
            view.crop = ce::RECT{left, top, left + c.size.cx, top + c.size.cy};
        }
        EXPECT_GE(Psnr(decoded->planes, SceneI420(view)), 30.0);
        if (!c.ownEncoder) continue;

        const std::string quoted = "'" + file.string() + "'";
        const ToolRun tags = RunTool("exiftool", "-j -G1 -a -n " + quoted);
        if (!tags.found) {
            ADD_FAILURE() << "exiftool is missing (scripts/test installs it)";
            continue;
        }
        for (const std::string& tag :
             std::vector<std::string>{"\"IFD0:Orientation\": 1", "\"ExifIFD:Flash\": 32", "\"ExifIFD:ExifImageWidth\": " + std::to_string(c.size.cx),
              "\"ExifIFD:ExifImageHeight\": " + std::to_string(c.size.cy)}) {
            EXPECT_NE(tags.output.find(tag), std::string::npos) << tag << "\n" << tags.output;
        }
        // The comment's character code is the one thing a validator objects to.
        const ToolRun validate = RunTool("exiftool", "-validate -warning -a " + quoted);
        EXPECT_EQ(validate.output,
                  "Validate                        : 1 Warning\n"
                  "Warning                         : Invalid EXIF text encoding for UserComment\n");
        for (const char* tool : {"exiv2", "exif"}) {
            const ToolRun read = RunTool(tool, std::string(tool) == "exiv2" ? "-pa " + quoted : quoted);
            if (!read.found) continue;
            EXPECT_EQ(read.status, 0) << tool << "\n" << read.output;
            EXPECT_EQ(read.output.find("rror"), std::string::npos) << tool << "\n" << read.output;
        }
    }
}

// With the software zoom the driver is given its review frame back as the zoomed field of view,
// at the frame's own (turned screen) size even where the review picture has another shape. The
// second call is withheld so that the frame pointer stays on the review frame.
TEST_F(StillRoadTest, TheSoftwareZoomGivesTheDriverItsReviewFrameZoomed) {
    struct Case {
        const char* name;
        bool wide;
    };
    for (const Case c : {Case{"review of the screen's shape", false}, Case{"a wide review of another shape", true}}) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<GradientScene>());
            driver().SetStillPlan({0, 0, true});
            app.Settings().m_prefs.dwEnableWideScreenCapture = c.wide ? 1 : 0;
            app.Settings().m_profiles[0].dwProperty |= PROP_WIDE_SCREEN;
            EnterStill(app, 2048, 10, true);
            ASSERT_EQ(app.DriverConnection().m_bSoftZoom, 1u);
            app.StillRoad().StartCaptureImage();
            Done(app);
            const CamSize screen = app.DriverConnection().m_sizeScreenTurned;
            const CamRect preview = app.Estimates().m_rcPreview;
            EXPECT_EQ(c.wide, screen.cx != preview.Height() || screen.cy != preview.Width());
            const CamSize crop = capture::CropSize(10, screen.cx, screen.cy, c.wide);
            const ce::LONG left = ((screen.cx - crop.cx) / 2) & ~1, top = ((screen.cy - crop.cy) / 2) & ~1;
            const phone::SceneView view{screen.cx, screen.cy, ce::RECT{left, top, left + crop.cx, top + crop.cy},
                                        screen.cx, screen.cy};
            const ce::BYTE* frame = app.StillRoad().m_pFrame;
            ASSERT_NE(frame, nullptr);
            const int w = screen.cx, h = screen.cy;
            std::vector<ce::BYTE> planes(static_cast<std::size_t>(w) * h * 3 / 2);
            ce::BYTE* y = planes.data();
            ce::BYTE* u = y + static_cast<std::size_t>(w) * h;
            ce::BYTE* v = u + static_cast<std::size_t>(w / 2) * (h / 2);
            libyuv::NV21ToI420(frame, w, frame + static_cast<std::size_t>(w) * h, w, y, w, u, w / 2, v, w / 2, w, h);
            EXPECT_GE(Psnr(planes, SceneI420(view)), 30.0) << c.name;
        });
    }
}

// Each failure leaves still capture with its box (or, for the power going off, without one) and
// no file; the capture error tells the caller what went wrong.
TEST_F(StillRoadTest, AFailedPhotoShowsItsBoxAndLeavesNoFile) {
    struct Case {
        const char* name;
        ce::DWORD sizeCode;
        // Before still capture is entered, or once it is (`entered`).
        std::function<void(StillRoadTest&, CZuCameraApp&)> arrange;
        bool entered;
        int box;  // the id the box names; 0 no box
        ce::DWORD captureError;
        std::vector<std::string> lines;
    };
    using Self = StillRoadTest;
    const Case cases[] = {
        {"the first call never comes", 64,
         [](Self& t, CZuCameraApp&) { t.driver().SetStillPlan({20000, 0, false}); }, false, 30024, 30024,
         {" SetEvent CB sync", "ERR_GET_IMAGEFRAME)"}},
        {"the second call is withheld", 64,
         [](Self& t, CZuCameraApp&) { t.driver().SetStillPlan({0, 0, true}); }, false, 30024, 30024,
         {"[Dir-IR] : Can't get image 2nd callback"}},
        {"no snap event", 64,
         [](Self&, CZuCameraApp& app) {
             ce::CloseHandle(app.StillRoad().m_hImgSnapEvent);
             app.StillRoad().m_hImgSnapEvent = nullptr;
         },
         true, 46003, 0, {"  +StartCaptureImage"}},
        {"the power goes off during the first wait", 64,
         [](Self&, CZuCameraApp& app) { app.Modes().m_bSuspendedByPower = 1; }, false, 0, 0,
         {"[Camera-AP] : +++++++++StartCaptureImage() : Detect Power off++++++++",
          "[Camera-AP] :-------------StartCaptureImage() : Detect Power off----------"}},
        {"the driver's encoder fails", 2048,
         [](Self& t, CZuCameraApp&) { t.driver().calls().SetOverride("Camera_EncodeJPEG", {0, std::nullopt, 1}); },
         false, 46003, 46040, {"    -Camera_EncodeJPEG()"}},
        {"the driver's encoder gives no JPEG", 2048,
         [](Self& t, CZuCameraApp&) { t.driver().calls().SetOverride("Camera_EncodeJPEG", {1, std::nullopt, 1}); },
         false, 46003, 46040, {"    -Camera_EncodeJPEG()"}},
        {"the storage is full", 4,
         [](Self& t, CZuCameraApp&) {
             ce::StorageFaults full;
             full.full = true;
             t.device().files().SetFaults(u"\\", full);
         },
         false, 46014, 46014, {"  +SaveSnapImage()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterStill(app, c.sizeCode, 0, false, [&] {
                if (!c.entered) c.arrange(*this, app);
            });
            if (c.entered) c.arrange(*this, app);
            app.StillRoad().StartCaptureImage();
            Done(app);
            device().files().ClearFaults();
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, c.captureError);
            EXPECT_TRUE(app.Storage().m_strLastCapture.IsEmpty());
            const auto shown = device().messageBoxes().Shown();
            if (c.box) {
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_EQ(shown[0].caption, CameraStringTable().at(35000));
                EXPECT_EQ(shown[0].text, Box(c.box));
                EXPECT_EQ(app.Modes().CurrentMode() & (CAMMODE_CAPTURING | CAMMODE_IDLE), CAMMODE_IDLE);
                EXPECT_EQ(app.Commands().m_nMsgBoxAction, 2006);
            } else {
                EXPECT_TRUE(shown.empty());
                EXPECT_EQ(app.Modes().m_bInterruptedBySuspend, 1u);
            }
            EXPECT_NE(driver().state(), phone::CameraDriver::State::Running);
            for (const std::string& line : c.lines) EXPECT_TRUE(Logged(line)) << line;
        });
        EXPECT_TRUE(HostFile(kPhotoPath).empty() || !std::filesystem::exists(HostFile(kPhotoPath)));
    }
}

// A photo saved to a card that is taken out at the photo's first write, or that is full, ends
// in the failure box with the file's message id; the card, back in, holds no photo.
TEST_F(StillRoadTest, ACardTakenOutOrFullDuringTheSaveLeavesNoPhoto) {
    constexpr char16_t kCard[] = u"Storage Card";
    struct Case {
        const char* name;
        bool eject;  // else full
    };
    for (const Case c : {Case{"the card taken out at the first write", true}, Case{"the card full", false}}) {
        SCOPED_TRACE(c.name);
        int ejected = 0;
        InFreshCamera([&](CZuCameraApp& app) {
            device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
            // The device folder, and the card's in it, outlive the phone of the case before.
            if (device().files().Cards().empty()) {
                ASSERT_TRUE(device().files().InsertCard(kCard));
            }
            if (const auto kept = HostFile(u"\\Storage Card\\My Documents"); !kept.empty()) {
                std::filesystem::remove_all(kept);
            }
            app.Storage().SetStorageIndex(1);
            EnterStill(app, 4, 0, false, [&] {
                ASSERT_EQ(ce::WideToUtf8(app.Storage().m_strStorageName.CStr()), "Storage Card");
                if (!c.eject) {
                    ce::StorageFaults full;
                    full.full = true;
                    ASSERT_TRUE(device().files().SetFaults(u"\\Storage Card", full));
                    return;
                }
                // This replaces the shell's hook; nothing here listens to the shell.
                device().files().SetChangeHook([&](const ce::FileChange& change) {
                    if (change.kind == ce::FileChange::Kind::Modified && change.path.starts_with(u"\\Storage Card\\") &&
                        ejected++ == 0) {
                        device().files().EjectCard(kCard);
                    }
                });
            });
            app.StillRoad().StartCaptureImage();
            Done(app);
            device().files().SetChangeHook(nullptr);
            device().files().ClearFaults();
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 46014u);
            EXPECT_TRUE(app.Storage().m_strLastCapture.IsEmpty());
            const auto shown = device().messageBoxes().Shown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, Box(46014));
            EXPECT_EQ(app.Modes().CurrentMode() & (CAMMODE_CAPTURING | CAMMODE_IDLE), CAMMODE_IDLE);
        });
        EXPECT_EQ(ejected > 0, c.eject);
        if (c.eject) {
            ASSERT_TRUE(device().files().InsertCard(kCard));
        }
        const std::filesystem::path card = HostFile(u"\\Storage Card");
        ASSERT_FALSE(card.empty());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(card)) {
            EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() == ".jpg") << entry.path();
        }
    }
}

// A card taken out between the shutter and the save: the photo's folder cannot be made, the
// failure box comes and nothing is written anywhere (above all not into main memory under the
// card's name), and the card goes back in. On the factory's registry the camera also knows the
// name from the storage manager's profile while the card is out; without a profile the platform
// alone keeps the name for the card.
TEST_F(StillRoadTest, ACardTakenOutBeforeTheSaveFailsAndLeavesNothingInMainMemory) {
    constexpr char16_t kCard[] = u"Storage Card";
    struct Case {
        const char* name;
        bool factoryRegistry;
    };
    // The device folder, with its registry, outlives the phone of the case before.
    for (const Case c : {Case{"no storage-manager profile", false}, Case{"the factory's registry", true}}) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            if (c.factoryRegistry) device().registry().LoadFile(phone::FactoryImage() / "registry.reg");
            device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
            if (device().files().Cards().empty()) {
                ASSERT_TRUE(device().files().InsertCard(kCard));
            }
            app.Storage().SetStorageIndex(1);
            EnterStill(app, 4, 0, false, [&] {
                ASSERT_EQ(ce::WideToUtf8(app.Storage().m_strStoragePath.CStr()), "\\Storage Card\\My Documents");
                ASSERT_TRUE(device().files().EjectCard(kCard));
            });
            app.StillRoad().StartCaptureImage();
            Done(app);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 30032u);
            EXPECT_TRUE(app.Storage().m_strLastCapture.IsEmpty());
            EXPECT_FALSE(Logged("    Save Image OK"));
            const auto shown = device().messageBoxes().Shown();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].caption, CameraStringTable().at(35000));
            EXPECT_EQ(shown[0].text, Box(46003));
            EXPECT_EQ(app.Modes().CurrentMode() & (CAMMODE_CAPTURING | CAMMODE_IDLE), CAMMODE_IDLE);
            EXPECT_EQ(ce::GetFileAttributes(u"\\Storage Card"), ce::INVALID_FILE_ATTRIBUTES);
            EXPECT_EQ(CamGFunc::IsStorageCardPath(u"\\Storage Card\\My Documents"), c.factoryRegistry);
        });
        EXPECT_TRUE(HostFile(u"\\Storage Card").empty());
        ASSERT_TRUE(device().files().InsertCard(kCard));
        const std::filesystem::path card = HostFile(u"\\Storage Card");
        ASSERT_FALSE(card.empty());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(card)) {
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
        }
    }
}

// The program's own encoder takes the quality of the record's letter ('A' 40, 'K' 50, 'Z' 90,
// any other 80) and says the flash fired only for the still flash.
TEST_F(StillRoadTest, TheOwnEncoderTakesTheLettersQualityAndTheStillFlash) {
    struct Case {
        char quality;
        ce::DWORD flashBits;
        int libraryQuality;
        const char* flash;
    };
    const Case cases[] = {{'A', 0, 40, "32"}, {'K', 1, 50, "1"}, {'U', 2, 80, "32"}, {'Z', 1, 90, "1"}, {'Q', 0, 80, "32"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterStill(app, 4, 0, false, [&] { app.DriverConnection().m_dwFlashBits = c.flashBits; });
            app.Settings().m_prefs.byJpegQuality = static_cast<ce::BYTE>(c.quality);
            app.StillRoad().StartCaptureImage();
            Done(app);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
        });
        EXPECT_TRUE(Logged("[Camera] m_nQuality = " + std::to_string(c.libraryQuality)));
        const std::filesystem::path file = HostFile(kPhotoPath);
        ASSERT_FALSE(file.empty());
        const ToolRun flash = RunTool("exiftool", "-s3 -n -ExifIFD:Flash '" + file.string() + "'");
        if (!flash.found) {
            ADD_FAILURE() << "exiftool is missing (scripts/test installs it)";
            continue;
        }
        EXPECT_EQ(flash.output, std::string(c.flash) + "\n");
    }
}

// The driver's encoder gets the record's rotation: none, or with portrait encoding a quarter
// turn by the sensor's mounting (0x4000 for rotation 3, else 0x2000) with the sizes swapped.
TEST_F(StillRoadTest, TheDriversEncoderTurnsAPortraitPhoto) {
    struct Case {
        ce::DWORD portrait;
        ce::LONG sensorRotation;
        std::string call;
    };
    const Case cases[] = {
        {0, 1, "Camera_EncodeJPEG(4098, 2592, 1944, 90)"},
        {1, 1, "Camera_EncodeJPEG(8194, 1944, 2592, 90)"},
        {1, 3, "Camera_EncodeJPEG(16386, 1944, 2592, 90)"},
        {1, 0, "Camera_EncodeJPEG(8194, 1944, 2592, 90)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "portrait " << c.portrait << " rotation " << c.sensorRotation);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterStill(app, 2048, 0, false);
            app.Settings().m_bEncodePortrait = c.portrait;
            app.Settings().m_nSensorSourceRotation = c.sensorRotation;
            app.StillRoad().StartCaptureImage();
            Done(app);
        });
        const std::vector<std::string> calls = Calls("Camera_EncodeJPEG");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind(c.call, 0), 0u) << calls[0];
    }
}

// The photo is turned for the way the phone was held at the capture key: the driver's encoder
// is asked for the turn with the output's sides swapped for a quarter, and the program's own
// encoder turns the planar frame before it scales and encodes it.
TEST_F(StillRoadTest, ThePhotoTurnsForTheWayThePhoneWasHeld) {
    struct Case {
        ce::DWORD orientation;
        std::string call;
        libyuv::RotationMode turn;
    };
    const Case cases[] = {
        {ce::DMDO_270, "Camera_EncodeJPEG(4098, 2592, 1944, 90)", libyuv::kRotate0},
        {ce::DMDO_0, "Camera_EncodeJPEG(16386, 1944, 2592, 90)", libyuv::kRotate90},
        {ce::DMDO_90, "Camera_EncodeJPEG(32770, 2592, 1944, 90)", libyuv::kRotate180},
        {ce::DMDO_180, "Camera_EncodeJPEG(8194, 1944, 2592, 90)", libyuv::kRotate270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        for (const bool own : {false, true}) {
            SCOPED_TRACE(own ? "the own encoder" : "the driver's encoder");
            InFreshCamera([&](CZuCameraApp& app) {
                driver().SetScene(std::make_shared<GradientScene>());
                EnterStill(app, own ? 8 : 2048, 0, false);
                app.GSensor().m_dwKeyOrientation = c.orientation;
                app.StillRoad().StartCaptureImage();
                Done(app);
                EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
            });
            const std::vector<std::string> calls = Calls("Camera_EncodeJPEG");
            if (!own) {
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].rfind(c.call, 0), 0u) << calls[0];
            }
            const std::optional<DecodedJpeg> decoded = DecodeFile(HostFile(kPhotoPath));
            ASSERT_TRUE(decoded);
            const CamSize size = own ? CamSize{176, 144} : CamSize{2592, 1944};
            const bool quarter = c.turn == libyuv::kRotate90 || c.turn == libyuv::kRotate270;
            EXPECT_EQ(decoded->width, quarter ? size.cy : size.cx);
            EXPECT_EQ(decoded->height, quarter ? size.cx : size.cy);
            const std::vector<ce::BYTE> upright =
                SceneI420(phone::SceneView{size.cx, size.cy, ce::RECT{0, 0, size.cx, size.cy}, size.cx, size.cy});
            std::vector<ce::BYTE> turned(upright.size());
            const int w = size.cx, h = size.cy, tw = quarter ? h : w;
            const std::size_t luma = static_cast<std::size_t>(w) * h;
            libyuv::I420Rotate(upright.data(), w, upright.data() + luma, w / 2, upright.data() + luma * 5 / 4, w / 2,
                               turned.data(), tw, turned.data() + luma, tw / 2, turned.data() + luma * 5 / 4, tw / 2,
                               w, h, c.turn);
            EXPECT_GE(Psnr(decoded->planes, turned), 30.0);
        }
    }
}

// With portrait encoding the program's own encoder turns the planar picture a quarter
// clockwise and swaps its sides; its EXIF orientation stays normal.
TEST_F(StillRoadTest, TheOwnEncoderTurnsAPortraitPhoto) {
    InFreshCamera([&](CZuCameraApp& app) {
        driver().SetScene(std::make_shared<GradientScene>());
        EnterStill(app, 8, 0, false);
        app.Settings().m_bEncodePortrait = 1;
        app.StillRoad().StartCaptureImage();
        Done(app);
        EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
    });
    const std::optional<DecodedJpeg> decoded = DecodeFile(HostFile(kPhotoPath));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 144);
    EXPECT_EQ(decoded->height, 176);
    const std::vector<ce::BYTE> upright = SceneI420(phone::SceneView{176, 144, ce::RECT{0, 0, 176, 144}, 176, 144});
    std::vector<ce::BYTE> turned(upright.size());
    const std::size_t luma = 176 * 144;
    libyuv::I420Rotate(upright.data(), 176, upright.data() + luma, 88, upright.data() + luma * 5 / 4, 88,
                       turned.data(), 144, turned.data() + luma, 72, turned.data() + luma * 5 / 4, 72, 176, 144,
                       libyuv::kRotate90);
    EXPECT_GE(Psnr(decoded->planes, turned), 30.0);
    const ToolRun orientation = RunTool("exiftool", "-s3 -n -Orientation '" + HostFile(kPhotoPath).string() + "'");
    if (!orientation.found) {
        ADD_FAILURE() << "exiftool is missing (scripts/test installs it)";
        return;
    }
    EXPECT_EQ(orientation.output, "1\n");
}

// The quick-preview room is looked for only for pictures of size code 0x80 and larger.
TEST_F(StillRoadTest, QuickPreviewRoomOnlyForLargePictures) {
    struct Case {
        ce::DWORD sizeCode;
        bool room;
    };
    for (const Case c : {Case{64, false}, Case{128, true}, Case{2048, true}}) {
        SCOPED_TRACE(c.sizeCode);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterStill(app, c.sizeCode, 0, false);
            app.StillRoad().StartCaptureImage();
            Done(app);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
        });
        EXPECT_EQ(LoggedStart("InsertSPVO2JPEGBuffer, ReturnCode = 1, imgsize = "), c.room);
        EXPECT_FALSE(Logged("[Dir-IR] : Use original JPEG without SPMO"));
        EXPECT_EQ(Logged("Cannot perform InsertSPVO2JPEGBuffer, buffer size is too small"), !c.room);
        EXPECT_EQ(!ScaladoSegments(ReadBytes(HostFile(kPhotoPath))).empty(), c.room);
    }
}

// A large photo is saved with the quick-preview segments, inline or on the encode thread: without
// them it decodes to the same pixels, and a validator finds nothing wrong with them. The preview
// is for the screen's longer side, 800: a 2592 x 1944 photo gets one of 1296 x 972.
TEST_F(StillRoadTest, ALargePhotoCarriesTheQuickPreview) {
    for (const bool review : {false, true}) {
        SCOPED_TRACE(review ? "on the encode thread" : "inline");
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<GradientScene>());
            EnterStill(app, 2048, 0, review);
            app.StillRoad().StartCaptureImage();
            EXPECT_EQ(app.StillRoad().m_htEncodeImage != nullptr, review);
            Done(app);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
        });
        EXPECT_TRUE(LoggedStart("time to create SPMO = "));
        const std::filesystem::path file = HostFile(kPhotoPath);
        const std::vector<unsigned char> saved = ReadBytes(file);
        const auto segments = ScaladoSegments(saved);
        ASSERT_FALSE(segments.empty());
        std::vector<unsigned char> object;
        for (const auto& [offset, length] : segments) {
            object.insert(object.end(), saved.begin() + static_cast<long>(offset + 20),
                          saved.begin() + static_cast<long>(offset + 2 + length));
        }
        ASSERT_GE(object.size(), 42u);
        EXPECT_EQ(std::string(object.begin(), object.begin() + 4), "SPMO");
        EXPECT_EQ((object[24] << 8) | object[25], 1296);
        EXPECT_EQ((object[26] << 8) | object[27], 972);

        std::vector<unsigned char> without = saved;
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            without.erase(without.begin() + static_cast<long>(it->first),
                          without.begin() + static_cast<long>(it->first + 2 + it->second));
        }
        const std::filesystem::path plain = file.parent_path() / "plain.jpg";
        std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(without.data()),
                                                     static_cast<std::streamsize>(without.size()));
        const std::optional<DecodedJpeg> with = DecodeFile(file), bare = DecodeFile(plain);
        ASSERT_TRUE(with && bare);
        EXPECT_EQ(with->planes, bare->planes);

        const ToolRun validate = RunTool("exiftool", "-validate -warning -a '" + file.string() + "'");
        ASSERT_TRUE(validate.found) << "exiftool is missing (scripts/test installs it)";
        const ToolRun validatePlain = RunTool("exiftool", "-validate -warning -a '" + plain.string() + "'");
        EXPECT_EQ(validate.output, validatePlain.output);
        EXPECT_NE(validate.output.find("Validate                        : OK"), std::string::npos) << validate.output;
    }
}

// A large planar picture leaves its reduced copy, 320 x 240 in RGB565, of the whole frame.
TEST_F(StillRoadTest, ALargePlanarPictureLeavesItsReducedCopy) {
    InFreshCamera([&](CZuCameraApp& app) {
        // No still run: the driver's own delivery would take the frame's place.
        PrepareStill(app, 128, 0, false);
        // The window's own copy when it has one, else one lent for the step.
        std::vector<ce::BYTE> lent(320 * 240 * 2);
        const bool own = app.MainWindow().m_pPreviewRgb != nullptr;
        if (!own) app.MainWindow().m_pPreviewRgb = lent.data();
        app.MainWindow().SetPreview(CamSize(320, 240));
        ce::BYTE* reduced = app.MainWindow().m_pPreviewRgb;
        std::fill_n(reduced, 320 * 240 * 2, 0);

        // The encode step on a planar 1280 x 960 frame in the save buffer, the driver's frame
        // buffer the other.
        const phone::SceneView view{1280, 960, ce::RECT{0, 0, 1280, 960}, 1280, 960};
        const std::vector<ce::BYTE> planes = SceneI420(view);
        std::copy(planes.begin(), planes.end(), app.MemoryPlan().m_pSaveBuf);
        std::vector<ce::BYTE> other(1280 * 960 * 2);
        app.StillRoad().m_pFrame = other.data();
        app.StillRoad().m_dwFrameDelivered = static_cast<ce::DWORD>(other.size());
        app.StillRoad().m_CaptureEncodeJob = {1280, 960, 1280, 960, CamStillRoad::JOB_AT_OUTPUT_SIZE,
                                              app.MemoryPlan().m_pSaveBuf, other.data()};
        app.Settings().m_dwFrameFormat = CAM_YUV420_PLANAR;
        app.StillRoad().EncodeImage();
        app.StillRoad().m_pFrame = nullptr;
        if (!own) app.MainWindow().m_pPreviewRgb = nullptr;
        EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);

        std::vector<ce::WORD> scene;
        GradientScene().Render(0, 0, phone::SceneView{1280, 960, ce::RECT{0, 0, 1280, 960}, 320, 240}, scene);
        const auto* copy = reinterpret_cast<const ce::WORD*>(own ? reduced : lent.data());
        int worst = 0;
        for (std::size_t i = 0; i < scene.size(); ++i) {
            for (const int shift : {0, 5, 11}) {
                const int mask = shift == 5 ? 63 : 31;
                worst = std::max(worst, std::abs(((copy[i] >> shift) & mask) - ((scene[i] >> shift) & mask)));
            }
        }
        EXPECT_LE(worst, 4);
    });
    // The photo is saved with its segments as well, and with them the program's own EXIF draws
    // only the validator's one objection, to the comment's character code.
    EXPECT_FALSE(ScaladoSegments(ReadBytes(HostFile(kPhotoPath))).empty());
    const ToolRun validate = RunTool("exiftool", "-validate -warning -a '" + HostFile(kPhotoPath).string() + "'");
    ASSERT_TRUE(validate.found) << "exiftool is missing (scripts/test installs it)";
    EXPECT_EQ(validate.output,
              "Validate                        : 1 Warning\n"
              "Warning                         : Invalid EXIF text encoding for UserComment\n");
}

// A busy picture whose preview does not fit the room the save buffer has: the photo is saved as
// the encoder made it, without the segments.
TEST_F(StillRoadTest, APreviewThatDoesNotFitLeavesThePhotoWithout) {
    const auto capture = [&](ce::DWORD saveBufSize) {
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<NoiseScene>());
            EnterStill(app, 2048, 0, false);
            if (saveBufSize) app.MemoryPlan().SetSaveBufSize(saveBufSize);
            app.StillRoad().StartCaptureImage();
            Done(app);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
        });
        return ReadBytes(HostFile(kPhotoPath));
    };
    // With all the room there is, the segments go in; the photo without them is as long as the
    // encoder's JPEG, which the same scene gives again.
    const std::vector<unsigned char> roomy = capture(0);
    std::size_t segmentBytes = 0;
    for (const auto& segment : ScaladoSegments(roomy)) segmentBytes += 2 + segment.second;
    ASSERT_GT(segmentBytes, 122880u);
    const std::size_t jpeg = roomy.size() - segmentBytes;

    const std::vector<unsigned char> tight = capture(static_cast<ce::DWORD>(jpeg + 122881));
    EXPECT_TRUE(Logged("[Dir-IR]: Failed to insert Spmo into JpegBuffer, ErrCode = 18"));
    EXPECT_TRUE(Logged("[Dir-IR] : Use original JPEG without SPMO"));
    EXPECT_EQ(tight.size(), jpeg);
    EXPECT_TRUE(ScaladoSegments(tight).empty());
    EXPECT_TRUE(DecodeFile(HostFile(kPhotoPath)));
}

// The date stamp goes on a photo only with the device's support, the setting and a profile that
// chooses its encoding (property 0x100).
TEST_F(StillRoadTest, TheDateStampNeedsSupportSettingAndEncodeChoice) {
    struct Case {
        bool support;
        bool setting;
        ce::DWORD property;
        bool stamped;
    };
    const Case cases[] = {
        {true, true, PROP_STILL | PROP_FLASH_MAIN | PROP_ENCODE_CHOICE, true},
        {true, true, PROP_STILL | PROP_FLASH_MAIN, false},
        {false, true, PROP_STILL | PROP_FLASH_MAIN | PROP_ENCODE_CHOICE, false},
        {true, false, PROP_STILL | PROP_FLASH_MAIN | PROP_ENCODE_CHOICE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.support << c.setting << " " << std::hex << c.property);
        InFreshCamera([&](CZuCameraApp& app) {
            EnterStill(app, 4, 0, false, [&] {
                app.Settings().m_profiles[0].dwProperty = c.property;
                app.Modes().m_dwOptions = c.support ? (app.Modes().m_dwOptions | OPT_DATE_STAMP) : (app.Modes().m_dwOptions & ~OPT_DATE_STAMP);
                app.Settings().m_prefs.dwWordA =
                    c.setting ? (app.Settings().m_prefs.dwWordA | PREFA_DATE_STAMP) : (app.Settings().m_prefs.dwWordA & ~PREFA_DATE_STAMP);
            });
            ASSERT_EQ(app.DateStamp().m_dibStamp.pBits, nullptr);
            app.StillRoad().StartCaptureImage();
            Done(app);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
            EXPECT_EQ(app.DateStamp().m_dibStamp.pBits != nullptr, c.stamped);
        });
    }
}

// With a review the photo is encoded on a thread of priority 4, which the join raises to 3;
// the snap event is closed once the second frame is taken.
TEST_F(StillRoadTest, TheEncodeThreadRunsAtFourAndIsJoinedAtThree) {
    InCamera([&](CZuCameraApp& app) {
        EnterStill(app, 64, 0, true);
        driver().SetCallDelay("Camera_EncodeJPEG", 1000);
        app.StillRoad().StartCaptureImage();
        const ce::HANDLE thread = app.StillRoad().m_htEncodeImage;
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(ce::GetThreadPriority(thread), 4);
        EXPECT_EQ(app.StillRoad().m_hImgSnapEvent, nullptr);
        struct Probe {
            ce::HANDLE thread;
            int priority = -1;
        } probe{thread};
        const ce::HANDLE prober = ce::CreateThread(
            nullptr, 0,
            [](void* arg) -> ce::DWORD {
                auto* p = static_cast<Probe*>(arg);
                ce::Sleep(500);
                p->priority = ce::GetThreadPriority(p->thread);
                return 0;
            },
            &probe, 0, nullptr);
        app.StillRoad().WaitCaptureThreads(0);
        ce::WaitForSingleObject(prober, ce::INFINITE);
        ce::CloseHandle(prober);
        driver().SetCallDelay("Camera_EncodeJPEG", 0);
        EXPECT_EQ(probe.priority, 3);
        EXPECT_EQ(app.StillRoad().m_htEncodeImage, nullptr);
        Done(app);
        EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
    });
}

// The review frame is turned by the sensor's mounting: rotations 1 and 3 a quarter turn each
// way, so the scene's left-to-right red ramp runs down the screen one way or the other.
TEST_F(StillRoadTest, TheReviewFrameTurnsByTheSensorsMounting) {
    // Red (five bits) at the middle of the preview rectangle's top and bottom rows.
    const auto redRamp = [&](ce::LONG rotation) {
        int ramp = 0;
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<GradientScene>());
            app.Settings().m_nSensorSourceRotation = rotation;
            EnterStill(app, 64, 0, true);
            app.StillRoad().StartCaptureImage();
            const auto* pixels = static_cast<const ce::WORD*>(app.StillRoad().m_dibReview.pBits);
            const CamRect preview = app.Estimates().m_rcPreview;
            const int x = preview.left + preview.Width() / 2;
            const int top = pixels[(preview.top + 4) * 480 + x] >> 11;
            const int bottom = pixels[(preview.bottom - 5) * 480 + x] >> 11;
            ramp = bottom - top;
            Done(app);
        });
        return ramp;
    };
    const int one = redRamp(1);
    const int three = redRamp(3);
    EXPECT_GE(std::abs(one), 20) << one;
    EXPECT_GE(std::abs(three), 20) << three;
    EXPECT_LT(one * three, 0) << one << " " << three;
}

// A driver call after the second one of a photo changes nothing (review keeps the capture's
// state: no driver start has come since).
TEST_F(StillRoadTest, ACallAfterTheSecondIsIgnored) {
    InCamera([&](CZuCameraApp& app) {
        EnterStill(app, 64, 0, true);
        app.StillRoad().StartCaptureImage();
        Done(app);
        ASSERT_EQ(app.StillRoad().m_dwCaptureError, 0u);
        ce::BYTE* const kept = app.StillRoad().m_pFrame;
        std::vector<ce::BYTE> third(640 * 240 * 3, 0x80);
        CamStillRoad::CaptureCBFcn(third.data(), static_cast<ce::DWORD>(third.size()), 0);
        EXPECT_EQ(app.StillRoad().m_pFrame.load(), kept);
        EXPECT_TRUE(Logged("(X) Already got the snapped image buffer"));
    });
}

}  // namespace
}  // namespace camera::test
