// Storage-card roots, folder paths and the free file names of a folder.
#include <cmath>

#include "app/cam_gfunc.h"
#include "app/storage_list.h"
#include "foundation/cam_array.h"
#include "foundation/cam_path.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace {

// The program's storage-card roots; the list lives for the whole run.
struct StorageCardRoots {
    CamStringArray roots;

    bool Holds(const CamString& name) const {
        for (int i = 0; i < roots.Count(); ++i) {
            if (roots.Get(i).CompareNoCase(name) == 0) return true;
        }
        return false;
    }
    void Add(const CamString& name) {
        if (!name.IsEmpty() && !Holds(name)) roots.Append(name);
    }
};

StorageCardRoots& Roots() { return ce::ProcessGlobal<StorageCardRoots>(); }

bool Exists(const ce::WCHAR* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

}  // namespace

void CamGFunc::BuildStorageCardList(bool withProfiles) {
    StorageCardRoots& list = Roots();
    CamString flashDisk;
    CamRegReadString(u"System\\StorageManager\\Profiles\\TRUEFFS_DOC1\\Folder", flashDisk, ce::MAX_PATH, u"",
                     ce::HKEY_LOCAL_MACHINE);
    ForEachFlashCard([&](const ce::WCHAR* name) {
        const CamString card(name);
        if (card.IsEmpty() || card.CompareNoCase(flashDisk) == 0 || card.CompareNoCase(u"Storage") == 0) return;
        list.Add(card);
    });
    if (!withProfiles) return;
    ce::HKEY profiles = CamRegOpenKey(ce::HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles");
    if (!profiles) return;
    for (ce::DWORD index = 0;; ++index) {
        ce::WCHAR name[ce::MAX_PATH] = {};
        ce::DWORD size = ce::MAX_PATH;
        if (ce::RegEnumKeyEx(profiles, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ce::ERROR_SUCCESS) {
            break;
        }
        ce::HKEY profile = nullptr;
        if (ce::RegOpenKeyEx(profiles, name, 0, 0, &profile) != ce::ERROR_SUCCESS) continue;
        CamString folder;
        CamRegQueryString(profile, u"Folder", folder, ce::MAX_PATH, u"");
        ce::RegCloseKey(profile);
        list.Add(folder);
    }
    ce::RegCloseKey(profiles);
}

bool CamGFunc::IsStorageCardPath(const ce::WCHAR* path) {
    BuildStorageCardList(Roots().roots.Count() == 0);
    CamString first;
    if (!CamNthField(path, 1, first, u'\\')) return false;
    return Roots().Holds(first);
}

bool CamGFunc::CreateFolderPath(const ce::WCHAR* path) {
    if (path == nullptr || path[0] == 0) return false;
    if (Exists(path)) return true;
    CamString partial;
    CamString component;
    for (int field = 1; CamNthField(path, field, component, u'\\'); ++field) {
        if (component.IsEmpty()) continue;
        partial += u"\\";
        partial += component;
        if (Exists(partial)) continue;
        if (field == 1 && IsStorageCardPath(partial)) continue;
        if (!ce::CreateDirectory(partial, nullptr)) return false;
    }
    return true;
}

const ce::WCHAR* CamGFunc::FileTypeExtension(ce::DWORD fileType, bool mp4As3gp) {
    switch (fileType) {
        case FILETYPE_BMP: return u".bmp";
        case FILETYPE_JPEG: return u".jpg";
        case FILETYPE_AVI: return u".avi";
        case FILETYPE_MP4: return mp4As3gp ? u".3gp" : u".mp4";
        case FILETYPE_3GP: return u".3gp";
        case FILETYPE_3G2: return u".3g2";
        default: return u"";
    }
}

bool CamGFunc::IsVideoFileType(ce::DWORD fileType) {
    return fileType == FILETYPE_AVI || fileType == FILETYPE_MP4 || fileType == FILETYPE_3GP ||
           fileType == FILETYPE_3G2;
}

CamString CamGFunc::DateText(int dateMode) {
    ce::SYSTEMTIME now{};
    ce::GetLocalTime(&now);
    CamString text;
    if (dateMode == 1) {
        text.Format(u"%4d%02d%02d", now.wYear, now.wMonth, now.wDay);
    } else if (dateMode == 2) {
        text.Format(u"%4d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    }
    return text;
}

void CamGFunc::WalkFreeNames(const ce::WCHAR* folder, const ce::WCHAR* prefix, bool joined,
                             const ce::WCHAR* extension, ce::DWORD start, int digits,
                             const std::function<bool(ce::DWORD number, const CamString& name)>& free) {
    ce::DWORD limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    CamString numberFormat;
    numberFormat.Format(u"%%.%dd", digits);
    const CamString directory = CamPathAddSlash(folder);
    const CamString head(prefix);
    const auto walk = [&](ce::DWORD from, ce::DWORD to) {
        for (ce::DWORD n = from; n < to; ++n) {
            CamString number;
            number.Format(numberFormat, n);
            CamString name = head.IsEmpty() ? number : joined ? head + number : head + u"_" + number;
            name += extension;
            if (!Exists(directory + name) && free(n, name)) return true;
        }
        return false;
    };
    if (walk(start, limit) || start == 1) return;
    walk(1, start);
}

CamString CamGFunc::GetNextFileName(const ce::WCHAR* folder, const ce::WCHAR* prefix, int dateMode,
                                    ce::DWORD fileType, ce::DWORD& counter, int digits, bool defaultPrefix,
                                    bool mp4As3gp) {
    CamString head(prefix);
    if (defaultPrefix) {
        head = IsVideoFileType(fileType) ? u"VIDEO0" : u"IMAG0";
    } else if (dateMode == 1 || dateMode == 2) {
        head += DateText(dateMode);
    }
    const ce::DWORD start = counter;
    if (start != 1) counter = 1;  // what the counter holds when no number is free
    CamString result;
    WalkFreeNames(folder, head, defaultPrefix, FileTypeExtension(fileType, mp4As3gp), start, digits,
                  [&](ce::DWORD number, const CamString& name) {
                      counter = number;
                      result = name;
                      return true;
                  });
    return result;
}
