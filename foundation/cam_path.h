// Taking file paths apart, and checks on files and file names.
//
// A separator is a backslash, a slash or a colon. Functions that write into a caller's buffer
// take its size in characters and always terminate what they write (nothing is written for a
// size of 0); a null path counts as empty. The CamString forms are sized from the input, so
// nothing is cut.
#pragma once

#include "foundation/cam_exception.h"
#include "foundation/cam_string.h"
#include "platform/types.h"

namespace ce {
struct WIN32_FIND_DATA;
}

// Copies the path and appends a backslash unless it ends in one. A path of 0 or 1 characters
// (the root "\") stays as it is; "\\server" (no backslash after the first two) gets one. The
// buffer holds at least the path's length + 2 characters.
void CamPathAddSlashBuf(const ce::WCHAR* path, ce::WCHAR* buffer);
// The text after the last separator (the whole path without one).
void CamPathFileNameBuf(const ce::WCHAR* path, ce::WCHAR* buffer, int size);
// The file name up to the last dot of the name (the whole name without a dot).
void CamPathFileTitleBuf(const ce::WCHAR* path, ce::WCHAR* buffer, int size);
// The text up to the last separator, with it (withoutSeparator 0) or without it (1); a path
// without a separator whole.
void CamPathDirectoryBuf(const ce::WCHAR* path, int withoutSeparator, ce::WCHAR* buffer, int size);
// The text after the last dot of the whole path, so "\A.B\file" gives "B\file"; the whole path
// without a dot.
void CamPathExtensionBuf(const ce::WCHAR* path, ce::WCHAR* buffer, int size);
// The text after the last backslash (the whole path without one). 0, or -1 when the path is
// null or empty or the part does not fit the buffer with its terminator (the buffer is then
// left empty).
int CamNameAfterSlash(const ce::WCHAR* path, ce::WCHAR* buffer, int size);

CamString CamPathAddSlash(const ce::WCHAR* path);
CamString CamPathFileName(const ce::WCHAR* path);
// Drops the extension (unlike the file class's CamFileTitleOf, which keeps it).
CamString CamPathFileTitle(const ce::WCHAR* path);
CamString CamPathDirectory(const ce::WCHAR* path, int withoutSeparator);
CamString CamPathExtension(const ce::WCHAR* path);

// True when the file or folder exists; data (may be null) receives its find record. "\" is the
// root folder, answered without asking the file system: directory attribute, size 0, name "\"
// (the record's other fields are left as they were).
bool CamFileExists(const ce::WCHAR* path, ce::WIN32_FIND_DATA* data = nullptr);

// True when name can be a file name in folder (may be null). Otherwise false, and error (may
// be null) receives ERR_CAM_BAD_FILE_NAME_3 (empty, or a dot first once leading blanks are
// skipped), ERR_CAM_BAD_FILE_NAME_2 (261 characters or more, or with the folder and a
// separator over 260) or ERR_CAM_BAD_FILE_NAME (one of \ / : * ? " < > | or of extraForbidden),
// checked in that order, with the location numbers 100, 2100, 10, 0.
bool CamValidateFileName(const ce::WCHAR* name, const ce::WCHAR* folder = nullptr,
                         const ce::WCHAR* extraForbidden = nullptr, CamErrorRecord* error = nullptr);

// Field number field (0 the first) of text split at separator; false, with result left as it
// was, when text is null or empty or has fewer fields.
bool CamNthField(const ce::WCHAR* text, int field, CamString& result, ce::WCHAR separator);
