// The picture theme on a phone with the device's driver: templates made with giflib (and, for
// the hostile ones, block by block) are checked, searched on the phone and on a card, loaded,
// filled hole by hole from the driver's frames through their masks and saved as one photo,
// read back with libjpeg-turbo. A hostile template is refused or clipped, never read past.
#include <turbojpeg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/message_ids.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/gsensor.h"
#include "app/memory_plan.h"
#include "app/painting.h"
#include "app/picture_theme.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timers.h"
#include "device/camera_driver/scene_source.h"
#include "device/note_prj.h"
#include "display/osd_menu.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_path.h"
#include "platform/files/files_service.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/support/gif_fixtures.h"

namespace camera::test {
namespace {

namespace gf = gif_fixtures;

constexpr char16_t kFolder[] = u"\\My Documents\\Templates";
constexpr char16_t kCard[] = u"Storage Card";

// A scene of one colour.
class SolidScene : public phone::SceneSource {
public:
    explicit SolidScene(ce::WORD colour) : colour_(colour) {}
    void Render(ce::DWORD, ce::DWORD, const phone::SceneView& view, std::vector<ce::WORD>& pixels) const override {
        pixels.assign(static_cast<std::size_t>(view.width) * view.height, colour_);
    }

private:
    ce::WORD colour_;
};

gf::Palette Grey() {
    gf::Palette grey;
    for (int i = 0; i < 256; ++i) grey.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                                 static_cast<std::uint8_t>(i)});
    return grey;
}

struct HoleSpec {
    int left, top, width, height;
    std::function<std::uint8_t(int x, int y)> mask;  // opacity of the picture at (x, y) of the hole
};

// A template through giflib: a picture of one colour, the area, the holes.
gf::Bytes MakeTemplate(int width, int height, CamRect area, const std::vector<HoleSpec>& holes,
                       gf::Rgb colour = {200, 40, 40}) {
    gf::Picture picture;
    picture.width = width;
    picture.height = height;
    gf::Frame frame0;
    frame0.width = width;
    frame0.height = height;
    frame0.local = {colour, {0, 0, 0}};
    frame0.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    picture.frames.push_back(frame0);
    gf::Frame frame1;
    frame1.left = area.left;
    frame1.top = area.top;
    frame1.width = area.Width();
    frame1.height = area.Height();
    frame1.local = Grey();
    frame1.pixels.assign(static_cast<std::size_t>(frame1.width) * frame1.height, 0);
    picture.frames.push_back(frame1);
    for (const HoleSpec& h : holes) {
        gf::Frame hole;
        hole.left = h.left;
        hole.top = h.top;
        hole.width = h.width;
        hole.height = h.height;
        hole.local = Grey();
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x) hole.pixels.push_back(h.mask ? h.mask(x, y) : 0);
        picture.frames.push_back(hole);
    }
    return gf::EncodeWithGiflib(picture);
}

// The same written block by block, for frames giflib would not place (past the picture).
gf::Bytes MakeRawTemplate(int width, int height, const std::vector<CamRect>& frames, std::uint8_t maskValue = 0) {
    gf::Builder builder;
    builder.Header(width, height, Grey());
    for (const CamRect& r : frames) {
        const gf::Bytes pixels(static_cast<std::size_t>(r.Width()) * r.Height(), maskValue);
        builder.Image(r.left, r.top, r.Width(), r.Height(), gf::LzwEncode(pixels, 8));
    }
    builder.Trailer();
    return builder.bytes();
}

void PutFile(const ce::WCHAR* path, const gf::Bytes& bytes) {
    const std::u16string whole(path);
    for (std::size_t at = whole.find(u'\\', 1); at != std::u16string::npos; at = whole.find(u'\\', at + 1))
        ce::CreateDirectory(whole.substr(0, at).c_str(), nullptr);
    const ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, ce::INVALID_HANDLE_VALUE) << ce::WideToUtf8(path);
    ce::DWORD written = 0;
    ce::WriteFile(file, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr);
    ce::CloseHandle(file);
}

