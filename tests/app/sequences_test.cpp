// Burst and sport sequences on a phone with the device's driver, on the phone's clock: the
// capture key's steps (names counted, still capture entered, the burst thread started), the
// driver's frames every 100 ms, the window's end of the sequence, and the photos left behind,
// each read back with libjpeg-turbo and matched to the frame the scene drew at its moment.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/osd_screen.h"
#include "app/memory_plan.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "capture/cam_dib.h"
#include "app/cam_gfunc.h"
#include "device/camera_driver/burst_run.h"
#include "display/osd_manager.h"
#include "display/osd_text.h"
#include "device/camera_driver/scene_source.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/window/message_box_host.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

namespace fs = std::filesystem;

constexpr ce::DWORD kPeriodMs = 100;

// A flat grey that changes with every 100 ms of the phone's clock, so that a photo tells which
// frame it was made of.
class TickScene : public phone::SceneSource {
public:
    static int GreyOf(ce::DWORD tick) { return 16 + static_cast<int>(tick / kPeriodMs % 21) * 10; }
    void Render(ce::DWORD tick, ce::DWORD, const phone::SceneView& view, std::vector<ce::WORD>& pixels) const override {
        const int g = GreyOf(tick);
        const auto pixel = static_cast<ce::WORD>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
        pixels.assign(static_cast<std::size_t>(view.width) * view.height, pixel);
    }
};

// The mean luma of a JPEG file, -1 when it does not decode.
int MeanLuma(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    int mean = -1;
    if (!bytes.empty() && tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &subsamp, &colorspace) == 0) {
        std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h);
        if (tjDecompress2(tj, bytes.data(), bytes.size(), grey.data(), w, 0, h, TJPF_GRAY, 0) == 0) {
            unsigned long long sum = 0;
            for (unsigned char v : grey) sum += v;
            mean = static_cast<int>(sum / grey.size());
        }
    }
    tjDestroy(tj);
    return mean;
}

struct Sequence {
    ce::DWORD kind = CAPTYPE_BURST;
    ce::DWORD shots = 5;        // burst: the settings' shot count; sport: DefBurstCount
    ce::DWORD interval = 400;   // of the kind
    bool review = false;        // the action screen
    ce::LONG namesFree = -1;    // the free names to say were counted (-1: as counted)
    phone::BurstPlan plan{kPeriodMs, 0, {}};
    const char16_t* folder = nullptr;  // the save folder instead of the set-up one
    ce::DWORD sizeCode = 64;
    // On the window thread after the burst thread started, until the sequence ends.
    std::function<void(CZuCameraApp&)> during;
};

struct Outcome {
    ce::DWORD begun = 0;        // the tick of the driver's start
    bool finished = false;      // WM_BURST_FINISHED came
    ce::WPARAM finishedWith = 0;
    bool leaveReviewPosted = false;
    bool threadEnded = false;
    ce::LONG frames = 0;
    bool inReview = false;
};

