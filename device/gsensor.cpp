/*
 * Plays an orientation sensor's library and the service beside it, both on one GSensor held by the
 * device. Turn moves the display, then the code, and reports a changed code in the registry while
 * a client has the service started. The exports reach the same object through Sensor(); their
 * calls are recorded there, and an override taken from the recorder replaces the real answer. The
 * mutex guards the code, the open handles and the service's state, and is let go before a call is
 * recorded or the registry written. Until Start has made the two events, the service counts as
 * stopped.
 */
#include "device/gsensor.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "platform/window/windows.h"

namespace phone {

namespace {

constexpr ce::WCHAR kVendor[] = u"Orlix";
constexpr ce::WCHAR kVersion[] = u"1.0";
// One g along the axis the phone's weight lies on, in thousandths.
constexpr ce::LONG kOneG = 1000;

// Null when no device is current; the exports then answer FALSE or a null handle and record
// nothing.
GSensor* Sensor() {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? &device->Extension<GSensor>() : nullptr;
}

ce::BOOL OrlixSensorQueryCapability(ce::DWORD type, OrlixSensorCapability* capability, ce::WCHAR* vendor,
                                    ce::WCHAR* version) {
    GSensor* sensor = Sensor();
    return sensor ? sensor->QueryCapability(type, capability, vendor, version) : ce::FALSE;
}
ce::HANDLE OrlixSensorOpen(ce::DWORD type) {
    GSensor* sensor = Sensor();
    return sensor ? sensor->Open(type) : nullptr;
}
ce::BOOL OrlixSensorGetDataOutput(ce::HANDLE handle, OrlixSensorData* data) {
    GSensor* sensor = Sensor();
    return sensor ? sensor->GetDataOutput(handle, data) : ce::FALSE;
}
ce::BOOL OrlixSensorClose(ce::HANDLE handle) {
    GSensor* sensor = Sensor();
    return sensor ? sensor->Close(handle) : ce::FALSE;
}

// The size of the buffer is not known here: the program must give room for the text and its zero,
// 6 characters for the vendor and 4 for the version.
void CopyText(const ce::WCHAR* text, ce::WCHAR* out) {
    if (!out) return;
    const std::u16string_view view(text);
    std::copy(view.begin(), view.end(), out);
    out[view.size()] = 0;
}

// Keeps the low 32 bits, enough to tell handles apart in a call record.
ce::DWORD HandleWord(ce::HANDLE handle) { return static_cast<ce::DWORD>(reinterpret_cast<std::uintptr_t>(handle)); }

bool WriteEvent(ce::DWORD code) {
    ce::HKEY key = nullptr;
    ce::DWORD disposition = 0;
    if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, ORLIX_GSENSOR_KEY, 0, nullptr, 0, 0, nullptr, &key,
                           &disposition) != ce::ERROR_SUCCESS) {
        return false;
    }
    // The kind of event goes in the upper 16 bits and the code in the lower; the shift binds
    // tighter than the OR, so the code itself is not moved.
    const ce::DWORD value = ORLIX_GSENSOR_EVENT_ORIENTATION << 16 | code;
    // The result is kept so that the key is closed whether or not the write succeeded.
    const bool written = ce::RegSetValueEx(key, ORLIX_GSENSOR_EVENT, 0, ce::REG_DWORD,
                                           reinterpret_cast<const ce::BYTE*>(&value), sizeof value) == ce::ERROR_SUCCESS;
    ce::RegCloseKey(key);
    return written;
}

}  // namespace

// An optional, because 0 is a real code (kSensorCode90) and could not stand for "none".
std::optional<ce::DWORD> SensorCodeOfDisplay(ce::DWORD orientation) {
    switch (orientation) {
        case ce::DMDO_90: return kSensorCode90;
        case ce::DMDO_270: return kSensorCode270;
        case ce::DMDO_0: return kSensorCode0;
        case ce::DMDO_180: return kSensorCode180;
        default: return std::nullopt;
    }
}

ce::DWORD DisplayOfSensorCode(ce::DWORD code) {
    switch (code) {
        case kSensorCode90: return ce::DMDO_90;
        case kSensorCode270: return ce::DMDO_270;
        case kSensorCode180: return ce::DMDO_180;
        // Takes kSensorCode0 and every value that is no code.
        default: return ce::DMDO_0;
    }
}

bool GSensor::Turn(ce::DWORD displayOrientation) {
    const std::optional<ce::DWORD> code = SensorCodeOfDisplay(displayOrientation);
    if (!code) return false;
    // The display goes first: if it refuses, the code, the record and the registry are still as
    // they were.
    if (!ce::Device::Current().windows().SetDisplayOrientation(displayOrientation)) return false;
    bool report = false;
    {
        std::lock_guard lock(mutex_);
        // Turning to the hold the phone already has is recorded but not reported.
        report = code_ != *code;
        code_ = *code;
    }
    calls_.Record(ModuleCall{"turn", {*code}});
    // Outside the block above, since ServiceStarted takes the same mutex. It is asked only for a
    // changed code, so a repeated turn leaves the service's events waiting.
    if (report && ServiceStarted()) WriteEvent(*code);
    return true;
}

ce::DWORD GSensor::code() const {
    std::lock_guard lock(mutex_);
    return code_;
}

bool GSensor::ServiceStarted() { return TakeServiceEvents(); }

