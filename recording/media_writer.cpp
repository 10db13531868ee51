/*
 * Guards a writer's life cycle. Init fixes the type once, Open checks and copies the parameters,
 * turns the chosen limit into thresholds and marks the writer open, and Abort clears that mark so
 * that Open can run again. Uninit aborts an open writer and drops the type, which lets Init accept
 * a new one.
 */
#include "recording/media_writer.h"

#include "platform/registry.h"
#include "platform/window.h"

namespace {

constexpr const ce::WCHAR* kRecparamKey = u"Software\\Orlix\\Camera\\Recparam\\General";
constexpr std::uint16_t kDefaultVideoPool = 4;
constexpr std::uint16_t kDefaultAudioBuffers = 8;

// The value when it is a DWORD in [low, high]; otherwise the default.
std::uint16_t CountIn(ce::HKEY key, const ce::WCHAR* name, ce::DWORD low, ce::DWORD high, std::uint16_t fallback) {
    if (!key) return fallback;
    ce::DWORD type = 0;
    ce::DWORD value = 0;
    ce::DWORD size = sizeof(value);
    // An out-of-range value counts as missing and is not clamped: 40 audio buffers give 8, not 30.
    if (ce::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) != ce::ERROR_SUCCESS ||
        type != ce::REG_DWORD || value < low || value > high) {
        return fallback;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

CMediaWriter::~CMediaWriter() {
    // The concrete writers abort in their own destructors, while their file is still theirs.
    open_ = false;
    type_ = 0;
}

int CMediaWriter::Init(std::uint16_t type, std::uint16_t subtype) {
    if (type_ != 0) return AVREC_E_ALREADYINIT;
    subtype_ = subtype;
    if (!IsTypeSupported(type, subtype)) return AVREC_E_BADARG;
    type_ = type;
    return AVREC_OK;
}

void CMediaWriter::Uninit() {
    if (open_) Abort();
    type_ = 0;
}

void CMediaWriter::Abort() { open_ = false; }

int CMediaWriter::Open(const ce::WCHAR* path, const AVRecorderParams* params) {
    // Returns without Abort, unlike the failures below, so a recording in progress is left
    // untouched.
    if (open_) return AVREC_E_ALREADYOPEN;
    if (!params) {
        Abort();
        return AVREC_E_BADARG;
    }
    params_ = *params;
    if (!path || !*path || params_.errorMessage == 0 || params_.frameRate == 0 || !params_.notifyWindow ||
        !ce::IsWindow(params_.notifyWindow) || (!params_.audioEnabled && !params_.videoEnabled)) {
        Abort();
        return AVREC_E_BADARG;
    }

    timeLimit_ = sizeLimit_ = frameLimit_ = kNone;
    switch (params_.limitType) {
    // Widened before the 250 ms allowance is added, so the sum cannot wrap: 10000 becomes 10250.
    case AVREC_LIMIT_TIME: timeLimit_ = std::uint64_t{params_.limitValue} + 250; break;
    case AVREC_LIMIT_SIZE: sizeLimit_ = params_.limitValue; break;
    case AVREC_LIMIT_FRAMES: frameLimit_ = params_.limitValue; break;
    default: break;
    }
    chunksAdded_ = 0;
    chunksWritten_ = 0;
    repeated_ = 0;
    nextVideoTime_ = 0;
    audioTime_ = 0;
    bytesWritten_ = 0;
    videoEnded_ = audioEnded_ = false;

    frameRate_ = params_.frameRate;
    // Rounded to the nearest millisecond: 15 frames a second give 1007 / 15 = 67. A rate above
    // 2000 gives 0, which SetUp rejects.
    frameInterval_ = (1000 + frameRate_ / 2) / frameRate_;

    ce::HKEY key = nullptr;
    if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kRecparamKey, 0, ce::KEY_READ, &key) != ce::ERROR_SUCCESS) {
        key = nullptr;
    }
    // Replaces whatever count the caller passed in; SetUp sizes the pool from this copy.
    params_.videoPoolCount = CountIn(key, u"VideoBufCount", 2, 8, kDefaultVideoPool);
    params_.audioBufferCount = CountIn(key, u"AudioBufCount", 6, 30, kDefaultAudioBuffers);
    if (key) ce::RegCloseKey(key);

    open_ = true;
    return AVREC_OK;
}
