// A recording's begin and end on the window thread: the file name, the recorder and its
// parameter block, the driver's record, the limits, and at the end the stop, the kept or
// discarded file and the recorder's error boxes.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "app/cam_gfunc.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/recording.h"
#include "app/painting.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/sounds.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "app/wait_cursor.h"
#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "platform/window.h"
#include "recording/av_recorder.h"
#include "recording/stream_writer.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// The mark of a recording without sound.
constexpr int kOsdNoSoundMark = 7053;

constexpr DWORD kRecordTickMs = 500;
constexpr ULONGLONG kFreeMargin = 1024000;
constexpr DWORD kMinBitRate = 64000;
constexpr DWORD kMaxBitRate = 384000;
constexpr WCHAR kEncodeVdoPath[] = u"SOFTWARE\\Orlix\\Camera\\Video\\EncodeVdoPath";

std::uint32_t Saturate32(ULONGLONG value) {
    return static_cast<std::uint32_t>(std::min<ULONGLONG>(value, std::numeric_limits<std::uint32_t>::max()));
}

bool FileExists(const CamString& path) {
    return !path.IsEmpty() && GetFileAttributes(path.CStr()) != INVALID_FILE_ATTRIBUTES;
}

// A name a stream recording had while it was written: a video's name and the writer's suffix.
bool IsUnfinishedRecording(std::u16string_view name) {
    for (const std::u16string_view extension : {u".mp4", u".3gp", u".3g2"}) {
        const std::u16string ending = std::u16string(extension) + kStreamTempSuffix;
        if (name.size() > ending.size() && EqualNoCase(name.substr(name.size() - ending.size()), ending)) return true;
    }
    return false;
}

// Unfinished recordings in the folder and the folders below it, down to `depth` levels.
int RemoveUnfinishedRecordings(const std::u16string& folder, int depth) {
    int removed = 0;
    WIN32_FIND_DATA data{};
    const HANDLE find = FindFirstFile((folder + u"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::u16string path = folder + u"\\" + data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (depth > 0) removed += RemoveUnfinishedRecordings(path, depth - 1);
        } else if (IsUnfinishedRecording(data.cFileName) && DeleteFile(path.c_str())) {
            Log(u"[Camera] : removed an unfinished recording %s", path.c_str());
            ++removed;
        }
    } while (FindNextFile(find, &data));
    FindClose(find);
    return removed;
}

// Below a storage's root the save folders lie at most this deep: the documents or DCIM folder,
// the profile's folder, a date folder and the video-share folder.
constexpr int kSaveFolderDepth = 4;

}  // namespace

const CamRecording::RecordFormatInfo& CamRecording::RecordFormatInfoOf(DWORD recordFormat) {
    static constexpr RecordFormatInfo kFormats[] = {
        {1, 1, FILETYPE_AVI, 0x100, RECORD_FLAG_AVI},
        {2, 1, FILETYPE_MP4, 0x1000, RECORD_FLAG_MP4},
        {4, 1, FILETYPE_3GP, 0x1000, RECORD_FLAG_3GP},
        {2, 3, FILETYPE_3G2, 0x1000, RECORD_FLAG_MP4},
    };
    return kFormats[recordFormat <= 3 ? recordFormat : 1];
}

CamRecording::RecordLimits CamRecording::ComputeRecordLimits(const CaptureProfile& profile, ULONGLONG totalFree) {
    RecordLimits limits;
    limits.freeBytes = totalFree > kFreeMargin ? totalFree - kFreeMargin : totalFree;
    const ULONGLONG n = profile.dwRecLimitSize;
    // The 2 KB margin only where there is more than it to take from.
    const ULONGLONG sizeLimit = (n > 2 ? n - 2 : n) * 1024;
    const bool limited = (profile.dwLimitFlags & 0x1) != 0;
    const bool timeLimit = (profile.dwLimitFlags & 0x2) != 0;
    if (limited && timeLimit) {
        limits.recorderType = AVREC_LIMIT_TIME;
        limits.recorderValue = Saturate32(n * 1000);
        limits.driverType = RECORD_LIMIT_TIME;
        limits.driverValue = limits.recorderValue;
    } else if (limited) {
        limits.recorderType = AVREC_LIMIT_SIZE;
        limits.recorderValue = Saturate32(n * 1024 < limits.freeBytes ? sizeLimit : limits.freeBytes);
        limits.driverType = RECORD_LIMIT_SIZE;
        limits.driverValue = Saturate32(sizeLimit);
    } else {
        limits.recorderType = AVREC_LIMIT_SIZE;
        limits.recorderValue = Saturate32(limits.freeBytes);
        limits.driverType = RECORD_LIMIT_SIZE;
        limits.driverValue = limits.recorderValue;
    }
    return limits;
}

