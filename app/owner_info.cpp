// The owner record of a still capture.
#include "app/owner_info.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/cam_registry.h"
#include "platform/registry.h"

namespace CamGFunc {

namespace {

// The owner value is the control panel's fixed-size block; its text comes first.
constexpr ce::DWORD kOwnerValueBytes = 640;
// The count of characters the record's name field holds, its terminator included, taken from the
// field so that the cut below follows it.
constexpr std::size_t kOwnerChars = sizeof(ExifInfoParam::szOwnerName) / sizeof(ce::WCHAR);

}  // namespace

void FillOwnerInfo(ExifInfoParam* record, ce::LONG, ce::LONG, bool flash, ce::LONG, ce::LONG, bool large,
                   ce::SHORT fixedOne, ce::DWORD gpsResult) {
    // Clearing first leaves the name empty if the registry read fails, and supplies the terminator
    // that the copy at the end does not write.
    std::memset(record, 0, sizeof *record);
    record->dwSize = EXIF_INFO_PARAM_SIZE;
    record->dwFlashFired = flash ? 1 : 0;
    record->dwGpsPosition = gpsResult;
    record->dwLargePicture = large ? 1 : 0;
    record->sFixedOne = fixedOne;

    std::array<ce::WCHAR, kOwnerValueBytes / sizeof(ce::WCHAR)> owner{};
    if (!CamRegReadBinary(u"ControlPanel\\Owner\\Owner", owner.data(), kOwnerValueBytes, ce::HKEY_CURRENT_USER)) {
        return;
    }
    const auto end = std::find(owner.begin(), owner.end(), u'\0');
    // Text with no terminator gives 320 characters here (640 bytes of two each), so the limit
    // keeps the copy inside the field and its last character zero.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - owner.begin()), kOwnerChars - 1);
    std::copy_n(owner.begin(), length, record->szOwnerName);
}

}  // namespace CamGFunc