class SequencesTest : public CameraModesTest {
public:
    fs::path Folder() { return device().files().HostPath(u"\\My Documents"); }
    // The photos of the documents folder, by name.
    std::vector<fs::path> Photos() {
        std::vector<fs::path> found;
        const fs::path folder = Folder();
        if (folder.empty() || !fs::is_directory(folder)) return found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".jpg") found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The sequence from the capture key's press to the burst thread's end, in the camera.
    Outcome Run(CZuCameraApp& app, const Sequence& s) {
        Outcome out;
        for (const fs::path& photo : Photos()) fs::remove(photo);
        driver().SetBurstPlan(s.plan);
        app.Settings().m_profiles[1].dwKind = s.kind;
        app.Settings().m_profiles[1].dwSizeCode[1] = s.sizeCode;
        app.Settings().SetProfile(1);
        app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6, s.shots);
        app.Settings().m_dwDefBurstCount = s.shots;
        app.Settings().m_prefs.dwBurstInterval = s.interval;
        app.Settings().m_prefs.dwSportInterval = s.interval;
        app.Settings().m_prefs.byJpegQuality = 'Z';
        app.Settings().m_prefs.dwNextImageNumber = 1;
        app.Settings().m_strImagePrefix = u"IMAGE";
        app.Settings().m_prefs.dwWordA =
            s.review ? (app.Settings().m_prefs.dwWordA | PREFA_REVIEW) : (app.Settings().m_prefs.dwWordA & ~PREFA_REVIEW);
        EXPECT_EQ(app.DriverConnection().CameraInit(), 0);
        app.Storage().SetupSavePath(0);
        if (s.folder) app.Storage().SetStoragePath(s.folder);
        EXPECT_EQ(app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE | CamMemoryPlan::BUF_BURST), 1);
        if (s.review) {
            EXPECT_EQ(CamGFunc::CreateDIB(480, 1600, &app.StillRoad().m_dibReview, 16, 1), 1);
        }
        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        EXPECT_TRUE(app.Storage().MakeNextFileName());
        if (s.namesFree >= 0) {
            app.Storage().m_nBurstNamesFree = s.namesFree;
            app.Storage().m_bBurstNamesShort = static_cast<ce::DWORD>(s.namesFree) < s.shots ? 1 : 0;
        }
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        out.begun = ce::GetTickCount();
        app.Modes().OnEnterRecImage();
        EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_CAPTURING, 0u);
        EXPECT_TRUE(app.Sequences().StartBurstThread());
        const ce::HWND window = app.MainWindow().m_hWnd;
        for (int look = 0; look < 400 && !out.finished; ++look) {
            ce::Sleep(20);
            if (s.during) s.during(app);
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, window, WM_BURST_FINISHED, WM_BURST_FINISHED, ce::PM_REMOVE)) {
                {
                    out.finished = true;
                    out.finishedWith = msg.wParam;
                    out.frames = app.Modes().m_nFrameCount;
                    if (s.kind == CAPTYPE_BURST) {
                        app.Sequences().OnFinishBurst();
                    } else {
                        app.Sequences().OnFinishBurst1(static_cast<ce::BOOL>(msg.wParam));
                    }
                }
            }
            if (ce::WaitForSingleObject(app.StillRoad().m_htBurstThread, 0) == ce::WAIT_OBJECT_0 && !out.finished) {
                // A sequence the window does not finish.
                out.frames = app.Modes().m_nFrameCount;
                break;
            }
        }
        // Leaving the review joins the thread and forgets it.
        out.threadEnded = !app.StillRoad().m_htBurstThread ||
                          ce::WaitForSingleObject(app.StillRoad().m_htBurstThread, 10000) == ce::WAIT_OBJECT_0;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) {
            if (msg.message == ce::WM_COMMAND && msg.wParam == IDC_CMD_LEAVE_REVIEW) out.leaveReviewPosted = true;
        }
        if (!out.threadEnded) {
            // Let a thread that waits for a sequence that does not end go, so the camera can close.
            ADD_FAILURE() << "the burst thread did not end";
            app.Modes().SetCaptureDone(1);
            ce::SetEvent(app.StillRoad().m_hImgSnapEvent);
            if (app.Modes().m_hBurstFinishEvent) ce::SetEvent(app.Modes().m_hBurstFinishEvent);
        }
        app.StillRoad().WaitCaptureThreads(0);
        out.inReview = (app.Modes().CurrentMode() & CAMMODE_REVIEW) != 0;
        return out;
    }

    std::vector<std::u16string> Boxes() {
        std::vector<std::u16string> out;
        for (const auto& box : device().messageBoxes().Shown()) out.push_back(box.text);
        return out;
    }
    static std::u16string BoxOf(int first, int second) {
        return CameraStringTable().at(first) + u" " + CameraStringTable().at(second);
    }
};

// The grey of the driver's frame k (from 0): it comes at the end of its period.
int FrameGrey(const Outcome& out, std::size_t k) {
    return TickScene::GreyOf(out.begun + static_cast<ce::DWORD>(k + 1) * kPeriodMs);
}

// The photos are the frames kept, in the order taken.
void ExpectFramesKept(const std::vector<fs::path>& photos, const Outcome& out, const std::vector<std::size_t>& frames) {
    ASSERT_EQ(photos.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(MeanLuma(photos[i]), FrameGrey(out, frames[i]), 4) << photos[i] << " frame " << frames[i];
    }
}

