// Review and sharing: the send agents read from the registry, the send menu built from them,
// the programs and plug-ins each send starts with their command lines, and the review actions
// that delete, retake, accept and cancel a capture.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "device/mms_menu_plugin.h"
#include "device/module_variants.h"
#include "device/note_prj.h"
#include "device/stand_ins.h"
#include "display/osd_msg_box.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/modules/modules_service.h"
#include "platform/process/processes.h"
#include "platform/text.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

constexpr const char16_t* kPhoto = u"\\My Documents\\IMAGE001.jpg";
constexpr const char16_t* kNeighbour = u"\\My Documents\\IMAGE002.jpg";

// One agent sub-key in the registry's text form.
std::string Agent(const std::string& key, const std::string& agent, int order, int enable = 1,
                  const std::string& command = "Send it", const std::string& module = "", bool video = false) {
    std::string text = "[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera\\SendCommand" + std::string(video ? "_Video" : "") +
                       "\\" + key + "]\n\"AgentName\"=\"" + agent + "\"\n";
    text += "\"CommandName_0409\"=\"" + command + "\"\n";
    char dwords[96];
    std::snprintf(dwords, sizeof(dwords), "\"CommandOrder\"=dword:%08x\n\"Enable\"=dword:%08x\n", order, enable);
    text += dwords;
    if (!module.empty()) text += "\"ModuleName\"=\"" + module + "\"\n";
    return text + "\n";
}

// What a plug-in agent's AssignToAgent was given.
std::vector<SendAgentRecord>& Assigned() {
    static std::vector<SendAgentRecord> records;
    return records;
}
int RecordingAssignToAgent(SendAgentRecord* record) {
    Assigned().push_back(*record);
    return 0;
}

class SharingTest : public CameraModesTest {
protected:
    void SetUp() override {
        CameraModesTest::SetUp();
        device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
        Assigned().clear();
        phone::BootMmsMenuPlugin(device(), phone::DeviceSettings{}, phone::kMmsMenuPluginName);
        for (const char16_t* path : {phone::kMailPath, phone::kVideoSharePath, phone::kFavesIconPath, u"\\Windows\\other.exe"})
            device().processes().RegisterStandIn(path);
        ce::ModuleImage plugin;
        plugin.name = u"agent.dll";
        plugin.Export("AssignToAgent", PFN_AssignToAgent{&RecordingAssignToAgent});
        device().modules().Register(std::move(plugin));
    }

    // The body in review of a photo saved as kPhoto, with the camera's box and the MMS plug-in
    // bound as window creation binds them.
    void InReview(const std::function<void(CZuCameraApp&, CZuOSDMsgBox&)>& body) {
        InCamera([&](CZuCameraApp& app) {
            ce::CreateDirectory(u"\\My Documents", nullptr);
            device().processes().ClearLaunches();
            WriteFile(kPhoto, 1000);
            WriteFile(kNeighbour, 1000);
            app.Storage().SetLastCapture(kPhoto);
            app.MainWindow().BindMmsMenu();
            CZuOSDMsgBox& box = MakeMessageBox(app);
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
            app.Settings().m_prefs.dwNextImageNumber = 2;
            body(app, box);
            box.Hide();
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        });
    }
    static void WriteFile(const char16_t* path, std::size_t bytes) {
        const ce::HANDLE file =
            ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        const std::vector<ce::BYTE> data(bytes, 0xA5);
        ce::DWORD written = 0;
        ce::WriteFile(file, data.data(), static_cast<ce::DWORD>(data.size()), &written, nullptr);
        ce::CloseHandle(file);
    }
    // The device's registry outlives a fresh set-up: the agents of an earlier case go.
    void ClearAgents() {
        for (const char16_t* key : {u"Software\\Orlix\\Camera\\SendCommand", u"Software\\Orlix\\Camera\\SendCommand_Video"})
            device().registry().DeleteKey(ce::HKEY_LOCAL_MACHINE, key);
    }
    static bool Exists(const char16_t* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

    // "path: command line" of every start since the last call.
    std::vector<std::string> Starts() {
        std::vector<std::string> out;
        for (const auto& launch : device().processes().Launches())
            out.push_back(ce::WideToUtf8(launch.path) + ": " + ce::WideToUtf8(launch.commandLine));
        device().processes().ClearLaunches();
        return out;
    }
    std::vector<std::string> PluginCalls() {
        std::vector<std::string> out;
        for (const auto& call : device().Extension<phone::MmsMenuPlugin>().calls().Calls()) {
            if (call.exportName != "doMMSCtxMenuCommand") continue;
            out.push_back(std::to_string(call.args.at(0)) + " " + ce::WideToUtf8(call.text.value_or(u"")));
        }
        return out;
    }
    static std::vector<std::string> AgentNames(const CSendCommandAgent* entries, int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(ce::WideToUtf8(entries[i].agent.CStr()));
            EXPECT_EQ(entries[i].order, static_cast<ce::DWORD>(i)) << "packed entries take their index";
        }
        return out;
    }
    static std::vector<std::pair<std::string, std::int32_t>> Rows(const CZuOSDMsgBox& box) {
        std::vector<std::pair<std::string, std::int32_t>> out;
        for (int slot = 0; slot < CZuOSDMsgBox::kSlots; ++slot) {
            const CZuMsgBoxItem& item = box.GetItem(slot);
            if (item.kind != kMsgBoxItemRow) continue;
            std::string text = ce::WideToUtf8(BoxText(box, item.id).c_str());
            out.emplace_back(text.substr(text.find_first_not_of(' ')), item.value);
        }
        return out;
    }
    static std::string Body(const CZuOSDMsgBox& box) { return ce::WideToUtf8(BoxText(box, kMsgBoxBody).c_str()); }
    static std::string Title(const CZuOSDMsgBox& box) { return ce::WideToUtf8(BoxText(box, kMsgBoxTitle).c_str()); }
};

