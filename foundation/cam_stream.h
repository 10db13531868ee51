// Byte streams for the image decoders: a byte range with a size and a position, read by taking
// pointers into it, never by copying. Format sniffing of a stream's first bytes.
#pragma once

#include "foundation/cam_string.h"
#include "platform/types.h"

using ce::BYTE;
using ce::DWORD;
using ce::LONG;

// Seek origins.
enum : int { CAM_SEEK_BEGIN = 0, CAM_SEEK_CURRENT = 1, CAM_SEEK_END = 2 };

class CamStream {
public:
    CamStream() = default;
    CamStream(const CamStream&) = delete;
    CamStream& operator=(const CamStream&) = delete;
    virtual ~CamStream();

    // Size, and position 0.
    virtual void SetSize(DWORD size);
    // Size and position 0; the concrete streams also let go of their bytes.
    virtual void Reset();
    virtual CamString Name() const = 0;
    // The current pointer; count is cut to the bytes left.
    virtual const BYTE* Peek(DWORD& count) = 0;
    virtual const BYTE* Current() const = 0;
    // Moves over n bytes and returns the first of them (null from the abstract body). Raises
    // 46023 with the stream unchanged when fewer than n are left.
    virtual const BYTE* Advance(DWORD n);
    virtual DWORD Position() const;
    virtual void SeekToEnd();
    virtual void SeekToBegin();
    // CAM_SEEK_BEGIN: offset; CAM_SEEK_END: size + offset; any other origin: position + offset.
    // Raises 46023 with the stream unchanged when that lies outside 0..size.
    virtual void Seek(LONG offset, int origin);

    // Raises 46023 when the position is beyond the size.
    void CheckPosition() const;
    const BYTE* NextByte() { return Advance(1); }
    const BYTE* NextWord() { return Advance(2); }
    void Skip(DWORD n) {
        if (n != 0) Advance(n);
    }
    DWORD Size() const { return m_nSize; }

protected:
    // The position a seek asks for; raises 46023 outside 0..size.
    DWORD SeekTarget(LONG offset, int origin) const;
    // Raises 46023 unless n bytes are left.
    void CheckAdvance(DWORD n) const;

    DWORD m_nSize = 0;
    DWORD m_nPosition = 0;
};

// A stream over bytes in memory, read by pointers into them.
class CamBufferStream : public CamStream {
public:
    const BYTE* Peek(DWORD& count) override;
    const BYTE* Current() const override { return m_pCurrent; }
    const BYTE* Advance(DWORD n) override;
    void Seek(LONG offset, int origin) override;

protected:
    // The bytes read from now on, from position 0; (nullptr, 0) lets go of them.
    void SetBytes(const BYTE* base, DWORD size);
    const BYTE* Base() const { return m_pBase; }

private:
    const BYTE* m_pBase = nullptr;
    const BYTE* m_pCurrent = nullptr;
};

// A caller's buffer; the stream does not own it.
class CamMemoryStream : public CamBufferStream {
public:
    CamMemoryStream() = default;
    ~CamMemoryStream() override;

    void Reset() override;
    CamString Name() const override;
    // Both must be non-zero (46002).
    virtual void Attach(const void* buffer, DWORD size);
};

// A read-only view of a whole file, mapped once.
class CamMappedFileStream : public CamBufferStream {
public:
    CamMappedFileStream() = default;
    ~CamMappedFileStream() override;

    // Unmaps the view and closes the mapping and the file.
    void Close();
    void Reset() override { Close(); }
    CamString Name() const override { return m_strPath; }
    // Raises 46002 (no path), 46011 (missing or a folder) or 46014 (cannot be mapped); handles
    // opened before a failure stay until Close.
    virtual void Open(const ce::WCHAR* path);

private:
    CamString m_strPath;
    ce::HANDLE m_hFile = ce::INVALID_HANDLE_VALUE;
    ce::HANDLE m_hMapping = ce::INVALID_HANDLE_VALUE;
};

// Opens a mapped stream on the path into *result (null after a failure, which is passed on).
void CamOpenFileStream(const ce::WCHAR* path, CamStream** result);

enum CamImageFormat : int {
    CAM_IMAGE_UNKNOWN = 0,
    CAM_IMAGE_BMP = 1,
    CAM_IMAGE_JPEG = 2,
    CAM_IMAGE_GIF = 3,
    CAM_IMAGE_PNG = 4,
    CAM_IMAGE_TIFF = 5,
    CAM_IMAGE_EPS = 6,
    CAM_IMAGE_PICT = 7,
    CAM_IMAGE_PCX = 8,
    CAM_IMAGE_PGM = 9,
    CAM_IMAGE_WBMP = 12,
};

// The format of the stream's first bytes; the position is left as it was. Null or empty: unknown.
CamImageFormat CamDetectImageFormat(CamStream* stream);