TEST_F(SequencesTest, ABurstKeepsFramesAnIntervalApartAndSavesThemInOrder) {
    struct Case {
        const char* name;
        ce::DWORD shots, interval;
        bool review;
        std::vector<std::size_t> frames;
    };
    const Case cases[] = {
        // 400 ms between shots with frames every 100 ms: every fifth frame.
        {"five shots 400 ms apart", 5, 400, false, {0, 5, 10, 15, 20}},
        {"three shots 250 ms apart, with review", 3, 250, true, {0, 3, 6}},
        {"every frame", 3, 0, false, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = std::make_shared<TickScene>();
        Outcome out;
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(scene);
            Sequence s;
            s.shots = c.shots;
            s.interval = c.interval;
            s.review = c.review;
            out = Run(app, s);
            if (c.review) {
                // Picture 0 is on the review screen, drawn from the first frame.
                EXPECT_TRUE(out.inReview);
                const auto* pixels = static_cast<const ce::WORD*>(app.StillRoad().m_dibReview.pBits);
                const CamRect preview = app.Estimates().m_rcPreview;
                const ce::WORD middle = pixels[(preview.top + preview.Height() / 2) * 480 + preview.left + preview.Width() / 2];
                EXPECT_NEAR((middle >> 11) << 3, FrameGrey(out, 0), 12);
                CamGFunc::DeleteDIB(&app.StillRoad().m_dibReview);
            }
        });
        EXPECT_TRUE(out.finished);
        EXPECT_TRUE(out.threadEnded);
        EXPECT_EQ(out.frames, static_cast<ce::LONG>(c.shots));
        EXPECT_TRUE(Boxes().empty());
        ExpectFramesKept(Photos(), out, c.frames);
    }
}

TEST_F(SequencesTest, ASequenceEndsShortOfNamesOrFramesWithTheFramesItHas) {
    struct Case {
        const char* name;
        ce::DWORD kind;
        ce::LONG namesFree;
        phone::BurstPlan plan;
        std::size_t photos;
        bool shortBox;
    };
    const Case cases[] = {
        {"burst of 10 with 7 names", CAPTYPE_BURST, 7, {kPeriodMs, 0, {}}, 7, true},
        {"sport of 6 with 2 names", CAPTYPE_SPORT, 2, {kPeriodMs, 0, {}}, 2, true},
        // Withheld frames pass their period without a shot; the interval counts from the last kept.
        {"burst with frames withheld", CAPTYPE_BURST, -1, {kPeriodMs, 0, {1, 2, 3, 4, 5, 6}}, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = std::make_shared<TickScene>();
        Outcome out;
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(scene);
            Sequence s;
            s.kind = c.kind;
            s.shots = c.kind == CAPTYPE_BURST ? 10 : 6;
            s.interval = 150;
            s.namesFree = c.namesFree;
            s.plan = c.plan;
            out = Run(app, s);
        });
        EXPECT_TRUE(out.threadEnded);
        EXPECT_EQ(Photos().size(), c.photos);
        const std::vector<std::u16string> boxes = Boxes();
        EXPECT_EQ(boxes.size(), c.shortBox ? 1u : 0u);
        if (c.shortBox && !boxes.empty()) {
            EXPECT_EQ(ce::WideToUtf8(boxes[0]), ce::WideToUtf8(BoxOf(30020, 30005)));
        }
        // The files are numbered in order from the first.
        for (std::size_t i = 0; i < Photos().size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMAGE_%03zu.jpg", i + 1);
            EXPECT_EQ(Photos()[i].filename().string(), name);
        }
    }
}

// Another program in front, or the window procedure's cancel (the Start menu), ends the sequence
// with the frames it has: saved, without a review.
TEST_F(SequencesTest, LeavingTheForegroundOrACancelEndsTheSequenceAtOnce) {
    struct Case {
        ce::DWORD kind;
        bool cancel;  // else another window comes to the front
    };
    for (const Case c : {Case{CAPTYPE_BURST, false}, Case{CAPTYPE_SPORT, false}, Case{CAPTYPE_BURST, true},
                         Case{CAPTYPE_SPORT, true}}) {
        const ce::DWORD kind = c.kind;
        SCOPED_TRACE(testing::Message() << kind << (c.cancel ? " cancelled" : " behind another"));
        auto scene = std::make_shared<TickScene>();
        Outcome out;
        ce::DWORD framesAtSwitch = 0;
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(scene);
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"OtherProgram";
            ce::RegisterClass(&wc);
            const ce::HWND other =
                ce::CreateWindowEx(0, u"OtherProgram", u"", ce::WS_VISIBLE, 0, 0, 480, 800, nullptr, nullptr, nullptr, nullptr);
            Sequence s;
            s.kind = kind;
            s.shots = 10;
            s.interval = 150;
            s.during = [&](CZuCameraApp& a) {
                if (!framesAtSwitch && a.Modes().m_nFrameCount >= 2) {
                    if (c.cancel) {
                        a.Modes().SetCancelSequence(1);
                    } else {
                        ce::SetForegroundWindow(other);
                    }
                    framesAtSwitch = driver().burstFrames();
                }
            };
            out = Run(app, s);
            ce::DestroyWindow(other);
        });
        ASSERT_NE(framesAtSwitch, 0u);
        EXPECT_TRUE(out.threadEnded) << "the burst thread waits for a sequence that does not end";
        EXPECT_FALSE(out.finished) << "no review";
        EXPECT_LE(driver().burstFrames(), framesAtSwitch + 5) << "the driver stopped within the settle time";
        EXPECT_GE(Photos().size(), 2u);
        EXPECT_LT(Photos().size(), 10u);
    }
}

