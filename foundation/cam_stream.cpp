/*
 * Reads bytes in place from memory or a mapped file. The base stream keeps a size and a position
 * and checks moves against them; the buffer stream adds a pointer that moves along with the
 * position; the memory and file streams supply the bytes through SetBytes. A reader looks ahead
 * with Peek and consumes with Advance. The file stream owns a file handle, a mapping and a view,
 * which Close releases together. Format detection peeks at the first bytes of a stream and then
 * restores its position.
 */
#include "foundation/cam_stream.h"

#include <initializer_list>
#include <new>

#include "foundation/cam_exception.h"
#include "platform/files.h"
#include "platform/kernel.h"

// --- CamStream ---

CamStream::~CamStream() = default;

// Going back to 0 keeps the position within the new size, even a smaller one.
void CamStream::SetSize(DWORD size) {
    m_nSize = size;
    m_nPosition = 0;
}

void CamStream::Reset() {
    m_nSize = 0;
    m_nPosition = 0;
}

void CamStream::CheckPosition() const {
    if (m_nPosition > m_nSize) CamThrowNew(ERR_CAM_READ_PAST_END);
}

void CamStream::CheckAdvance(DWORD n) const {
    // Judged before moving: a position past the size never exists, and a huge n cannot wrap.
    CheckPosition();
    // The check above keeps this subtraction from wrapping. At position 10 of 16, n = 6 passes and
    // lands on the end, 7 raises.
    if (n > m_nSize - m_nPosition) CamThrowNew(ERR_CAM_READ_PAST_END);
}

DWORD CamStream::SeekTarget(LONG offset, int origin) const {
    // Held in 64 bits so that a negative result, or one beyond the signed 32-bit range, can still
    // be compared correctly.
    std::int64_t target;
    switch (origin) {
        case CAM_SEEK_BEGIN:
            target = offset;
            break;
        case CAM_SEEK_END:
            target = std::int64_t{m_nSize} + offset;
            break;
        // Any origin other than begin or end counts from the current position.
        default:
            target = std::int64_t{m_nPosition} + offset;
            break;
    }
    // The end itself is a valid target: with size 16, offset -4 from the end gives 12, while 1
    // from the end raises.
    if (target < 0 || target > std::int64_t{m_nSize}) CamThrowNew(ERR_CAM_READ_PAST_END);
    return static_cast<DWORD>(target);
}

// The base has no bytes to point at, so it returns null; the form in CamBufferStream returns the
// bytes passed.
const BYTE* CamStream::Advance(DWORD n) {
    CheckAdvance(n);
    m_nPosition += n;
    return nullptr;
}

DWORD CamStream::Position() const { return m_nPosition; }

void CamStream::SeekToEnd() { Seek(0, CAM_SEEK_END); }

void CamStream::SeekToBegin() { Seek(0, CAM_SEEK_BEGIN); }

void CamStream::Seek(LONG offset, int origin) { m_nPosition = SeekTarget(offset, origin); }

// --- CamBufferStream ---

const BYTE* CamBufferStream::Peek(DWORD& count) {
    // A count larger than what is left is lowered without an error, and nothing is consumed: at
    // position 10 of 16, 1024 becomes 6.
    const DWORD left = m_nPosition <= m_nSize ? m_nSize - m_nPosition : 0;
    if (count > left) count = left;
    return m_pCurrent;
}

const BYTE* CamBufferStream::Advance(DWORD n) {
    CheckAdvance(n);
    // The caller gets the start of the n bytes just passed and reads them without a copy, so the
    // pointer is good only while the underlying memory is.
    const BYTE* passed = m_pCurrent;
    m_pCurrent += n;
    m_nPosition += n;
    return passed;
}

void CamBufferStream::Seek(LONG offset, int origin) {
    m_nPosition = SeekTarget(offset, origin);
    // The pointer must equal the base plus the position after every move, since Peek reads through
    // the pointer but counts by the position.
    m_pCurrent = m_pBase + m_nPosition;
}

void CamBufferStream::SetBytes(const BYTE* base, DWORD size) {
    m_pBase = base;
    m_pCurrent = base;
    CamStream::SetSize(size);
}

// --- CamMemoryStream ---

CamMemoryStream::~CamMemoryStream() = default;

void CamMemoryStream::Reset() { SetBytes(nullptr, 0); }

CamString CamMemoryStream::Name() const { return CamString(); }

// The bytes are not copied: the buffer stays the caller's and must outlive its use through this
// stream.
void CamMemoryStream::Attach(const void* buffer, DWORD size) {
    if (!buffer || size == 0) CamThrowNew(ERR_CAM_BAD_ARGUMENT);
    SetBytes(static_cast<const BYTE*>(buffer), size);
}

// --- CamMappedFileStream ---

namespace {

constexpr DWORD kOwnAttributeMask = ce::FILE_ATTRIBUTE_READONLY | ce::FILE_ATTRIBUTE_HIDDEN |
                                    ce::FILE_ATTRIBUTE_SYSTEM | ce::FILE_ATTRIBUTE_ARCHIVE | ce::FILE_ATTRIBUTE_NORMAL;
// The five bits are 0x01, 0x02, 0x04, 0x20 and 0x80. Other attributes of the file are not passed
// on when it is opened.
static_assert(kOwnAttributeMask == 0xA7);

}  // namespace

CamMappedFileStream::~CamMappedFileStream() { Close(); }

