/*
 * Keeps one platform file handle together with the path it was opened with, and raises an
 * exception when reading, writing, seeking or flushing fails. Open maps the mode bits to access,
 * sharing and creation values and takes ownership of the new handle; later operations share that
 * handle and its file position. Close and Abort give up handle and path, while the destructor
 * closes a handle still marked as owned. The name queries let QueryStatus copy the stored path
 * into a fixed record and take their part from that copy.
 */
#include "foundation/cam_file.h"

#include <algorithm>

#include "foundation/cam_path.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

constexpr int kStatusPath = 260;

// Inheritance is all the program says about security; the platform takes the record as given.
struct CamSecurityAttributes {
    DWORD nLength;
    void* lpSecurityDescriptor;
    ce::BOOL bInheritHandle;
};

// The access is a two-bit number, not a set of flags: 0 reads, 1 writes and 2 does both. The value
// 3 asks for no access and reaches the default case.
DWORD AccessOf(ce::UINT mode) {
    switch (mode & 3) {
        case CAM_FILE_READ: return ce::GENERIC_READ;
        case CAM_FILE_WRITE: return ce::GENERIC_WRITE;
        case CAM_FILE_READ_WRITE: return ce::GENERIC_READ | ce::GENERIC_WRITE;
        default: return 0;
    }
}

// Each deny value turns into the sharing that remains: with 0x20, deny write, others may still
// open the file for reading.
DWORD ShareOf(ce::UINT mode) {
    switch (mode & 0x70) {
        case CAM_FILE_SHARE_DENY_WRITE: return ce::FILE_SHARE_READ;
        case CAM_FILE_SHARE_DENY_READ: return ce::FILE_SHARE_WRITE;
        case CAM_FILE_SHARE_DENY_NONE: return ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE;
        default: return 0;  // compatibility, exclusive and the unnamed values share nothing
    }
}

// Without the create flag the file must already exist, and the no-truncate flag has no effect.
DWORD CreationOf(ce::UINT mode) {
    if (!(mode & CAM_FILE_CREATE)) return ce::OPEN_EXISTING;
    return (mode & CAM_FILE_NO_TRUNCATE) ? ce::OPEN_ALWAYS : ce::CREATE_ALWAYS;
}

int Length(const WCHAR* text) { return text ? static_cast<int>(ce::wcslen(text)) : 0; }

// Where the file-name part starts: after the last backslash, slash or colon.
int NameStart(const WCHAR* path, int length) {
    for (int i = length - 1; i >= 0; --i) {
        if (path[i] == u'\\' || path[i] == u'/' || path[i] == u':') return i + 1;
    }
    return 0;
}

// Calls part twice: first without a buffer for the size including the terminator, then to fill
// exactly that much. Both calls must see the same path, or the size would not match the text.
CamString Sized(const WCHAR* path, int (*part)(const WCHAR*, WCHAR*, int)) {
    CamString result;
    const int size = part(path, nullptr, 0);
    part(path, result.BeginWrite(size), size);
    result.EndWrite(-1);
    return result;
}

}  // namespace

CamFile::CamFile() : m_hFile(ce::INVALID_HANDLE_VALUE), m_bCloseOnDelete(false) {}

CamFile::~CamFile() {
    // A handle whose flag is not set is left open; in this class only Open sets the flag.
    if (m_hFile != ce::INVALID_HANDLE_VALUE && m_bCloseOnDelete) {
        // A destructor has no caller to raise to: the failure is written down instead.
        if (!ce::CloseHandle(m_hFile)) {
            ce::Log(u"CamFile: closing %s failed (error %lu)", m_strFileName, ce::GetLastError());
        }
    }
    m_hFile = ce::INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = false;
}

DWORD CamFile::Tell() {
    const DWORD position = ce::SetFilePointer(m_hFile, 0, nullptr, ce::FILE_CURRENT);
    if (position == ce::INVALID_SET_FILE_POINTER) CamThrowNew(ERR_CAM_FILE_IO);
    return position;
}

CamString CamFile::FileName() {
    CamFileStatus status;
    // The result can be ignored: QueryStatus copies the path before its first chance to fail, so
    // the name is there even when times or size cannot be read.
    QueryStatus(status);
    return Sized(status.m_szFullName, CamFileNameOf);
}

CamString CamFile::FileTitle() {
    CamFileStatus status;
    QueryStatus(status);
    return Sized(status.m_szFullName, CamFileTitleOf);
}

CamString CamFile::FilePath() {
    CamFileStatus status;
    QueryStatus(status);
    return CamString(status.m_szFullName);
}

// Only the stored path changes; an open handle stays on its file, while later name and attribute
// queries use the new path.
void CamFile::SetPath(const WCHAR* path) { m_strFileName = path; }

bool CamFile::Open(const WCHAR* path, ce::UINT mode, CamErrorRecord* error) {
    // Reopening an object that still holds a file must not leak its handle.
    if (m_hFile != ce::INVALID_HANDLE_VALUE) Abort();
    m_bCloseOnDelete = false;
    m_hFile = ce::INVALID_HANDLE_VALUE;
    // Stored before the open is tried, so a failed Open still leaves the path in the object.
    m_strFileName = path;

    CamSecurityAttributes security{sizeof(CamSecurityAttributes), nullptr, (mode & CAM_FILE_NO_INHERIT) ? 0 : 1};
    const ce::HANDLE file = ce::CreateFile(path, AccessOf(mode), ShareOf(mode), &security, CreationOf(mode),
                                           ce::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == ce::INVALID_HANDLE_VALUE) {
        if (error) {
            // Composing the error text may change the platform's last error, so the value is saved
            // first and put back afterwards.
            const DWORD lastError = ce::GetLastError();
            CamException::Set(*error, ERR_CAM_FILE_IO, 0, 0, 0, 0, false);
            ce::SetLastError(lastError);
        }
        return false;
    }
    m_hFile = file;
    m_bCloseOnDelete = true;
    return true;
}