std::u16string Path(const char16_t* folder, const char* name) {
    return std::u16string(folder) + u"\\" + ce::Utf8ToWide(name);
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};
struct Photo {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb At(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};
std::optional<Photo> Decode(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    tjhandle tj = tjInitDecompress();
    Photo photo;
    int subsamp = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(tj, bytes.data(), bytes.size(), &photo.width, &photo.height, &subsamp,
                                  &colourspace) == 0;
    if (ok) {
        photo.rgb.resize(static_cast<std::size_t>(photo.width) * photo.height * 3);
        ok = tjDecompress2(tj, bytes.data(), bytes.size(), photo.rgb.data(), photo.width, 0, photo.height, TJPF_RGB,
                           0) == 0;
    }
    tjDestroy(tj);
    if (!ok) return std::nullopt;
    return photo;
}

class PictureThemeTest : public CameraModesTest {
public:
    // Profile 0 becomes the picture theme (VGA offered), its templates searched from kFolder.
    static void ThemeProfile(CZuCameraApp& app, ce::DWORD offered = 0x54) {
        CaptureProfile& p = app.Settings().m_profiles[0];
        p.dwKind = CAPTYPE_TEMPLATE;
        p.dwProperty = PROP_STILL | PROP_TEMPLATES | PROP_ENCODE_CHOICE;
        p.dwSizeCode[1] = 64;
        p.dwSupportedSizes[1] = offered;
        app.Settings().m_strDefTemplateFolder = kFolder;
        app.Settings().m_strTemplateFolder = kFolder;
        app.Settings().m_strFrameFile = Message35002();
        app.Settings().m_dwFeatureFlags |= FEAT_HAS_TEMPLATE_PROFILE;
        app.Settings().m_strImagePrefix = u"THEME";
        app.Settings().m_prefs.byJpegQuality = 'Z';
        app.Settings().m_prefs.dwNextImageNumber = 1;
        app.Timers().m_bStorageChecked = 1;
        app.Estimates().UpdatePreviewRect();
    }
    static CamString Message35002() { return CamString(CameraStringTable().at(35002).c_str()); }
    static std::vector<std::string> Names(const CZuCameraApp& app) {
        std::vector<std::string> names;
        for (int i = 0; i < app.PictureTheme().TemplateCount(); ++i) {
            const CTemplateEntry e = app.PictureTheme().TemplateAt(i);
            names.push_back(ce::WideToUtf8((e.strFolder + u"|" + e.strFile).CStr()));
        }
        return names;
    }
    // Neither the platform's box nor the camera's own came up.
    bool NoBox(const CZuCameraApp& app) {
        return device().messageBoxes().Shown().empty() &&
               !(app.Commands().m_pMsgBox && app.Commands().m_pMsgBox->IsShown());
    }
    std::filesystem::path HostFile(const CamString& path) { return device().files().HostPath(path.CStr()); }
};

// What makes a template: at least two frames, holes inside frame 1, frame 1 of a capture size
// (either way round) with equal scales, and a picture no larger than the largest capture.
TEST_F(PictureThemeTest, OnlyUsableTemplatesPassTheCheck) {
    const auto none = std::vector<HoleSpec>{};
    struct Case {
        const char* name;
        gf::Bytes bytes;
        bool valid;
        float scale;
        ce::DWORD sizeCode;
    };
    gf::Picture single;
    single.width = single.height = 8;
    single.frames.push_back(gf::MakeFrame(0, 0, 8, 8, 2, 1));
    single.frames[0].local = {{0, 0, 0}, {255, 255, 255}};
    const Case cases[] = {
        {"VGA, one hole (frame 1)", MakeTemplate(640, 480, {0, 0, 640, 480}, none), true, 1.0f, 64},
        {"VGA, two holes", MakeTemplate(640, 480, {0, 0, 640, 480}, {{10, 10, 100, 100, {}}, {300, 200, 200, 100, {}}}),
         true, 1.0f, 64},
        {"QVGA", MakeTemplate(320, 240, {0, 0, 320, 240}, none), true, 0.5f, 16},
        {"QQVGA area in a larger picture", MakeTemplate(320, 240, {40, 30, 200, 150}, none), true, 0.25f, 4},
        {"QQVGA", MakeTemplate(160, 120, {0, 0, 160, 120}, none), true, 0.25f, 4},
        {"a hole outside frame 1", MakeTemplate(640, 480, {0, 0, 320, 240}, {{300, 200, 100, 100, {}}}), false, 0, 0},
        {"frame 1 of another size", MakeTemplate(640, 480, {0, 0, 400, 300}, none), false, 0, 0},
        {"portrait frame 1: unequal scales", MakeTemplate(480, 640, {0, 0, 480, 640}, none), false, 0, 0},
        {"one frame", gf::EncodeWithGiflib(single), false, 0, 0},
        {"frame 1 past the picture", MakeRawTemplate(320, 240, {{0, 0, 320, 240}, {100, 100, 420, 340}}), false, 0, 0},
        {"a huge picture", MakeRawTemplate(4000, 3000, {{0, 0, 8, 8}, {0, 0, 640, 480}}), false, 0, 0},
        {"not a GIF", gf::Bytes{'G', 'I', 'F', '8'}, false, 0, 0},
    };
    InFreshCamera([&](CZuCameraApp& app) {
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::u16string path = Path(kFolder, ("t" + std::to_string(n++) + ".gif").c_str());
            PutFile(path.c_str(), c.bytes);
            float sx = -1, sy = -1;
            ce::DWORD code = 0;
            EXPECT_EQ(app.PictureTheme().ValidateTemplate(path.c_str(), &sx, &sy, &code), c.valid);
            if (!c.valid) continue;
            EXPECT_EQ(sx, c.scale);
            EXPECT_EQ(sy, c.scale);
            EXPECT_EQ(code, c.sizeCode);
        }
        float sx = 0, sy = 0;
        ce::DWORD code = 0;
        EXPECT_FALSE(app.PictureTheme().ValidateTemplate(u"\\My Documents\\Templates\\none.gif", &sx, &sy, &code));
    });
}

