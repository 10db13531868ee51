/*
 * Takes paths apart by scanning backwards for a separator or a dot and copying the range found.
 * The buffer functions do the work: they work out a start and a count and pass them to one bounded
 * copy. The CamString forms run those same functions on a string's own buffer sized from the
 * input, so both forms follow the same rules. The existence check, the name check and the field
 * splitter stand apart from this path.
 */
#include "foundation/cam_path.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"

namespace {

bool IsSeparator(WCHAR ch) { return ch == u'\\' || ch == u'/' || ch == u':'; }

int Length(const WCHAR* path) { return path ? static_cast<int>(ce::wcslen(path)) : 0; }

// The index of the last separator, -1 for none.
int LastSeparator(const WCHAR* path, int length) {
    for (int i = length - 1; i >= 0; --i) {
        if (IsSeparator(path[i])) return i;
    }
    return -1;
}

// Searches from first up to but not including end; the index returned counts from the start of
// text, not from first.
int LastOf(const WCHAR* text, int first, int end, WCHAR ch) {
    for (int i = end - 1; i >= first; --i) {
        if (text[i] == ch) return i;
    }
    return -1;
}

// Copies what fits of count characters and terminates.
void CopyOut(const WCHAR* from, int count, WCHAR* buffer, int size) {
    if (!buffer || size <= 0) return;
    // One place is kept for the terminator: with size 4, "image" becomes "ima". The caller gets no
    // sign of the cut.
    const int n = std::min(count, size - 1);
    std::copy(from, from + n, buffer);
    buffer[n] = 0;
}

// A CamString of at most the input's length, filled by one of the buffer functions.
template <class Fill>
CamString Sized(const WCHAR* path, int extra, Fill fill) {
    CamString result;
    // extra is room for what the fill adds beyond the input: 1 for an appended backslash, 0 where
    // the result is a part of the path.
    const int length = Length(path) + extra;
    // An empty result stays on the shared empty buffer, which is never written.
    if (length == 0) return result;
    fill(result.BeginWrite(length), length + 1);
    result.EndWrite(-1);
    return result;
}

}  // namespace

void CamPathAddSlashBuf(const WCHAR* path, WCHAR* buffer) {
    if (!buffer) return;
    const int length = Length(path);
    CopyOut(path, length, buffer, length + 1);
    if (length <= 1) return;
    // The search starts at 2 to pass over the leading pair: "\\server" has no backslash from there
    // on, "\\server\share" has one at 8.
    const bool server = path[0] == u'\\' && path[1] == u'\\' && LastOf(path, 2, length, u'\\') < 0;
    if (server || path[length - 1] != u'\\') {
        // The backslash replaces the terminator and a new one follows, so "\A" takes 4 places in
        // the buffer.
        buffer[length] = u'\\';
        buffer[length + 1] = 0;
    }
}

void CamPathFileNameBuf(const WCHAR* path, WCHAR* buffer, int size) {
    const int length = Length(path);
    // The -1 for no separator becomes start 0, the whole path. In "\A\b.txt" the last separator is
    // at 2, so the name starts at 3.
    const int start = LastSeparator(path, length) + 1;
    CopyOut(path + start, length - start, buffer, size);
}

void CamPathFileTitleBuf(const WCHAR* path, WCHAR* buffer, int size) {
    const int length = Length(path);
    const int start = LastSeparator(path, length) + 1;
    // Starting at the name keeps a dot in a folder out of it: "\A.B\file" gives "file". A name
    // that begins with its only dot, such as ".txt", has an empty title.
    const int dot = LastOf(path, start, length, u'.');
    CopyOut(path + start, (dot < 0 ? length : dot) - start, buffer, size);
}

void CamPathDirectoryBuf(const WCHAR* path, int withoutSeparator, WCHAR* buffer, int size) {
    const int length = Length(path);
    const int separator = LastSeparator(path, length);
    if (separator < 0) {
        CopyOut(path, length, buffer, size);
    } else {
        // For "\A\b" the separator is at 2: the result is "\A" without it and "\A\" with it. For
        // "\b" the form without it is empty.
        CopyOut(path, withoutSeparator ? separator : separator + 1, buffer, size);
    }
}

void CamPathExtensionBuf(const WCHAR* path, WCHAR* buffer, int size) {
    const int length = Length(path);
    const int dot = LastOf(path, 0, length, u'.');
    // Without a dot, dot is -1 and the two terms cancel to start 0 and the full length. "a.b.txt"
    // has its last dot at 3, which leaves 3 characters.
    CopyOut(path + dot + 1, length - dot - 1, buffer, size);
}