TEST_F(SharingTest, TheAgentListFollowsTheRegistry) {
    struct Case {
        const char* name;
        std::string registry;
        ce::DWORD favesClient;
        std::vector<std::string> agents;
        int result;
    };
    const std::vector<Case> cases = {
        {"no key", "", 0, {}, 0},
        {"packed in order, lower-cased", Agent("A", "Third.EXE", 3) + Agent("B", "first.dll", 1), 0,
         {"first.dll", "third.exe"}, 1},
        {"a taken slot keeps its first agent", Agent("A", "a.exe", 1) + Agent("B", "b.exe", 1), 0, {"a.exe"}, 1},
        {"only five sub-keys are read",
         Agent("A", "a.exe", 0, 0) + Agent("B", "b.exe", 1) + Agent("C", "c.exe", 2) + Agent("D", "d.exe", 3) +
             Agent("E", "e.exe", 4) + Agent("F", "f.exe", 0),
         0, {"b.exe", "c.exe", "d.exe", "e.exe"}, 1},
        {"skipped: order 5, no program, no text, disabled",
         Agent("A", "a.exe", 5) + Agent("B", "b.txt", 0) + Agent("C", "c.exe", 1, 1, "") + Agent("D", "d.exe", 2, 0) +
             Agent("E", "e.dll", 4),
         0, {"e.dll"}, 1},
        {"the favourites icon needs its client, in any case of its name",
         Agent("A", "CircloSCIcon.exe", 0) + Agent("B", "circloscicon.EXE", 1) + Agent("C", "mail.exe", 2), 0,
         {"mail.exe"}, 1},
        {"with the client", Agent("A", "CircloSCIcon.exe", 0), 1, {"circloscicon.exe"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ClearAgents();
        Registry(c.registry);
        InCamera([&](CZuCameraApp& app) {
            app.Settings().m_bFavesClientUI = c.favesClient;
            CSendCommandAgent entries[kMaxSendAgents];
            int count = -1;
            EXPECT_EQ(app.Review().EnumSendCommandAgents(entries, kMaxSendAgents, &count, false), c.result);
            EXPECT_EQ(AgentNames(entries, count), c.agents);
            EXPECT_EQ(count, static_cast<int>(c.agents.size()));
        });
    }
}

TEST_F(SharingTest, TheVideoAgentsHaveTheirOwnKey) {
    Registry(Agent("A", "photo.exe", 0) + Agent("B", "clip.exe", 0, 1, "Clip", "", true));
    InCamera([&](CZuCameraApp& app) {
        CSendCommandAgent entries[kMaxSendAgents];
        int count = 0;
        app.Review().EnumSendCommandAgents(entries, kMaxSendAgents, &count, true);
        EXPECT_EQ(AgentNames(entries, count), std::vector<std::string>{"clip.exe"});
    });
}

// The menu's rows by agent: mail, the plug-in's MMS text, the upload agent while uploading is
// on, and the others with their own texts and 4003 onwards.
TEST_F(SharingTest, TheSendMenuOffersTheAgents) {
    Registry(Agent("A", "email.exe", 0) + Agent("B", "mms.exe", 1) + Agent("C", "Pallivor.exe", 2) +
             Agent("D", "one.exe", 3, 1, "First") + Agent("E", "two.exe", 4, 1, "Second"));
    struct Case {
        const char* name;
        ce::DWORD upload;
        bool mmsText;
        std::vector<std::pair<std::string, std::int32_t>> rows;
    };
    const std::vector<Case> cases = {
        {"uploading on", 1, true,
         {{"E-mail", 4002}, {"Send as MMS", 4000}, {"Upload photo", 4157}, {"First", 4003}, {"Second", 4004}}},
        {"uploading off, no MMS text", 0, false, {{"E-mail", 4002}, {"First", 4003}, {"Second", 4004}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mmsText) device().Extension<phone::MmsMenuPlugin>().SetTexts(std::nullopt, u"Send to Album");
        InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Settings().m_prefs.dwEnableUpload = c.upload;
            app.Review().OnSendFile();
            EXPECT_TRUE(box.IsShown());
            EXPECT_EQ(Title(box), "Send");
            EXPECT_EQ(Rows(box), c.rows);
            EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
            EXPECT_TRUE(Starts().empty()) << "nothing starts before a choice";
        });
    }
}

// A choice of the menu, answered as the key handler answers the box: what starts, with which
// command line, and what the plug-in is asked.
TEST_F(SharingTest, EachSendStartsItsProgramWithItsCommandLine) {
    Registry(Agent("A", "email.exe", 0) + Agent("B", "mms.exe", 1) + Agent("C", "other.exe", 2, 1, "Other", "Other") +
             Agent("D", "agent.dll", 3, 1, "Plug") + Agent("E", "missing.exe", 4, 1, "Gone", "Gone away"));
    struct Case {
        const char* name;
        int choice;  // the row's value
        std::vector<std::string> starts;
        std::vector<std::string> pluginCalls;
        int assigned;
        std::string box;  // the failure box's text, empty for none
    };
    const std::string path = "\\My Documents\\IMAGE001.jpg";
    const std::vector<Case> cases = {
        {"mail", 4002, {"\\Windows\\tmail.exe: -attach \"" + path + "\""}, {}, 0, ""},
        {"MMS", 4000, {}, {"1 " + path}, 0, ""},
        {"a program agent", 4003, {"\\Windows\\other.exe: \"" + path + "\" \"0\""}, {}, 0, ""},
        {"a plug-in agent", 4004, {}, {}, 1, ""},
        {"a program that is not there", 4005, {}, {}, 0, "The program <Gone away> could not be started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Review().OnSendFile();
            ASSERT_TRUE(box.IsShown());
            app.Keys().OnMessageBoxAnswer(c.choice, false);
            EXPECT_EQ(Starts(), c.starts);
            EXPECT_EQ(PluginCalls(), c.pluginCalls);
            ASSERT_EQ(Assigned().size(), static_cast<std::size_t>(c.assigned));
            if (c.assigned) {
                EXPECT_EQ(std::u16string(Assigned()[0].szPath), kPhoto);
                EXPECT_EQ(Assigned()[0].dwKind, static_cast<ce::DWORD>(CAPTYPE_PHOTO));
            }
            EXPECT_EQ(box.IsShown(), !c.box.empty());
            if (!c.box.empty()) {
                EXPECT_EQ(Body(box), c.box);
                EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u) << "the review stays";
            } else {
                EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u) << "a send done leaves review";
            }
            Assigned().clear();
            device().Extension<phone::MmsMenuPlugin>().calls().Clear();
        });
    }
}