// The search lists the built-in template first (VGA offered), then the usable files of the
// phone's folder and, with the location taking in the cards, of each card; the current frame
// file is found without case. A hostile file in the way is skipped.
TEST_F(PictureThemeTest, TheSearchListsThePhonesAndTheCardsTemplates) {
    struct Case {
        const char* name;
        ce::DWORD offered;
        bool cards;
        const char16_t* frameFile;
        std::vector<std::string> listed;
        int index;
        bool builtInCurrent;
    };
    const std::string builtIn = ce::WideToUtf8(kFolder) + "|" + ce::WideToUtf8(Message35002().CStr());
    const std::string phoneA = ce::WideToUtf8(kFolder) + "|A.gif";
    const std::string phoneQ = ce::WideToUtf8(kFolder) + "|Q.gif";
    const std::string card = "\\Storage Card\\My Documents\\Templates|C.gif";
    const Case cases[] = {
        {"the phone only", 0x54, false, u"q.GIF", {builtIn, phoneA, phoneQ}, 2, false},
        {"the cards too", 0x54, true, u"c.gif", {builtIn, phoneA, phoneQ, card}, 3, false},
        {"QVGA at most: no built-in, no VGA", 0x14, false, u"A.gif", {phoneQ}, 0, true},
        {"a frame file that is gone", 0x54, false, u"gone.gif", {builtIn, phoneA, phoneQ}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
            if (device().files().Cards().empty()) {
                ASSERT_TRUE(device().files().InsertCard(kCard));
            }
            ThemeProfile(app, c.offered);
            PutFile(Path(kFolder, "A.gif").c_str(), MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
            PutFile(Path(kFolder, "Q.gif").c_str(), MakeTemplate(320, 240, {0, 0, 320, 240}, {}));
            PutFile(Path(kFolder, "broken.gif").c_str(), MakeRawTemplate(640, 480, {{0, 0, 640, 480}, {0, 0, 900, 480}}));
            PutFile(Path(kFolder, "notes.txt").c_str(), gf::Bytes{'x'});
            PutFile(u"\\Storage Card\\My Documents\\Templates\\C.gif", MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
            if (c.cards) app.Settings().m_prefs.dwWordA |= 1u << PREFA_TEMPLATE_LOCATION_SHIFT;
            app.Settings().m_strFrameFile = c.frameFile;
            ASSERT_TRUE(app.PictureTheme().StartSearchTemplateThread());
            app.PictureTheme().WaitSearchTemplateThread();
            EXPECT_EQ(app.Commands().m_bTemplatesSearched, 1u);
            EXPECT_EQ(Names(app), c.listed);
            EXPECT_EQ(app.Commands().m_nTemplateIndex, c.index);
            EXPECT_EQ(app.Settings().m_strFrameFile == Message35002(), c.builtInCurrent);
            EXPECT_TRUE(Logged("Enter SearchTemplate Thread"));
            EXPECT_TRUE(Logged("Leave SearchTemplate Thread"));
        });
    }
}

// The folder's notifications add and remove entries, folder and name compared without case;
// a file written again keeps one entry; a file of another folder or kind is left out.
TEST_F(PictureThemeTest, NotificationsAddAndRemoveTemplatesWithoutCase) {
    InFreshCamera([&](CZuCameraApp& app) {
        ThemeProfile(app);
        app.PictureTheme().SearchTemplates();
        ASSERT_EQ(app.PictureTheme().TemplateCount(), 1);
        const std::u16string added = Path(kFolder, "New.gif");
        PutFile(added.c_str(), MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
        PutFile(u"\\My Documents\\Other\\New.gif", MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
        app.PictureTheme().OnTemplateFileAdded(u"\\MY DOCUMENTS\\templates\\New.gif");
        app.PictureTheme().OnTemplateFileAdded(added.c_str());
        app.PictureTheme().OnTemplateFileAdded(u"\\My Documents\\Other\\New.gif");
        app.PictureTheme().OnTemplateFileAdded(u"\\My Documents\\Templates\\New.txt");
        app.PictureTheme().OnTemplateFileAdded(u"");
        EXPECT_EQ(app.PictureTheme().TemplateCount(), 2);
        app.PictureTheme().OnTemplateFileRemoved(u"\\My Documents\\Other\\new.gif");
        EXPECT_EQ(app.PictureTheme().TemplateCount(), 2);
        app.PictureTheme().OnTemplateFileRemoved(u"\\my documents\\TEMPLATES\\NEW.GIF");
        EXPECT_EQ(app.PictureTheme().TemplateCount(), 1);
        // A search asked to stop lists nothing more of the folder.
        app.Modes().SetStopTemplateSearch(1);
        app.Settings().m_strFrameFile = u"New.gif";
        EXPECT_FALSE(app.PictureTheme().SearchTemplates());
        EXPECT_EQ(app.PictureTheme().TemplateCount(), 1);
        EXPECT_EQ(app.Settings().m_strFrameFile, Message35002());
    });
}

// Loading builds one rectangle per frame in both coordinates and the masks at both sizes; the
// preview template is frame 1's area taken from its own origin.
TEST_F(PictureThemeTest, LoadingBuildsRectanglesMasksAndThePreviewTemplate) {
    InFreshCamera([&](CZuCameraApp& app) {
        ThemeProfile(app);
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        ASSERT_EQ(app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE), 1);
        // A QVGA template whose left half is black, right half red; holes of mask 0 and 255.
        gf::Picture picture;
        picture.width = 320;
        picture.height = 240;
        gf::Frame frame0;
        frame0.width = 320;
        frame0.height = 240;
        frame0.local = {{0, 8, 0}, {250, 0, 0}};
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) frame0.pixels.push_back(x < 160 ? 0 : 1);
        picture.frames.push_back(frame0);
        gf::Frame area;
        area.width = 320;
        area.height = 240;
        area.local = Grey();
        area.pixels.assign(320 * 240, 0);
        picture.frames.push_back(area);
        gf::Frame hole;
        hole.left = 20;
        hole.top = 10;
        hole.width = 100;
        hole.height = 50;
        hole.local = Grey();
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) hole.pixels.push_back(x < 50 ? 0 : 255);
        picture.frames.push_back(hole);
        picture.frames.push_back(hole);
        picture.frames.back().left = 200;
        PutFile(Path(kFolder, "Two.gif").c_str(), gf::EncodeWithGiflib(picture));
        app.Settings().m_strFrameFile = u"two.gif";
        const bool loaded = app.PictureTheme().LoadCaptureTemplate();
        ASSERT_TRUE(loaded);
        const CamPictureTheme& t = app.PictureTheme();
        EXPECT_EQ(t.m_dwTemplateSize, 16u);
        EXPECT_EQ(t.m_nFrameCount, 4);
        EXPECT_EQ(t.m_nThemeFramePrev, 2);
        EXPECT_EQ(app.Painting().m_nCurLayer, 2);
        ASSERT_EQ(t.m_aCaptureRects.size(), 4u);
        EXPECT_EQ(t.m_aCaptureRects[2], CamRect(20, 10, 120, 60));
        // Preview coordinates: template coordinates divided by the scale 0.5.
        EXPECT_EQ(t.m_aPreviewRects[2], CamRect(40, 20, 240, 120));
        EXPECT_EQ(t.m_aPreviewRects[3], CamRect(400, 20, 600, 120));
        EXPECT_TRUE(t.m_aCaptureMasks[0].empty());
        EXPECT_TRUE(t.m_aCaptureMasks[1].empty());
        ASSERT_EQ(t.m_aCaptureMasks[2].size(), 5000u);
        ASSERT_EQ(t.m_aPreviewMasks[2].size(), 200u * 100u);
        EXPECT_EQ(t.m_aPreviewMasks[2][99], 0);
        EXPECT_EQ(t.m_aPreviewMasks[2][100], 255);
        EXPECT_EQ(t.m_sizePreview.cx, 640);
        EXPECT_EQ(t.m_sizePreview.cy, 480);
        ASSERT_EQ(t.m_aPreviewTemplate.size(), 640u * 480u);
        EXPECT_EQ(std::count(t.m_aPreviewTemplate.begin(), t.m_aPreviewTemplate.end(), CamPictureTheme::kColorKey), 0)
            << "the key's colour is kept off it";
        EXPECT_LT(t.m_aPreviewTemplate[240 * 640 + 100] >> 11, 2) << "the left half";
        EXPECT_EQ(t.m_aPreviewTemplate[240 * 640 + 500] >> 11, 0x1F) << "red";

        // An area of its own origin: the preview template starts there, not at row 0.
        gf::Picture offset = picture;
        offset.width = 640;
        offset.height = 480;
        offset.frames[0].width = 640;
        offset.frames[0].height = 480;
        offset.frames[0].pixels.clear();
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) offset.frames[0].pixels.push_back(y < 200 ? 0 : 1);
        offset.frames[1].left = 0;
        offset.frames[1].top = 200;
        offset.frames.resize(2);
        offset.frames[1].width = 320;
        offset.frames[1].height = 240;
        PutFile(Path(kFolder, "Offset.gif").c_str(), gf::EncodeWithGiflib(offset));
        app.Settings().m_strFrameFile = u"Offset.gif";
        ASSERT_TRUE(app.PictureTheme().LoadCaptureTemplate());
        EXPECT_EQ(app.PictureTheme().m_ptOrigin, CamPoint(0, 200));
        EXPECT_EQ(app.PictureTheme().m_nThemeFramePrev, 1);
        EXPECT_EQ(app.PictureTheme().m_aPreviewRects[1], CamRect(0, 0, 640, 480));
        for (int y : {0, 240, 479}) {
            EXPECT_EQ(app.PictureTheme().m_aPreviewTemplate[y * 640 + 10] >> 11, 0x1F) << y;
        }
        EXPECT_TRUE(NoBox(app));
        app.PictureTheme().FreeTemplates();
        EXPECT_FALSE(app.PictureTheme().IsLoaded());
        EXPECT_EQ(app.PictureTheme().m_nPunchedHole, -1);
        EXPECT_EQ(app.PictureTheme().m_dibTemplate.pBits, nullptr);
    });
}

