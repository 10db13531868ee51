// Capture requests from a requester in a second process: what the agent takes, the answers
// byte for byte, the settings put back, and the folders and names another program may ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/cam_gfunc.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/entry.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/window_proc.h"
#include "device/exports/capture_request_api.h"
#include "device/note_prj.h"
#include "device/requester.h"
#include "foundation/cam_registry.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using Bytes = std::vector<ce::BYTE>;

void Put(Bytes& out, ce::DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<ce::BYTE>(value >> (8 * i)));
}
void PutText(Bytes& out, const std::u16string& text, std::size_t chars) {
    for (std::size_t i = 0; i < chars; ++i) {
        const char16_t c = i < text.size() ? text[i] : 0;
        out.push_back(static_cast<ce::BYTE>(c));
        out.push_back(static_cast<ce::BYTE>(c >> 8));
    }
}
std::u16string Str(const CamString& text) { return text.CStr(); }

class CaptureRequestTest : public CameraModesTest {
public:
    void SetUp() override {
        CameraModesTest::SetUp();
        device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
        phone::RegisterRequester(device());
    }

    // A camera with an agent window, a photo profile of supported sizes 4, 16 and 64 and a video
    // profile, the last capture named.
    void InRequestCamera(const std::function<void(CZuCameraApp&)>& body) {
        TearDown();
        SetUp();
        InCamera([&](CZuCameraApp& app) {
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &WndProcAgent;
            wc.lpszClassName = kAgentClass;
            ce::RegisterClass(&wc);
            app.MainWindow().m_hWndAgent =
                ce::CreateWindowEx(0, kAgentClass, u"", ce::WS_DISABLED, 0, 0, 480, 20, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(ce::GetWindowLong(app.MainWindow().m_hWndAgent, ce::GWL_USERDATA), 1);
            CamSettings& s = app.Settings();
            s.m_profiles[0].dwSupportedSizes[1] = 0x54;
            s.m_profiles[0].dwEncodeFormat = FILETYPE_JPEG;
            s.m_nProfileCount = 3;
            s.m_profiles[2].dwKind = CAPTYPE_VIDEO;
            s.m_profiles[2].dwProperty = PROP_VIDEO;
            s.m_profiles[2].dwCaptureFormat = FILETYPE_MP4;
            s.m_profiles[2].dwEncodeFormat = FILETYPE_MP4 | FILETYPE_3GP;
            s.m_profiles[2].dwSizeCode[1] = 8;
            s.m_prefs.byJpegQuality = 'K';
            s.m_prefs.dwNextImageNumber = 5;
            // As the settings load leaves it: no command line changed the settings.
            s.SetCmdLineSavedProfile(-1);
            s.m_strImagePrefix = u"IMAGE";
            s.m_strTitle = u"Camera";
            app.Storage().SetupSavePath(0);
            app.Storage().SetLastCapture(u"\\My Documents\\IMAGE_004.jpg");
            body(app);
            ce::DestroyWindow(app.MainWindow().m_hWndAgent);
            app.MainWindow().m_hWndAgent = nullptr;
        });
    }

    // The request being served is the process's and has been applied.
    static bool Applied(CZuCameraApp& app, ce::DWORD process) {
        ce::DWORD owner = 0;
        const ce::HWND requester = app.CaptureRequest().WindowToNotify();
        if (!requester || !ce::GetWindowThreadProcessId(requester, &owner)) return false;
        return owner == process && app.CaptureRequest().m_dwReceiveMsg != 0 && !app.CaptureRequest().m_bRequestPending;
    }

    // Runs the camera's window thread until `done`, applying a request when it arrives.
    static void Pump(CZuCameraApp& app, const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            ce::MSG msg{};
            while (ce::PeekMessage(&msg, nullptr, 0, 0, ce::PM_REMOVE)) {
                if (msg.message == ZUM_RECEIVE_REQUIRE) {
                    app.CaptureRequest().OnReceiveRequire();
                } else {
                    ce::DispatchMessage(&msg);
                }
            }
            ce::Sleep(5);
        }
    }

