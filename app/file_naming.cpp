// Capture file names: counters, prefixes, the free-name count and the predicted next name.
#include "app/cam_gfunc.h"
#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/wait_cursor.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/files.h"

namespace {

bool FolderExists(const ce::WCHAR* path) {
    const ce::DWORD attributes = ce::GetFileAttributes(path);
    return attributes != ce::INVALID_FILE_ATTRIBUTES && (attributes & ce::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The counter, prefix and date-folder index of a profile's family.
struct NameFamily {
    ce::DWORD* counter;
    CamString prefix;
    ce::DWORD* dateFolder;
};

NameFamily FamilyOf(CZuCameraApp& app, const CaptureProfile& profile) {
    PreferencesRecord& p = app.Settings().m_prefs;
    const ce::DWORD kind = profile.Kind();
    if (profile.IsStill()) {
        if (kind == CAPTYPE_GPS_PHOTO) return {&p.dwNextGpsNumber, app.Settings().m_strGpsPrefix, &p.dwStillDateFolder};
        return {&p.dwNextImageNumber, app.Settings().m_strImagePrefix, &p.dwStillDateFolder};
    }
    if (kind == CAPTYPE_VIDEO_SHARE) return {&p.dwNextVideoNumber, CamString(u"VS_"), &p.dwVideoDateFolder};
    return {&p.dwNextVideoNumber, app.Settings().m_strVideoPrefix, &p.dwVideoDateFolder};
}

ce::DWORD RecordFileType(ce::BYTE recordFormat) {
    switch (recordFormat) {
        case 0: return FILETYPE_AVI;
        case 1: return FILETYPE_MP4;
        case 2: return FILETYPE_3GP;
        case 3: return FILETYPE_3G2;
        default: return 0;
    }
}

}  // namespace

ce::DWORD CamStorage::GetCaptureFileName(CamString& path, int dateMode, ce::DWORD fileType) {
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (!profile) return 30005;
    CamString folder = m_strStoragePath;
    if (profile->dwProperty & PROP_NO_COUNTER) dateMode = 0;
    const ce::DWORD kind = profile->Kind();
    const NameFamily family = FamilyOf(App(), *profile);
    CamString prefix = family.prefix;
    bool dcimNames = m_bDcimLayout != 0;
    if (kind == CAPTYPE_VIDEO_SHARE) {
        dateMode = 1;
        dcimNames = false;
    }
    if (dateMode == 1 || dateMode == 2) prefix = kind == CAPTYPE_VIDEO_SHARE ? CamString(u"VS_") : CamString();

    CamString name;
    if (Modes().m_dwCurrentMode & CAMMODE_IPC) {
        if (!m_strIpcFolder.IsEmpty()) folder = m_strIpcFolder;
        name = CaptureRequest().FixedFileName(folder);
        // The request's folder is not the save folder's layout: no DCIM-style names there.
        if (name.IsEmpty()) {
            name = CamGFunc::GetNextFileName(folder, prefix, dateMode, fileType, *family.counter, 3, false,
                                             Settings().m_bChangeMp4Suffix != 0);
        }
    } else if (Modes().m_dwStateFlags & STATE_SAVE_SAME_NAME) {
        name = profile->IsStill() ? u"DovodEviveru.jpg" : u"DovodEviveru.mp4";
    } else {
        name = CamGFunc::GetNextFileName(folder, prefix, dateMode, fileType, *family.counter, 3, dcimNames,
                                         Settings().m_bChangeMp4Suffix != 0);
    }
    m_strNextCaptureName = name;

    // Each date folder takes at most 100 files of one family.
    if (profile->IsStill() || (profile->dwProperty & PROP_VIDEO)) {
        const ce::DWORD n = *family.counter;
        if (n % 100 == 0 || n == 999) {
            *family.counter = n == 999 ? 1 : n + 1;
            ++*family.dateFolder;
            SetupSavePath(0);
        } else {
            *family.counter = n + 1;
        }
    }

    if (!FolderExists(folder) && !CamGFunc::CreateFolderPath(folder)) return 30032;
    if (name.IsEmpty()) return 30005;
    path = CamPathAddSlash(folder) + name;
    return 0;
}

bool CamStorage::MakeNextFileName() {
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (!profile) return false;
    const ce::DWORD kind = profile->Kind();
    ce::DWORD wanted = 1;
    if (kind == CAPTYPE_BURST) wanted = CamBits(Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6);
    if (kind == CAPTYPE_SPORT) wanted = Settings().m_dwDefBurstCount;

    const NameFamily family = FamilyOf(App(), *profile);
    const ce::DWORD fileType = profile->IsStill() ? FILETYPE_JPEG : RecordFileType(Settings().m_prefs.byRecordFormat);
    int dateMode = (profile->dwProperty & PROP_NO_COUNTER) ? 0 : FilenameType();
    bool dcimNames = m_bDcimLayout != 0;
    if (kind == CAPTYPE_VIDEO_SHARE) {
        dateMode = 1;
        dcimNames = false;
    }
    CamString prefix = family.prefix;
    if (dcimNames) {
        prefix = CamGFunc::IsVideoFileType(fileType) ? u"VIDEO0" : u"IMAG0";
    } else if (dateMode == 1 || dateMode == 2) {
        prefix = (kind == CAPTYPE_VIDEO_SHARE ? CamString(u"VS_") : CamString()) + CamGFunc::DateText(dateMode);
    }

    const CamWaitCursor waiting;
    ce::DWORD found = 0;
    CamGFunc::WalkFreeNames(m_strStoragePath, prefix, dcimNames,
                            CamGFunc::FileTypeExtension(fileType, Settings().m_bChangeMp4Suffix != 0), *family.counter,
                            3, [&](ce::DWORD, const CamString&) { return ++found >= wanted; });
    if (found == 0) return false;
    if (IsSequenceKind(kind)) {
        m_nBurstNamesFree = static_cast<ce::LONG>(found);
        m_bBurstNamesShort = found < wanted ? 1 : 0;
    }
    return true;
}

void CamStorage::SaveNextFileName() {
    ce::DWORD counter = Settings().m_prefs.dwNextImageNumber;
    const CamString name = CamGFunc::GetNextFileName(m_strStoragePath, Settings().m_strImagePrefix, FilenameType(),
                                                     FILETYPE_JPEG, counter, 3, m_bDcimLayout != 0, false);
    const int dot = name.Find(u'.');
    CamRegWriteString(u"SOFTWARE\\Orlix\\CAMERA\\Captparam\\ExifInfo\\NEXTFILENAME",
                      dot >= 0 ? name.Head(dot) : name, ce::HKEY_LOCAL_MACHINE);
}
