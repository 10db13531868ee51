/*
 * Emulates the phone's camera driver as a module of plain exports over one CameraDriver object
 * held by the device. Each export finds that object and calls its method, which packs the
 * arguments into a ModuleCall and gives Run a body to execute under mutex_. The calls follow
 * state_: Init leads from Closed to Initialised, Begin to Running, End back to Initialised, and
 * Deinit to Closed from either. Begin starts the preview, still, burst or recording work that the
 * kind of run needs, and End and Deinit stop it. The scene and the call delays have mutexes of
 * their own.
 */
#include "device/camera_driver/camera_driver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <libyuv/rotate.h>

#include "device/camera_driver/driver_encoder.h"
#include "device/camera_driver/driver_exif.h"
#include "device/camera_driver/preview_geometry.h"
#include "device/camera_driver/still_run.h"
#include "device/gps.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window/windows.h"

namespace phone {

namespace {

struct SensorMode {
    ce::LONG width;
    ce::LONG height;
};

// The frame sizes the sensors deliver; the second camera's stop at VGA.
constexpr SensorMode kSensorModes[] = {{1600, 1200}, {1280, 960}, {640, 480},   {320, 240},   {160, 120},
                                       {352, 288},   {176, 144}, {128, 96},    {800, 600},   {1024, 768},
                                       {2048, 1536}, {400, 400}, {2592, 1944}};
constexpr SensorMode kSecondCameraLargest = {640, 480};

// The portrait panel the screen rectangles are on.

constexpr ce::BYTE kKindPreview = 0;
constexpr ce::BYTE kKindStill = 2;
constexpr ce::BYTE kKindVideo = 3;

// The kind each start mode runs in: 1 and 2 preview, 3 and 4 still, 5 and 6 video.
constexpr ce::BYTE KindOfStartMode(ce::BYTE mode) {
    // Any mode outside 1 to 4 falls through to video, 0 and 7 included, so StartRecordValid checks
    // the range before it calls this.
    return mode == 1 || mode == 2 ? kKindPreview : mode == 3 || mode == 4 ? kKindStill : kKindVideo;
}

constexpr ce::DWORD CAMERA_PROPERTY_MIRROR_ID = 34;
constexpr ce::DWORD CAMERA_PROPERTY_FRAME_RATE_ID = 11;
constexpr ce::DWORD CAMERA_PROPERTY_ZOOM_ID = 35;
constexpr ce::DWORD CAMERA_PROPERTY_FOCUS_ID = 15;
constexpr ce::DWORD kFocusStart = 1;
constexpr ce::DWORD kMirrorLeftRight = 4;

constexpr ce::DWORD kFlashOn = 1;
constexpr ce::DWORD kFlashOff = 2;

// A run's start record as the preview draws it: the whole frame of the size, the field the run's
// frames show.
CameraStartParam WholeField(const CameraStartParam& param, ce::LONG width, ce::LONG height) {
    CameraStartParam field = param;
    field.nSourceWidth = width;
    field.nSourceHeight = height;
    // The crop edges are inclusive, so a whole field of 640 x 480 runs from 0, 0 to 639, 479.
    field.nCropLeft = field.nCropTop = 0;
    field.nCropRight = width - 1;
    field.nCropBottom = height - 1;
    return field;
}

// A video run's field: the record's size; without a record, the run's own.
CameraStartParam RecordedField(const CameraStartParam& param, const std::optional<RecordParam>& record) {
    if (!record) return param;
    return WholeField(param, static_cast<ce::LONG>(record->dwWidth), static_cast<ce::LONG>(record->dwHeight));
}

// The exports are plain functions without an object, so each call looks the driver up through the
// current device. The result is null when there is no device or it holds no driver; the exports
// then return FALSE, write nothing through their pointers and log nothing.
CameraDriver* Driver() {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? CameraDriver::Find(*device) : nullptr;
}

// The exports, by their names.
ce::BOOL Camera_Init(ce::DWORD cameraIndex, ce::DWORD* errorCode) {
    CameraDriver* driver = Driver();
    return driver ? driver->Init(cameraIndex, errorCode) : ce::FALSE;
}
ce::BOOL Camera_Deinit() {
    CameraDriver* driver = Driver();
    return driver ? driver->Deinit() : ce::FALSE;
}
ce::BOOL Camera_Begin(CameraStartParam* param) {
    CameraDriver* driver = Driver();
    return driver ? driver->Begin(param) : ce::FALSE;
}
ce::BOOL Camera_End() {
    CameraDriver* driver = Driver();
    return driver ? driver->End() : ce::FALSE;
}
ce::BOOL Camera_GetProperty(ce::DWORD id, ce::DWORD* value) {
    CameraDriver* driver = Driver();
    return driver ? driver->GetProperty(id, value) : ce::FALSE;
}
ce::BOOL Camera_SetProperty(ce::DWORD id, ce::DWORD* value) {
    CameraDriver* driver = Driver();
    return driver ? driver->SetProperty(id, value) : ce::FALSE;
}
ce::BOOL Camera_SetRecordParams(RecordParam* param) {
    CameraDriver* driver = Driver();
    return driver ? driver->SetRecordParams(param) : ce::FALSE;
}
ce::BOOL Camera_SetStillImgParams(void* param) {
    CameraDriver* driver = Driver();
    return driver ? driver->SetStillImgParams(param) : ce::FALSE;
}
ce::BOOL Camera_EncodeJPEG(JpegEncodeParam* param) {
    CameraDriver* driver = Driver();
    return driver ? driver->EncodeJPEG(param) : ce::FALSE;
}
ce::BOOL Camera_JPEG_EXIF_INFO(ExifInfoParam* param) {
    CameraDriver* driver = Driver();
    return driver ? driver->JpegExifInfo(param) : ce::FALSE;
}
ce::BOOL Camera_FlashLight(ce::DWORD mode) {
    CameraDriver* driver = Driver();
    return driver ? driver->FlashLight(mode) : ce::FALSE;
}

}  // namespace

CameraDriver::CameraDriver(const DeviceSettings& settings)
    : publisher_(settings), scene_(settings.scene.empty() ? MakeTestScene() : MakePictureScene(settings.scene)) {}

void CameraDriver::SetScene(std::shared_ptr<const SceneSource> scene) {
    if (!scene) scene = MakeTestScene();
    std::lock_guard lock(sceneMutex_);
    scene_ = std::move(scene);
}

std::shared_ptr<const SceneSource> CameraDriver::CurrentScene() const {
    // The scene needs a mutex apart from mutex_: the preview thread comes here for each frame,
    // while StopPreview waits for that thread with mutex_ held. With one mutex for both, the two
    // would wait for each other for ever.
    std::lock_guard lock(sceneMutex_);
    return scene_;
}

CameraDriver::~CameraDriver() {
    // The preview thread works on this object through a plain pointer, so it has to end before the
    // members are destroyed.
    std::lock_guard lock(mutex_);
    StopFocus();
    StopPreview();
    still_.reset();
    StopBurst();
    StopRecording();
}

void CameraDriver::SetStillPlan(const StillPlan& plan) {
    std::lock_guard lock(mutex_);
    stillPlan_ = plan;
}

void CameraDriver::SetBurstPlan(const BurstPlan& plan) {
    std::lock_guard lock(mutex_);
    burstPlan_ = plan;
}

ce::DWORD CameraDriver::burstFrames() const {
    std::lock_guard lock(mutex_);
    // Frames of runs already folded into the total, plus those of the run still held. After runs
    // of 10 and 5 frames and 4 calls of a third, this gives 19. End only stops a burst, so its
    // frames are counted from burst_ until StopBurst moves them over.
    return burstFramesEnded_ + (burst_ ? burst_->calls() : 0);
}

void CameraDriver::StopBurst() {
    if (!burst_) return;
    // The count is final only once the thread has stopped, so it is added after Stop. The reset
    // then keeps burstFrames() from counting the same run twice.
    burst_->Stop();
    burstFramesEnded_ += burst_->calls();
    burst_.reset();
}

void CameraDriver::SetFocusPlan(const FocusPlan& plan) {
    std::lock_guard lock(mutex_);
    focusPlan_ = plan;
}

ce::DWORD CameraDriver::focusReports() const {
    std::lock_guard lock(mutex_);
    return focusReportsEnded_ + (focus_ && focus_->reported() ? 1 : 0);
}

void CameraDriver::StopFocus() {
    if (!focus_) return;
    focus_->Stop();
    // Read after Stop, so a report made while the run was ending still counts.
    if (focus_->reported()) ++focusReportsEnded_;
    focus_.reset();
}

void CameraDriver::StopRecording() {
    if (!recordRun_) return;
    recordRun_->Stop();
    // Kept because the run is destroyed below; recordStats() answers from this copy until another
    // recording starts.
    lastRecordStats_ = recordRun_->stats();
    // The last-frame buffer gets the run's last frame, at the record's size.
    const std::vector<ce::WORD>& pixels = recordRun_->lastPixels();
    if (recordParams_) {
        const FrameSize size{static_cast<ce::LONG>(recordParams_->dwWidth),
                             static_cast<ce::LONG>(recordParams_->dwHeight)};
        // The frame is written only if it fits the buffer that SetRecordParams sized from the
        // caller's frame size, and if the run left exactly one pixel for each point of the
        // record's size. Otherwise, as when there are no pixels at all, the buffer keeps what it
        // had.
        if (size.width >= 2 && size.height >= 2 && LinePackedBytes(size) <= lastFrame_.size() &&
            pixels.size() == static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
            std::vector<ce::BYTE> frame;
            Rgb565ToLinePacked(pixels, size, frame);
            // Copied in place, without resizing lastFrame_, because the caller holds a pointer to
            // its memory in pLastFrame.
            std::copy(frame.begin(), frame.end(), lastFrame_.begin());
        }
    }
    recordRun_.reset();
}

void CameraDriver::SetRecordEventCallback(CameraRecordEventCallback callback) {
    std::lock_guard lock(mutex_);
    recordEvents_ = callback;
}

bool CameraDriver::RaiseRecordEvent(ce::DWORD type, ce::DWORD value) {
    std::lock_guard lock(mutex_);
    return recordRun_ && recordRun_->RaiseEvent(type, value);
}

bool CameraDriver::recording() const {
    std::lock_guard lock(mutex_);
    return recordRun_ != nullptr;
}

RecordStats CameraDriver::recordStats() const {
    std::lock_guard lock(mutex_);
    return recordRun_ ? recordRun_->stats() : lastRecordStats_;
}

void CameraDriver::SetCallDelay(const std::string& exportName, ce::DWORD ms) {
    std::lock_guard lock(delayMutex_);
    if (ms == 0) {
        delays_.erase(exportName);
    } else {
        delays_[exportName] = ms;
    }
}

void CameraDriver::StartPreview(const CameraStartParam& param) {
    device_ = ce::Device::CurrentOrNull();
    if (!device_) return;
    // The run, the mirror and the zoom are stored before the thread is created, since its first
    // frame already reads them.
    previewRun_ = param;
    // A screen rectangle with its edges crossed, such as left 0 and right -1, means a run without
    // a picture on the screen: no thread starts and the call of Begin still succeeds. Equal edges
    // pass this test.
    if (param.nScreenRight < param.nScreenLeft || param.nScreenBottom < param.nScreenTop) return;
    mirrored_ = properties_.Get(CAMERA_PROPERTY_MIRROR_ID).value_or(1) == kMirrorLeftRight;
    zoomStep_ = properties_.Get(CAMERA_PROPERTY_ZOOM_ID).value_or(0);
    previewStop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    previewThread_ = previewStop_ ? ce::CreateThread(nullptr, 0, &CameraDriver::PreviewThread, this, 0, nullptr) : nullptr;
    properties_.Put(CAMERA_PROPERTY_FRAME_RATE_ID, kPreviewFrameRate);
}

void CameraDriver::StopPreview() {
    if (previewThread_) {
        // The order matters: the thread must see the event and end before either handle is closed,
        // and the screen is cleared only after that, or a last frame could be set again over the
        // cleared panel. With no preview running both handles are null, and only the frame rate is
        // set to 0, so repeated calls do no harm.
        ce::SetEvent(previewStop_);
        ce::WaitForSingleObject(previewThread_, ce::INFINITE);
        ce::CloseHandle(previewThread_);
        previewThread_ = nullptr;
        if (device_) device_->screen().ClearPreview();
    }
    if (previewStop_) ce::CloseHandle(previewStop_);
    previewStop_ = nullptr;
    properties_.Put(CAMERA_PROPERTY_FRAME_RATE_ID, 0);
}

ce::DWORD CameraDriver::PreviewThread(void* self) {
    auto* driver = static_cast<CameraDriver*>(self);
    const ce::DWORD period = 1000 / kPreviewFrameRate;
    // The first frame is drawn at once, before any wait. The wait on the stop event is also the
    // frame timer: a timeout leads to the next frame, and any other result ends the thread. The
    // time spent drawing adds to the period, so frames come somewhat slower than the nominal rate.
    do {
        driver->DrawPreviewFrame();
    } while (ce::WaitForSingleObject(driver->previewStop_, period) == ce::WAIT_TIMEOUT);
    return 0;
}

void CameraDriver::DrawPreviewFrame() {
    const ce::DWORD frame = previewFrames_++;
    // Worked out anew for each frame, so a zoom step stored by SetProperty shows from the next
    // frame on.
    const PreviewPlacement placement = PlacePreview(previewRun_, zoomStep_);
    const SceneView& view = placement.view;
    std::shared_ptr<const SceneSource> scene = CurrentScene();
    scene->Render(ce::GetTickCount(), frame, view, frame_);
    if (mirrored_) {
        // The rows are reversed before the quarter turn, because the turn makes rows into columns
        // and the same step after it would flip the picture along the other axis. The step relies
        // on rows packed without gaps, view.width pixels each.
        for (ce::LONG y = 0; y < view.height; ++y) {
            auto begin = frame_.begin() + y * view.width;
            std::reverse(begin, begin + view.width);
        }
    }
    // On the panel: the frame turned a quarter clockwise inside black bars. A display turned to
    // 90 or 180 degrees means the phone is held the other way round from the camera's own hold,
    // so the sensor sees the scene half a turn round and the panel shows it upright to the holder.
    const ce::DWORD orientation = device_->windows().DisplayOrientation();
    const bool heldRound = orientation == ce::DMDO_90 || orientation == ce::DMDO_180;
    const ce::RECT& rect = placement.screen;
    const ce::LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The bars stay black while the frame keeps its place, so the panel is cleared only when
    // the place changes.
    if (panel_.size() != static_cast<std::size_t>(w) * h || !ce::EqualRect(&panelRect_, &rect) ||
        !ce::EqualRect(&panelShown_, &placement.shown)) {
        panel_.assign(static_cast<std::size_t>(w) * h, 0);
        panelRect_ = rect;
        panelShown_ = placement.shown;
    }
    // Points at the top left pixel of the picture within the panel buffer, whose rows are w pixels
    // long. With w at 240 and the picture 10 rows down and 20 pixels in, the offset is 10 * 240 +
    // 20 = 2420.
    ce::WORD* shown = panel_.data() + (placement.shown.top - rect.top) * w + (placement.shown.left - rect.left);
    // Width and height are those of the source, and the turn swaps them: a view of 320 x 240
    // covers 240 x 320 on the panel. The function isn't told how large panel_ is, so
    // placement.shown must leave that much room inside the rectangle. The row stride of w leaves
    // the bars beside the picture untouched.
    libyuv::RotatePlane_16(frame_.data(), view.width, shown, w, view.width, view.height,
                           heldRound ? libyuv::kRotate270 : libyuv::kRotate90);
    device_->screen().SetPreview(rect.left, rect.top, w, h, panel_.data(), w);
}

CameraDriver* CameraDriver::Find(ce::Device& device) { return device.FindExtension<CameraDriver>(); }

CameraDriver& CameraDriver::Of(ce::Device& device) {
    CameraDriver* driver = Find(device);
    if (!driver) throw std::logic_error("the phone has no camera driver: it is not booted");
    return *driver;
}

CameraDriver::State CameraDriver::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

ce::DWORD CameraDriver::cameraIndex() const {
    std::lock_guard lock(mutex_);
    return cameraIndex_;
}

std::optional<CameraStartParam> CameraDriver::run() const {
    std::lock_guard lock(mutex_);
    return run_;
}

bool CameraDriver::lightOn() const {
    std::lock_guard lock(mutex_);
    return lightOn_;
}

std::optional<ExifInfoParam> CameraDriver::exifInfo() const {
    std::lock_guard lock(mutex_);
    return exifInfo_;
}

std::optional<RecordParam> CameraDriver::recordParams() const {
    std::lock_guard lock(mutex_);
    return recordParams_;
}

std::optional<ce::DWORD> CameraDriver::Property(ce::DWORD id) const {
    std::lock_guard lock(mutex_);
    return properties_.Get(id);
}

bool CameraDriver::PutProperty(ce::DWORD id, ce::DWORD value) {
    std::lock_guard lock(mutex_);
    return properties_.Put(id, value);
}

// The course every export method takes: the delay set for its name, then either a prepared answer
// or the body, then the log. The body's return value becomes the logged result, and through its
// argument it can fill in what was written back. It runs with mutex_ held, so it must use the
// members directly: accessors such as state() or Property() would lock the same mutex again.
template <class Body>
ce::BOOL CameraDriver::Run(ModuleCall call, ce::DWORD* errorOut, Body body) {
    ce::DWORD delay = 0;
    {
        std::lock_guard lock(delayMutex_);
        const auto found = delays_.find(call.exportName);
        if (found != delays_.end()) delay = found->second;
    }
    // Slept with no lock held, so other exports and the accessors go on meanwhile. Calls answered
    // by an override are delayed too.
    if (delay) ce::Sleep(delay);
    if (const std::optional<CallRecorder::Override> override = calls_.TakeOverride(call.exportName)) {
        // The body is skipped, so the driver's state doesn't follow the answer. After an override
        // that makes Camera_Init return 1, state_ is still Closed and a real Camera_Begin fails.
        call.overridden = true;
        call.result = override->result;
        if (override->errorCode) {
            ce::SetLastError(*override->errorCode);
            if (errorOut) {
                *errorOut = *override->errorCode;
                call.out = *errorOut;
            }
        }
    } else {
        std::lock_guard lock(mutex_);
        call.result = body(call);
    }
    // Read out first, because the next line moves the call into the log.
    const auto result = static_cast<ce::BOOL>(call.result);
    calls_.Record(std::move(call));
    return result;
}

ce::BOOL CameraDriver::Init(ce::DWORD cameraIndex, ce::DWORD* errorCode) {
    ModuleCall call{"Camera_Init", {cameraIndex}};
    call.nullArgument = !errorCode;
    return Run(std::move(call), errorCode, [&](ModuleCall& logged) {
        if (!errorCode) return ce::FALSE;
        const ce::DWORD sensor = publisher_.published();
        ce::DWORD error = 0;
        // The order of the tests decides which error is reported: an open camera is busy whatever
        // index is asked for. The unknown sensor type has to be ruled out before the index is
        // looked at, since 0xFFFF has all its low bits set. Index 1 then passes, index 2 only with
        // the second camera's bit in the type, and 0 or 3 never.
        if (state_ != State::Closed) {
            error = kDriverErrorBusy;
        } else if (sensor == kSensorTypeUnknown || sensor == 0) {
            error = kDriverErrorNotReady;
        } else if (cameraIndex != 1 && !(cameraIndex == 2 && (sensor & kSensorSecondCamera))) {
            error = kDriverErrorNoSuchCamera;
        }
        *errorCode = error;
        logged.out = error;
        if (error != 0) {
            ce::SetLastError(error);
            return ce::FALSE;
        }
        state_ = State::Initialised;
        cameraIndex_ = cameraIndex;
        // Property values set before the last Deinit don't carry over into this session.
        properties_.Reset();
        return ce::TRUE;
    });
}

ce::BOOL CameraDriver::Deinit() {
    return Run(ModuleCall{"Camera_Deinit"}, nullptr, [&](ModuleCall&) {
        if (state_ == State::Closed) return ce::FALSE;
        StopFocus();
        StopPreview();
        // Stopped but not destroyed, unlike the burst: the still run's memory stays until the next
        // accepted Begin takes it over.
        if (still_) still_->Stop();
        StopBurst();
        spareStill_ = {};
        // Must come before the two resets below, because it writes the last frame into lastFrame_
        // by the size in recordParams_.
        StopRecording();
        run_.reset();
        recordParams_.reset();
        lastFrame_.clear();
        state_ = State::Closed;
        cameraIndex_ = 0;
        return ce::TRUE;
    });
}

bool CameraDriver::StartRecordValid(const CameraStartParam& param) const {
    if (param.byStartMode < 1 || param.byStartMode > 6) return false;
    if (param.byDriverKind != KindOfStartMode(param.byStartMode)) return false;
    // Holds exactly when a preview comes without a callback or another kind comes with one. A
    // preview with a callback is refused, and so is a still or video run without one.
    if ((param.byDriverKind == kKindPreview) != (param.pfnCallback == nullptr)) return false;
    const bool sensorMode = std::any_of(std::begin(kSensorModes), std::end(kSensorModes), [&](const SensorMode& mode) {
        return mode.width == param.nSourceWidth && mode.height == param.nSourceHeight;
    });
    if (!sensorMode) return false;
    if (cameraIndex_ == 2 &&
        (param.nSourceWidth > kSecondCameraLargest.width || param.nSourceHeight > kSecondCameraLargest.height)) {
        return false;
    }
    // The edges are inclusive and must lie inside the frame: for 640 x 480 the right edge goes up
    // to 639 and the bottom up to 479. Left may equal right, which is a crop one pixel wide.
    return param.nCropLeft >= 0 && param.nCropLeft <= param.nCropRight && param.nCropRight < param.nSourceWidth &&
           param.nCropTop >= 0 && param.nCropTop <= param.nCropBottom && param.nCropBottom < param.nSourceHeight;
}

ce::BOOL CameraDriver::Begin(CameraStartParam* param) {
    ModuleCall call{"Camera_Begin"};
    if (param) {
        call.args = {param->byStartMode, param->byDriverKind};
        // Copied before Run, so that the log holds the record as it was at the call, ahead of any
        // delay.
        call.record = RecordBytes(param);
    } else {
        call.nullArgument = true;
    }
    return Run(std::move(call), nullptr, [&](ModuleCall&) {
        if (!param || state_ != State::Initialised || !StartRecordValid(*param)) return ce::FALSE;
        // The frame memory of the last still run is taken out before the run is destroyed and
        // handed to the next still run. If this run is of another kind, it waits in spareStill_.
        // Frames of the earlier run must not be relied on from here on.
        if (still_) spareStill_ = still_->TakeMemory();
        still_.reset();
        if (param->byDriverKind == kKindStill && param->byDisplay == 0) {
            FrameSize review, full;
            if (!StillRun::SizesOf(*param, review, full)) return ce::FALSE;
            std::shared_ptr<const SceneSource> scene = CurrentScene();
            still_ = std::make_unique<StillRun>(std::move(scene),
                                                reinterpret_cast<CameraStillCallback>(param->pfnCallback), review,
                                                full, stillPlan_, std::move(spareStill_));
            if (!still_->Start()) return ce::FALSE;
        }
        if (param->byDriverKind == kKindStill && param->byDisplay != 0) {
            FrameSize review, full;
            if (!StillRun::SizesOf(*param, review, full)) return ce::FALSE;
            StopBurst();
            burst_ = std::make_unique<BurstRun>(CurrentScene(), reinterpret_cast<CameraBurstCallback>(param->pfnCallback),
                                                full, burstPlan_);
            if (!burst_->Start()) return ce::FALSE;
        }
        // Without a record set beforehand, a video run starts no recording and at most shows the
        // preview.
        if (param->byDriverKind == kKindVideo && recordParams_) {
            std::shared_ptr<const SceneSource> scene = CurrentScene();
            recordRun_ = RecordRun::Start(*recordParams_, std::move(scene),
                                          reinterpret_cast<CameraRecordDataCallback>(param->pfnCallback),
                                          recordEvents_, recordFaults_);
            if (!recordRun_) return ce::FALSE;
        }
        // Set only after everything that can refuse has started, so a failed Begin leaves the
        // state Initialised and can be tried again.
        run_ = *param;
        state_ = State::Running;
        if (param->byDriverKind == kKindPreview) StartPreview(*param);
        // The screen goes on showing the scene while the run records, the field it records.
        if (param->byDriverKind == kKindVideo && param->byDisplay) StartPreview(RecordedField(*param, recordParams_));
        // A burst run shows the scene as it goes, the field of its frames.
        if (param->byDriverKind == kKindStill && param->byDisplay) {
            // Inclusive edges need the + 1: a crop from 100 to 739 is 640 pixels wide.
            StartPreview(WholeField(*param, param->nCropRight - param->nCropLeft + 1,
                                    param->nCropBottom - param->nCropTop + 1));
        }
        // The other modes leave the light as it is. End and Deinit don't touch it either, so it
        // stays on until FlashLight turns it off.
        if (param->byStartMode == 1 || param->byStartMode == 5) lightOn_ = true;
        return ce::TRUE;
    });
}

ce::BOOL CameraDriver::End() {
    return Run(ModuleCall{"Camera_End"}, nullptr, [&](ModuleCall&) {
        if (state_ != State::Running) return ce::FALSE;
        StopFocus();
        StopPreview();
        if (still_) still_->Stop();
        // The last burst frame stays, as the still frames do, until the next run.
        if (burst_) burst_->Stop();
        StopRecording();
        // The record parameters stay, so the next video run records with them again unless
        // SetRecordParams replaces them or Deinit drops them.
        run_.reset();
        state_ = State::Initialised;
        return ce::TRUE;
    });
}

ce::BOOL CameraDriver::GetProperty(ce::DWORD id, ce::DWORD* value) {
    ModuleCall call{"Camera_GetProperty", {id}};
    call.nullArgument = !value;
    return Run(std::move(call), nullptr, [&](ModuleCall& logged) {
        if (!value || state_ == State::Closed) return ce::FALSE;
        const std::optional<ce::DWORD> stored = properties_.Get(id);
        if (!stored) return ce::FALSE;
        *value = *stored;
        // Filled in only on success, so a failed read is logged without a value.
        logged.out = *stored;
        return ce::TRUE;
    });
}

ce::BOOL CameraDriver::SetProperty(ce::DWORD id, ce::DWORD* value) {
    ModuleCall call{"Camera_SetProperty", {id}};
    if (value) {
        call.args.push_back(*value);
    } else {
        call.nullArgument = true;
    }
    return Run(std::move(call), nullptr, [&](ModuleCall&) {
        if (!value || state_ == State::Closed || !properties_.Set(id, *value)) return ce::FALSE;
        // The running preview gets the new mirror and zoom through these members; StartPreview
        // reads the stored properties only when a preview begins.
        if (id == CAMERA_PROPERTY_MIRROR_ID) mirrored_ = *value == kMirrorLeftRight;
        if (id == CAMERA_PROPERTY_ZOOM_ID) zoomStep_ = *value;
        if (id == CAMERA_PROPERTY_FOCUS_ID) {
            // A start takes the report of the one before back; so do a stop and a reset.
            StopFocus();
            // A touch cell starts the focus on that part of the picture.
            const bool touch = *value > 2 && (*value & 0xFF) == 0xFF;
            if (*value == kFocusStart || touch) {
                // The low byte 0xFF marks a touch and the bits above it number the cell, 16 to a
                // row. For 0x25FF the cell is 0x25 = 37, so column 5 and row 2. A plain start has
                // no cell and stores -1 for both.
                const ce::DWORD cell = touch ? *value >> 8 : 0;
                focusColumn_ = touch ? static_cast<ce::LONG>(cell % 16) : -1;
                focusRow_ = touch ? static_cast<ce::LONG>(cell / 16) : -1;
                ++focusStarts_;
                focus_ = std::make_unique<FocusRun>(focusPlan_);
                if (!focus_->Start()) focus_.reset();
            }
        }
        return ce::TRUE;
    });
}

ce::BOOL CameraDriver::SetRecordParams(RecordParam* param) {
    ModuleCall call{"Camera_SetRecordParams"};
    if (param) {
        call.args = {param->dwFlags, param->dwWidth, param->dwHeight};
        call.record = RecordBytes(param);
    } else {
        call.nullArgument = true;
    }
    return Run(std::move(call), nullptr, [&](ModuleCall&) {
        // Refused while a run is going, because StopRecording relies on recordParams_ and
        // lastFrame_ when the run ends.
        if (!param || state_ != State::Initialised) return ce::FALSE;
        if (param->dwSize != RECORD_PARAM_SIZE || param->dwMagic != RECORD_PARAM_MAGIC) return ce::FALSE;
        if (param->dwWidth == 0 || param->dwHeight == 0 || !param->pdwFrameSize) return ce::FALSE;
        // A 4:2:0 frame of the preview, at most of the largest sensor frame.
        const ce::DWORD frameBytes = *param->pdwFrameSize;
        // Divisibility by 3 makes the split into two thirds and one third below exact. The upper
        // limit is 7558272 bytes, and checking it first keeps a stray size from causing a huge
        // allocation.
        if (frameBytes == 0 || frameBytes % 3 != 0 || frameBytes > 2592u * 1944u * 3u / 2u) return ce::FALSE;
        // Black until frames flow: Y 0 (full range) in the first two thirds, chroma 128 after it.
        lastFrame_.assign(frameBytes, 128);
        // For a frame of 320 x 240 the size is 115200: the first 76800 bytes become 0 and the last
        // 38400 stay 128.
        std::fill_n(lastFrame_.begin(), frameBytes / 3 * 2, ce::BYTE{0});
        // The caller gets a pointer into memory the driver owns. It holds until the next accepted
        // SetRecordParams or Deinit. It is set before the record is copied, so that recordParams_
        // carries it too.
        param->pLastFrame = lastFrame_.data();
        recordParams_ = *param;
        return ce::TRUE;
    });
}

ce::BOOL CameraDriver::SetStillImgParams(void* param) {
    ModuleCall call{"Camera_SetStillImgParams"};
    // Goes through Run all the same, so the call is logged and can be given a prepared answer.
    call.nullArgument = !param;
    // The program never sets still parameters; there is nothing to take.
    return Run(std::move(call), nullptr, [](ModuleCall&) { return ce::FALSE; });
}

ce::BOOL CameraDriver::EncodeJPEG(JpegEncodeParam* param) {
    ModuleCall call{"Camera_EncodeJPEG"};
    if (param) {
        call.args = {param->dwFlags, static_cast<ce::DWORD>(param->nOutputWidth),
                     static_cast<ce::DWORD>(param->nOutputHeight), param->dwQuality};
        call.record = RecordBytes(param);
    } else {
        call.nullArgument = true;
    }
    return Run(std::move(call), nullptr, [&](ModuleCall&) {
        // The state isn't checked, so photos can be encoded with the camera closed. A record
        // refused here gets nothing written back.
        if (!param || param->dwSize != JPEG_ENCODE_PARAM_SIZE || !param->pdwJpegSize) return ce::FALSE;
        // Into the memory of the last photo, the EXIF segment after the start of image.
        const std::span<const ce::BYTE> encoded = encoder_.Encode(*param);
        jpeg_.clear();
        if (!encoded.empty()) {
            ce::SYSTEMTIME now{};
            ce::GetLocalTime(&now);
            // A photo the program marks as located carries the receiver's last place, as the
            // maker's encoder reads it from the GPS driver itself.
            std::optional<GPS_POSITION> located;
            ce::Device* device = ce::Device::CurrentOrNull();
            if (device && exifInfo_ && exifInfo_->dwGpsPosition) {
                const GPS_POSITION last = GpsReceiver::Of(*device).PositionNow(0xFFFFFFFF);
                constexpr ce::DWORD kPlace = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
                // Both bits have to be set; a position with only a latitude counts as none.
                if ((last.dwValidFields & kPlace) == kPlace) located = last;
            }
            JoinAfterStartOfImage(encoded,
                                  DriverExifSegment(exifInfo_ ? &*exifInfo_ : nullptr, now,
                                                    static_cast<ce::DWORD>(param->nOutputWidth),
                                                    static_cast<ce::DWORD>(param->nOutputHeight),
                                                    located ? &*located : nullptr),
                                  jpeg_);
        }
        // The caller receives driver memory that the next encoding overwrites, so it must copy the
        // photo before then. When encoding fails, it gets null and a size of 0 along with FALSE.
        param->pJpeg = jpeg_.empty() ? nullptr : jpeg_.data();
        *param->pdwJpegSize = static_cast<ce::DWORD>(jpeg_.size());
        return jpeg_.empty() ? ce::FALSE : ce::TRUE;
    });
}

ce::BOOL CameraDriver::JpegExifInfo(ExifInfoParam* param) {
    ModuleCall call{"Camera_JPEG_EXIF_INFO"};
    if (param) {
        call.args = {param->dwFlashFired, param->dwGpsPosition, param->dwLargePicture};
        call.record = RecordBytes(param);
    } else {
        call.nullArgument = true;
    }
    return Run(std::move(call), nullptr, [&](ModuleCall&) {
        if (!param || param->dwSize != EXIF_INFO_PARAM_SIZE) return ce::FALSE;
        // Applies to every later photo until another call replaces it; neither End nor Deinit
        // clears it.
        exifInfo_ = *param;
        return ce::TRUE;
    });
}

ce::BOOL CameraDriver::FlashLight(ce::DWORD mode) {
    // The light answers whether the camera is open or not: the program turns it off after
    // closing the camera.
    return Run(ModuleCall{"Camera_FlashLight", {mode}}, nullptr, [&](ModuleCall&) {
        // Any other mode, 0 included, is refused and leaves the light as it was.
        if (mode != kFlashOn && mode != kFlashOff) return ce::FALSE;
        lightOn_ = mode == kFlashOn;
        return ce::TRUE;
    });
}

ce::ModuleImage CameraDriverImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    // Each through the type the program calls it by: a definition that differs does not compile.
    image.Export("Camera_Init", PFN_Camera_Init{&Camera_Init})
        .Export("Camera_Deinit", PFN_Camera_Deinit{&Camera_Deinit})
        .Export("Camera_Begin", PFN_Camera_Begin{&Camera_Begin})
        .Export("Camera_End", PFN_Camera_End{&Camera_End})
        .Export("Camera_GetProperty", PFN_Camera_GetProperty{&Camera_GetProperty})
        .Export("Camera_SetProperty", PFN_Camera_SetProperty{&Camera_SetProperty})
        .Export("Camera_SetRecordParams", PFN_Camera_SetRecordParams{&Camera_SetRecordParams})
        .Export("Camera_SetStillImgParams", PFN_Camera_SetStillImgParams{&Camera_SetStillImgParams})
        .Export("Camera_EncodeJPEG", PFN_Camera_EncodeJPEG{&Camera_EncodeJPEG})
        .Export("Camera_JPEG_EXIF_INFO", PFN_Camera_JPEG_EXIF_INFO{&Camera_JPEG_EXIF_INFO})
        .Export("Camera_FlashLight", PFN_Camera_FlashLight{&Camera_FlashLight});
    return image;
}

void BootCameraDriver(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name) {
    // The driver is attached before its module is registered, so a program that can load the
    // module finds a driver behind the exports.
    device.SetExtension(std::make_unique<CameraDriver>(settings));
    device.modules().Register(CameraDriverImage(name));
}

}  // namespace phone