    // The requester started with the command line; `during` runs once the camera took and
    // applied its request (not for a refused record); the requester's run when it ended.
    phone::RequesterRun Request(CZuCameraApp& app, const std::u16string& line,
                                const std::function<void(CZuCameraApp&)>& during = {}) {
        ce::PROCESS_INFORMATION info{};
        EXPECT_TRUE(ce::CreateProcess(phone::kRequesterPath, line.c_str(), nullptr, nullptr, ce::FALSE, 0, nullptr,
                                      nullptr, nullptr, &info));
        ce::CloseHandle(info.hThread);
        const auto ended = [&] { return ce::WaitForSingleObject(info.hProcess, 0) == ce::WAIT_OBJECT_0; };
        Pump(app, [&] { return ended() || Applied(app, info.dwProcessId); });
        if (during && !ended() && (app.Modes().CurrentMode() & CAMMODE_IPC)) during(app);
        Pump(app, ended);
        EXPECT_TRUE(ended());
        ce::CloseHandle(info.hProcess);
        const std::vector<phone::RequesterRun> runs = phone::RequesterRuns(device());
        return runs.empty() ? phone::RequesterRun{} : runs.back();
    }
};

// The failure answer: its header, all zero but the result.
Bytes FailureReply(ce::DWORD kind, ce::DWORD result) {
    Bytes out;
    if (kind == IPC_RETURN_MSG_EX) Put(out, 0);
    Put(out, result);
    out.resize(kind == IPC_RETURN_MSG_EX ? kIpcReturnExHeaderBytes : kIpcReturnHeaderBytes, 0);
    return out;
}

