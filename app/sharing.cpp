// What the review screen does with the last capture: keep, delete, send through the registry's
// send agents, the MMS plug-in and mail, open the album, and answer a capture request.
#include <algorithm>
#include <cstring>

#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/contact_picture.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/review.h"
#include "app/setting_cyclers.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/startup_threads.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/upload_agent.h"
#include "app/video_share.h"
#include "device/exports/mms_menu_plugin_api.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Carries out the user's choice for the capture named by Storage().m_strLastCapture. OnAlbumResult
// reads the confirm action and branches to deleting, sending, the viewer or the answer to a
// capture request. On the sending side, OnSendFile either goes straight to one command or calls
// ShowSendMenu, which loads the agent table from the registry and gives out command ids;
// OnSendCommand turns such an id back into a program start, a library call or a plug-in call. A
// nonzero result from it makes these callers end review mode. The box mode flag keeps a second
// send or delete from starting while a box is up.
constexpr const WCHAR* kPhotoAgentsKey = u"Software\\Orlix\\Camera\\SendCommand";
constexpr const WCHAR* kVideoAgentsKey = u"Software\\Orlix\\Camera\\SendCommand_Video";
constexpr const WCHAR* kMailProgram = u"\\Windows\\tmail.exe";
constexpr const WCHAR* kVideoShareProgram = u"\\Windows\\Wistrobel.exe";

// The confirm actions.
constexpr int kConfirmBack = 0;
constexpr int kConfirmDelete = 1;
constexpr int kConfirmSend = 2;
constexpr int kConfirmDetailView = 3;
constexpr int kConfirmAccept = 4;
constexpr int kConfirmRetake = 5;
constexpr int kConfirmCancel = 6;

// Texts and titles of the boxes.
constexpr UINT kSendMenuTitle = 35004;
constexpr UINT kEmailText = 35005;
constexpr UINT kFavesIconText = 35049;
constexpr UINT kUploadPhotoText = 36056;
constexpr UINT kUploadVideoText = 36057;
constexpr UINT kNoFileTitle = 35029;
constexpr UINT kNoFileText = 30052;
constexpr UINT kNoMmsText = 30038;
constexpr UINT kNoMailText = 30037;
constexpr UINT kCannotStartText = 30039;
constexpr UINT kMmsTooLargeText = 35027;
constexpr UINT kDeleteText = 35003;
constexpr UINT kNewDeleteTitle = 35055;
constexpr UINT kNewDeleteText = 35056;
constexpr UINT kDeleteFrameText = 35024;
constexpr UINT kDeleteSequenceText = 35025;
constexpr UINT kDeleteFailedText = 30053;
constexpr UINT kVideoShareTitle = 13279;
constexpr UINT kQuickSendContactTitle = 35038;
constexpr UINT kQuickSendContactText = 35037;
constexpr UINT kQuickVideoShareText = 35053;
// The values carried by the two rows of the sequence delete box. OnDeleteFile only puts them up;
// it does not act on the choice.
constexpr std::int32_t kDeleteFrame = 4120;
constexpr std::int32_t kDeleteSequence = 4121;

constexpr LONG kCallerMmsTooLarge = 1;
constexpr LONG kCallerQuickSendContact = 7;
constexpr LONG kCallerQuickVideoShare = 10;

constexpr UINT kContactChooserTickMs = 100;

