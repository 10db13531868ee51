// The camera's capture-request records, as another program sends them to the camera's agent
// window (class "ZUCW_AGENT") by WM_COPYDATA and gets its answer back the same way. All words
// are 32-bit little-endian, texts UTF-16 terminated inside their fields, window handles 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/types.h"

inline constexpr ce::DWORD IPC_REQUIRE_MSG = 47000;     // the short request
inline constexpr ce::DWORD IPC_REQUIRE_MSG_EX = 47003;  // the extended request, 556 or 1604 bytes
inline constexpr ce::DWORD IPC_RETURN_MSG = 48000;
inline constexpr ce::DWORD IPC_RETURN_MSG_EX = 48002;

inline constexpr std::size_t kIpcRequireShortBytes = 548;
inline constexpr std::size_t kIpcRequireExBytes = 556;
inline constexpr std::size_t kIpcRequireFullBytes = 1604;
inline constexpr std::size_t kIpcReturnHeaderBytes = 20;
inline constexpr std::size_t kIpcReturnExHeaderBytes = 552;
inline constexpr std::size_t kIpcTextChars = 260;

// The request in its extended layout; the short form is this record from hWndToNotify to the
// end of szSaveFolder, without cbSize.
struct IPC_REQUIRE_DATA {
    ce::DWORD cbSize;
    ce::DWORD hWndToNotify;
    ce::DWORD nDestinationMode;
    ce::DWORD nFileType;
    ce::DWORD nOrientation;
    ce::DWORD nResolution;
    ce::DWORD dwVideoLimitSize;
    ce::DWORD nDataType;
    ce::WCHAR szSaveFolder[kIpcTextChars];
    ce::DWORD dwAllowChangeParams;  // 556 and 1604 only
    ce::DWORD dwCaptureFlag;        // 1604 only, and below
    ce::BYTE bJpegQuality;
    ce::BYTE byPad;
    ce::WCHAR szCameraTitle[kIpcTextChars];
    ce::WCHAR szFilename[kIpcTextChars];
    ce::BYTE byPad2[2];
};
static_assert(sizeof(IPC_REQUIRE_DATA) == kIpcRequireFullBytes);
static_assert(offsetof(IPC_REQUIRE_DATA, hWndToNotify) == 4 && offsetof(IPC_REQUIRE_DATA, nDataType) == 28);
static_assert(offsetof(IPC_REQUIRE_DATA, szSaveFolder) == 32 && offsetof(IPC_REQUIRE_DATA, dwAllowChangeParams) == 552);
static_assert(offsetof(IPC_REQUIRE_DATA, dwCaptureFlag) == 556 && offsetof(IPC_REQUIRE_DATA, bJpegQuality) == 560);
static_assert(offsetof(IPC_REQUIRE_DATA, szCameraTitle) == 562 && offsetof(IPC_REQUIRE_DATA, szFilename) == 1082);

// dwAllowChangeParams bits.
inline constexpr ce::DWORD IPC_ALLOW_KIND = 0x1;
inline constexpr ce::DWORD IPC_ALLOW_SIZE = 0x2;
inline constexpr ce::DWORD IPC_ALLOW_STORAGE = 0x20;
// dwCaptureFlag bits.
inline constexpr ce::DWORD IPC_CAPTURE_SOUND = 0x1;
inline constexpr ce::DWORD IPC_LIMIT_IN_BYTES = 0x8;

// The answer's header: nResult, nDataLength, nFileType, nWidth, nHeight (48000); cbSize,
// nResult, nDataLength, nDestinationMode, nFileType, nOrientation, nResolution,
// dwVideoLimitSize, szSaveFolder (48002). The file's full path follows it.
struct IPC_RETURN_DATA {
    ce::DWORD cbSize;  // 48002 only
    ce::DWORD nResult;
    ce::DWORD nDataLength;
    ce::DWORD nDestinationMode;  // 48002 only
    ce::DWORD nFileType;
    ce::DWORD nOrientation;  // 48002 only
    ce::DWORD nResolution;   // 48002 only
    ce::DWORD dwVideoLimitSize;  // 48002 only
    ce::DWORD nWidth;   // 48000 only
    ce::DWORD nHeight;  // 48000 only
    ce::WCHAR szSaveFolder[kIpcTextChars];  // 48002 only
};