TEST_F(CaptureRequestTest, EachFormIsAnsweredByteForByte) {
    struct Case {
        const char* what;
        std::u16string line;
        int result;          // what the camera ends the request with; -1 it is refused on arrival
        ce::DWORD kind;      // of the answer
        ce::DWORD answered;  // the answer's result
    };
    const Case cases[] = {
        {"a short request, captured", u"size=548 kind=0 type=2 resolution=16", 0, IPC_RETURN_MSG, 0},
        {"an extended request, captured", u"size=556 kind=0 type=2 orientation=2 resolution=16", 0, IPC_RETURN_MSG_EX, 0},
        {"a full request, captured", u"size=1604 kind=0 type=2 orientation=3 resolution=16", 0, IPC_RETURN_MSG_EX, 0},
        {"a short request the user ended", u"size=548 kind=0 type=2", 1, IPC_RETURN_MSG, 1},
        {"a full request the user ended", u"size=1604 kind=0 type=2", 1, IPC_RETURN_MSG_EX, 1},
        {"a refused orientation", u"size=548 kind=0 type=2 orientation=1", -1, IPC_RETURN_MSG, 4},
        {"a photo with a limit", u"size=556 kind=0 type=2 limit=1", -1, IPC_RETURN_MSG_EX, 4},
        {"a photo that is no JPEG", u"size=1604 kind=0 type=8", -1, IPC_RETURN_MSG_EX, 4},
        {"a video of no video type", u"size=548 kind=1 type=2", -1, IPC_RETURN_MSG, 4},
        {"data other than the file's name", u"size=548 kind=0 type=2 data=1", -1, IPC_RETURN_MSG, 6},
        {"the camera lost the foreground", u"size=1604 kind=0 type=2", 6, IPC_RETURN_MSG_EX, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InRequestCamera([&](CZuCameraApp& app) {
            Bytes want;
            const phone::RequesterRun run = Request(app, c.line, [&](CZuCameraApp& a) {
                if (c.result == 0) {
                    a.Storage().SetLastCapture(u"\\My Documents\\IMAGE_005.jpg");
                    const CamSize size = a.Estimates().GetImageCaptureSize();
                    const std::u16string name = u"\\My Documents\\IMAGE_005.jpg";
                    const auto nameBytes = static_cast<ce::DWORD>((name.size() + 1) * 2);
                    if (c.kind == IPC_RETURN_MSG) {
                        for (ce::DWORD v : {0u, nameBytes, FILETYPE_JPEG, static_cast<ce::DWORD>(size.cx),
                                            static_cast<ce::DWORD>(size.cy)}) {
                            Put(want, v);
                        }
                    } else {
                        const ce::DWORD orientation = c.line.find(u"orientation=3") != std::u16string::npos ? 3 : 2;
                        for (ce::DWORD v : {552u, 0u, nameBytes, 0u, FILETYPE_JPEG, orientation, 16u, 0u}) Put(want, v);
                        PutText(want, Str(a.Storage().m_strStoragePath), kIpcTextChars);
                    }
                    PutText(want, name, name.size() + 1);
                }
                a.CaptureRequest().ReturnIpcResult(c.result);
            });
            EXPECT_EQ(run.taken, 1);
            ASSERT_TRUE(run.answered);
            EXPECT_EQ(run.answerKind, c.kind);
            if (want.empty()) want = FailureReply(c.kind, c.answered);
            EXPECT_EQ(run.answer, want);
            EXPECT_FALSE(app.Modes().CurrentMode() & CAMMODE_IPC);
        });
    }
}

TEST_F(CaptureRequestTest, ARecordOfAnotherSizeOrKindIsRefusedWithoutAnAnswer) {
    InRequestCamera([&](CZuCameraApp& app) {
        for (const char16_t* line : {u"size=560", u"size=552", u"size=1600", u"size=1605", u"size=20"}) {
            SCOPED_TRACE(ce::WideToUtf8(line));
            const phone::RequesterRun run = Request(app, std::u16string(line) + u" wait=500");
            EXPECT_EQ(run.taken, 0);
            EXPECT_FALSE(run.answered);
            EXPECT_FALSE(app.Modes().CurrentMode() & CAMMODE_IPC);
        }
        EXPECT_TRUE(Logged("  WndProcAgent: return FALSE"));
    });
}

// After the answer the camera's settings are its own again, but for the numbers the request's
// files took.
TEST_F(CaptureRequestTest, TheSettingsComeBackButTheCounters) {
    for (const char16_t* line : {u"size=548 kind=1 type=0x20 resolution=2", u"size=1604 kind=0 type=2 quality=3 "
                                                                            u"flag=1 title=Favourites resolution=64"}) {
        SCOPED_TRACE(ce::WideToUtf8(line));
        InRequestCamera([&](CZuCameraApp& app) {
            const PreferencesRecord before = app.Settings().m_prefs;
            std::vector<CaptureProfile> profiles(app.Settings().m_profiles, app.Settings().m_profiles + kMaxProfiles);
            const CamString path = app.Storage().m_strStoragePath;
            Request(app, line, [&](CZuCameraApp& a) {
                EXPECT_NE(std::memcmp(&a.Settings().m_prefs, &before, sizeof before), 0) << "the request changed them";
                a.Settings().EditPrefs().dwNextImageNumber = 9;
                a.Settings().EditPrefs().dwNextVideoNumber = 7;
                a.CaptureRequest().ReturnIpcResult(1);
            });
            PreferencesRecord want = before;
            want.dwNextImageNumber = 9;
            want.dwNextVideoNumber = 7;
            EXPECT_EQ(std::memcmp(&app.Settings().m_prefs, &want, sizeof want), 0);
            EXPECT_EQ(std::memcmp(app.Settings().m_profiles, profiles.data(), sizeof(CaptureProfile) * kMaxProfiles), 0);
            EXPECT_EQ(Str(app.Settings().m_strTitle), u"Camera");
            EXPECT_EQ(Str(app.Storage().m_strStoragePath), Str(path));
            EXPECT_EQ(Str(app.Storage().m_strLastCapture), u"\\My Documents\\IMAGE_004.jpg");
        });
    }
}

// A camera started for a request by a command line that changed its settings gets its own
// settings back after the request, not the command line's.
TEST_F(CaptureRequestTest, TheSettingsBeforeTheCommandLineComeBack) {
    InRequestCamera([&](CZuCameraApp& app) {
        CamSettings& s = app.Settings();
        const PreferencesRecord own = s.m_prefs;
        const CaptureProfile ownVideo = s.m_profiles[2];
        // What "-v -fmt32 -q3 -orlixipc" made of them.
        s.SetCmdLineSavedProfile(0);
        s.SetCmdLineSavedFormat(ownVideo.dwCaptureFormat);
        s.SetCmdLineSavedQuality(own.byJpegQuality);
        s.SetProfile(2);
        s.EditProfile(2).dwCaptureFormat = FILETYPE_3GP;
        s.EditPrefs().byJpegQuality = 'A';
        Request(app, u"size=548 kind=1 type=0x30 resolution=8", [&](CZuCameraApp& a) {
            EXPECT_EQ(a.Settings().m_nCmdLineSavedProfile, -1);
            EXPECT_EQ(a.Settings().Profile(), 2) << "the command line's values hold during the request";
            a.CaptureRequest().ReturnIpcResult(1);
        });
        EXPECT_EQ(s.Profile(), 0);
        EXPECT_EQ(s.m_profiles[2].dwCaptureFormat, ownVideo.dwCaptureFormat);
        EXPECT_EQ(s.m_prefs.byJpegQuality, own.byJpegQuality);
    });
}

// What a request changes while it is served.
TEST_F(CaptureRequestTest, TheRequestSetsTheSizeFormatLimitAndQuality) {
    struct Case {
        const char* what;
        std::u16string line;
        int profile;
        ce::DWORD sizeCode;
        ce::DWORD captureFormat;
        ce::DWORD limitFlags;
        ce::DWORD limit;
        ce::BYTE quality;
    };
    const Case cases[] = {
        {"a photo of size 8 gets 64", u"size=548 kind=0 resolution=8", 0, 64, FILETYPE_JPEG, 0, 0, 'Z'},
        {"several sizes give one", u"size=548 kind=0 resolution=0x50", 0, 16, FILETYPE_JPEG, 0, 0, 'Z'},
        {"an unsupported size gives the lowest supported", u"size=548 kind=0 resolution=0x80", 0, 4, FILETYPE_JPEG, 0,
         0, 'Z'},
        {"a video of size 16 gets 8", u"size=556 kind=1 type=0x10 resolution=16", 2, 8, FILETYPE_MP4, 0, 0, 'U'},
        {"AVI is not offered: MP4", u"size=556 kind=1 type=8 resolution=2", 2, 2, FILETYPE_MP4, 0, 0, 'U'},
        {"3GP asked and offered", u"size=1604 kind=1 type=0x30 resolution=8 quality=3", 2, 8, FILETYPE_3GP, 0, 0, 'A'},
        {"a time limit", u"size=1604 kind=1 type=0x10 resolution=8 limit=30 quality=2", 2, 8, FILETYPE_MP4, 3, 30, 'K'},
        {"a size limit", u"size=1604 kind=1 type=0x10 resolution=8 limit=102400 flag=8", 2, 8, FILETYPE_MP4, 1, 100,
         'Z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InRequestCamera([&](CZuCameraApp& app) {
            Request(app, c.line, [&](CZuCameraApp& a) {
                const CaptureProfile& p = a.Settings().m_profiles[c.profile];
                // The kind's profile is asked for; making it current is the command's.
                if (c.profile != 0) {
                    EXPECT_TRUE(Logged("OnCommand: CurrentMode()=0x201, nID=" + std::to_string(4043 + c.profile)));
                }
                EXPECT_EQ(p.dwSizeCode[1], c.sizeCode);
                EXPECT_EQ(p.dwCaptureFormat, c.captureFormat);
                EXPECT_EQ(p.dwLimitFlags & 0x3, c.limitFlags);
                EXPECT_EQ(p.dwRecLimitSize, c.limit);
                EXPECT_EQ(a.Settings().m_prefs.byJpegQuality, c.quality);
                a.CaptureRequest().ReturnIpcResult(1);
            });
        });
    }
}

