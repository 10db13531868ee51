#include "device/note_prj.h"

namespace phone {

namespace {

constexpr ce::DWORD kCardAttributes = ce::FILE_ATTRIBUTE_DIRECTORY | ce::FILE_ATTRIBUTE_TEMPORARY;

bool IsCard(const ce::WIN32_FIND_DATA& data) { return (data.dwFileAttributes & kCardAttributes) == kCardAttributes; }

}  // namespace

ce::HANDLE FindFirstFlashCard(ce::WIN32_FIND_DATA* data) {
    if (!data) {
        ce::SetLastError(ce::ERROR_INVALID_PARAMETER);
        return ce::INVALID_HANDLE_VALUE;
    }
    const ce::HANDLE find = ce::FindFirstFile(u"\\*", data);
    if (find == ce::INVALID_HANDLE_VALUE) {
        ce::SetLastError(ce::ERROR_NO_MORE_FILES);
        return ce::INVALID_HANDLE_VALUE;
    }
    if (IsCard(*data) || FindNextFlashCard(find, data)) return find;
    ce::FindClose(find);
    ce::SetLastError(ce::ERROR_NO_MORE_FILES);
    return ce::INVALID_HANDLE_VALUE;
}

ce::BOOL FindNextFlashCard(ce::HANDLE find, ce::WIN32_FIND_DATA* data) {
    if (!data) {
        ce::SetLastError(ce::ERROR_INVALID_PARAMETER);
        return ce::FALSE;
    }
    while (ce::FindNextFile(find, data)) {
        if (IsCard(*data)) return ce::TRUE;
    }
    return ce::FALSE;
}

ce::ModuleImage FlashCardLibraryImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    image.ordinals[kFindFirstFlashCardOrdinal] = ce::ToFarProc(PFN_FindFirstFlashCard{&FindFirstFlashCard});
    image.ordinals[kFindNextFlashCardOrdinal] = ce::ToFarProc(PFN_FindNextFlashCard{&FindNextFlashCard});
    return image;
}

void BootFlashCardLibrary(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    device.modules().Register(FlashCardLibraryImage(name));
}

}  // namespace phone
