/*
 * Puts blocks at their offsets in a temporary file, which Close then renames. AddBlock packs
 * blocks into a MediaBatch in memory; the disk sees them when WriteBlocks takes that batch and
 * sends its blocks one by one through WriteAt. OpenStream has to succeed first, as it sets path_
 * and file_, while Open does nothing. A failed write sets videoEnded_, and WriteBlocks refuses
 * batches while that is set. The destructor runs Abort, which cancels through Close while the
 * writer is open.
 */
#include "recording/stream_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/format.h"

namespace {

constexpr ce::DWORD kRandomAccess = 0x10000000;  // a hint the file system takes and ignores

}  // namespace

CStreamWriter::~CStreamWriter() { Abort(); }

bool CStreamWriter::IsTypeSupported(std::uint16_t type, std::uint16_t subtype) const {
    return (type == AVREC_WRITER_STREAM || type == AVREC_WRITER_STREAM_3GP) && (subtype == 1 || subtype == 3);
}

// Close gives up early once open_ is false, so it runs before the base class's Abort.
void CStreamWriter::Abort() {
    if (open_) Close(true);
    CMediaWriter::Abort();
}

std::uint32_t CStreamWriter::GetMaxVideoChunk() const { return IsStreamFormat(params_.format) ? kMaxBlock : 0; }

std::uint64_t CStreamWriter::GetFileSize() const { return IsStreamFormat(params_.format) ? bytesWritten_ : 0; }

int CStreamWriter::OpenStream(const ce::WCHAR* path, const AVRecorderParams* params) {
    if (int result = CMediaWriter::Open(path, params); result != AVREC_OK) return result;
    path_ = path;
    file_ = ce::CreateFile(TempPath().c_str(), ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                           ce::FILE_ATTRIBUTE_NORMAL | kRandomAccess, nullptr);
    if (file_ == ce::INVALID_HANDLE_VALUE) {
        Abort();
        return AVREC_E_CREATEFILE;
    }
    bytesWritten_ = 0;
    return AVREC_OK;
}

std::u16string CStreamWriter::TempPath() const { return path_ + kStreamTempSuffix; }

int CStreamWriter::Close(bool cancel) {
    if (!open_) return AVREC_E_NOTOPEN;
    // With the handle gone the file was dealt with before, so a repeated Close leaves the finished
    // file alone.
    if (file_ == ce::INVALID_HANDLE_VALUE) return AVREC_OK;
    const bool closed = ce::CloseHandle(file_) != 0;
    file_ = ce::INVALID_HANDLE_VALUE;
    const std::u16string temp = TempPath();
    // A handle that fails to close counts as a cancel for the file, but is reported as a write
    // error.
    if (cancel || !closed) {
        ce::DeleteFile(temp.c_str());
        return closed ? AVREC_OK : AVREC_E_WRITE;
    }
    // The finished file replaces one of its name (a name the camera gives every time).
    ce::DeleteFile(path_.c_str());
    if (!ce::MoveFile(temp.c_str(), path_.c_str())) {
        ce::DeleteFile(temp.c_str());
        return AVREC_E_WRITE;
    }
    return AVREC_OK;
}

int CStreamWriter::AddBlock(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset, MediaBatch* batch) {
    if (!data || length == 0 || !batch) return AVREC_E_BADARG;
    // The sum is taken in 64 bits so that a huge length cannot wrap round and seem to fit.
    if (batch->count >= batch->capacity || std::uint64_t{batch->bytesUsed} + length > batch->dataCapacity) {
        // Pulling capacity down to count closes the batch even when it was the data area that ran
        // out, not the entries.
        batch->capacity = batch->count;
        return AVREC_BATCH_FULL;
    }
    std::memcpy(batch->data + batch->bytesUsed, data, length);
    batch->sizes[batch->count] = length;
    // For stream batches the times array carries file offsets; WriteBlocks reads them back as
    // such.
    batch->times[batch->count] = offset;
    batch->flags[batch->count] = 0;
    ++batch->count;
    batch->bytesUsed += length;
    return AVREC_OK;
}

bool CStreamWriter::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::uint32_t length) {
    const ce::LONG low = static_cast<ce::LONG>(static_cast<std::uint32_t>(offset));
    ce::LONG high = static_cast<ce::LONG>(offset >> 32);
    // 0xFFFFFFFF is also a valid low half of a position, so failure shows only in the error code,
    // which must be cleared beforehand.
    ce::SetLastError(0);
    if (ce::SetFilePointer(file_, low, &high, ce::FILE_BEGIN) == ce::INVALID_SET_FILE_POINTER &&
        ce::GetLastError() != 0) {
        return false;
    }
    ce::DWORD written = 0;
    return ce::WriteFile(file_, data, length, &written, nullptr) && written == length;
}

int CStreamWriter::WriteBlocks(MediaBatch* batch) {
    if (!batch || batch->count == 0 || batch->bytesUsed == 0) return AVREC_E_BADARG;
    if (videoEnded_) return AVREC_LIMIT_REACHED;
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < batch->count; ++i) {
        const std::uint32_t length = batch->sizes[i];
        const std::uint64_t offset = batch->times[i];
        if (offset > bytesWritten_) {
            ce::Log(u"CStreamWriter: block at %I64u past the end %I64u, the gap zero-filled", offset, bytesWritten_);
        }
        // Every block goes where the container put it; the end is the furthest byte written.
        if (!WriteAt(offset, batch->data + at, length)) {
            videoEnded_ = true;
            return AVREC_E_WRITE;
        }
        // With 1000 bytes written, 8 bytes at offset 40 leave the end at 1000, while 200 bytes at
        // 900 move it to 1100.
        bytesWritten_ = std::max(bytesWritten_, offset + length);
        at += length;
    }
    return AVREC_OK;
}