// A video review whose menu holds one program agent starts it at once, with the quoted path and
// the quoted kind; the favourites-icon agent gets "-cam:".
TEST_F(SharingTest, OneAgentStartsAtOnce) {
    struct Case {
        const char* name;
        std::string registry;
        ce::DWORD kind;
        const char16_t* file;
        std::string start;
        std::string log;
    };
    const std::vector<Case> cases = {
        {"video", Agent("A", "other.exe", 0, 1, "Other", "", true), CAPTYPE_VIDEO, u"\\My Documents\\VIDEO001.mp4",
         "\\Windows\\other.exe: \"\\My Documents\\VIDEO001.mp4\" \"1\"", "[Dir-IR] AS_SEND_FILE(Video) : other.exe "},
        {"favourites icon", Agent("A", "CircloSCIcon.exe", 0), CAPTYPE_PHOTO, kPhoto,
         "\\Windows\\CircloSCIcon.exe: -cam:\\My Documents\\IMAGE001.jpg",
         "[Dir-IR]AS_SEND_FILE(Photo) : circloscicon.exe "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ClearAgents();
        Registry(c.registry);
        InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Settings().m_bFavesClientUI = 1;
            app.Settings().m_profiles[0].dwKind = c.kind;
            if (c.kind == CAPTYPE_VIDEO) app.Settings().m_profiles[0].dwProperty = PROP_VIDEO;
            WriteFile(c.file, 100);
            app.Storage().SetLastCapture(c.file);
            app.Review().OnSendFile();
            EXPECT_FALSE(box.IsShown());
            EXPECT_EQ(Starts(), std::vector<std::string>{c.start});
            EXPECT_TRUE(Logged(c.log)) << c.log;
            EXPECT_EQ(app.Modes().CurrentMode() & (CAMMODE_REVIEW | CAMMODE_MSGBOX), 0u);
        });
    }
}