int CamNameAfterSlash(const WCHAR* path, WCHAR* buffer, int size) {
    const int length = Length(path);
    // Only a backslash counts here, so "a/b" stays whole, unlike in CamPathFileNameBuf.
    const int start = LastOf(path, 0, length, u'\\') + 1;
    // Equality fails too, as the terminator needs a place: 4 characters need size 5. A path ending
    // in a backslash has an empty part, which fits and returns 0.
    if (length == 0 || length - start >= size) {
        CopyOut(path, 0, buffer, size);
        return -1;
    }
    CopyOut(path + start, length - start, buffer, size);
    return 0;
}

CamString CamPathAddSlash(const WCHAR* path) {
    return Sized(path, 1, [&](WCHAR* buffer, int) { CamPathAddSlashBuf(path, buffer); });
}

CamString CamPathFileName(const WCHAR* path) {
    return Sized(path, 0, [&](WCHAR* buffer, int size) { CamPathFileNameBuf(path, buffer, size); });
}

CamString CamPathFileTitle(const WCHAR* path) {
    return Sized(path, 0, [&](WCHAR* buffer, int size) { CamPathFileTitleBuf(path, buffer, size); });
}

CamString CamPathDirectory(const WCHAR* path, int withoutSeparator) {
    return Sized(path, 0, [&](WCHAR* buffer, int size) { CamPathDirectoryBuf(path, withoutSeparator, buffer, size); });
}

CamString CamPathExtension(const WCHAR* path) {
    return Sized(path, 0, [&](WCHAR* buffer, int size) { CamPathExtensionBuf(path, buffer, size); });
}

bool CamFileExists(const WCHAR* path, ce::WIN32_FIND_DATA* data) {
    if (!path || !*path) return false;
    if (ce::wcsicmp(path, u"\\") == 0) {
        if (data) {
            data->dwFileAttributes = ce::FILE_ATTRIBUTE_DIRECTORY;
            data->nFileSizeHigh = 0;
            data->nFileSizeLow = 0;
            ce::wcscpy(data->cFileName, u"\\");
        }
        return true;
    }
    ce::WIN32_FIND_DATA found;
    const ce::HANDLE find = ce::FindFirstFile(path, &found);
    if (find == ce::INVALID_HANDLE_VALUE) return false;
    // Copied only after a successful find, so data keeps its contents when nothing is found.
    if (data) *data = found;
    ce::FindClose(find);
    return true;
}

bool CamValidateFileName(const WCHAR* name, const WCHAR* folder, const WCHAR* extraForbidden, CamErrorRecord* error) {
    static const WCHAR kForbidden[] = u"\\/:*?\"<>|";
    const WCHAR* text = name ? name : u"";
    const WCHAR* trimmed = text;
    while (*trimmed && ce::iswspace(*trimmed)) ++trimmed;
    // Measured with the leading blanks, so they count towards the limits although the other checks
    // skip them.
    const std::size_t length = ce::wcslen(text);
    const auto forbidden = [&](WCHAR ch) {
        // The 9 is the number of characters in kForbidden without its terminator; both uses must
        // change with the list.
        if (std::find(kForbidden, kForbidden + 9, ch) != kForbidden + 9) return true;
        for (const WCHAR* extra = extraForbidden; extra && *extra; ++extra) {
            if (*extra == ch) return true;
        }
        return false;
    };
    DWORD id = 0;
    if (*trimmed == 0 || *trimmed == u'.') {
        id = ERR_CAM_BAD_FILE_NAME_3;
    } else if (length >= 261 || (folder && length + ce::wcslen(folder) + 1 > 260)) {
        // With a folder of 200 characters a name of 59 passes (59 + 200 + 1 = 260) and one of 60
        // does not.
        id = ERR_CAM_BAD_FILE_NAME_2;
    } else if (std::any_of(trimmed, text + length, forbidden)) {
        id = ERR_CAM_BAD_FILE_NAME;
    }
    if (id == 0) return true;
    if (error) CamException::Set(*error, id, 100, 2100, 10, 0, false);
    return false;
}

bool CamNthField(const WCHAR* text, int field, CamString& result, WCHAR separator) {
    if (!text || !*text || field < 0) return false;
    const WCHAR* start = text;
    // Each turn passes one separator, and reaching the end first means there is no such field.
    // Empty fields count: field 1 of "a,,b" and of "a," is empty, and the result is true.
    for (; field > 0; --field) {
        while (*start && *start != separator) ++start;
        if (!*start) return false;
        ++start;
    }
    const WCHAR* end = start;
    while (*end && *end != separator) ++end;
    // Through a copy: text may be result's own buffer.
    CamString value;
    if (end > start) value.AssignCopy(static_cast<int>(end - start), start);
    result = value;
    return true;
}