TEST_F(SequencesTest, ASportSequenceTakesFramesWhileTheKeyIsHeld) {
    struct Case {
        const char* name;
        int releaseAfter;  // frames taken when the key goes up; -1 held
        std::size_t photos;
    };
    const Case cases[] = {
        {"held to the end", -1, 4},
        {"released before the first frame", 0, 1},
        {"released after two", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = std::make_shared<TickScene>();
        Outcome out;
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(scene);
            Sequence s;
            s.kind = CAPTYPE_SPORT;
            s.shots = 4;
            s.interval = 250;
            s.review = true;
            s.during = [&](CZuCameraApp& a) {
                if (c.releaseAfter >= 0 && a.Modes().m_nFrameCount >= c.releaseAfter) a.Modes().SetSportKeyReleased(1);
            };
            out = Run(app, s);
            EXPECT_EQ(app.Modes().m_bSportKeyReleased, 0u) << "the end handler clears it";
            CamGFunc::DeleteDIB(&app.StillRoad().m_dibReview);
        });
        EXPECT_TRUE(out.finished);
        EXPECT_EQ(out.finishedWith, 1u);
        EXPECT_TRUE(out.inReview);
        std::vector<std::size_t> frames;
        // 250 ms between shots with frames every 100 ms: every third frame.
        for (std::size_t i = 0; i < c.photos; ++i) frames.push_back(i * 3);
        ExpectFramesKept(Photos(), out, frames);
    }
}

TEST_F(SequencesTest, AnUnusableFolderOrAPowerStopSavesNothing) {
    struct Case {
        const char* name;
        ce::DWORD kind;
        bool removeFolder, powerStop;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"sport, the folder gone", CAPTYPE_SPORT, true, false, {ce::WideToUtf8(BoxOf(30020, 46014))}},
        {"sport, a power stop", CAPTYPE_SPORT, false, true, {}},
        {"burst, a power stop", CAPTYPE_BURST, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out;
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<TickScene>());
            ce::CreateDirectory(u"\\My Documents\\Sequence", nullptr);
            Sequence s;
            s.kind = c.kind;
            s.shots = 3;
            s.interval = 0;
            s.folder = u"\\My Documents\\Sequence";
            bool done = false;
            s.during = [&](CZuCameraApp& a) {
                if (done || a.Modes().m_nFrameCount < 2) return;
                if (c.powerStop) {
                    done = true;
                    a.Modes().SetStopSequence(1);
                }
                // The folder the names were taken in goes before the files are written.
                if (c.removeFolder && a.Modes().m_bCaptureDone) {
                    done = true;
                    EXPECT_TRUE(ce::RemoveDirectory(u"\\My Documents\\Sequence"));
                }
            };
            out = Run(app, s);
            EXPECT_EQ(app.Modes().m_bStopSequence, 0u);
        });
        EXPECT_TRUE(out.threadEnded);
        EXPECT_EQ(out.leaveReviewPosted, c.powerStop);
        EXPECT_TRUE(Photos().empty());
        const fs::path folder = Folder() / "Sequence";
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
        std::vector<std::string> boxes;
        for (const std::u16string& box : Boxes()) boxes.push_back(ce::WideToUtf8(box));
        EXPECT_EQ(boxes, c.boxes);
    }
}