// MMS video sends at once through the plug-in; a file that is gone answers every send with its box.
TEST_F(SharingTest, MmsVideoSendsAtOnceAndAMissingFileShowsItsBox) {
    InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        app.Settings().m_profiles[0].dwKind = CAPTYPE_MMS_VIDEO;
        app.Settings().m_profiles[0].dwProperty = PROP_VIDEO;
        app.Review().OnSendFile();
        EXPECT_EQ(PluginCalls(), std::vector<std::string>{"1 \\My Documents\\IMAGE001.jpg"});
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);

        app.Modes().AddMode(CAMMODE_REVIEW);
        app.Storage().SetLastCapture(u"\\My Documents\\gone.3gp");
        for (ce::UINT id : {4000u, 4002u, 4003u}) {
            EXPECT_EQ(app.Review().OnSendCommand(id), 1);
            EXPECT_EQ(Body(box), "The file is no longer there.");
            box.Hide();
            app.Modes().RemoveMode(CAMMODE_MSGBOX);
        }
        EXPECT_TRUE(Starts().empty());
    });
}

// A photo larger than MMS allows asks first; the answer "no" sends it as it is.
TEST_F(SharingTest, ALargePhotoAsksBeforeItGoesByMms) {
    Registry("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera\\Image]\n\"EnableResizePic\"=dword:00000001\n");
    InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        WriteFile(kPhoto, 5000);
        app.Settings().m_dwMmsLimitKB = 3;
        EXPECT_EQ(app.Review().OnSendCommand(4000), 0);
        EXPECT_TRUE(box.IsShown());
        EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 1);
        EXPECT_TRUE(PluginCalls().empty());
        app.Keys().OnMessageBoxAnswer(IDB_MSGBOX_SECOND, false);
        EXPECT_EQ(PluginCalls(), std::vector<std::string>{"1 \\My Documents\\IMAGE001.jpg"});
        EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
    });
}

TEST_F(SharingTest, WithoutThePluginMmsShowsItsBox) {
    phone::RegisterMissingModule(device(), phone::kMmsMenuPluginName);
    InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        EXPECT_EQ(app.Review().OnSendCommand(4000), 0);
        EXPECT_EQ(Body(box), "Multimedia messages cannot be sent from this phone.");
    });
}

// Delete asks with the file's path (or its bare name under the new text), and "yes" deletes
// that file alone and gives its number back.
TEST_F(SharingTest, DeleteAsksAndRemovesOnlyTheCapture) {
    struct Case {
        const char* name;
        std::string registry;
        std::string title;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"path", "", "Camera", "Delete this file?\n\\My Documents\\IMAGE001.jpg"},
        {"new text",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\General]\n\"UseNewDeleteString\"=dword:00000001\n",
         "Delete", "Delete IMAGE001?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ClearAgents();
        Registry(c.registry);
        InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Commands().SetConfirmAction(1);
            app.Review().OnAlbumResult();
            ASSERT_TRUE(box.IsShown());
            EXPECT_EQ(Title(box), c.title);
            EXPECT_EQ(Body(box), c.text);
            EXPECT_TRUE(Exists(kPhoto)) << "nothing goes before the answer";
            app.Keys().OnMessageBoxAnswer(IDB_MSGBOX_FIRST, false);
            EXPECT_FALSE(Exists(kPhoto));
            EXPECT_TRUE(Exists(kNeighbour));
            EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 1u);
            EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
        });
    }
}

// A file that cannot be deleted says so, and the review stays with it.
TEST_F(SharingTest, AFailedDeleteShowsItsBox) {
    InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        ce::SetFileAttributes(kPhoto, ce::FILE_ATTRIBUTE_READONLY);
        app.Commands().SetConfirmAction(1);
        app.Review().OnAlbumResult();
        app.Keys().OnMessageBoxAnswer(IDB_MSGBOX_FIRST, false);
        EXPECT_TRUE(Exists(kPhoto));
        EXPECT_TRUE(box.IsShown());
        EXPECT_EQ(Body(box), "The file could not be deleted.");
        EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
        EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 2u) << "the number stays taken";
    });
}

