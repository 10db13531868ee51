// Saving a finished photo (or any picture the camera stores whole): the bytes go to a
// temporary name beside the final one and take the final name only once they are all written
// and closed, so a card that is full or taken out during the save never holds a part that
// looks like a photo.
#pragma once

#include "foundation/cam_exception.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

namespace CamGFunc {

// The step of the save that failed.
enum class PhotoWriteStep {
    None,    // saved
    Open,    // the temporary file could not be made; nothing was written
    Write,   // the bytes did not all go in
    Close,   // closing the written file failed
    Rename,  // the temporary file could not take the final name
};

struct PhotoWriteResult {
    PhotoWriteStep failedStep = PhotoWriteStep::None;
    // What the camera's boxes show, as its file class reports it: ERR_CAM_SHORT_WRITE for a
    // write the storage took only part of, ERR_CAM_FILE_IO for any other failure; 0 when saved.
    DWORD messageId = 0;
    // The platform's error of the failing call (0 for a short write, which the call reports as
    // done); also left as the thread's last error.
    DWORD lastError = 0;

    explicit operator bool() const { return failedStep == PhotoWriteStep::None; }
};

// The temporary name beside path: path with ".tmp" added.
CamString PhotoTempPath(const WCHAR* path);

// Writes size bytes at bytes in one piece to PhotoTempPath(path), closes it, deletes whatever
// holds path and renames the temporary file to path. On a failure after the open the temporary
// file is deleted (a card taken out keeps it, under its temporary name); path then holds no new
// file. A failed open made nothing and deletes nothing.
PhotoWriteResult WritePhotoFile(const WCHAR* path, const ce::BYTE* bytes, DWORD size);

}  // namespace CamGFunc
