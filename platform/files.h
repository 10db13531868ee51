// The device's file system: one tree rooted at "\" holding the main storage, with each storage
// card mounted as a folder of the root ("\Storage Card").
//
// Paths. "\" separates names ("/" is taken as well); every path starts at the root (a path
// without a leading separator is read from the root too, as the device has no current folder);
// no drive letters, no "." or "..". A path holds at most MAX_PATH (260) characters. Doubled and
// trailing separators are ignored, except that a pattern of FindFirstFile must end in a name.
// Names compare without case through the device's case table and keep the case they were
// created with.
//
// Storage. With a device folder, the main storage lives in its "fs/" folder and each card in
// "cards/<name>/"; every folder there at boot is an inserted card, except one whose name a
// card cannot have (below), which is skipped with a debug line. Without a folder everything is
// kept in memory. Attributes that the host cannot hold are kept in the device folder's
// "fs-attributes" file. "fs" or "cards" that is not a folder, or an attribute table that
// cannot be read, stops the boot (std::runtime_error naming it).
//
// The phone never leaves its folder: a symbolic link the host put in "fs/" or a card reads as
// missing (it is not listed, opened, created over or removed), so nothing outside is reached
// and no link makes a loop.
//
// Sharing is enforced among the device's handles: an open that conflicts with the access or
// share mode of another handle to the same file fails with ERROR_SHARING_VIOLATION, and an open
// file (or a folder holding one) cannot be deleted, moved or overwritten.
//
// Handles of files, searches and mappings come from the kernel's handle table; files and
// mappings are closed with CloseHandle, searches with FindClose.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace ce {

class DebugSink;

// 100 ns intervals since 1601-01-01 00:00 UTC.
inline constexpr DWORD MAX_PATH = 260;

// Access, sharing and creation.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes. Storage cards read as DIRECTORY | TEMPORARY.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// File pointer.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Mapping (the page protections and the allocation granularity are in types.h).
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;

// Errors of the file system.
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
// A handle of a storage card that was taken out.
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// The device's find record.
struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};
static_assert(offsetof(WIN32_FIND_DATA, ftCreationTime) == 4);
static_assert(offsetof(WIN32_FIND_DATA, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATA, dwOID) == 36);
static_assert(offsetof(WIN32_FIND_DATA, cFileName) == 40);
static_assert(sizeof(WIN32_FIND_DATA) == 560);

// Files. flagsAndAttributes gives a new file's attributes (read-only, hidden, system; every new
// file is archive); flags and the template are ignored. CREATE_ALWAYS and OPEN_ALWAYS on an
// existing file set the last error to ERROR_ALREADY_EXISTS, any other success to 0. Opening a
// folder, writing to a read-only file or truncating one gives ERROR_ACCESS_DENIED.
HANDLE CreateFile(const WCHAR* path, DWORD access, DWORD share, void* security, DWORD creation,
                  DWORD flagsAndAttributes, HANDLE templateFile);
// At the end of the file: TRUE with fewer bytes than asked (0 past the end).
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void* overlapped);
// A storage without room for all of it takes what fits and reports that count; without room
// for any, FALSE with ERROR_DISK_FULL. Writing past the end fills the gap with zeros.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);
// The distance is signed; with distanceHigh it is the low half of a 64-bit one and the high
// half of the new position is returned there. Without distanceHigh the position must stay
// below 4 GB. Failure: 0xFFFFFFFF, position unchanged (ERROR_NEGATIVE_SEEK before the start).
// Success sets the last error to 0, so that a low half of 0xFFFFFFFF can be told from failure.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);

// Stream devices: CreateFile of a driver's name ("WAV1:", without case) opens the driver that the
// phone registered under it (ERROR_FILE_NOT_FOUND for none); DeviceIoControl sends an open one a
// control code, with what the driver answers (ERROR_INVALID_HANDLE on any other handle).
BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                     void* overlapped);

// Attributes: files with none of their own read as ARCHIVE, folders as DIRECTORY. Setting
// keeps read-only, hidden, system and archive (NORMAL alone clears them). When the attribute
// table cannot be saved, setting fails with the storage's error and changes nothing.
DWORD GetFileAttributes(const WCHAR* path);
BOOL SetFileAttributes(const WCHAR* path, DWORD attributes);

// Search: the last name of the pattern may hold "*" and "?" (a final ".*" also matches a name
// without a dot); names compare without case. The matches are taken when the search starts,
// in name order. No match: ERROR_FILE_NOT_FOUND; past the last: ERROR_NO_MORE_FILES.
HANDLE FindFirstFile(const WCHAR* pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);

// Folders, deletion, moving and copying. A read-only file cannot be deleted or overwritten.
// A new file or folder in the root never takes the name of a known storage card that is out
// (ERROR_ACCESS_DENIED; see Files::InsertCard).
// A file moved to another storage is copied; a folder cannot be (ERROR_NOT_SAME_DEVICE).
BOOL CreateDirectory(const WCHAR* path, void* security);
BOOL RemoveDirectory(const WCHAR* path);
BOOL DeleteFile(const WCHAR* path);
BOOL MoveFile(const WCHAR* existing, const WCHAR* newPath);
// The copy keeps the source's attributes and last-write time.
BOOL CopyFile(const WCHAR* existing, const WCHAR* newPath, BOOL failIfExists);

// Of the storage holding the folder (null: the main storage). Each out-parameter may be null.
BOOL GetDiskFreeSpaceEx(const WCHAR* folder, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                        ULARGE_INTEGER* totalFree);

// Mapping: read-only mappings of a file opened with read access (either kind of open). The
// mapping takes the file's bytes when it is made, so views stay valid after the file and the
// mapping handles are closed; writing into a view faults. A 0-byte file cannot be mapped
// (ERROR_FILE_INVALID). Writable and unnamed-memory mappings are not built (refused).
HANDLE CreateFileForMapping(const WCHAR* path, DWORD access, DWORD share, void* security, DWORD creation,
                            DWORD flagsAndAttributes, HANDLE templateFile);
// Null on failure. maxSize 0 maps the whole file; the name is accepted and not used.
HANDLE CreateFileMapping(HANDLE file, void* security, DWORD protect, DWORD maxSizeHigh, DWORD maxSizeLow,
                         const WCHAR* name);
// bytes 0 maps to the end of the mapping.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
BOOL UnmapViewOfFile(const void* base);

}  // namespace ce