// The actions of a served capture request: accept keeps the file and closes the camera, retake
// deletes it and goes back to the camera, cancel deletes it and closes the camera; outside a
// request they only leave review.
TEST_F(SharingTest, TheRequestActionsKeepOrDeleteTheCapture) {
    struct Case {
        const char* name;
        int action;
        bool serving;
        bool kept;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"accept", 4, true, true, true},
        {"retake", 5, true, false, false},
        {"cancel", 6, true, false, true},
        {"cancel without a request", 6, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InReview([&](CZuCameraApp& app, CZuOSDMsgBox&) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            if (c.serving) app.Modes().AddMode(CAMMODE_IPC);
            app.Commands().SetConfirmAction(c.action);
            app.Review().OnAlbumResult();
            EXPECT_EQ(Exists(kPhoto), c.kept);
            EXPECT_TRUE(Exists(kNeighbour));
            EXPECT_EQ(Posted(window, ce::WM_CLOSE), c.closes);
            EXPECT_EQ(app.Modes().CurrentMode() & CAMMODE_REVIEW, 0u);
            EXPECT_EQ(app.Settings().m_prefs.dwNextImageNumber, 2u);
        });
    }
}

// Five program agents take 4003 to 4007, and the last row is answered as the first.
TEST_F(SharingTest, TheFifthAgentIsStartedToo) {
    std::string registry;
    for (int i = 0; i < 5; ++i) registry += Agent(std::string(1, static_cast<char>('A' + i)), "other.exe", i);
    Registry(registry);
    for (const int row : {4003, 4007}) {
        SCOPED_TRACE(row);
        InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Review().OnSendFile();
            ASSERT_TRUE(box.IsShown());
            EXPECT_EQ(Rows(box).back().second, 4007);
            app.Keys().OnMessageBoxAnswer(row, false);
            EXPECT_EQ(Starts(), std::vector<std::string>{"\\Windows\\other.exe: \"\\My Documents\\IMAGE001.jpg\" \"0\""});
        });
    }
}

// After a contact picture the camera offers to send it at once, unless quick-send is off or a
// request is served.
TEST_F(SharingTest, AContactPictureOffersQuickSend) {
    struct Case {
        const char* name;
        ce::DWORD kind;
        ce::DWORD quickSend;
        bool serving;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"contact", CAPTYPE_CONTACT, 1, false, true},
        {"quick-send off", CAPTYPE_CONTACT, 0, false, false},
        {"serving a request", CAPTYPE_CONTACT, 1, true, false},
        {"photo", CAPTYPE_PHOTO, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
            app.Settings().m_profiles[0].dwKind = c.kind;
            app.Settings().m_prefs.dwEnableQuickSendContact = c.quickSend;
            if (c.serving) app.Modes().AddMode(CAMMODE_IPC);
            app.Review().PromptQuickSendContact();
            EXPECT_EQ(box.IsShown(), c.offered);
            if (c.offered) {
                EXPECT_EQ(Title(box), "Contact picture");
                EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 7);
            }
        });
    }
}

TEST_F(SharingTest, TheActionScreenReadsTheLastFile) {
    InCamera([&](CZuCameraApp& app) {
        app.Settings().SetRegString(u"Strings", u"Last FileName", u"\\My Documents\\IMAGE007.jpg");
        app.Review().OnActionScreen();
        EXPECT_EQ(std::u16string(app.Storage().m_strLastCapture.CStr()), u"\\My Documents\\IMAGE007.jpg");
        EXPECT_TRUE(Logged("m_strLastCapture = \\My Documents\\IMAGE007.jpg"));
    });
}

TEST_F(SharingTest, VideoShareStartsWithTheRecordedFile) {
    InReview([&](CZuCameraApp& app, CZuOSDMsgBox& box) {
        EXPECT_EQ(app.Review().StartVideoShare(), 1);
        EXPECT_EQ(Starts(), std::vector<std::string>{
                                "\\Windows\\Wistrobel.exe: VSE_SHARE_RECORED \"\\My Documents\\IMAGE001.jpg\""});
        device().processes().Unregister(phone::kVideoSharePath);
        EXPECT_EQ(app.Review().StartVideoShare(), 0);
        EXPECT_EQ(Body(box), "The program <" + ce::WideToUtf8(CameraStringTable().at(13279)) + "> could not be started.");
    });
}

}  // namespace
}  // namespace camera::test