namespace ipc_wire {

inline void PutDword(std::vector<ce::BYTE>& out, std::size_t at, ce::DWORD value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<ce::BYTE>(value >> (8 * i));
}
inline ce::DWORD GetDword(const ce::BYTE* in, std::size_t at) {
    ce::DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | in[at + static_cast<std::size_t>(i)];
    return value;
}
// At most `chars` characters of the text, the field's last one always the terminator.
inline void PutText(std::vector<ce::BYTE>& out, std::size_t at, const ce::WCHAR* text, std::size_t chars) {
    for (std::size_t i = 0; i + 1 < chars && text && text[i]; ++i) {
        out[at + 2 * i] = static_cast<ce::BYTE>(text[i]);
        out[at + 2 * i + 1] = static_cast<ce::BYTE>(text[i] >> 8);
    }
}
// Reads a text field, terminated at its last character whatever the sender put there.
inline void GetText(const ce::BYTE* in, std::size_t at, ce::WCHAR* text, std::size_t chars) {
    for (std::size_t i = 0; i < chars; ++i) {
        text[i] = static_cast<ce::WCHAR>(in[at + 2 * i] | (in[at + 2 * i + 1] << 8));
    }
    text[chars - 1] = 0;
    for (std::size_t i = 0; i < chars; ++i) {
        if (text[i] == 0) {
            std::memset(text + i, 0, (chars - i) * sizeof(ce::WCHAR));
            break;
        }
    }
}

// The request's bytes in the form of its size (548, 556 or 1604); short requests leave out
// cbSize and what follows the folder.
inline std::vector<ce::BYTE> EncodeRequest(const IPC_REQUIRE_DATA& r, std::size_t bytes) {
    std::vector<ce::BYTE> out(bytes, 0);
    const std::size_t base = bytes == kIpcRequireShortBytes ? 0 : 4;
    if (base) PutDword(out, 0, r.cbSize);
    const ce::DWORD words[] = {r.hWndToNotify, r.nDestinationMode, r.nFileType,        r.nOrientation,
                               r.nResolution,  r.dwVideoLimitSize, r.nDataType};
    for (std::size_t i = 0; i < 7; ++i) PutDword(out, base + 4 * i, words[i]);
    PutText(out, base + 28, r.szSaveFolder, kIpcTextChars);
    if (bytes >= kIpcRequireExBytes) PutDword(out, 552, r.dwAllowChangeParams);
    if (bytes >= kIpcRequireFullBytes) {
        PutDword(out, 556, r.dwCaptureFlag);
        out[560] = r.bJpegQuality;
        PutText(out, 562, r.szCameraTitle, kIpcTextChars);
        PutText(out, 1082, r.szFilename, kIpcTextChars);
    }
    return out;
}

// Reads a request of one of the three sizes into the extended record (zeroed first); false
// for any other size.
inline bool DecodeRequest(const ce::BYTE* in, std::size_t bytes, IPC_REQUIRE_DATA& r) {
    r = IPC_REQUIRE_DATA{};
    if (bytes != kIpcRequireShortBytes && bytes != kIpcRequireExBytes && bytes != kIpcRequireFullBytes) return false;
    const std::size_t base = bytes == kIpcRequireShortBytes ? 0 : 4;
    r.cbSize = base ? GetDword(in, 0) : static_cast<ce::DWORD>(kIpcRequireShortBytes);
    ce::DWORD* const words[] = {&r.hWndToNotify, &r.nDestinationMode, &r.nFileType, &r.nOrientation,
                                &r.nResolution,  &r.dwVideoLimitSize, &r.nDataType};
    for (std::size_t i = 0; i < 7; ++i) *words[i] = GetDword(in, base + 4 * i);
    GetText(in, base + 28, r.szSaveFolder, kIpcTextChars);
    if (bytes >= kIpcRequireExBytes) r.dwAllowChangeParams = GetDword(in, 552);
    if (bytes >= kIpcRequireFullBytes) {
        r.dwCaptureFlag = GetDword(in, 556);
        r.bJpegQuality = in[560];
        GetText(in, 562, r.szCameraTitle, kIpcTextChars);
        GetText(in, 1082, r.szFilename, kIpcTextChars);
    }
    return true;
}

// The answer's bytes: the header of its kind (all zero but nResult without a file) and the
// file's path with its terminator.
inline std::vector<ce::BYTE> EncodeReturn(ce::DWORD kind, const IPC_RETURN_DATA& r, const ce::WCHAR* path) {
    std::size_t chars = 0;
    while (path && path[chars]) ++chars;
    const ce::DWORD nameBytes = path ? static_cast<ce::DWORD>((chars + 1) * sizeof(ce::WCHAR)) : 0;
    const bool ex = kind == IPC_RETURN_MSG_EX;
    const std::size_t header = ex ? kIpcReturnExHeaderBytes : kIpcReturnHeaderBytes;
    std::vector<ce::BYTE> out(header + nameBytes, 0);
    if (ex) {
        const ce::DWORD words[] = {path ? r.cbSize : 0u, r.nResult,     path ? nameBytes : 0u, r.nDestinationMode,
                                   r.nFileType,          r.nOrientation, r.nResolution,         r.dwVideoLimitSize};
        for (std::size_t i = 0; i < 8; ++i) PutDword(out, 4 * i, path || i == 1 ? words[i] : 0u);
        if (path) PutText(out, 32, r.szSaveFolder, kIpcTextChars);
    } else {
        const ce::DWORD words[] = {r.nResult, nameBytes, r.nFileType, r.nWidth, r.nHeight};
        for (std::size_t i = 0; i < 5; ++i) PutDword(out, 4 * i, path || i == 0 ? words[i] : 0u);
    }
    for (std::size_t i = 0; path && i < chars; ++i) {
        out[header + 2 * i] = static_cast<ce::BYTE>(path[i]);
        out[header + 2 * i + 1] = static_cast<ce::BYTE>(path[i] >> 8);
    }
    return out;
}

}  // namespace ipc_wire
