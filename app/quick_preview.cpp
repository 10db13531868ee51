// The quick-preview segments of a large photo: its reduced copy, index and checksum, put into
// the JPEG before the file is written.
#include <algorithm>

#include "app/still_road.h"
#include "capture/spmo_writer.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

BOOL CamStillRoad::InsertSPVO2JPEGBuffer(BYTE* jpeg, const DWORD* capacity, DWORD* length) {
    const int side = std::max(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const DWORD start = GetTickCount();
    SpmoBuilder* builder = nullptr;
    int result = caps_createSpmoBegin(&builder, {side, side});
    if (result != CAPS_OK) {
        Log(u"[Dir-IR]: caps_createSpmoBegin Failed, ErrCode = %d", result);
        return FALSE;
    }
    result = caps_createSpmoIterate(builder, {*length, jpeg});
    if (result != CAPS_OK) Log(u"[Dir-IR]: caps_createSpmoIterate Failed, ErrCode = %d", result);
    SpmoObject* object = nullptr;
    result = caps_createSpmoEnd(builder, &object);
    if (result != CAPS_OK || !object) {
        Log(u"[Dir-IR]: caps_createSpmoEnd Failed, ErrCode = %d", result);
        return FALSE;
    }
    DWORD grown = 0;
    result = caps_insertSpmoIntoJpeg({*capacity, jpeg}, object, *length, &grown);
    caps_destroySpmo(object);
    if (result != CAPS_OK) {
        Log(u"[Dir-IR]: Failed to insert Spmo into JpegBuffer, ErrCode = %d", result);
        return FALSE;
    }
    *length = grown;
    Log(u"time to create SPMO = %lu", GetTickCount() - start);
    return TRUE;
}
