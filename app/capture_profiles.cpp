// Capture profiles: loading the device's P1..P10, writing back what the user changed, and the
// kind, menu-position and name tables.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/camera_modes.h"
#include "app/settings.h"
#include "foundation/cam_registry.h"
#include "platform/modules.h"
#include "platform/shell.h"

namespace {

// Turns the device's numbered registry keys into a packed table of valid capture profiles and
// writes the changeable values back. Loading skips disabled keys, replaces values it cannot use
// with defaults, and gathers the kind menu's bit masks on the way; each entry remembers its key,
// so saving finds it again. The lookups then search the profiles by kind or menu position. They
// depend on the count that loading leaves behind, so a load has to come first.
struct KindInfo {
    int menuPos;
    ce::UINT nameId;
};
// Kinds 0..9; 10..15 read as kind 0.
constexpr KindInfo kKinds[10] = {
    {0, 13269}, {1, 13270}, {4, 13273}, {3, 13272}, {2, 13271},
    {5, 13274}, {7, 13276}, {6, 13275}, {8, 13277}, {9, 13279},
};

bool IsStillSize(ce::DWORD code) {
    switch (code) {
        case 4: case 0x10: case 0x40: case 0x80: case 0x200: case 0x400: case 0x800: return true;
        default: return false;
    }
}
// 0x10 is the one code both size lists accept, so a code can be judged only together with the
// profile's still or video property.
bool IsVideoSize(ce::DWORD code) { return code == 2 || code == 8 || code == 0x10 || code == 0x20; }

// "SOFTWARE\Orlix\Camera\P<number>" for the numbers 1 to 10 of the profiles, built in place: a
// start opens the ten keys.
class ProfileKey {
public:
    // The view's copy adds no terminator, so one is written at the end. Number 7 appends "7",
    // number 10 appends "1" and "0"; stem, two digits and terminator take 26 of the 32 characters.
    explicit ProfileKey(int number) {
        constexpr std::u16string_view kStem = u"SOFTWARE\\Orlix\\Camera\\P";
        std::size_t length = kStem.copy(m_text, kStem.size());
        if (number >= 10) m_text[length++] = static_cast<ce::WCHAR>(u'0' + number / 10);
        m_text[length++] = static_cast<ce::WCHAR>(u'0' + number % 10);
        m_text[length] = 0;
    }
    // The pointer leads into the object itself. A temporary passed straight to a registry call
    // lives until that call returns, but the pointer must not be kept longer.
    operator const ce::WCHAR*() const { return m_text; }

private:
    ce::WCHAR m_text[32];
};
// The constructor writes at most two digits.
static_assert(kMaxProfiles < 100);

// Starting from 0 means that a value the query leaves alone reads as 0; a profile without "Enable"
// then counts as disabled.
ce::DWORD Query(ce::HKEY key, const ce::WCHAR* name) {
    ce::DWORD value = 0;
    CamRegQueryDword(key, name, value);
    return value;
}

// Null text gives an empty string, and longer text is cut to N - 1 characters. The fill zeroes the
// whole rest, so there is always a terminator and nothing of an older text remains.
template <std::size_t N>
void CopyText(ce::WCHAR (&dest)[N], const ce::WCHAR* text) {
    std::size_t i = 0;
    for (; text && text[i] != 0 && i + 1 < N; ++i) dest[i] = text[i];
    std::fill(dest + i, dest + N, u'\0');
}

}  // namespace

int CamSettings::MenuPosOfKind(ce::DWORD kind) { return kind < 10 ? kKinds[kind].menuPos : 0; }

ce::UINT CamSettings::NameIdOfKind(ce::DWORD kind) { return kind < 10 ? kKinds[kind].nameId : 13269; }

ce::DWORD CamSettings::KindAtMenuPos(int position) {
    // Position 0 belongs to kind 0 and is left to the final return, together with positions no
    // kind has. Position 2 gives kind 4.
    for (ce::DWORD kind = 1; kind < 10; ++kind) {
        if (kKinds[kind].menuPos == position) return kind;
    }
    return CAPTYPE_PHOTO;
}