TEST_F(CaptureRequestTest, AnMmsVideoGetsTheMmsLimitAsASize) {
    InRequestCamera([&](CZuCameraApp& app) {
        app.Settings().m_profiles[2].dwKind = CAPTYPE_MMS_VIDEO;
        app.Settings().m_dwMmsLimitKB = 300;
        for (const char16_t* line : {u"size=548 kind=4 type=0x20 limit=0", u"size=556 kind=4 type=0x20 limit=999999"}) {
            SCOPED_TRACE(ce::WideToUtf8(line));
            Request(app, line, [&](CZuCameraApp& a) {
                EXPECT_EQ(a.CaptureRequest().m_ipcRequest.dwVideoLimitSize, 300u * 1024);
                EXPECT_EQ(a.Settings().m_profiles[2].dwLimitFlags & 0x3, 1u) << "a size limit";
                EXPECT_EQ(a.Settings().m_profiles[2].dwRecLimitSize, 300u);
                a.CaptureRequest().ReturnIpcResult(1);
            });
        }
    });
}

// Another program's folder and file name never take a capture off the storages.
TEST_F(CaptureRequestTest, AHostileFolderIsRefusedAndAHostileNameIsNotUsed) {
    struct Case {
        const char* what;
        std::u16string folder;
        ce::DWORD answered;         // 4 refused, 1 taken (and ended by the user)
        std::u16string storagePath;  // while taken
    };
    const Case cases[] = {
        {"a folder of main memory", u"\\My Documents\\Asked", 1, u"\\My Documents\\Asked"},
        {"a folder on the card", u"\\Storage Card\\Asked", 1, u"\\Storage Card\\Asked"},
        {"up and out", u"\\My Documents\\..\\..\\Asked", 4, u""},
        {"a relative folder", u"Asked", 4, u""},
        {"a folder that is not there", u"\\My Documents\\Missing", 4, u""},
        {"a file, not a folder", u"\\My Documents\\IMAGE_004.jpg", 4, u""},
    };
    InRequestCamera([&](CZuCameraApp& app) {
        ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            for (const char16_t* f : {u"\\My Documents\\Asked", u"\\Storage Card\\Asked"}) ce::CreateDirectory(f, nullptr);
            ce::CloseHandle(ce::CreateFile(u"\\My Documents\\IMAGE_004.jpg", ce::GENERIC_WRITE, 0, nullptr,
                                           ce::CREATE_ALWAYS, 0, nullptr));
            const CamString own = app.Storage().m_strStoragePath;
            const phone::RequesterRun run =
                Request(app, u"size=1604 kind=0 folder=\"" + c.folder + u"\"", [&](CZuCameraApp& a) {
                    EXPECT_EQ(Str(a.Storage().m_strStoragePath), c.storagePath);
                    EXPECT_EQ(Str(a.Storage().m_strIpcFolder), c.storagePath);
                    EXPECT_EQ(a.Storage().StorageIndex(), c.storagePath.find(u"Card") != std::u16string::npos ? 1 : 0);
                    a.CaptureRequest().ReturnIpcResult(1);
                });
            ASSERT_TRUE(run.answered);
            EXPECT_EQ(run.answer, FailureReply(IPC_RETURN_MSG_EX, c.answered));
            EXPECT_EQ(Str(app.Storage().m_strStoragePath), Str(own));
        }
    });

    struct Name {
        std::u16string asked;
        std::u16string saved;  // under the request's folder
    };
    const Name names[] = {
        {u"..\\..\\x.jpg", u"IMAGE_005.jpg"},
        {u"\\Windows\\x.jpg", u"IMAGE_005.jpg"},
        {u"..", u"IMAGE_005.jpg"},
        {u"c:x.jpg", u"IMAGE_005.jpg"},
        {u"Asked.jpg", u"Asked.jpg"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(ce::WideToUtf8(n.asked));
        InRequestCamera([&](CZuCameraApp& app) {
            Request(app, u"size=1604 kind=0 file=\"" + n.asked + u"\"", [&](CZuCameraApp& a) {
                CamString path;
                EXPECT_EQ(a.Storage().GetCaptureFileName(path, 0, FILETYPE_JPEG), 0u);
                EXPECT_EQ(Str(path), Str(a.Storage().m_strIpcFolder) + u"\\" + n.saved);
                a.CaptureRequest().ReturnIpcResult(1);
            });
        });
    }
}