// The sport kind tries its folder with the first name before it writes: the try leaves nothing
// when the writes then fail, and a sequence without a frame tries nothing.
TEST_F(SequencesTest, TheFolderTryLeavesNoEmptyPhoto) {
    struct Case {
        const char* name;
        bool cardFull;  // the writes fail once the frames are taken
        bool cancelAtOnce;
        bool tried;
    };
    const Case cases[] = {
        {"the writes fail", true, false, true},
        {"no frame taken", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out;
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(std::make_shared<TickScene>());
            Sequence s;
            s.kind = CAPTYPE_SPORT;
            s.shots = 2;
            s.interval = 0;
            if (c.cancelAtOnce) app.Modes().SetCancelSequence(1);
            s.during = [&](CZuCameraApp& a) {
                if (c.cancelAtOnce) a.Modes().SetCancelSequence(1);
                if (c.cardFull && a.Modes().m_bCaptureDone) {
                    ce::StorageFaults full;
                    full.full = true;
                    device().files().SetFaults(u"\\", full);
                }
            };
            out = Run(app, s);
            device().files().ClearFaults();
            EXPECT_EQ(app.StillRoad().m_dwCaptureError != 0, c.cardFull);
        });
        EXPECT_TRUE(out.threadEnded);
        EXPECT_TRUE(Photos().empty());
        EXPECT_EQ(Logged("[Camera-AP] : Capture burst save location don't exist"), false);
    }
}

// A frame whose length is more than a burst block holds (a driver's padded buffer) is kept as
// far as the block goes: the picture is all there.
TEST_F(SequencesTest, AFrameLongerThanItsBlockIsCutToTheBlock) {
    auto scene = std::make_shared<TickScene>();
    Outcome out;
    InFreshCamera([&](CZuCameraApp& app) {
        driver().SetScene(scene);
        Sequence s;
        s.shots = 5;
        s.interval = 0;
        s.plan.padBytes = 200000;
        out = Run(app, s);
    });
    EXPECT_TRUE(out.threadEnded);
    ExpectFramesKept(Photos(), out, {0, 1, 2, 3, 4});
}

// The review of a sequence: the arrows step through its pictures, each drawn from its frame, and
// deleting the one shown takes its file and moves the later ones up, until the last is gone.
TEST_F(SequencesTest, TheReviewStepsThroughThePicturesAndDeletesThemOneByOne) {
    for (const ce::DWORD kind : {ce::DWORD{CAPTYPE_BURST}, ce::DWORD{CAPTYPE_SPORT}}) {
        SCOPED_TRACE(kind);
        auto scene = std::make_shared<TickScene>();
        InFreshCamera([&](CZuCameraApp& app) {
            driver().SetScene(scene);
            Sequence s;
            s.kind = kind;
            s.shots = 3;
            s.interval = 0;
            s.review = true;
            const Outcome out = Run(app, s);
            ASSERT_TRUE(out.inReview);
            const auto shownGrey = [&] {
                const auto* pixels = static_cast<const ce::WORD*>(app.StillRoad().m_dibReview.pBits);
                const CamRect preview = app.Estimates().m_rcPreview;
                return static_cast<int>(
                    (pixels[(preview.top + preview.Height() / 2) * 480 + preview.left + preview.Width() / 2] >> 11) << 3);
            };
            EXPECT_NEAR(shownGrey(), FrameGrey(out, 0), 12);
            // A smaller review: the sport pictures go through the program's own filter.
            if (kind == CAPTYPE_SPORT) app.Estimates().m_rcPreview = CamRect(120, 240, 360, 560);
            app.Commands().OnBurstPictureCommand(IDC_CMD_NEXT_BURST, 0);
            EXPECT_EQ(app.Modes().m_nReviewIndex, 1);
            EXPECT_NEAR(shownGrey(), FrameGrey(out, 1), 12);
            app.Commands().OnBurstPictureCommand(IDC_CMD_PREV_BURST, 0);
            app.Commands().OnBurstPictureCommand(IDC_CMD_PREV_BURST, 0);
            EXPECT_EQ(app.Modes().m_nReviewIndex, 2) << "the index wraps";
            EXPECT_NEAR(shownGrey(), FrameGrey(out, 2), 12);

            // The second picture goes: the third moves up and is shown as the last capture.
            app.Modes().SetReviewIndex(1);
            EXPECT_TRUE(app.Sequences().DeleteShownPicture(true));
            EXPECT_EQ(app.Modes().m_nFrameCount, 2);
            EXPECT_EQ(app.Modes().m_nReviewIndex, 0);
            EXPECT_EQ(Photos().size(), 2u);
            EXPECT_FALSE(fs::exists(Folder() / "IMAGE_002.jpg"));
            EXPECT_EQ(ce::WideToUtf8(app.Sequences().NameAt(1).CStr()), "\\My Documents\\IMAGE_003.jpg");
            EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strLastCapture.CStr()), "\\My Documents\\IMAGE_001.jpg");
            app.Commands().OnBurstPictureCommand(IDC_CMD_NEXT_BURST, 0);
            EXPECT_NEAR(shownGrey(), FrameGrey(out, 2), 12) << "the third frame is the second picture now";
            EXPECT_TRUE(app.Sequences().DeleteShownPicture(false));
            EXPECT_FALSE(app.Sequences().DeleteShownPicture(false)) << "no picture left";
            EXPECT_EQ(app.Modes().m_nFrameCount, 0);
            EXPECT_TRUE(Photos().empty());

            // Another sequence, all of whose files go at once.
            CamGFunc::DeleteDIB(&app.StillRoad().m_dibReview);
            app.Modes().m_dwCurrentMode = CAMMODE_CAPTURING;
            app.Modes().LeaveCurrentMode();
            app.MemoryPlan().m_arena.Free(0);
            app.MemoryPlan().m_pSaveBuf = nullptr;
            app.MemoryPlan().m_apBurstBuf.SetCount(0);
            s.review = false;
            Run(app, s);
            ASSERT_EQ(Photos().size(), 3u);
            app.Sequences().DeleteAllPictures();
            EXPECT_TRUE(Photos().empty());
            CamGFunc::DeleteDIB(&app.StillRoad().m_dibReview);
        });
    }
}