bool FileExists(const CamString& path) {
    // An empty path and a folder both count as no file, so callers need no test of their own.
    if (path.IsEmpty()) return false;
    const DWORD attributes = GetFileAttributes(path.CStr());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file's size in KB rounded down; false when it cannot be opened.
bool FileSizeKB(const CamString& path, DWORD& kb) {
    // Sharing is for reading only, so a file that is still open for writing elsewhere cannot be
    // opened and the result is false.
    const HANDLE file = CreateFile(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD bytes = GetFileSize(file, nullptr);
    CloseHandle(file);
    // 0xFFFFFFFF is GetFileSize's failure value and must not be divided into a plausible size.
    if (bytes == 0xFFFFFFFF) return false;
    kb = bytes / 1024;
    return true;
}

// True means only that the process was created; its outcome is not waited for. Closing the two
// handles does not end the program, but leaving them open would leak them on every start.
bool StartProgram(const WCHAR* program, const CamString& commandLine) {
    PROCESS_INFORMATION info{};
    if (!CreateProcess(program, commandLine.CStr(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool ReadAgentString(HKEY key, const WCHAR* name, CamString& text) {
    return CamRegQueryString(key, name, text, MAX_PATH, nullptr);
}

// The file name without its folder and extension.
CamString BareName(const CamString& path) {
    int first = 0;
    int dot = -1;
    for (int i = 0; i < path.Length(); ++i) {
        if (path.CharAt(i) == u'\\') {
            first = i + 1;
            // A dot in a folder name must not count as the start of an extension: for
            // "\My.Pics\IMG_1" this reset lets the name run to the end.
            dot = -1;
        } else if (path.CharAt(i) == u'.') {
            dot = i;
        }
    }
    // The last dot wins, so "\DCIM\IMG.01.jpg" has first = 6 and dot = 12 and gives the six
    // characters "IMG.01".
    return path.Substr(first, (dot < 0 ? path.Length() : dot) - first);
}

}  // namespace

void CamReview::OnActionScreen() {
    Modes().ExitCameraView();
    CamString last;
    // The name comes from the per-user registry value, not from memory, and replaces whatever
    // Storage held before.
    Settings().GetRegString(last, u"Strings", u"Last FileName", u"");
    Storage().SetLastCapture(last);
    Log(u"m_strLastCapture = %s", Storage().m_strLastCapture.CStr());
}

void CamReview::PromptQuickSendContact() {
    // Asks only in a contact profile with the preference on, and not while a capture request from
    // another program is served. The function just raises the box, marked with its caller code.
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (!profile || profile->Kind() != CAPTYPE_CONTACT || !Settings().m_prefs.dwEnableQuickSendContact ||
        (Modes().m_dwCurrentMode & CAMMODE_IPC)) {
        return;
    }
    MainWindow().ShowMessageBoxEx(kQuickSendContactTitle, kQuickSendContactText, kStyleYesNo, kCallerQuickSendContact,
                                  false, false, false);
}

void CamReview::OnAlbumResult() {
    // If the wait fails, nothing is done at all, not even the redraw. The capture threads are
    // waited for next, before a case below touches the file.
    if (!StartupThreads().WaitLoadRcThread(1)) return;
    StillRoad().WaitCaptureThreads(1);
    // For a sequence the last capture becomes the picture at the review index, so that deleting or
    // sending acts on the picture being shown.
    if (IsSequenceKind(Settings().CurrentKind())) {
        Storage().SetLastCapture(Sequences().NameAt(Modes().m_nReviewIndex));
    }
    Switch2Review(FALSE, m_pReviewFrame, 0);
    const HWND window = MainWindow().m_hWnd;
    const bool serving = (Modes().m_dwCurrentMode & CAMMODE_IPC) != 0;
    switch (Commands().ConfirmAction()) {
        case kConfirmBack:
            Log(u"AS_BACK_TO_REVIEW");
            Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
            break;
        case kConfirmDelete:
            OnDeleteFile();
            break;
        case kConfirmSend:
            OnSendFile();
            break;
        case kConfirmDetailView:
            Log(u"AS_DETAIL_VIEW");
            // Review mode is taken off before the viewer starts; the order matters if the viewer
            // launch looks at the mode.
            Modes().RemoveMode(CAMMODE_REVIEW);
            SettingCyclers().LaunchViewer(1);
            break;
        case kConfirmAccept:
            Modes().RemoveMode(CAMMODE_REVIEW);
            if (!serving) break;
            CaptureRequest().AnswerCaptured();
            // After the answer the camera closes itself, unless a window of class "ClientSide"
            // exists.
            if (!FindWindow(u"ClientSide", nullptr)) PostMessage(window, WM_CLOSE, 0, 0);
            break;
        case kConfirmRetake:
            Modes().RemoveMode(CAMMODE_REVIEW);
            // Outside a capture request a retake only ends review mode. While serving one, the
            // file must be gone before the camera leaves review; after a failed delete the error
            // box stays up instead.
            if (!serving || !DeleteLastCapture(false)) break;
            Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
            break;
        case kConfirmCancel: {
            Modes().RemoveMode(CAMMODE_REVIEW);
            if (!serving) break;
            const bool deleted = DeleteLastCapture(false);
            // The requester gets the "nothing" result whether or not the file could be deleted;
            // only the closing of the window depends on that.
            CaptureRequest().ReturnIpcResult(IPC_RESULT_NOTHING);
            // A file that stayed keeps its box up for the user to see before the camera goes.
            if (deleted) PostMessage(window, WM_CLOSE, 0, 0);
            break;
        }
        default:
            Modes().RemoveMode(CAMMODE_REVIEW);
            break;
    }
}

void CamReview::ShowTextBox(UINT titleId, const CamString& text, UINT style) {
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    MainWindow().ShowMessageBox(titleId, 0, 0, text.CStr(), style, 0);
}

// The name is first framed as " <name> " and then put into message 30039, so that message must
// hold exactly one string placeholder in each language.
CamString CamReview::CannotStartText(const CamString& name) {
    CamString framed;
    framed.Format(u" <%s> ", name.CStr());
    CamString format;
    format.LoadString(kCannotStartText);
    CamString text;
    text.Format(format.CStr(), framed.CStr());
    return text;
}

void CamReview::OnSendFile() {
    // With a box already up the request is dropped, so a second menu cannot be laid over the
    // first.
    if (Modes().m_dwCurrentMode & CAMMODE_MSGBOX) return;
    Log(u"AS_SEND_FILE");
    StillRoad().WaitCaptureThreads(1);
    const DWORD kind = Settings().CurrentKind();
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (kind == CAPTYPE_CONTACT) {
        // A contact picture skips the send menu, and review mode ends even when its file is
        // missing.
        Modes().RemoveMode(CAMMODE_REVIEW);
        if (FileExists(Storage().m_strLastCapture)) {
            const HWND window = MainWindow().m_hWnd;
            // The timer and the full-screen flag are meant for the chooser alone, so both are
            // undone as soon as ChooseContact returns.
            SetTimer(window, kTimerContactChooser, kContactChooserTickMs, nullptr);
            Painting().SetForceFullScreen(1);
            ContactPicture().ChooseContact();
            Painting().SetForceFullScreen(0);
            KillTimer(window, kTimerContactChooser);
        } else {
            MainWindow().ShowMessageBox(kNoFileTitle, kNoFileText, 0, nullptr, kStyleClose, 0);
        }
        return;
    }
    if (IsVideoKind(kind)) {
        // These two kinds have a single destination, so the command is run directly. Review mode
        // ends only if the command reports nonzero; otherwise the user stays on the review screen.
        if (kind == CAPTYPE_MMS_VIDEO || kind == CAPTYPE_VIDEO_SHARE) {
            const UINT id = kind == CAPTYPE_MMS_VIDEO ? IDC_SEND_MMS : IDC_SEND_VIDEO_SHARE;
            if (OnSendCommand(id)) Modes().RemoveMode(CAMMODE_REVIEW);
            return;
        }
        // Other video kinds, and a plain video whose profile carries the MMS limit, get no menu:
        // sending just leaves review.
        if (kind != CAPTYPE_VIDEO || (profile && (profile->dwProperty & PROP_MMS_LIMIT))) {
            Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0);
            return;
        }
        ShowSendMenu(true);
        return;
    }
    ShowSendMenu(false);
}

void CamReview::ShowSendMenu(bool video) {
    auto& agents = video ? m_videoAgents : m_photoAgents;
    int& count = video ? m_nVideoAgents : m_nPhotoAgents;
    DWORD& loaded = video ? m_bVideoAgentsLoaded : m_bPhotoAgentsLoaded;
    // The registry is read once for photos and once for videos. The flag is set even after a
    // failed read, so later menus reuse whatever the table holds.
    if (!loaded) {
        EnumSendCommandAgents(agents.data(), kMaxSendAgents, &count, video);
        loaded = 1;
    }
    if (count <= 0 || count > kMaxSendAgents) return;

    const HWND window = MainWindow().m_hWnd;
    // From here on box mode is set, so each way out below must either put up the box or remove the
    // mode.
    Modes().AddMode(CAMMODE_MSGBOX);
    KillTimer(window, kTimerReviewDuration);
    CZuMsgBoxRows rows{};
    int buttons = 0;
    CamString firstAgent;
    UINT nextAgentId = IDC_SEND_AGENT_FIRST;
    const bool upload = Settings().m_prefs.dwEnableUpload != 0;
    for (int i = 0; i < count; ++i) {
        CSendCommandAgent& entry = agents[static_cast<std::size_t>(i)];
        // Ids are given out afresh for each menu. Clearing the old one keeps an agent that is
        // skipped this time, or has a fixed id, from matching an id of an earlier menu.
        entry.commandId = 0;
        CamString text;
        UINT id = 0;
        // These comparisons are case-sensitive and rely on EnumSendCommandAgents having lowered
        // the agent names.
        if (entry.agent == u"email.exe") {
            text.LoadString(kEmailText);
            id = IDC_SEND_EMAIL;
        } else if (entry.agent == u"mms.exe") {
            // A skipped agent leaves no hole in the menu, because `buttons` advances only when a
            // row is filled.
            if (MainWindow().m_strMmsMenuText1.IsEmpty()) continue;
            text = MainWindow().m_strMmsMenuText1;
            id = IDC_SEND_MMS;
        } else if (!video && entry.agent == u"circloscicon.exe") {
            if (!text.LoadString(kFavesIconText) || text.IsEmpty()) text = u"Set as Circlo icon";
            id = nextAgentId++;
            entry.commandId = id;
        } else if (!video && entry.agent == u"pallivor.exe") {
            if (!upload) continue;
            text.LoadString(kUploadPhotoText);
            id = IDC_SEND_UPLOAD_PHOTO;
        } else if (video && entry.agent == u"halvinet.exe") {
            if (!upload) continue;
            text.LoadString(kUploadVideoText);
            id = IDC_SEND_UPLOAD_VIDEO;
        } else {
            text = entry.command;
            // Agents without a fixed id are numbered in menu order: with email.exe, a.exe,
            // mms.exe, b.exe, a.exe gets IDC_SEND_AGENT_FIRST and b.exe the id after it.
            // SendAgentCommand finds them by this stored id.
            id = nextAgentId++;
            entry.commandId = id;
        }
        if (buttons == 0) firstAgent = entry.agent;
        rows[static_cast<std::size_t>(buttons)] = {text, static_cast<std::int32_t>(id)};
        ++buttons;
    }

    // A menu with one choice is not shown; the command runs at once.
    if (buttons == 1) {
        Log(video ? u"[Dir-IR] AS_SEND_FILE(Video) : %s " : u"[Dir-IR]AS_SEND_FILE(Photo) : %s ", firstAgent.CStr());
        // The command may put up a box of its own; the menu's box mode is the command's then.
        Modes().RemoveMode(CAMMODE_MSGBOX);
        if (OnSendCommand(static_cast<UINT>(rows[0].value))) Modes().RemoveMode(CAMMODE_REVIEW);
    } else if (CZuOSDMsgBox* box = Commands().m_pMsgBox; buttons > 1 && box) {
        box->SetManager(Painting().m_pOsdMgr);
        Commands().SetDuringUpdateOsd(1);
        box->ShowButtons(kSendMenuTitle, rows, {IDB_MSGBOX_CLOSE});
        Commands().SetDuringUpdateOsd(0);
    } else {
        // No row was left or there is no box object. Without this, box mode would stay set and
        // OnSendFile and OnDeleteFile would return at their first test.
        Modes().RemoveMode(CAMMODE_MSGBOX);
    }
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    // The command run above may have ended review mode, in which case the review picture must not
    // be drawn again.
    if (Modes().m_dwCurrentMode & CAMMODE_REVIEW) Switch2Review(FALSE, m_pReviewFrame, 0);
}

// Nonzero tells the caller to end review mode, 0 to stay in it. A missing file also returns 1
// after its message, since there is nothing left to review.
int CamReview::OnSendCommand(UINT id) {
    const CamString& path = Storage().m_strLastCapture;
    if (!FileExists(path)) {
        if (CZuOSDMsgBox* box = Commands().m_pMsgBox) box->Hide();
        Modes().RemoveMode(CAMMODE_MSGBOX);
        MainWindow().ShowMessageBox(kNoFileTitle, kNoFileText, 0, nullptr, kStyleClose, 0);
        return 1;
    }
    auto* send = reinterpret_cast<PFN_doMMSCtxMenuCommand>(MainWindow().m_pfnMmsMenuCommand);
    switch (id) {
        case IDC_SEND_MMS:
            Log(u"[Camera](%lu)Send via MMS \n", GetTickCount());
            return SendMms();
        case IDC_SEND_ALBUM:
            Log(u"[Camera](%lu)Send MediaAlbum \n", GetTickCount());
            if (!send) return 0;
            send(MMS_MENU_ALBUM, path.CStr());
            return 1;
        case IDC_SEND_EMAIL: {
            Log(u"[Camera](%lu)Send via Email \n", GetTickCount());
            CamString commandLine;
            // The quotes keep a path with spaces together as one argument.
            commandLine.Format(u"-attach \"%s\"", path.CStr());
            if (StartProgram(kMailProgram, commandLine)) return 1;
            MainWindow().ShowMessageBox(IDS_CAM_CAPTION, kNoMailText, 0, nullptr, kStyleSingle, 0);
            return 0;
        }
        case IDC_SEND_VIDEO_SHARE:
            if (VideoShareAvailable()) return StartVideoShare();
            MessageBeep(0xFFFFFFFF);
            return 0;
        case IDC_SEND_UPLOAD_PHOTO:
        case IDC_SEND_UPLOAD_VIDEO:
            // The id, not the current profile, decides whether the capture is queued as a video.
            return UploadAgent().QueueLastCapture(id == IDC_SEND_UPLOAD_VIDEO);
        default:
            if (id >= IDC_SEND_AGENT_FIRST && id <= IDC_SEND_AGENT_LAST) return SendAgentCommand(id);
            return 0;
    }
}

int CamReview::SendMms() {
    const CamString& path = Storage().m_strLastCapture;
    auto* send = reinterpret_cast<PFN_doMMSCtxMenuCommand>(MainWindow().m_pfnMmsMenuCommand);
    if (!send) {
        MainWindow().ShowMessageBox(IDS_CAM_CAPTION, kNoMmsText, 0, nullptr, kStyleSingle, 0);
        return 0;
    }
    DWORD resize = 0;
    // `resize` stays 0 when the value is missing, and then no size question is asked.
    CamRegReadDword(u"Software\\Orlix\\Camera\\Image\\EnableResizePic", &resize, HKEY_LOCAL_MACHINE);
    DWORD kb = 0;
    if (resize != 0) {
        // The question takes two calls. With a limit of 300 KB, a 450 KB file makes the first call
        // set the flag, ask and return 0; the next call finds the flag, clears it and sends
        // without measuring again. The flag thus covers one send only.
        if (m_bMmsSizeWarned) {
            m_bMmsSizeWarned = 0;
        } else if (FileSizeKB(path, kb) && kb > Settings().m_dwMmsLimitKB) {
            m_bMmsSizeWarned = 1;
            MainWindow().ShowMessageBox(IDS_STORAGE_TITLE, kMmsTooLargeText, 0, nullptr, kStyleYesNo,
                                        kCallerMmsTooLarge);
            return 0;
        }
    }
    send(MMS_MENU_SEND_MMS, path.CStr());
    return 1;
}

bool CamReview::VideoShareAvailable() const { return VideoShare().m_VideoShare.IsEnabled() != 0; }

void CamReview::PromptQuickVideoShare() {
    // The same conditions as for the contact prompt, plus the video share service being enabled;
    // otherwise the user would be offered something that OnSendCommand answers with a beep.
    if (Settings().CurrentKind() != CAPTYPE_VIDEO_SHARE || !Settings().m_prefs.dwEnableQuickSendVideoShare ||
        (Modes().m_dwCurrentMode & CAMMODE_IPC) || !VideoShareAvailable()) {
        return;
    }
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    // Paints the invalidated window at once, before the box goes over it.
    UpdateWindow(MainWindow().m_hWnd);
    MainWindow().ShowMessageBoxEx(kVideoShareTitle, kQuickVideoShareText, kStyleYesNo, kCallerQuickVideoShare, true,
                                  false, false);
}

int CamReview::StartVideoShare() {
    CamString commandLine;
    commandLine.Format(u"VSE_SHARE_RECORED \"%s\"", Storage().m_strLastCapture.CStr());
    if (StartProgram(kVideoShareProgram, commandLine)) return 1;
    CamString program;
    // The message used as the box title also supplies the program's name in the error text.
    program.LoadString(kVideoShareTitle);
    ShowTextBox(kVideoShareTitle, CannotStartText(program), kStyleSingle);
    return 0;
}

int CamReview::SendAgentCommand(UINT id) {
    // The table is picked by the current kind, so the profile must still be of the same type,
    // photo or video, as when ShowSendMenu gave out the ids.
    const bool video = IsVideoKind(Settings().CurrentKind());
    const auto& agents = video ? m_videoAgents : m_photoAgents;
    const int count = video ? m_nVideoAgents : m_nPhotoAgents;
    const CSendCommandAgent* agent = nullptr;
    for (int i = 0; i < count && !agent; ++i)
        if (agents[static_cast<std::size_t>(i)].commandId == id) agent = &agents[static_cast<std::size_t>(i)];
    if (!agent) return 0;

    // The error names the agent's ModuleName, which is optional; a blank stands in when it is
    // empty.
    const CamString errorText = CannotStartText(agent->module.IsEmpty() ? CamString(u" ") : agent->module);
    SendAgentRecord record{};
    CamString commandLine;
    // Fills both forms at once: programs are given the command line, libraries the record.
    BuildAgentCommandLine(record, commandLine, agent->agent);
    if (agent->agent.Find(u".exe") >= 0) {
        if (StartProgram(agent->agent.CStr(), commandLine)) return 1;
        ShowTextBox(IDS_CAM_CAPTION, errorText, kStyleSingle);
        return 0;
    }
    // A library left from an earlier call is released together with its function pointer, so that
    // the test below cannot see an export of an unloaded library.
    if (m_hAgentDll) {
        FreeLibrary(m_hAgentDll);
        m_hAgentDll = nullptr;
        m_pfnAssignToAgent = nullptr;
    }
    m_hAgentDll = LoadLibrary(agent->agent.CStr());
    if (m_hAgentDll) BindProc(m_hAgentDll, u"AssignToAgent", m_pfnAssignToAgent);
    const bool assigned = m_pfnAssignToAgent != nullptr;
    // The agent gets the address of a local record, and its library is freed right afterwards. It
    // must be done with both before it returns.
    if (assigned) m_pfnAssignToAgent(&record);
    if (m_hAgentDll) FreeLibrary(m_hAgentDll);
    m_hAgentDll = nullptr;
    m_pfnAssignToAgent = nullptr;
    if (assigned) return 1;
    ShowTextBox(IDS_CAM_CAPTION, errorText, kStyleSingle);
    return 0;
}

void CamReview::BuildAgentCommandLine(SendAgentRecord& record, CamString& commandLine, const CamString& agent) {
    const CamString& path = Storage().m_strLastCapture;
    std::memset(&record, 0, sizeof(record));
    // The path is cut to leave room for the terminator, which the memset above has already put
    // there.
    const int chars = std::min(path.Length(), static_cast<int>(std::size(record.szPath)) - 1);
    std::copy_n(path.CStr(), chars, record.szPath);
    const DWORD kind = Settings().CurrentKind();
    record.dwKind = kind;
    // This agent takes its own argument form; the others get the quoted path and the kind as a
    // decimal number.
    if (agent == u"circloscicon.exe") {
        commandLine.Format(u"-cam:%s", path.CStr());
    } else {
        commandLine.Format(u"\"%s\" \"%d\"", path.CStr(), static_cast<int>(kind));
    }
}

// Returns 0 when the key cannot be opened or the enumeration breaks off. In the second case the
// agents found so far are still packed and counted.
int CamReview::EnumSendCommandAgents(CSendCommandAgent* entries, int maximum, int* count, bool video) {
    for (int i = 0; i < maximum; ++i) entries[i] = CSendCommandAgent{};
    *count = 0;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, video ? kVideoAgentsKey : kPhotoAgentsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    CamString commandValue;
    // The menu text is stored per language: for 0x0409 the value read is "CommandName_0409".
    commandValue.Format(u"CommandName_%04x", static_cast<unsigned>(GetUserDefaultUILanguage()));
    int result = 1;
    // The limit applies to the subkeys looked at, so rejected ones use it up too.
    for (DWORD index = 0; index < static_cast<DWORD>(maximum); ++index) {
        WCHAR name[MAX_PATH]{};
        DWORD nameSize = MAX_PATH;
        const LONG enumerated = RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (enumerated == ERROR_NO_MORE_ITEMS) break;
        if (enumerated != ERROR_SUCCESS) {
            result = 0;
            break;
        }
        const HKEY sub = CamRegOpenKey(key, name);
        if (!sub) continue;
        CSendCommandAgent entry;
        // All four values are required, and a subkey lacking one is skipped. ModuleName is read
        // separately because it may be absent.
        const bool complete = ReadAgentString(sub, u"AgentName", entry.agent) &&
                              ReadAgentString(sub, commandValue.CStr(), entry.command) &&
                              CamRegQueryDword(sub, u"CommandOrder", entry.order) &&
                              CamRegQueryDword(sub, u"Enable", entry.enable);
        // Offered only with m_bFavesClientUI set. The name has not been lowered yet, hence the
        // comparison that ignores case.
        if (complete && entry.agent.CompareNoCase(u"CircloSCIcon.exe") == 0 && !Settings().m_bFavesClientUI) {
            RegCloseKey(sub);
            continue;
        }
        if (complete) ReadAgentString(sub, u"ModuleName", entry.module);
        RegCloseKey(sub);
        if (!complete) continue;
        entry.agent.ToLower();
        const bool runnable = entry.agent.Find(u".exe") >= 0 || entry.agent.Find(u".dll") >= 0;
        // The order value is the slot number, so it must lie below `maximum`. When two agents
        // claim the same slot, the one enumerated first keeps it.
        if (entry.order >= static_cast<DWORD>(maximum) || !runnable || entry.command.IsEmpty() || entry.enable == 0 ||
            !entries[entry.order].agent.IsEmpty()) {
            continue;
        }
        entries[entry.order] = entry;
        ++*count;
    }
    RegCloseKey(key);
    // Closes the gaps: agents in slots 0, 3 and 5 move to 0, 1 and 2 and are renumbered.
    // ShowSendMenu reads only the first `count` entries and would otherwise miss the later ones.
    int packed = 0;
    for (int i = 0; i < maximum; ++i) {
        if (entries[i].agent.IsEmpty()) continue;
        if (i != packed) {
            entries[packed] = entries[i];
            entries[packed].order = static_cast<DWORD>(packed);
            entries[i] = CSendCommandAgent{};
        }
        ++packed;
    }
    return result;
}

// Only asks; no file is deleted here. Like sending, it does nothing while another box is up.
void CamReview::OnDeleteFile() {
    if (Modes().m_dwCurrentMode & CAMMODE_MSGBOX) return;
    Log(u"AS_DELETE_FILE");
    StillRoad().WaitCaptureThreads(1);
    // The kind is taken from the state flags, not from the current profile.
    const DWORD pathKind = CamBits(Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8);
    const CamString& path = Storage().m_strLastCapture;
    if (IsSequenceKind(pathKind) && Modes().m_nFrameCount > 1) {
        CZuOSDMsgBox* box = Commands().m_pMsgBox;
        // This test comes before box mode is set, so leaving here has nothing to undo.
        if (!box) return;
        Modes().AddMode(CAMMODE_MSGBOX);
        KillTimer(MainWindow().m_hWnd, kTimerReviewDuration);
        box->SetManager(Painting().m_pOsdMgr);
        CZuMsgBoxRows rows{};
        rows[0] = {CamString(MAKEINTRESOURCE(kDeleteFrameText)), kDeleteFrame};
        rows[1] = {CamString(MAKEINTRESOURCE(kDeleteSequenceText)), kDeleteSequence};
        Commands().SetDuringUpdateOsd(1);
        box->ShowButtons(IDS_STORAGE_TITLE, rows, {IDB_MSGBOX_CLOSE});
        Commands().SetDuringUpdateOsd(0);
        InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
        Switch2Review(FALSE, m_pReviewFrame, 0);
        return;
    }
    // The shell's display name of a file on this phone is its own name.
    DWORD useNew = 0;
    // If the value is missing, 0 stands and the older box with the full path is shown. The newer
    // text formats in the bare file name, so message 35056 needs one string placeholder.
    CamRegReadDword(u"SOFTWARE\\Orlix\\Camera\\General\\UseNewDeleteString", &useNew, HKEY_LOCAL_MACHINE);
    if (useNew != 0) {
        CamString format;
        format.LoadString(kNewDeleteText);
        CamString text;
        text.Format(format.CStr(), BareName(path).CStr());
        MainWindow().ShowMessageBox(kNewDeleteTitle, 0, 0, text.CStr(), kStyleYesNo, 0);
    } else {
        MainWindow().ShowMessageBox(IDS_STORAGE_TITLE, kDeleteText, 0, path.CStr(), kStyleYesNo, 0);
    }
}

// True means that no file is left in the way, including an empty name or a file already gone; in
// those cases no number is given back. False comes only after the error box has been put up.
bool CamReview::DeleteLastCapture(bool giveBackNumber) {
    const CamString path = Storage().m_strLastCapture;
    if (path.IsEmpty()) return true;
    const DWORD attributes = GetFileAttributes(path.CStr());
    // Read straight after the call, because a later system call could overwrite the error code.
    const DWORD error = GetLastError();
    // Nothing of the capture is left to delete.
    if (attributes == INVALID_FILE_ATTRIBUTES && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
        return true;
    // Only the capture's own file goes; a folder or an unreadable name is never deleted.
    const bool deleted = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                         DeleteFile(path.CStr());
    if (deleted) {
        if (!giveBackNumber) return true;
        PreferencesRecord& prefs = Settings().EditPrefs();
        const CaptureProfile* profile = Settings().CurrentProfile();
        const DWORD kind = KindOf(profile);
        // A GPS photo and other stills have separate counters; anything else, including no current
        // profile, uses the video counter.
        DWORD& counter = profile && profile->IsStill()
                             ? (kind == CAPTYPE_GPS_PHOTO ? prefs.dwNextGpsNumber : prefs.dwNextImageNumber)
                             : prefs.dwNextVideoNumber;
        // Steps back one number, so 57 becomes 56. From 1 or 0 it goes round to 999.
        counter = counter > 1 ? counter - 1 : 999;
        return true;
    }
    Log(u"[Dir-IR] : Delete %s failed : %d", path.CStr(), GetLastError());
    MainWindow().ShowMessageBox(IDS_STORAGE_TITLE, kDeleteFailedText, 0, nullptr, kStyleSingle, 0);
    return false;
}