bool GSensor::TakeServiceEvents() {
    std::lock_guard lock(mutex_);
    // A client that left and came back has signalled both since: the start is the later.
    if (stopEvent_ && ce::WaitForSingleObject(stopEvent_, 0) == ce::WAIT_OBJECT_0) started_ = false;
    if (startEvent_ && ce::WaitForSingleObject(startEvent_, 0) == ce::WAIT_OBJECT_0) started_ = true;
    return started_;
}

std::size_t GSensor::OpenHandles() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

unsigned GSensor::StaleCloses() const {
    std::lock_guard lock(mutex_);
    return staleCloses_;
}

ce::BOOL GSensor::QueryCapability(ce::DWORD type, OrlixSensorCapability* capability, ce::WCHAR* vendor,
                                  ce::WCHAR* version) {
    ModuleCall call{"OrlixSensorQueryCapability", {type}};
    call.nullArgument = !capability || !vendor || !version;
    // An override comes before the argument checks and leaves the program's buffers untouched.
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
        if (override->errorCode) ce::SetLastError(*override->errorCode);
    } else if (type != ORLIX_SENSOR_GSENSOR || call.nullArgument) {
        call.result = ce::FALSE;
        ce::SetLastError(ce::ERROR_INVALID_PARAMETER);
    } else {
        *capability = OrlixSensorCapability{sizeof *capability, ORLIX_SENSOR_GSENSOR, sizeof(OrlixSensorData), {}};
        CopyText(kVendor, vendor);
        CopyText(kVersion, version);
        call.result = ce::TRUE;
    }
    // Read out before the record is moved away.
    const auto result = static_cast<ce::BOOL>(call.result);
    calls_.Record(std::move(call));
    return result;
}

ce::HANDLE GSensor::Open(ce::DWORD type) {
    ModuleCall call{"OrlixSensorOpen", {type}};
    ce::HANDLE handle = nullptr;
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        // An overridden open gives no handle; only the error code is taken from the override.
        call.overridden = true;
        if (override->errorCode) ce::SetLastError(*override->errorCode);
    } else if (type == ORLIX_SENSOR_GSENSOR) {
        // The session is a kernel object of the library's: a handle the platform knows.
        handle = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
        // A null handle must not enter open_, or GetDataOutput would take null for an open sensor.
        if (handle) {
            std::lock_guard lock(mutex_);
            open_.insert(handle);
        }
    }
    call.result = HandleWord(handle);
    calls_.Record(std::move(call));
    return handle;
}

ce::BOOL GSensor::GetDataOutput(ce::HANDLE sensor, OrlixSensorData* data) {
    ModuleCall call{"OrlixSensorGetDataOutput", {HandleWord(sensor)}};
    call.nullArgument = !data;
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
    } else {
        std::lock_guard lock(mutex_);
        if (data && open_.count(sensor)) {
            // The weight lies along the long side when upright or upside down, else the short.
            const bool upright = code_ == kSensorCode0 || code_ == kSensorCode180;
            // Traced by code: 0 gives -1000 and 1 gives 1000 on the first axis; 2 gives -1000 and
            // 3 gives 1000 on the second. The other axes read 0.
            const ce::LONG sign = code_ == kSensorCode0 || code_ == kSensorCode90 ? -1 : 1;
            *data = OrlixSensorData{sizeof *data, upright ? 0 : sign * kOneG, upright ? sign * kOneG : 0, 0, code_};
            call.result = ce::TRUE;
            call.out = code_;
        }
    }
    const auto result = static_cast<ce::BOOL>(call.result);
    calls_.Record(std::move(call));
    return result;
}

ce::BOOL GSensor::Close(ce::HANDLE sensor) {
    ModuleCall call{"OrlixSensorClose", {HandleWord(sensor)}};
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        // Erasing under the lock settles who owns the handle: of two closes of the same one, the
        // first goes on to CloseHandle and the other is counted as stale.
        open = open_.erase(sensor) != 0;
        if (!open) ++staleCloses_;
    }
    call.result = open && ce::CloseHandle(sensor) ? ce::TRUE : ce::FALSE;
    calls_.Record(std::move(call));
    return static_cast<ce::BOOL>(call.result);
}

void GSensor::Start() {
    ce::DWORD code = 0;
    {
        std::lock_guard lock(mutex_);
        // The first FALSE makes the event self-resetting, which TakeServiceEvents relies on. The
        // null check lets a second Start keep the events it has.
        if (!startEvent_) startEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, ORLIX_GSENSOR_SERVICESTART);
        if (!stopEvent_) stopEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, ORLIX_GSENSOR_SERVICESTOP);
        code = code_;
    }
    // Written without asking whether the service is started, so that a client can find the present
    // hold before the first turn.
    WriteEvent(code);
}

ce::ModuleImage GSensorImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    image.Export("OrlixSensorQueryCapability", PFN_OrlixSensorQueryCapability{&OrlixSensorQueryCapability})
        .Export("OrlixSensorOpen", PFN_OrlixSensorOpen{&OrlixSensorOpen})
        .Export("OrlixSensorGetDataOutput", PFN_OrlixSensorGetDataOutput{&OrlixSensorGetDataOutput})
        .Export("OrlixSensorClose", PFN_OrlixSensorClose{&OrlixSensorClose});
    return image;
}

void BootGSensor(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    // The events and the first report come before the library is registered, so a program that
    // loads it finds the service in place.
    device.Extension<GSensor>().Start();
    device.modules().Register(GSensorImage(name));
}

}  // namespace phone