// The shot counter: the shot a press takes next over the sequence's shots, the shot just taken
// while the sequence runs, shown then; other kinds hide it.
TEST_F(SequencesTest, TheShotCounterCountsTheSequencesShots) {
    struct Case {
        const char* name;
        ce::DWORD kind, mode;
        ce::LONG frames;
        std::u16string text;
        bool shown;
    };
    const Case cases[] = {
        {"burst in preview", CAPTYPE_BURST, CAMMODE_PREVIEW, 0, u"1/5", false},
        {"burst, the third shot taken", CAPTYPE_BURST, CAMMODE_CAPTURING, 3, u"3/5", true},
        {"sport, the second shot taken", CAPTYPE_SPORT, CAMMODE_CAPTURING, 2, u"2/30", true},
        {"sport with a box up", CAPTYPE_SPORT, CAMMODE_CAPTURING | CAMMODE_MSGBOX, 2, u"2/30", false},
        {"photo", CAPTYPE_PHOTO, CAMMODE_CAPTURING, 0, u"0/0", false},
        // The panorama's counter: its shots taken, not the frame count.
        {"panorama before its first shot", CAPTYPE_PANORAMA, CAMMODE_PREVIEW, 0, u"1/3", false},
        {"panorama, one shot taken", CAPTYPE_PANORAMA, CAMMODE_PREVIEW, 1, u"2/3", true},
        {"panorama with a box up", CAPTYPE_PANORAMA, CAMMODE_PREVIEW | CAMMODE_MSGBOX, 1, u"2/3", false},
    };
    InCamera([&](CZuCameraApp& app) {
        ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
        CZuOSDManager& osd = app.OsdScreen().m_OsdMainMgr;
        const auto text = [&] {
            for (int i = 0; i < osd.GetCount(); ++i) {
                const CZuOSDObject* item = osd.GetItem(i);
                if (item && item->GetId() == IDC_OSD_SHOT_COUNTER && item->GetType() == kOsdTypeText)
                    return std::u16string(static_cast<const CZuOSDText*>(item)->GetText().CStr());
            }
            return std::u16string();
        };
        app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6, 5);
        app.Settings().m_dwDefBurstCount = 30;
        app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_PANORAMA_SHOTS_SHIFT, 5, 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            app.Settings().m_profiles[1].dwKind = c.kind;
            app.Settings().SetProfile(1);
            app.Modes().m_dwCurrentMode = c.mode;
            const bool panorama = c.kind == CAPTYPE_PANORAMA;
            app.Modes().SetFrameCount(panorama ? 0 : c.frames);
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5,
                                                 panorama ? static_cast<ce::DWORD>(c.frames) : 0);
            osd.SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdSetText, 0, reinterpret_cast<std::intptr_t>(u"0/0"));
            osd.SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdShow, c.kind == CAPTYPE_PHOTO ? 1 : 0, 0);
            app.Estimates().UpdateShotCounter();
            EXPECT_EQ(ce::WideToUtf8(text()), ce::WideToUtf8(c.text));
            EXPECT_EQ(osd.SendCommand(IDC_OSD_SHOT_COUNTER, kOsdCmdIsShown, 0, 0) != 0, c.shown);
        }
        app.Modes().SetFrameCount(0);
        app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_PANORAMA_SHOTS_SHIFT, 5, 0);
    });
}

}  // namespace
}  // namespace camera::test