DWORD CamFile::Seek(ce::LONG offset, ce::UINT origin) {
    const DWORD position = ce::SetFilePointer(m_hFile, offset, nullptr, origin);
    if (position == ce::INVALID_SET_FILE_POINTER) CamThrowNew(ERR_CAM_FILE_IO);
    return position;
}

void CamFile::SetLength(DWORD length) {
    // The platform cuts or extends the file at its current position, so the position is moved
    // first and stays at the new end.
    Seek(static_cast<ce::LONG>(length), CAM_FILE_BEGIN);
    if (!ce::SetEndOfFile(m_hFile)) CamThrowNew(ERR_CAM_FILE_IO);
}

DWORD CamFile::Length() {
    const DWORD position = Tell();
    const DWORD end = Seek(0, CAM_FILE_END);
    Seek(static_cast<ce::LONG>(position), CAM_FILE_BEGIN);
    return end;
}

ce::UINT CamFile::Read(void* buffer, ce::UINT count) {
    // A zero count returns before the handle is touched, so it raises nothing even with no file
    // open.
    if (count == 0) return 0;
    DWORD read = 0;
    if (!ce::ReadFile(m_hFile, buffer, count, &read, nullptr)) CamThrowNew(ERR_CAM_FILE_IO);
    return read;
}

void CamFile::Write(const void* buffer, ce::UINT count) {
    if (count == 0) return;
    DWORD written = 0;
    if (!ce::WriteFile(m_hFile, buffer, count, &written, nullptr)) CamThrowNew(ERR_CAM_FILE_IO);
    // Success from the platform does not prove that every byte went out, so the count is checked
    // as well.
    if (written < count) CamThrowNew(ERR_CAM_SHORT_WRITE);
}

void CamFile::Abort() {
    if (m_hFile != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(m_hFile);
    m_hFile = ce::INVALID_HANDLE_VALUE;
    m_strFileName.Clear();
}

void CamFile::Flush() {
    if (m_hFile == ce::INVALID_HANDLE_VALUE) return;
    if (!ce::FlushFileBuffers(m_hFile)) CamThrowNew(ERR_CAM_FILE_IO);
}

void CamFile::Close() {
    bool failed = false;
    // The outcome is held back until the members are reset, so a raise leaves an object without a
    // handle and the destructor will not close it a second time.
    if (m_hFile != ce::INVALID_HANDLE_VALUE) failed = !ce::CloseHandle(m_hFile);
    m_hFile = ce::INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = false;
    m_strFileName.Clear();
    if (failed) CamThrowNew(ERR_CAM_FILE_IO);
}

int CamFile::Reserved() { return 0; }

bool CamFile::QueryStatus(CamFileStatus& status) {
    status = CamFileStatus{};
    // A path of 260 or more characters is cut to 259; the cleared record supplies the terminator.
    const int copied = std::min(m_strFileName.Length(), kStatusPath - 1);
    std::copy_n(m_strFileName.CStr(), copied, status.m_szFullName);
    if (m_hFile == ce::INVALID_HANDLE_VALUE) return true;

    ce::FILETIME created{}, accessed{}, written{};
    if (!ce::GetFileTime(m_hFile, &created, &accessed, &written)) return false;
    const DWORD size = ce::GetFileSize(m_hFile, nullptr);
    if (size == ce::INVALID_FILE_SIZE) return false;
    status.m_size = size;

    if (!m_strFileName.IsEmpty()) {
        // Attributes are looked up by path, not through the handle, and a failure here leaves them
        // 0 without failing the query.
        const DWORD attributes = ce::GetFileAttributes(m_strFileName);
        if (attributes != ce::INVALID_FILE_ATTRIBUTES) status.m_attribute = static_cast<ce::BYTE>(attributes);
    }
    status.m_ctime = CamTime(created, -1);
    status.m_mtime = CamTime(written, -1);
    status.m_atime = CamTime(accessed, -1);
    // A creation or access time equal to the default time counts as not recorded and takes the
    // last write time.
    if (status.m_ctime == CamTime()) status.m_ctime = status.m_mtime;
    if (status.m_atime == CamTime()) status.m_atime = status.m_mtime;
    return true;
}

int CamFileNameOf(const WCHAR* path, WCHAR* buffer, int size) {
    const int length = Length(path);
    const int start = NameStart(path, length);
    // For \My\cat.gif the length is 11 and the name starts at 4, so the part is 7 and a call
    // without a buffer returns 8. With a size of 5 the buffer receives "cat." and the terminator.
    const int part = length - start;
    if (!buffer) return part + 1;
    if (size <= 0) return 0;
    const int copied = std::min(part, size - 1);
    std::copy_n(path + start, copied, buffer);
    buffer[copied] = 0;
    return 0;
}

int CamFileTitleOf(const WCHAR* path, WCHAR* buffer, int size) {
    if (!buffer) {
        // Measuring runs the real copy into a local buffer, so the size matches whichever of the
        // two name rules applies there.
        WCHAR own[kStatusPath];
        CamFileTitleOf(path, own, kStatusPath);
        return static_cast<int>(ce::wcslen(own)) + 1;
    }
    if (CamNameAfterSlash(path, buffer, size) != 0) CamFileNameOf(path, buffer, size);
    return 0;
}