AVRecorderParams CamRecording::FillRecorderParams(CamSize size, const RecordLimits& limits) const {
    AVRecorderParams params;
    params.errorMessage = camera::WM_RECORDER_ERROR;
    params.limitMessage = camera::WM_RECORDER_LIMIT_REACHED;
    params.notifyWindow = MainWindow().m_hWnd;
    params.audioEnabled = (Settings().m_prefs.dwWordA & PREFA_RECORD_AUDIO) ? 1 : 0;
    params.videoEnabled = 1;
    params.channels = static_cast<std::uint16_t>(CamBits(Settings().m_prefs.dwWordA, PREFA_CHANNELS_SHIFT, 2));
    params.bitsPerSample = Settings().m_prefs.byAudioBits;
    params.sampleRate = static_cast<std::uint16_t>(Settings().m_prefs.dwAudioSampleRate);
    DWORD audioPeriod = 0;
    DWORD videoPeriod = 0;
    Estimates().LoadRecordTimeParams(audioPeriod, videoPeriod);
    params.audioWriteInterval = audioPeriod;
    params.videoWriteInterval = videoPeriod;
    params.width = static_cast<std::uint32_t>(size.cx);
    params.height = static_cast<std::uint32_t>(size.cy);
    params.frameRate = Settings().m_prefs.dwVideoFrameRate;
    params.format = RecordFormatInfoOf(Settings().m_prefs.byRecordFormat).recorderFormat;
    params.quality = 2;
    params.limitType = limits.recorderType;
    params.limitValue = limits.recorderValue;
    params.priority = 3;
    params.noWriterThread = 0;
    return params;
}

void CamRecording::FillRecordParam(RecordParam& param, CamSize size, const RecordLimits& limits,
                                   const CamString& root) {
    const CaptureProfile* profile = Settings().CurrentProfile();
    const DWORD kind = profile ? profile->Kind() : 0xFF;
    const DWORD recordFormat = Settings().m_prefs.byRecordFormat;
    param = RecordParam{};
    param.dwSize = RECORD_PARAM_SIZE;

    DWORD flags = RecordFormatInfoOf(recordFormat).driverFlag;
    if (!(Settings().m_prefs.dwWordA & PREFA_RECORD_AUDIO) && kind != CAPTYPE_VIDEO_SHARE) {
        flags |= RECORD_FLAG_NO_SOUND;
    } else {
        flags |= recordFormat == 3 ? RECORD_FLAG_SOUND_3G2 : RECORD_FLAG_SOUND;
    }
    flags |= limits.driverType == RECORD_LIMIT_TIME ? RECORD_FLAG_TIME_LIMIT : RECORD_FLAG_SIZE_LIMIT;
    if (Settings().m_bChangeOsdOrientation && m_nKeySensorRotation != 1) flags |= RECORD_FLAG_ROTATED;
    param.dwFlags = flags;

    param.dwWidth = static_cast<DWORD>(size.cx);
    param.dwHeight = static_cast<DWORD>(size.cy);
    const int camera = Modes().ActiveCamera();
    const DWORD sizeCode = profile && camera >= 0 && camera <= 2 ? profile->dwSizeCode[camera] : 0;
    const DWORD bitRate = Estimates().GetRecParam(recordFormat, sizeCode, 1, kind == CAPTYPE_VIDEO_SHARE);
    param.dwBitRate = bitRate <= 2048 ? kMinBitRate : std::min(bitRate, kMaxBitRate);
    param.dwFrameRate = Settings().m_prefs.dwVideoFrameRate;
    param.dwLimitType = limits.driverType;
    param.dwLimitValue = limits.driverValue;
    if (profile && (profile->dwLimitFlags & 0x1) && !(profile->dwLimitFlags & 0x2)) {
        Log(u"[Dir-IR] : Recording limited size : %d", limits.driverValue);
    }
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(root.Length()), 259);
    std::copy_n(root.CStr(), length, param.szRootFolder);
    param.dwMagic = RECORD_PARAM_MAGIC;
    m_dwRecFrameSize = static_cast<DWORD>(Estimates().m_rcPreview.Height() / 2) *
                       static_cast<DWORD>(Estimates().m_rcPreview.Width()) * 3;
    param.pdwFrameSize = &m_dwRecFrameSize;
    Log(u"[Dir-IR]: Video recording flag : 0x%x", flags);
}

