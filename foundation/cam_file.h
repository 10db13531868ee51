// CamFile: one platform file handle with its path. Opening reports failure by its result and an
// error record; every other operation that fails raises a CamException: 46014
// (ERR_CAM_FILE_IO), or 46022 (ERR_CAM_SHORT_WRITE) for a write that comes up short.
#pragma once

#include "foundation/cam_exception.h"
#include "foundation/cam_string.h"
#include "foundation/cam_time.h"
#include "platform/types.h"

// Open modes: the access in the low two bits, the sharing in bits 4 to 6, then the flags.
enum : ce::UINT {
    CAM_FILE_READ = 0x0000,
    CAM_FILE_WRITE = 0x0001,
    CAM_FILE_READ_WRITE = 0x0002,
    CAM_FILE_NO_ACCESS = 0x0003,
    CAM_FILE_SHARE_COMPAT = 0x0000,
    CAM_FILE_SHARE_EXCLUSIVE = 0x0010,
    CAM_FILE_SHARE_DENY_WRITE = 0x0020,
    CAM_FILE_SHARE_DENY_READ = 0x0030,
    CAM_FILE_SHARE_DENY_NONE = 0x0040,
    CAM_FILE_NO_INHERIT = 0x0080,
    CAM_FILE_CREATE = 0x1000,         // create always, truncating an existing file
    CAM_FILE_NO_TRUNCATE = 0x2000,    // with CAM_FILE_CREATE: open always, keeping the contents
};

// Seek origins.
enum : ce::UINT { CAM_FILE_BEGIN = 0, CAM_FILE_CURRENT = 1, CAM_FILE_END = 2 };

struct CamFileStatus {
    CamTime m_ctime;  // creation
    CamTime m_mtime;  // last write
    CamTime m_atime;  // last access
    DWORD m_size;
    ce::BYTE m_attribute;  // the low byte of the platform's attributes
    WCHAR m_szFullName[260];
};

class CamFile {
public:
    CamFile();

    // Virtual operations, in slot order.
    virtual DWORD Tell();
    virtual CamString FileName();
    virtual CamString FileTitle();
    virtual CamString FilePath();
    virtual void SetPath(const WCHAR* path);
    // A file still open is aborted first. On failure the error record (may be null) gets 46014
    // without location numbers, and the platform's last error is kept for the caller.
    virtual bool Open(const WCHAR* path, ce::UINT mode, CamErrorRecord* error);
    virtual DWORD Seek(ce::LONG offset, ce::UINT origin);
    virtual void SetLength(DWORD length);
    // The position is left where it was.
    virtual DWORD Length();
    // Fewer bytes than asked at the end of the file.
    virtual ce::UINT Read(void* buffer, ce::UINT count);
    virtual void Write(const void* buffer, ce::UINT count);
    // Closes without raising; the path is emptied.
    virtual void Abort();
    // Nothing when no file is open.
    virtual void Flush();
    // Handle, flag and path are reset first, then a failed close raises.
    virtual void Close();
    // Closes a file it opened; a failure is logged, never raised.
    virtual ~CamFile();
    // The unnamed last operation: takes nothing, returns 0.
    virtual int Reserved();

    // The record is cleared and given the path; without an open file that is all (true).
    // False when the file's times or size cannot be read.
    bool QueryStatus(CamFileStatus& status);

    ce::HANDLE m_hFile;
    bool m_bCloseOnDelete;
    CamString m_strFileName;

private:
    CamFile(const CamFile&) = delete;
    CamFile& operator=(const CamFile&) = delete;
};

// The text after the last backslash, slash or colon. With a buffer: at most size - 1
// characters and a terminator, and 0 is returned; without one: the part's length + 1.
int CamFileNameOf(const WCHAR* path, WCHAR* buffer, int size);
// The text after the last backslash, extension and all, when it fits the buffer; otherwise
// CamFileNameOf. Without a buffer: the length + 1 of what a 260-character buffer receives.
int CamFileTitleOf(const WCHAR* path, WCHAR* buffer, int size);