// A request that replaces one being served first answers that one: its requester would
// otherwise wait for ever. The settings set aside by the first are the camera's own.
TEST_F(CaptureRequestTest, ASecondRequestAnswersTheFirst) {
    InRequestCamera([&](CZuCameraApp& app) {
        const PreferencesRecord before = app.Settings().m_prefs;
        ce::PROCESS_INFORMATION first{};
        ASSERT_TRUE(ce::CreateProcess(phone::kRequesterPath, u"size=548 kind=1 type=0x10", nullptr, nullptr, ce::FALSE,
                                      0, nullptr, nullptr, nullptr, &first));
        ce::CloseHandle(first.hThread);
        Pump(app, [&] { return Applied(app, first.dwProcessId); });
        const phone::RequesterRun second = Request(app, u"size=1604 kind=0 type=2", [&](CZuCameraApp& a) {
            EXPECT_EQ(ce::WaitForSingleObject(first.hProcess, 1000), ce::WAIT_OBJECT_0) << "the first was answered";
            a.CaptureRequest().ReturnIpcResult(1);
        });
        ce::CloseHandle(first.hProcess);
        const std::vector<phone::RequesterRun> runs = phone::RequesterRuns(device());
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].answer, FailureReply(IPC_RETURN_MSG, 1));
        EXPECT_EQ(second.answer, FailureReply(IPC_RETURN_MSG_EX, 1));
        EXPECT_EQ(std::memcmp(&app.Settings().m_prefs, &before, sizeof before), 0);
    });
}