CamString CamRecording::StorageRoot() const {
    const CamString mainMemory = CStorageList::MainMemoryName();
    if (Storage().m_strStorageName.IsEmpty() || Storage().m_strStorageName.CompareNoCase(mainMemory) == 0)
        return CamString(u"\\");
    return CamString(u"\\") + Storage().m_strStorageName + CamString(u"\\");
}

int CamRecording::RemoveInterruptedRecordings() {
    if (m_pRecorder) return 0;
    int removed = 0;
    const CStorageList& storages = Storage().m_storageList;
    for (int i = 0; i < std::max(storages.Count(), 1); ++i) {
        // Main memory's captures lie in the documents folder; a card's anywhere on it.
        const std::u16string root =
            i == 0 ? std::u16string(Settings().m_strMyDocuments.IsEmpty() ? u"\\My Documents"
                                                                           : Settings().m_strMyDocuments.CStr())
                   : u"\\" + std::u16string(storages.GetName(i).CStr());
        removed += RemoveUnfinishedRecordings(root, i == 0 ? kSaveFolderDepth - 1 : kSaveFolderDepth);
    }
    return removed;
}

void CamRecording::OnEnterRecVideo() {
    if (!(Modes().m_dwCurrentMode & CAMMODE_IDLE)) return;
    const CamSize size = Estimates().GetImageCaptureSize();
    Log(u"  +OnEnterRecVideo()");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const DWORD today = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
    if (today != Settings().m_prefs.dwDateFolderDate) Storage().SetupSavePath(0);

    m_bRecBlinkOn = 1;
    CamWaitCursor cursor;
    CamTry(
        [&] {
            if (!Modes().IsCameraView()) return;
            if (Sounds().ShutterSoundOn() && Sounds().PrepareShutterSound() &&
                !(MainWindow().AutoFocusState() & AF_FOCUSING)) {
                Sounds().PlayResourceSound(kSoundRecordStart, kPlayAtOnce, 0);
            }
            MainWindow().RemoveFocusState(AF_FOCUSING);

            const RecordFormatInfo& format = RecordFormatInfoOf(Settings().m_prefs.byRecordFormat);
            const bool avi = format.recorderFormat == AVREC_FMT_MJPEG;
            if (avi) Sleep(150);

            m_strRecFile.Clear();
            const DWORD named = Storage().GetCaptureFileName(m_strRecFile, Storage().FilenameType(), format.fileType);
            if (named != 0) CamThrowNew(named);
            Modes().SetMode((Modes().m_dwCurrentMode & ~CAMMODE_IDLE) | CAMMODE_RECORDING);

            // The no-sound mark while a call takes the microphone or sound is off; the show
            // buttons go for the recording.
            if (CZuOSDManager* osd = Painting().m_pOsdMgr) {
                if (MainWindow().IsInCall() || !(Settings().m_prefs.dwWordA & PREFA_RECORD_AUDIO))
                    osd->SendCommand(kOsdNoSoundMark, kOsdCmdShow, 1, 0);
                for (UINT id = IDC_CMD_SHOW_OSD; id <= IDC_CMD_LAST_SHOW_OSD; ++id)
                    osd->SendCommand(static_cast<int>(id), kOsdCmdShow, 0, 0);
            }

            delete[] m_pRecDrawBuf;
            m_pRecDrawBuf = new (std::nothrow) BYTE[static_cast<std::size_t>(Estimates().m_rcPreview.Width()) *
                                                    static_cast<std::size_t>(Estimates().m_rcPreview.Height()) * 2];
            if (!m_pRecDrawBuf) CamThrowNew(46040);

            m_pRecorder = new (std::nothrow) AVRecorder();
            if (!m_pRecorder) CamThrowNew(46040);
            const int opened = m_pRecorder->Open(format.writerType, format.writerSubtype);
            Log(u"    AVRecorder Open return code: %d", opened);
            if (opened != 0) CamThrowNew(CamEstimates::RecorderErrorToMessageId(opened));
            m_qwDiskReserve = 0;

            const CamString root = StorageRoot();
            ULARGE_INTEGER totalFree{};
            if (!GetDiskFreeSpaceEx(root.CStr(), nullptr, nullptr, &totalFree)) totalFree.QuadPart = 0;
            const CaptureProfile* profile = Settings().CurrentProfile();
            const RecordLimits limits = ComputeRecordLimits(profile ? *profile : CaptureProfile{}, totalFree.QuadPart);
            const AVRecorderParams params = FillRecorderParams(size, limits);

            if (avi) {
                m_pJpegEncoder = std::make_unique<CVisualOnJpegEncoder>();
                DSVISUALONPARAMETER setup{};
                setup.dwSize = sizeof setup;
                setup.dwWidth = static_cast<DWORD>(size.cx);
                setup.dwHeight = static_cast<DWORD>(size.cy);
                setup.dwSrcBufType = kJpegSrcI420;
                setup.dwQuality = 8;
                setup.dwReserved = 1;
                setup.dwThumbnail = 0;
                setup.reserved[0] = 1;
                DWORD room = static_cast<DWORD>(size.cy / 2) * static_cast<DWORD>(size.cx) * 3;
                // The frames come encoded from the driver; only a frame drawn for the recording
                // needs the encoder, so one that will not set up leaves none.
                if (m_pJpegEncoder->fnEncodeBegin() != kJpegEncOk ||
                    m_pJpegEncoder->SetupEncodeParameters(&setup, &room) != kJpegEncOk) {
                    m_pJpegEncoder.reset();
                    room = 0;
                }
                m_dwJpegFrameRoom = room;
            }

            Log(u"    +RecordBegin()");
            Log(u" [Dir-IR] OnEnterRecVideo and file path is %s", m_strRecFile.CStr());
            CamRegWriteString(kEncodeVdoPath, m_strRecFile, HKEY_LOCAL_MACHINE);
            const int started = m_pRecorder->Start(m_strRecFile.CStr(), &params);
            Log(u"    -RecordBegin() = %d", started);
            if (started != 0) CamThrowNew(CamEstimates::RecorderErrorToMessageId(started));
            m_qwDiskReserve = (totalFree.QuadPart / 100) * 5 + kFreeMargin;

            RecordParam record;
            FillRecordParam(record, size, limits, root);
            m_pRecLastFrame = nullptr;
            if (DriverConnection().m_pfnCameraSetRecordParams) DriverConnection().m_pfnCameraSetRecordParams(&record);
            m_pRecLastFrame = record.pLastFrame;

            m_bAbortSave = 0;
            m_nIsStopRecByUser = 0;
            m_strRecError.Clear();
            m_bRecLimitMet = 0;
            m_dwSavedKeepBacklight = Settings().m_prefs.dwKeepBacklight;
            Settings().EditPrefs().dwKeepBacklight = 1;

            const int begun = DriverConnection().CameraBegin();
            if (begun != 0) CamThrowNew(static_cast<DWORD>(begun));
            Timers().SetLastKeepAlive(GetTickCount());
            SetTimer(MainWindow().m_hWnd, kTimerRecordTick, kRecordTickMs, nullptr);
            Log(u"  -OnEnterRecVideo()");
        },
        [&](CamException* e) {
            // Recording mode with the discard flag, so that leaving it ends and deletes what began.
            Modes().SetMode((Modes().m_dwCurrentMode & ~CAMMODE_IDLE) | CAMMODE_RECORDING);
            m_bAbortSave = 1;
            // The camera's box leaves the recording (discarded) as it comes up and answers later;
            // the platform's box is answered when it returns: for 2006, preview again.
            if (Commands().ShowCaptureStartFailure(IDS_RECORD_START_FAILED, e ? e->GetMessageId() : IDS_CAPTURE_ERROR))
                return;
            Modes().LeaveCurrentMode();
            if (Commands().m_nMsgBoxAction == kMsgBoxBackToCamera) Modes().ReEnterPreview(1, 1);
        });
}