// A template of a card that changed since it was listed is untrusted: frames past the picture
// and holes past frame 1 are clipped, a truncated file is refused with its box and the built-in
// template, and the search after it still works.
TEST_F(PictureThemeTest, AHostileTemplateIsClippedOrRefused) {
    struct Case {
        const char* name;
        gf::Bytes bytes;
        bool loads;
        CamRect hole;
    };
    gf::Bytes truncated = MakeTemplate(640, 480, {0, 0, 640, 480}, {{0, 0, 640, 480, {}}});
    truncated.resize(truncated.size() * 2 / 3);
    const Case cases[] = {
        {"a hole past the picture", MakeRawTemplate(640, 480, {{0, 0, 640, 480}, {0, 0, 640, 480}, {600, 400, 1600, 1400}}),
         true, {600, 400, 640, 480}},
        {"frame 1 past the picture", MakeRawTemplate(640, 480, {{0, 0, 640, 480}, {100, 100, 5000, 5000}, {120, 120, 300, 300}}),
         true, {120, 120, 300, 300}},
        {"a hole outside frame 1", MakeRawTemplate(640, 480, {{0, 0, 640, 480}, {0, 0, 320, 240}, {300, 200, 400, 300}}),
         true, {300, 200, 320, 240}},
        {"a picture frame smaller than the template", MakeRawTemplate(640, 480, {{0, 0, 16, 16}, {0, 0, 640, 480}}),
         true, {0, 0, 640, 480}},
        {"a truncated file", truncated, false, {}},
        {"a huge picture", MakeRawTemplate(30000, 30000, {{0, 0, 8, 8}, {0, 0, 640, 480}}), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            ThemeProfile(app);
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            ASSERT_EQ(app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE), 1);
            PutFile(Path(kFolder, "Good.gif").c_str(), MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
            app.PictureTheme().SearchTemplates();
            // The listed file is replaced behind the list's back.
            PutFile(Path(kFolder, "Good.gif").c_str(), c.bytes);
            app.Settings().m_strFrameFile = u"Good.gif";
            app.Commands().m_nTemplateIndex = 7;  // past the list: clamped
            app.PictureTheme().SetTakeListChoice(1);
            EXPECT_EQ(app.PictureTheme().LoadCaptureTemplate(), c.loads);
            if (c.loads) {
                const CamPictureTheme& t = app.PictureTheme();
                EXPECT_EQ(app.Commands().m_nTemplateIndex, app.PictureTheme().TemplateCount() - 1);
                ASSERT_GE(t.m_aCaptureRects.size(), 2u);
                const CamRect& hole = t.m_aCaptureRects.back();
                EXPECT_EQ(hole, c.hole);
                EXPECT_EQ(t.m_aCaptureMasks.back().size(), static_cast<std::size_t>(hole.Width()) * hole.Height());
                const CamRect& shown = t.m_aPreviewRects.back();
                EXPECT_LE(shown.right, 640);
                EXPECT_LE(shown.bottom, 480);
                EXPECT_EQ(t.m_aPreviewMasks.back().size(), static_cast<std::size_t>(shown.Width()) * shown.Height());
                EXPECT_TRUE(NoBox(app));
            } else {
                EXPECT_EQ(app.Settings().m_strFrameFile, Message35002());
                EXPECT_EQ(app.Commands().m_nMsgBoxAction, kMsgBoxSearchMode);
                // The camera's own box (its texts come with the on-screen set of the camera view).
                EXPECT_TRUE(app.Commands().m_pMsgBox && app.Commands().m_pMsgBox->IsShown());
                EXPECT_FALSE(app.PictureTheme().IsLoaded());
            }
            // The search survives it.
            PutFile(Path(kFolder, "After.gif").c_str(), MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
            EXPECT_TRUE(app.PictureTheme().SearchTemplates());
            const std::vector<std::string> names = Names(app);
            EXPECT_NE(std::find(names.begin(), names.end(), ce::WideToUtf8(kFolder) + "|After.gif"), names.end());
        });
    }
}

