// The viewer's start: the last capture in the picture viewer, the media player or the album, or
// the save folder. The camera is let go first, so a start that fails leaves its box over no
// camera view.
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/storage.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;

namespace {

constexpr const WCHAR* kAlbumKey = u"SOFTWARE\\Orlix\\OrlixAlbum\\OrlixAlbum";
constexpr const WCHAR* kViewerProgram = u"\\Windows\\pimg.exe";
constexpr const WCHAR* kPlayerProgram = u"\\Windows\\wmplayer.exe";
constexpr const WCHAR* kAlbumProgram = u"\\Windows\\OrlixAlbum.exe";
constexpr const WCHAR* kAlbumImage = u"-mode:camera -type:image ";
constexpr const WCHAR* kAlbumVideo = u"-mode:camera -type:video ";
constexpr UINT kViewerFailedText = 30029;
constexpr UINT kViewerBoxStyle = 2;

bool IsVideoExtension(const CamString& ext) {
    for (const WCHAR* video : {u"mp4", u"3gp", u"avi", u"3g2"}) {
        if (EqualNoCase(ext.CStr(), video)) return true;
    }
    return false;
}

}  // namespace

void CamSettingCyclers::LaunchViewer(BOOL lastFile) {
    if (Modes().m_dwCurrentMode & CAMMODE_IPC) {
        MessageBeep(1);
        return;
    }
    Modes().ExitCameraView();
    CamString albumValue;
    const bool album = CamRegReadString(kAlbumKey, albumValue, MAX_PATH, u"", HKEY_LOCAL_MACHINE);

    const auto start = [this](const CamString& program, const CamString& commandLine) {
        PROCESS_INFORMATION info{};
        if (!program.IsEmpty() && CreateProcess(program.CStr(), commandLine.IsEmpty() ? nullptr : commandLine.CStr(),
                                                nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info)) {
            Keys().SetViewerLaunched(1);
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
            return;
        }
        Keys().SetViewerLaunched(0);
        Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
        MainWindow().ShowMessageBox(IDS_CAM_CAPTION, kViewerFailedText, 0, nullptr, kViewerBoxStyle, 0);
    };

    const CamString& last = Storage().m_strLastCapture;
    CamString program, commandLine;
    if (lastFile && !last.IsEmpty() && GetFileAttributes(last.CStr()) != INVALID_FILE_ATTRIBUTES) {
        const CamString ext = CamPathExtension(last.CStr());
        // A photo's extension in capitals is a photo all the same.
        const bool photo = EqualNoCase(ext.CStr(), u"jpg");
        if (photo || IsVideoExtension(ext)) program = album ? kAlbumProgram : photo ? kViewerProgram : kPlayerProgram;
        if (album) {
            commandLine = CamString(photo ? kAlbumImage : kAlbumVideo) + last;
        } else {
            commandLine = CamString(u"\"") + last + u"\"";
        }
        start(program, commandLine);
        return;
    }
    if (album) {
        program = kAlbumProgram;
        commandLine = IsVideoKind(Settings().CurrentKind()) ? kAlbumVideo : kAlbumImage;
    } else {
        program = kViewerProgram;
        start(program, CamString());
        commandLine = CamString(u"-directory:") + Storage().m_strStoragePath;
    }
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    UpdateWindow(MainWindow().m_hWnd);
    start(program, commandLine);
}