void CamMappedFileStream::Close() {
    // Released in the reverse order of Open. Each part is tested and then reset, so Close also
    // works after an Open that failed halfway, and a second time.
    if (Base()) ce::UnmapViewOfFile(Base());
    if (m_hMapping != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(m_hMapping);
    if (m_hFile != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(m_hFile);
    m_hMapping = ce::INVALID_HANDLE_VALUE;
    m_hFile = ce::INVALID_HANDLE_VALUE;
    SetBytes(nullptr, 0);
}

// Expects a stream that holds no file, as the handles are simply assigned. When a step raises,
// what was already opened stays in the members until Close or the destructor releases it.
void CamMappedFileStream::Open(const ce::WCHAR* path) {
    if (!path || !path[0]) CamThrowNew(ERR_CAM_BAD_ARGUMENT);
    m_strPath = path;
    const DWORD attributes = ce::GetFileAttributes(path);
    if (attributes == ce::INVALID_FILE_ATTRIBUTES || (attributes & ce::FILE_ATTRIBUTE_DIRECTORY)) {
        CamThrowNew(ERR_CAM_FILE_NOT_FOUND);
    }
    m_hFile = ce::CreateFileForMapping(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING,
                                       attributes & kOwnAttributeMask, nullptr);
    if (m_hFile == ce::INVALID_HANDLE_VALUE) CamThrowNew(ERR_CAM_FILE_IO);
    const DWORD size = ce::GetFileSize(m_hFile, nullptr);
    ce::HANDLE mapping = ce::CreateFileMapping(m_hFile, nullptr, ce::PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) CamThrowNew(ERR_CAM_FILE_IO);
    // Stored only once it is not null: a failed mapping is reported as null, while Close tests for
    // INVALID_HANDLE_VALUE.
    m_hMapping = mapping;
    const void* view = ce::MapViewOfFile(m_hMapping, ce::FILE_MAP_READ, 0, 0, 0);
    if (!view) CamThrowNew(ERR_CAM_FILE_IO);
    SetBytes(static_cast<const BYTE*>(view), size);
}

// On success the caller owns the stream and must delete it; on failure the error goes on to the
// caller and the result stays null.
void CamOpenFileStream(const ce::WCHAR* path, CamStream** result) {
    *result = nullptr;
    CamMappedFileStream* stream = new (std::nothrow) CamMappedFileStream;
    if (!stream) CamThrowNew(ERR_CAM_NO_MEMORY, 30001, 143, 1);
    CamTry([&] { stream->Open(path); },
           [&](CamException* e) {
               // The destructor closes whatever Open had acquired before it raised.
               delete stream;
               stream = nullptr;
               CamThrow(e);
           });
    *result = stream;
}

// --- Sniffing ---

CamImageFormat CamDetectImageFormat(CamStream* stream) {
    if (!stream || stream->Size() == 0) return CAM_IMAGE_UNKNOWN;
    const DWORD position = stream->Position();
    stream->SeekToBegin();
    DWORD count = 1024;
    const BYTE* bytes = stream->Peek(count);
    // A byte past the end reads as 0, so the tests below need no length check of their own; a 0 in
    // a signature also matches there.
    auto at = [&](DWORD i) -> BYTE { return i < count ? bytes[i] : 0; };
    auto starts = [&](DWORD offset, std::initializer_list<BYTE> signature) {
        DWORD i = offset;
        for (BYTE b : signature) {
            if (at(i++) != b) return false;
        }
        return true;
    };
    auto anyNonZero = [&](DWORD first, DWORD last) {
        for (DWORD i = first; i <= last; ++i) {
            if (at(i) != 0) return true;
        }
        return false;
    };

    // The order decides: distinctive signatures come first, and the loose tests of one or two
    // bytes come last.
    CamImageFormat format = CAM_IMAGE_UNKNOWN;
    if (starts(0, {0x42, 0x4D})) {
        format = CAM_IMAGE_BMP;
    } else if (starts(0, {0x47, 0x49, 0x46, 0x38})) {
        format = CAM_IMAGE_GIF;
    } else if (starts(0, {0x49, 0x49, 0x2A, 0x00}) || starts(0, {0x4D, 0x4D, 0x00, 0x2A})) {
        format = CAM_IMAGE_TIFF;
    } else if (starts(0, {0xFF, 0xD8, 0xFF})) {
        // JPEG, PNG and EPS are judged before PICT: a long JPEG may hold PICT-like bytes at 522.
        format = CAM_IMAGE_JPEG;
    } else if (starts(0, {0x89, 0x50, 0x4E, 0x47})) {
        format = CAM_IMAGE_PNG;
    } else if ((starts(0, {0xC5, 0xD0, 0xD3, 0xC6}) || starts(0, {0xC6, 0xD3, 0xD0, 0xC5})) && anyNonZero(20, 23) &&
               anyNonZero(24, 27)) {
        // Bytes 20 to 27 of this binary header give the offset and length of a TIFF preview; a
        // file with either at zero goes on to the later tests.
        format = CAM_IMAGE_EPS;
    } else if (count > 540 && (starts(522, {0x00, 0x11, 0x02, 0xFF}) || starts(522, {0x00, 0x11, 0x01}) ||
                               starts(522, {0x11, 0x01, 0x01, 0x00}))) {
        // A PICT file has a 512-byte header, then a 2-byte size and an 8-byte frame, which puts
        // the version mark at 522.
        format = CAM_IMAGE_PICT;
    } else if (at(0) == 0x0A && at(2) == 1) {
        format = CAM_IMAGE_PCX;
    } else if (starts(0, {0x50, 0x32}) || starts(0, {0x50, 0x35})) {
        format = CAM_IMAGE_PGM;
    } else if (at(0) == 0 && (at(1) & 0x9F) == 0) {
        // The mask ignores bits 5 and 6 of the second byte: 0x60 passes, 0x80 does not. Two zero
        // bytes are enough, so this test must stay last.
        format = CAM_IMAGE_WBMP;
    }

    stream->SeekToBegin();
    stream->Skip(position);
    return format;
}
