/*
 * Saves a whole buffer under a name by writing a temporary file, closing it and only then renaming
 * it; the first failure is kept in the result and set again as the last error on the way out.
 */
#include "capture/photo_file_write.h"

#include "platform/files.h"
#include "platform/kernel.h"

namespace CamGFunc {

CamString PhotoTempPath(const WCHAR* path) { return CamString(path) + u".tmp"; }

PhotoWriteResult WritePhotoFile(const WCHAR* path, const ce::BYTE* bytes, DWORD size) {
    const CamString temp = PhotoTempPath(path);
    PhotoWriteResult result;
    auto fail = [&](PhotoWriteStep step, DWORD messageId, DWORD lastError) {
        result = PhotoWriteResult{step, messageId, lastError};
    };

    ce::HANDLE file = ce::CreateFile(temp.CStr(), ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                     ce::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == ce::INVALID_HANDLE_VALUE) {
        fail(PhotoWriteStep::Open, ERR_CAM_FILE_IO, ce::GetLastError());
        ce::SetLastError(result.lastError);
        return result;
    }
    DWORD written = 0;
    // An empty buffer skips the call and passes the length check, so it is saved as an empty file.
    if (size > 0 && !ce::WriteFile(file, bytes, size, &written, nullptr)) {
        fail(PhotoWriteStep::Write, ERR_CAM_FILE_IO, ce::GetLastError());
    } else if (written < size) {
        fail(PhotoWriteStep::Write, ERR_CAM_SHORT_WRITE, 0);
    }
    // A close that fails has still let the handle go.
    if (!ce::CloseHandle(file) && result) fail(PhotoWriteStep::Close, ERR_CAM_FILE_IO, ce::GetLastError());
    if (result) {
        // The name was free when it was chosen; a file that took it since is replaced.
        ce::DeleteFile(path);
        if (!ce::MoveFile(temp.CStr(), path)) fail(PhotoWriteStep::Rename, ERR_CAM_FILE_IO, ce::GetLastError());
    }
    if (!result) ce::DeleteFile(temp.CStr());
    // The deletes above may have changed the last error, so the saved one is put back.
    ce::SetLastError(result.lastError);
    return result;
}

}  // namespace CamGFunc