// Each press of the capture key fills the next hole from the driver's frame through the hole's
// mask (0 the photo, 255 the template, 64 a quarter template); the last one saves the photo,
// turned for the way the phone was held, and the holes start again.
TEST_F(PictureThemeTest, EachHoleTakesAPhotoThroughItsMaskAndTheLastSavesTheTheme) {
    struct Case {
        const char* name;
        ce::DWORD hold;
        bool across;  // turned a quarter clockwise
    };
    const Case cases[] = {{"held as the screen", ce::DMDO_270, false}, {"held a quarter turned", ce::DMDO_0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<SolidScene>(0x07E0));  // green
            ThemeProfile(app);
            const auto ramp = [](int x, int) -> std::uint8_t { return x < 100 ? 0 : x < 200 ? 64 : 255; };
            PutFile(Path(kFolder, "Blend.gif").c_str(),
                    MakeTemplate(640, 480, {0, 0, 640, 480}, {{0, 0, 320, 480, ramp}, {320, 0, 320, 480, {}}},
                                 {0, 0, 250}));
            app.Settings().m_strFrameFile = u"Blend.gif";
            app.Storage().SetupSavePath(0);
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            ASSERT_TRUE(app.PictureTheme().IsLoaded());
            EXPECT_EQ(app.Estimates().GetImageCaptureSize().cx, 640);
            EXPECT_EQ(app.Painting().m_nCurLayer, 2);
            app.Estimates().m_dwRemainShots = 10;
            app.GSensor().m_GSensor.SetOrientation(c.hold);

            app.Recording().OnCaptureButton();
            EXPECT_EQ(app.Painting().m_nCurLayer, 3);
            EXPECT_TRUE(Logged("  +CaptureCompositionImage()"));
            EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_PREVIEW, 0u);
            EXPECT_EQ(app.Storage().m_strLastCapture.Length(), 0);
            // The template's picture now holds the photo where the first hole's mask is 0.
            const auto* picture = static_cast<const ce::BYTE*>(app.PictureTheme().m_dibTemplate.pBits);
            EXPECT_GT(picture[(240 * 640 + 50) * 3 + 1], 200) << "green";
            EXPECT_GT(picture[(240 * 640 + 400) * 3 + 0], 200) << "still blue";
            // The preview shows the picture so far: the photo in the first hole, resampled.
            const ce::WORD shown = app.PictureTheme().m_aPreviewTemplate[240 * 640 + 50];
            EXPECT_GT((shown >> 5) & 0x3F, 50) << "green on the preview";
            EXPECT_LT(shown & 0x1F, 4) << "no blue left there";

            app.Recording().OnCaptureButton();
            const CamString saved = app.Storage().m_strLastCapture;
            ASSERT_GT(saved.Length(), 0);
            EXPECT_EQ(app.Painting().m_nCurLayer, 2) << "back to the first hole";
            EXPECT_TRUE(NoBox(app));
            const std::optional<Photo> photo = Decode(HostFile(saved));
            ASSERT_TRUE(photo);
            EXPECT_EQ(photo->width, c.across ? 480 : 640);
            EXPECT_EQ(photo->height, c.across ? 640 : 480);
            struct Spot {
                int x;
                Rgb want;
            };
            for (const Spot& s : {Spot{50, {0, 255, 0}}, Spot{150, {0, 191, 63}}, Spot{250, {0, 0, 250}},
                                  Spot{500, {0, 255, 0}}}) {
                // Clockwise, template pixel (x, y) lands in row x, column 479 - y.
                const Rgb got = c.across ? photo->At(479 - 240, s.x) : photo->At(s.x, 240);
                EXPECT_NEAR(got.r, s.want.r, 24) << s.x;
                EXPECT_NEAR(got.g, s.want.g, 24) << s.x;
                EXPECT_NEAR(got.b, s.want.b, 24) << s.x;
            }
            // The template lies as before for the next picture.
            EXPECT_GT(picture[(240 * 640 + 400) * 3 + 0], 200) << "blue again";
            app.PictureTheme().FreeTemplates();
        });
    }
}

