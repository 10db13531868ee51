// The capture kinds: the low four bits of a profile's kind word, and the families the roads
// branch on.
#pragma once

#include "platform/types.h"

enum CaptureKind : ce::DWORD {
    CAPTYPE_PHOTO = 0,
    CAPTYPE_VIDEO = 1,
    CAPTYPE_TEMPLATE = 2,
    CAPTYPE_CONTACT = 3,
    CAPTYPE_MMS_VIDEO = 4,
    CAPTYPE_PANORAMA = 5,
    CAPTYPE_SPORT = 6,
    CAPTYPE_BURST = 7,
    CAPTYPE_GPS_PHOTO = 8,
    CAPTYPE_VIDEO_SHARE = 9,
};

// The kind while no profile is selected: nothing is planned or captured for it.
inline constexpr ce::DWORD kNoKind = 0xFF;

// The kinds that take a sequence of frames into the arena.
constexpr bool IsSequenceKind(ce::DWORD kind) { return kind == CAPTYPE_SPORT || kind == CAPTYPE_BURST; }
constexpr bool IsVideoKind(ce::DWORD kind) {
    return kind == CAPTYPE_VIDEO || kind == CAPTYPE_MMS_VIDEO || kind == CAPTYPE_VIDEO_SHARE;
}
constexpr bool IsPhotoKind(ce::DWORD kind) {
    switch (kind) {
        case CAPTYPE_PHOTO: case CAPTYPE_TEMPLATE: case CAPTYPE_CONTACT: case CAPTYPE_PANORAMA:
        case CAPTYPE_SPORT: case CAPTYPE_BURST: case CAPTYPE_GPS_PHOTO:
            return true;
        default:
            return false;
    }
}