// `table` needs room for kMaxProfiles entries. The count and both masks start from zero, so a
// second load does not add to the first.
void CamSettings::LoadCaptureProfiles(CaptureProfile* table) {
    m_nProfileCount = 0;
    m_dwKindMenuMask = 0;
    m_dwKindMenuMask2 = 0;
    const ce::LANGID language = ce::GetUserDefaultUILanguage();
    struct SaveFolder {
        bool read = false;
        CamString text;
    } folders[3];
    for (int n = 1; n <= kMaxProfiles; ++n) {
        const ce::HKEY key = CamRegOpenKey(ce::HKEY_LOCAL_MACHINE, ProfileKey(n));
        if (!key) continue;
        if (Query(key, u"Enable") == 0) {
            ce::RegCloseKey(key);
            continue;
        }
        // The count moves on only at the end of the loop body, so skipped keys leave no gap. With
        // P1 disabled, P2 fills entry 0 and keeps nKeyIndex 1, which leads a save back to P2.
        CaptureProfile& p = table[m_nProfileCount];
        p.nKeyIndex = n - 1;
        p.dwKind = Query(key, u"CaptureType") & 0xF;
        p.dwEncodeFormat = Query(key, u"EncodeFormat");
        p.dwCaptureFormat = Query(key, u"CaptureFormat");
        // Bit 0 is the enable switch and bit 1 the limit type: both set gives 3.
        // SaveCaptureProfiles splits them again.
        p.dwLimitFlags = (Query(key, u"EnableRecLimit") & 1) | ((Query(key, u"RecLimitedType") & 1) << 1);
        p.dwRecLimitSize = Query(key, u"RecLimitSize");
        p.dwProperty = Query(key, u"Property");

        // Size codes: an entry of a profile that is neither still nor video stays as it was.
        const ce::DWORD sizes[3] = {0, Query(key, u"MainCamCaptSize"), Query(key, u"2ndCamCaptSize")};
        for (int camera = 1; camera <= 2; ++camera) {
            if (p.dwProperty & PROP_STILL) {
                // The still property is tested first and wins if both are set. An unknown code
                // becomes 0x40 here, or 8 for video.
                p.dwSizeCode[camera] = IsStillSize(sizes[camera]) ? sizes[camera] : 0x40;
            } else if (p.dwProperty & PROP_VIDEO) {
                p.dwSizeCode[camera] = IsVideoSize(sizes[camera]) ? sizes[camera] : 8;
            }
        }
        p.dwSupportedSizes[1] = Query(key, u"MainCamSupportCaptSize");
        p.dwSupportedSizes[2] = Query(key, u"2ndCamSupportCaptSize");
        ce::RegCloseKey(key);

        if (p.dwProperty & PROP_MMS_LIMIT) {
            // The library is loaded for the first profile that needs it and its handle kept; a
            // failed load is tried again at the next such profile.
            if (!m_hUtilityDll) {
                m_hUtilityDll = ce::LoadLibrary(u"OrlixCameraUtility.dll");
                if (m_hUtilityDll) {
                    m_pfnMmsSizeLimit = ce::FromFarProc<PFN_mmsGetMOVideoSizeLimit>(
                        ce::GetProcAddress(m_hUtilityDll, u"mmsGetMOVideoSizeLimit"));
                }
            }
            // A result of 307200 becomes 300. Without the function the registry's limit stands,
            // and a zero from either source becomes 95.
            if (m_pfnMmsSizeLimit) p.dwRecLimitSize = m_pfnMmsSizeLimit() / 1024;
            if (p.dwRecLimitSize == 0) p.dwRecLimitSize = 95;
            m_dwMmsLimitKB = p.dwRecLimitSize;
            // Clears the type bit and keeps the enable bit: 3 becomes 1.
            p.dwLimitFlags &= ~2u;
        }

        const ce::DWORD kind = p.Kind();
        CamString name;
        name.LoadString(NameIdOfKind(kind));
        CopyText(p.szName, name);
        // One bit per menu position, not per kind: kind 2 sits at position 4 and sets 0x10.
        m_dwKindMenuMask |= 1u << MenuPosOfKind(kind);
        if (p.dwProperty & PROP_MENU_MASK2) m_dwKindMenuMask2 |= 1u << MenuPosOfKind(kind);

        if (!(p.dwProperty & PROP_STILL)) {
            // Only bits 8, 0x10 and 0x20 count for video, and having none of them means all three.
            p.dwEncodeFormat &= 0x38;
            if (p.dwEncodeFormat == 0) p.dwEncodeFormat = 0x38;
            if ((p.dwCaptureFormat & p.dwEncodeFormat) == 0) {
                // The stored format shares no bit with the allowed ones, so the first allowed of
                // 0x10, 0x20 and 8 is taken: with 0x28 allowed and 0x10 stored, the result is
                // 0x20.
                p.dwCaptureFormat = (p.dwEncodeFormat & 0x10) ? 0x10 : (p.dwEncodeFormat & 0x20) ? 0x20 : 8;
            }
            // 3G2 is chosen only from a command line.
            if (p.dwCaptureFormat != 0x20 && p.dwCaptureFormat != 8 && p.dwCaptureFormat != 0x1000) {
                // Catches values of several bits, such as 0x18, which pass the overlap test but
                // name no single format.
                p.dwCaptureFormat = 0x10;
            }
        } else {
            p.dwEncodeFormat &= 2;
            if (p.dwEncodeFormat == 0) p.dwEncodeFormat = 2;
            // Both low bits have to be set to give 1, as in 3; otherwise the format is 2.
            p.dwCaptureFormat = (p.dwCaptureFormat & 3) == 3 ? 1 : 2;
        }

        // Save folder: the kind's per-language value, room for 20 characters with the terminator.
        // Three values serve the ten kinds; each is read once.
        const int folderIndex = kind == CAPTYPE_GPS_PHOTO ? 0 : (p.dwProperty & PROP_STILL) != 0 ? 1 : 2;
        SaveFolder& folder = folders[folderIndex];
        if (!folder.read) {
            static constexpr const ce::WCHAR* kFolderValues[3] = {u"SOFTWARE\\Orlix\\Camera\\Image\\GpsSaveFolder",
                                                                  u"SOFTWARE\\Orlix\\Camera\\Image\\SaveFolder",
                                                                  u"SOFTWARE\\Orlix\\Camera\\Video\\SaveFolder"};
            const CamString folderPath = LanguageValueName(kFolderValues[folderIndex], language);
            CamRegReadString(folderPath, folder.text, 20, nullptr, ce::HKEY_LOCAL_MACHINE);
            // Set whatever the read gave, so a missing value is not looked up again for the next
            // profile.
            folder.read = true;
        }
        CopyText(p.szSaveFolder, folder.text);

        ++m_nProfileCount;
    }

    if (m_nProfileCount == 0) {
        // With no usable key, one built-in profile keeps the table from being empty. Its zeroed
        // nKeyIndex makes a save write it to P1, and the size code of the other camera stays 0.
        CaptureProfile& p = table[0];
        std::memset(&p, 0, sizeof(p));
        CopyText(p.szName, u"1");
        // A photo profile, so it also saves as one.
        p.dwProperty = PROP_STILL;
        p.dwEncodeFormat = 2;
        p.dwCaptureFormat = 2;
        // Before the settings name the active camera it is the main one.
        const int camera = Modes().ActiveCamera() == 2 ? 2 : 1;
        p.dwSizeCode[camera] = 0x10;
        m_nProfileCount = 1;
    }
}

