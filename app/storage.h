// The storages, the save folder and the capture file names (app/save_path.cpp,
// app/file_naming.cpp, app/storage_cards.cpp).
#pragma once

#include "app/bit_fields.h"
#include "app/camera_area.h"
#include "app/settings.h"
#include "app/storage_list.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

class CamStorage : public CamArea {
public:
    using CamArea::CamArea;

    // Storage step 1 moves to the next storage, 0 keeps it, -1 keeps it and rebuilds the
    // folder even while a capture request is served.
    void SetupSavePath(int storageStep);
    // The dated folder "base\yyyy-mm-dd nnnnn" of the current profile, created when missing.
    CamString MakeDateFolder(const CamString& base, ce::DWORD fileCounter);
    // Creates a file under a new name in the storage's root and deletes it again: 0 when that
    // worked, else the error of the step that failed.
    ce::DWORD ProbeStorageWritable(const CamString& storageRoot);

    // 0 with the next capture's full path, 30032 when its folder cannot be made, 30005 when no
    // number is free. dateMode is FilenameType (0 numbered, 1 dated, 2 dated with the time).
    ce::DWORD GetCaptureFileName(CamString& path, int dateMode, ce::DWORD fileType);
    // Whether a free name exists for the next capture; kinds 6 and 7 also count the free names
    // into m_nBurstNamesFree and m_bBurstNamesShort.
    bool MakeNextFileName();
    // The predicted next photo name for the EXIF writer.
    void SaveNextFileName();
    // FilenameType of the settings record.
    int FilenameType() const {
        return static_cast<int>(CamBits(Settings().m_prefs.dwWordC, PREFC_FILENAME_TYPE_SHIFT, 2));
    }
    int StorageIndex() const { return static_cast<int>(CamBits(Settings().m_prefs.dwWordA, PREFA_STORAGE_SHIFT, 3)); }
    void SetStorageIndex(int index) {
        Settings().m_prefs.dwWordA =
            CamSetBits(Settings().m_prefs.dwWordA, PREFA_STORAGE_SHIFT, 3, static_cast<ce::DWORD>(index));
    }

    int ApplyStorageSuggestion();
    int GetSuggestedStorage(ce::DWORD suggestion);
    // WM_DEVICECHANGE.
    void OnDeviceChange(ce::WPARAM event, ce::LPARAM record);

    CStorageList m_storageList;
    CamString m_strNextCaptureName;   // the file name GetCaptureFileName chose last
    ce::DWORD m_bDcimLayout = 0;
    ce::LONG m_nBurstNamesFree = 0;
    ce::DWORD m_bBurstNamesShort = 0;
    ce::DWORD m_bWriteProtectWarned = 0;
    CamString m_strIpcFolder;
    CamString m_strStorageName;
    CamString m_strStoragePath;
    CamString m_strLastCapture;

    // What other areas change; each sets one word of this area.
    void SetLastCapture(const CamString& value) { m_strLastCapture = value; }
    void SetBurstNamesShort(ce::DWORD value) { m_bBurstNamesShort = value; }
    void SetIpcFolder(const CamString& value) { m_strIpcFolder = value; }
    void SetStoragePath(const CamString& value) { m_strStoragePath = value; }
    void SetStorageName(const CamString& value) { m_strStorageName = value; }
};