// The first frame withheld: the capture ends in its box with 30024, back to the camera.
TEST_F(PictureThemeTest, AFrameThatNeverComesEndsInTheBox) {
    InFreshCamera([&](CZuCameraApp& app) {
        ThemeProfile(app);
        PutFile(Path(kFolder, "One.gif").c_str(), MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
        app.Settings().m_strFrameFile = u"One.gif";
        app.Storage().SetupSavePath(0);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        ASSERT_TRUE(app.PictureTheme().IsLoaded());
        EXPECT_EQ(app.Painting().m_nCurLayer, 1);
        app.Estimates().m_dwRemainShots = 10;
        driver().SetStillPlan({20000, 0, false});
        app.Recording().OnCaptureButton();
        EXPECT_EQ(app.Painting().m_nCurLayer, 1);
        EXPECT_EQ(app.Commands().m_nMsgBoxAction, kMsgBoxBackToCamera);
        // The camera's own box, its texts joined as they are.
        const CZuOSDMsgBox& box = *app.Commands().m_pMsgBox;
        ASSERT_TRUE(box.IsShown());
        EXPECT_EQ(ce::WideToUtf8(BoxText(box, kMsgBoxBody)), "The picture could not be saved. (30024)");
        app.PictureTheme().FreeTemplates();
    });
}

// 7025 steps to the next template and wraps, each loaded with its size code as the profile's;
// 4070 + i chooses template i; the menu's item 29 lists the names and the current one.
TEST_F(PictureThemeTest, TheNextTemplateTheChosenOneAndTheMenusList) {
    InFreshCamera([&](CZuCameraApp& app) {
        ThemeProfile(app);
        PutFile(Path(kFolder, "Alpha.gif").c_str(), MakeTemplate(640, 480, {0, 0, 640, 480}, {}));
        PutFile(Path(kFolder, "Beta.gif").c_str(), MakeTemplate(320, 240, {0, 0, 320, 240}, {}));
        // The built-in template's file, as the factory has it.
        PutFile(u"\\Windows\\Default-Template.gif",
                MakeTemplate(640, 480, {0, 0, 640, 480}, {{40, 60, 560, 360, {}}}));
        app.Storage().SetupSavePath(0);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        ASSERT_TRUE(app.PictureTheme().IsLoaded());
        ASSERT_EQ(app.PictureTheme().TemplateCount(), 3);
        struct Step {
            ce::UINT command;
            std::string frameFile;
            ce::DWORD sizeCode;
            LONG captureWidth;
        };
        const std::string builtIn = ce::WideToUtf8(Message35002().CStr());
        const Step steps[] = {
            {IDC_CMD_NEXT_TEMPLATE, "Alpha.gif", 64, 640},
            {IDC_CMD_NEXT_TEMPLATE, "Beta.gif", 16, 320},
            {IDC_CMD_NEXT_TEMPLATE, builtIn, 64, 640},
            {IDC_CMD_TEMPLATE + 2, "Beta.gif", 16, 320},
            {IDC_CMD_TEMPLATE + 2, "Beta.gif", 16, 320},  // already the current one
            {IDC_CMD_TEMPLATE + 1, "Alpha.gif", 64, 640},
            {IDC_CMD_TEMPLATE + 3, "Alpha.gif", 64, 640},  // past the list: nothing
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(step.command) + " " + step.frameFile);
            app.Commands().OnCommand(step.command, 0);
            EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strFrameFile.CStr()), step.frameFile);
            EXPECT_TRUE(app.PictureTheme().IsLoaded());
            EXPECT_EQ(app.PictureTheme().m_dwTemplateSize, step.sizeCode);
            EXPECT_EQ(app.Settings().m_profiles[0].dwSizeCode[1], step.sizeCode);
            EXPECT_EQ(app.Estimates().GetImageCaptureSize().cx, step.captureWidth);
            EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_PREVIEW, 0u);
        }
        EXPECT_TRUE(NoBox(app));

        // The menu window creation made.
        CZuOSDMenu* menu = app.Commands().m_pMenu;
        ASSERT_NE(menu, nullptr);
        app.PictureTheme().FillMenuTemplates();
        ASSERT_EQ(menu->TemplateCount(), 3);
        EXPECT_EQ(menu->GetItemValue(kMenuTemplate), 1u);
        EXPECT_TRUE(app.PictureTheme().TakeMenuTemplate(2));
        EXPECT_EQ(ce::WideToUtf8(app.Settings().m_strFrameFile.CStr()), "Beta.gif");
        EXPECT_FALSE(app.PictureTheme().TakeMenuTemplate(2));
        EXPECT_FALSE(app.PictureTheme().TakeMenuTemplate(9));
        app.PictureTheme().FreeTemplates();
    });
}