// Formats are corrected in the table itself before writing, so memory and registry agree.
// "Enable", "Property" and "EncodeFormat" are not written.
void CamSettings::SaveCaptureProfiles(CaptureProfile* table) {
    for (int i = 0; i < m_nProfileCount; ++i) {
        CaptureProfile& p = table[i];
        if (p.dwProperty & PROP_STILL) {
            if (p.dwCaptureFormat != 1) p.dwCaptureFormat = 2;
        } else if (p.dwCaptureFormat != 0x20 && p.dwCaptureFormat != 8 && p.dwCaptureFormat != 0x1000) {
            p.dwCaptureFormat = 0x10;
        }
        const ce::HKEY key = CamRegCreateKey(ce::HKEY_LOCAL_MACHINE, ProfileKey(p.nKeyIndex + 1));
        // A key that cannot be created costs just this profile; the others are still saved.
        if (!key) continue;
        CamRegSetDword(key, u"CaptureType", p.dwKind);
        CamRegSetDword(key, u"CaptureFormat", p.dwCaptureFormat);
        CamRegSetDword(key, u"EnableRecLimit", p.dwLimitFlags & 1);
        CamRegSetDword(key, u"RecLimitSize", p.dwRecLimitSize);
        CamRegSetDword(key, u"RecLimitedType", (p.dwLimitFlags >> 1) & 1);
        CamRegSetDword(key, u"MainCamCaptSize", p.dwSizeCode[1]);
        CamRegSetDword(key, u"2ndCamCaptSize", p.dwSizeCode[2]);
        ce::RegCloseKey(key);
    }
}

int CamSettings::ProfileIndexFromMenuPos(int position) const {
    if (m_nProfileCount == 0) return 0;
    const ce::DWORD kind = KindAtMenuPos(position);
    for (int i = 0; i < m_nProfileCount; ++i) {
        if (m_profiles[i].Kind() == kind) return i;
    }
    // A kind without a profile gives the count, one past the last entry, so the result must be
    // checked before it is used as an index. An empty table gives 0, which is not a valid index
    // either.
    return m_nProfileCount;
}

// The first match wins when two profiles share a kind. Unlike ProfileIndexFromMenuPos, a miss
// gives a fixed marker and not the count.
int CamSettings::FindProfileByCaptureType(ce::DWORD kind) const {
    for (int i = 0; i < m_nProfileCount; ++i) {
        if (m_profiles[i].Kind() == kind) return i;
    }
    return kNoProfileOfKind;
}

ce::DWORD CamSettings::CurrentSizeCode() const { return SizeCodeOf(CurrentProfile(), Modes().ActiveCamera()); }