TEST_F(CaptureRequestTest, TheCaptureKeysAnswerGoesToAWindowThatIsStillThere) {
    InRequestCamera([&](CZuCameraApp& app) {
        const phone::RequesterRun run = Request(app, u"size=548 kind=0", [&](CZuCameraApp& a) {
            a.Storage().SetLastCapture(u"\\My Documents\\IMAGE_005.jpg");
            a.CaptureRequest().AnswerCaptured();
        });
        ASSERT_GE(run.answer.size(), kIpcReturnHeaderBytes);
        EXPECT_EQ(ipc_wire::GetDword(run.answer.data(), 0), 0u);
        const std::vector<std::string> lines = LogLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("    IsWindow()=1, WndHandle=0x", 0) == 0; }));
    });
}

// The ways the camera ends a request other than by a capture: the user, the lid, the
// deactivation (in review, or not), and the exit while the contact chooser started the camera.
TEST_F(CaptureRequestTest, LeavingTheCameraEndsTheRequest) {
    struct Case {
        const char* what;
        std::function<void(CZuCameraApp&)> leave;
        ce::DWORD answered;
    };
    const Case cases[] = {
        {"the cancel message",
         [](CZuCameraApp& a) { a.MainWindow().OnOwnMessage(a.MainWindow().m_hWnd, ZUM_CANCEL_REQUIRE, 0, 0); }, 1},
        {"the lid closes",
         [](CZuCameraApp& a) { a.MainWindow().OnOwnMessage(a.MainWindow().m_hWnd, WM_CLAMSHELL_CLOSE, 0, 0); }, 1},
        {"to the back in review",
         [](CZuCameraApp& a) {
             a.Modes().AddMode(CAMMODE_REVIEW);
             a.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr);
         },
         7},
        {"to the back", [](CZuCameraApp& a) { a.Keys().OnActivate(ce::WA_INACTIVE, 0, nullptr); }, 6},
        {"the exit, started by the contact chooser",
         [](CZuCameraApp& a) {
             ce::WNDCLASS wc{};
             wc.lpfnWndProc = &ce::DefWindowProc;
             wc.lpszClassName = u"MSContactChooser";
             ce::RegisterClass(&wc);
             const ce::HWND chooser =
                 ce::CreateWindowEx(0, u"MSContactChooser", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
             CamRegWriteDword(u"SOFTWARE\\Orlix\\Camera\\Common\\ContactChooser",
                              static_cast<ce::DWORD>(reinterpret_cast<std::uintptr_t>(chooser)), ce::HKEY_LOCAL_MACHINE);
             EXPECT_TRUE(a.CaptureRequest().IsContactChooserCaller());
             a.Commands().OnExitCommand(IDC_CMD_EXIT, 0);
             EXPECT_FALSE(Posted(a.MainWindow().m_hWnd, ce::WM_CLOSE)) << "the camera stays";
             ce::DestroyWindow(chooser);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InRequestCamera([&](CZuCameraApp& app) {
            const phone::RequesterRun run = Request(app, u"size=548 kind=0", [&](CZuCameraApp& a) { c.leave(a); });
            ASSERT_TRUE(run.answered) << c.what;
            EXPECT_EQ(run.answer, FailureReply(IPC_RETURN_MSG, c.answered)) << c.what;
        });
    }
}

// While a request that may change the storage is served, the folder set up follows the storage.
TEST_F(CaptureRequestTest, AStorageChangeTheRequestAllowsMovesItsFolder) {
    InRequestCamera([&](CZuCameraApp& app) {
        ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
        for (const char16_t* line : {u"size=556 kind=0 allow=0x20", u"size=556 kind=0 allow=0"}) {
            const bool allowed = std::u16string(line).find(u"0x20") != std::u16string::npos;
            Request(app, line, [&](CZuCameraApp& a) {
                const CamString before = a.Storage().m_strIpcFolder;
                a.Storage().SetupSavePath(1);
                EXPECT_EQ(a.Storage().m_strIpcFolder == a.Storage().m_strStoragePath, allowed);
                EXPECT_EQ(a.Storage().m_strIpcFolder == before, !allowed);
                a.CaptureRequest().ReturnIpcResult(1);
            });
        }
    });
}

// Texts of another program end inside their fields, whatever it sent.
TEST(CaptureRequestRecordTest, TextsAreBoundedToTheirFields) {
    for (std::size_t bytes : {kIpcRequireShortBytes, kIpcRequireExBytes, kIpcRequireFullBytes}) {
        SCOPED_TRACE(bytes);
        const Bytes record(bytes, 'x');
        IPC_REQUIRE_DATA r{};
        ASSERT_TRUE(ipc_wire::DecodeRequest(record.data(), record.size(), r));
        EXPECT_EQ(std::u16string(r.szSaveFolder).size(), kIpcTextChars - 1);
        EXPECT_EQ(std::u16string(r.szCameraTitle).size(), bytes == kIpcRequireFullBytes ? kIpcTextChars - 1 : 0u);
        EXPECT_EQ(std::u16string(r.szFilename).size(), bytes == kIpcRequireFullBytes ? kIpcTextChars - 1 : 0u);
        EXPECT_EQ(r.cbSize, bytes == kIpcRequireShortBytes ? 548u : 0x78787878u);
    }
    IPC_REQUIRE_DATA r{};
    for (std::size_t bytes : {std::size_t{0}, std::size_t{547}, std::size_t{549}, std::size_t{560}, std::size_t{1603}}) {
        const Bytes record(bytes + 1, 0);
        EXPECT_FALSE(ipc_wire::DecodeRequest(record.data(), bytes, r)) << bytes;
    }
}

// The favourites' request icon is asked for once: the value is read and cleared, and the icon
// lasts as long as the request.
TEST_F(CaptureRequestTest, TheFavouritesIconLastsForTheRequest) {
    InRequestCamera([&](CZuCameraApp& app) {
        constexpr char16_t kValue[] = u"SOFTWARE\\Orlix\\Camera\\General\\CircloChangeIPCIcon";
        ASSERT_TRUE(CamRegWriteDword(kValue, 1, ce::HKEY_LOCAL_MACHINE));
        Request(app, u"size=548 kind=0", [&](CZuCameraApp& a) {
            EXPECT_EQ(a.CaptureRequest().m_bFavesIpcIcon, 1u);
            ce::DWORD value = 9;
            EXPECT_TRUE(CamRegReadDword(kValue, &value, ce::HKEY_LOCAL_MACHINE));
            EXPECT_EQ(value, 0u);
            a.CaptureRequest().ReturnIpcResult(1);
        });
        EXPECT_EQ(app.CaptureRequest().m_bFavesIpcIcon, 0u);
    });
}

// A second start closes the contact chooser the running camera owns, its own dialog first, and
// leaves another program's chooser alone.
TEST_F(CaptureRequestTest, ASecondStartClosesTheCamerasContactChooser) {
    InRequestCamera([&](CZuCameraApp& app) {
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = &ce::DefWindowProc;
        for (const char16_t* name : {u"MSContactChooser", u"Dialog", u"Other"}) {
            wc.lpszClassName = name;
            ce::RegisterClass(&wc);
        }
        const ce::HWND main = app.MainWindow().m_hWnd;
        const ce::HWND other = ce::CreateWindowEx(0, u"Other", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        const ce::HWND chooser =
            ce::CreateWindowEx(0, u"MSContactChooser", u"", 0, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
        const ce::HWND dialog = ce::CreateWindowEx(0, u"Dialog", u"", 0, 0, 0, 10, 10, chooser, nullptr, nullptr, nullptr);
        // On top of the others, so that it is met first.
        const ce::HWND foreign =
            ce::CreateWindowEx(0, u"MSContactChooser", u"", 0, 0, 0, 10, 10, other, nullptr, nullptr, nullptr);
        ce::EnumWindows(&CloseContactChooser, reinterpret_cast<ce::LPARAM>(main));
        EXPECT_TRUE(Posted(dialog, ce::WM_CLOSE));
        EXPECT_TRUE(Posted(chooser, ce::WM_CLOSE));
        EXPECT_FALSE(Posted(foreign, ce::WM_CLOSE));
        for (ce::HWND w : {dialog, chooser, foreign, other}) ce::DestroyWindow(w);
    });
}

// Without a request, closing the lid while the camera is in front hands over to the Today screen.
TEST_F(CaptureRequestTest, TheLidHandsOverToTheTodayScreen) {
    InRequestCamera([&](CZuCameraApp& app) {
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = &ce::DefWindowProc;
        wc.lpszClassName = u"DesktopExplorerWindow";
        ce::RegisterClass(&wc);
        const ce::HWND today =
            ce::CreateWindowEx(0, u"DesktopExplorerWindow", u"", ce::WS_VISIBLE, 0, 0, 480, 800, nullptr, nullptr,
                               nullptr, nullptr);
        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        ASSERT_EQ(ce::GetForegroundWindow(), app.MainWindow().m_hWnd);
        app.MainWindow().OnOwnMessage(app.MainWindow().m_hWnd, WM_CLAMSHELL_CLOSE, 0, 0);
        EXPECT_EQ(ce::GetForegroundWindow(), today);
        ce::DestroyWindow(today);
    });
}

}  // namespace
}  // namespace camera::test