// The paint lays the preview template over the key-coloured pixels of the back buffer, turned
// to the screen, with the current hole punched through where its mask is 0.
TEST_F(PictureThemeTest, ThePaintShowsTheTemplateAroundTheHole) {
    InFreshCamera([&](CZuCameraApp& app) {
        ThemeProfile(app);
        ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
        ASSERT_EQ(app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE), 1);
        PutFile(Path(kFolder, "Hole.gif").c_str(),
                MakeTemplate(640, 480, {0, 0, 640, 480}, {{100, 100, 200, 100, {}}}, {250, 250, 250}));
        app.Settings().m_strFrameFile = u"Hole.gif";
        ASSERT_TRUE(app.PictureTheme().LoadCaptureTemplate());
        const CamRect preview = app.Estimates().m_rcPreview;
        // The sensor lies across the screen, as on the phone.
        app.Settings().m_nSensorSourceRotation = 1;
        std::vector<ce::WORD> back(480 * 800, CamPictureTheme::kColorKey);
        back[0] = 0x1234;  // drawn by a control: kept
        app.PictureTheme().MergeTemplate(back.data(), 480 * 2, CamRect(0, 0, 480, 800));
        EXPECT_EQ(back[0], 0x1234);
        int template_ = 0, holes = 0;
        for (LONG y = preview.top; y < preview.bottom; ++y) {
            for (LONG x = preview.left; x < preview.right; ++x) {
                const ce::WORD p = back[static_cast<std::size_t>(y) * 480 + x];
                if (p == CamPictureTheme::kColorKey) ++holes;
                else if (p >= 0xE000) ++template_;
            }
        }
        EXPECT_EQ(holes, 200 * 100) << "the hole shows the preview";
        EXPECT_EQ(template_ + holes, preview.Width() * preview.Height() - (preview.left == 0 && preview.top == 0 ? 1 : 0));
        app.PictureTheme().FreeTemplates();
    });
}

}  // namespace
}  // namespace camera::test