void CamRecording::OnLeaveRecVideo() {
    Log(u"  +OnLeaveRecVideo()");
    const DWORD mode = Modes().m_dwCurrentMode;
    if (!(mode & CAMMODE_RECORDING)) {
        Log(u"Not in a recording now =0x%x", mode);
        MessageBeep(0xFFFFFFFF);
        return;
    }
    Modes().SetMode((Modes().m_dwCurrentMode & ~CAMMODE_RECORDING) | CAMMODE_IDLE);
    {
        CamWaitCursor cursor;
        DriverConnection().CameraEnd();
    }
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (profile && (profile->dwProperty & PROP_VIDEO) && (profile->dwProperty & PROP_FLASH_MAIN) &&
        (DriverConnection().m_dwFlashBits & 0x2) && DriverConnection().m_pfnCameraFlashLight) {
        DriverConnection().m_pfnCameraFlashLight(CAMERA_FLASH_OFF);
    }
    Settings().EditPrefs().dwKeepBacklight = m_dwSavedKeepBacklight;
    delete[] m_pRecDrawBuf;
    m_pRecDrawBuf = nullptr;
    m_pJpegEncoder.reset();

    m_bLastFrameReview = m_pRecLastFrame && MakeLastFrameReview() ? 1 : 0;

    if (!m_pRecorder || (m_bAbortSave != 1 && m_pRecorder->GetWrittenFrames() == 0)) m_bAbortSave = 1;
    KillTimer(MainWindow().m_hWnd, kTimerRecordTick);

    if (m_pRecorder) {
        CamWaitCursor cursor;
        Log(u"    +RecordEnd()(%lu) m_nIsStopRecByUser %d,m_bAbortSave %d", GetTickCount(), m_nIsStopRecByUser,
            m_bAbortSave);
        // A stop of the user's keeps the sound up to the key: its last buffers are captured
        // sound like the rest, never a chunk of silence.
        const int stopMode = m_bAbortSave ? AVREC_STOP_CANCEL : AVREC_STOP;
        const int stopped = m_pRecorder->Stop(stopMode);
        Log(u"    -RecordEnd()(%lu)", GetTickCount());
        // A file whose finishing failed is no recording: it goes, with the error's box.
        if (stopped < 0 && stopMode != AVREC_STOP_CANCEL) {
            if (m_strRecError.IsEmpty()) m_strRecError.LoadString(CamEstimates::RecorderErrorToMessageId(stopped));
            m_bAbortSave = 1;
        }
        m_dwLastRecordMs = m_pRecorder->GetElapsedTime();
        delete m_pRecorder;
        m_pRecorder = nullptr;
    }

    if (Sounds().ShutterSoundOn() && !Modes().m_bSuspendedByPower && Sounds().PrepareShutterSound()) {
        Sounds().PlayResourceSound(kSoundRecordEnd, kPlayAtOnce, 0);
    }
    SettingCyclers().ResetAutoFocus();
    if (CZuOSDManager* osd = Painting().m_pOsdMgr) {
        Commands().SetDuringUpdateOsd(1);
        // The recording's own controls go with it.
        for (int id : {7012, 7055}) osd->SendCommand(id, kOsdCmdShow, 0, 0);
        Commands().SetDuringUpdateOsd(0);
    }

    if (!m_strRecError.IsEmpty()) {
        Commands().SetMsgBoxAction(kMsgBoxBackToCamera);
        const std::u16string detail = std::u16string(u" ") + m_strRecError.CStr();
        if (m_bAbortSave) {
            MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_RECORDING_LOST, 0, detail.c_str());
            if (FileExists(m_strRecFile)) DeleteFile(m_strRecFile.CStr());
            Sleep(500);
        } else {
            MainWindow().ShowErrorBox(IDS_CAM_CAPTION, IDS_RECORDING_CUT, 0, detail.c_str());
        }
    }
    if (FileExists(m_strRecFile)) {
        Storage().SetLastCapture(m_strRecFile);
    } else {
        Storage().m_strLastCapture.Clear();
    }
    Log(u"  -OnLeaveRecVideo()");
}
