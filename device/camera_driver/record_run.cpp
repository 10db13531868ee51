#include "device/camera_driver/record_run.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace phone {

namespace {

constexpr ce::DWORD kFlagMp4 = 1;
constexpr ce::DWORD kFlag3gp = 2;
constexpr ce::DWORD kFlagAvi = 4;
constexpr ce::DWORD kFlagSound3g2 = 0x20;
constexpr ce::DWORD kMaxFrameRate = 60;
// So that a block's two header words can always be read.
constexpr std::size_t kBlockHeader = 8;

void LogFailure(const char* what, const std::exception& error) {
    ce::OutputDebugString(ce::Utf8ToWide(std::string("camera driver: ") + what + error.what() + "\n").c_str());
}

}  // namespace

RecordRun::Format RecordRun::FormatOf(const RecordParam& params) {
    if (params.dwFlags & kFlagAvi) return Format::Avi;
    if (params.dwFlags & kFlag3gp) return Format::ThreeGp;
    if ((params.dwFlags & kFlagMp4) && (params.dwFlags & kFlagSound3g2)) return Format::ThreeG2;
    return Format::Mp4;
}

RecordRun::RecordRun(const RecordParam& params, std::shared_ptr<const SceneSource> scene, CameraRecordDataCallback data,
                     CameraRecordEventCallback events, RecordFaults& faults)
    : params_(params),
      format_(FormatOf(params)),
      scene_(std::move(scene)),
      data_(data),
      events_(events),
      faults_(faults),
      rate_(params.dwFrameRate) {}

std::unique_ptr<RecordRun> RecordRun::Start(const RecordParam& params, std::shared_ptr<const SceneSource> scene,
                                            CameraRecordDataCallback data, CameraRecordEventCallback events,
                                            RecordFaults& faults) {
    if (!data || params.dwFrameRate == 0 || params.dwFrameRate > kMaxFrameRate) return nullptr;
    std::unique_ptr<RecordRun> run(new RecordRun(params, std::move(scene), data, events, faults));
    try {
        if (run->format_ == Format::Avi) {
            run->jpeg_ = std::make_unique<MjpegFrameEncoder>();
        } else {
            StreamMuxer::Settings settings;
            settings.container = run->format_ == Format::ThreeGp   ? StreamContainer::ThreeGp
                                 : run->format_ == Format::ThreeG2 ? StreamContainer::ThreeG2
                                                                   : StreamContainer::Mp4;
            settings.width = static_cast<int>(params.dwWidth);
            settings.height = static_cast<int>(params.dwHeight);
            settings.frameRate = static_cast<int>(params.dwFrameRate);
            settings.bitRate = static_cast<int>(std::clamp<ce::DWORD>(params.dwBitRate, 16000, 8000000));
            settings.sound = SoundOf(params);
            // The header's blocks, written here, wait for the thread: they are its first callbacks.
            run->muxer_ = std::make_unique<StreamMuxer>(
                settings, [r = run.get()](const std::uint8_t* block, std::uint32_t length, std::uint64_t offset) {
                    if (r->onThread_) {
                        r->Deliver(block, length, static_cast<ce::DWORD>(offset));
                    } else {
                        r->header_.emplace_back(std::vector<std::uint8_t>(block, block + length),
                                                static_cast<ce::DWORD>(offset));
                    }
                });
        }
    } catch (const std::exception& error) {
        LogFailure("the recording cannot start: ", error);
        return nullptr;
    }
    run->stop_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
    run->wake_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
    if (!run->stop_ || !run->wake_) return nullptr;
    run->thread_ = ce::CreateThread(nullptr, 0, &RecordRun::ThreadMain, run.get(), 0, nullptr);
    if (!run->thread_) return nullptr;
    return run;
}

RecordRun::~RecordRun() {
    Stop();
    if (stop_) ce::CloseHandle(stop_);
    if (wake_) ce::CloseHandle(wake_);
}

void RecordRun::Stop() {
    if (!thread_) return;
    ce::SetEvent(stop_);
    ce::WaitForSingleObject(thread_, ce::INFINITE);
    ce::CloseHandle(thread_);
    thread_ = nullptr;
}

bool RecordRun::RaiseEvent(ce::DWORD type, ce::DWORD value) {
    if (!events_) return false;
    {
        std::lock_guard lock(eventMutex_);
        pendingEvents_.emplace_back(type, value);
    }
    ce::SetEvent(wake_);
    return true;
}

RecordStats RecordRun::stats() const {
    return {frames_.load(), dropped_.load(), callbacks_.load(), bytes_.load(), eventsDelivered_.load()};
}

ce::DWORD RecordRun::ThreadMain(void* self) {
    auto* run = static_cast<RecordRun*>(self);
    try {
        run->Loop();
    } catch (const std::exception& error) {
        LogFailure("the recording stopped: ", error);
    }
    return 0;
}

bool RecordRun::WaitUntil(ce::DWORD tick) {
    const ce::HANDLE handles[] = {stop_, wake_};
    for (;;) {
        DeliverEvents();
        const ce::DWORD now = ce::GetTickCount();
        const auto left = static_cast<ce::LONG>(tick - now);
        const ce::DWORD woke = ce::WaitForMultipleObjects(2, handles, ce::FALSE, left > 0 ? static_cast<ce::DWORD>(left) : 0);
        if (woke == ce::WAIT_OBJECT_0) return false;
        if (woke == ce::WAIT_TIMEOUT) {
            DeliverEvents();
            return true;
        }
    }
}

void RecordRun::DeliverEvents() {
    for (;;) {
        std::pair<ce::DWORD, ce::DWORD> event;
        {
            std::lock_guard lock(eventMutex_);
            if (pendingEvents_.empty()) return;
            event = pendingEvents_.front();
            pendingEvents_.pop_front();
        }
        events_(event.first, event.second);
        ++eventsDelivered_;
    }
}

void RecordRun::Loop() {
    const ce::DWORD start = ce::GetTickCount();
    onThread_ = true;
    for (const auto& [block, offset] : header_) Deliver(block.data(), static_cast<std::uint32_t>(block.size()), offset);
    header_.clear();
    const auto slotMs = [&](std::int64_t slot) { return static_cast<ce::DWORD>(slot * 1000 / rate_); };
    std::int64_t slot = 0;
    while (WaitUntil(start + slotMs(slot))) {
        if (ce::DWORD drop = faults_.framesToDrop.load(); drop > 0 && faults_.framesToDrop.compare_exchange_strong(drop, drop - 1)) {
            ++dropped_;
        } else {
            const ce::DWORD late = faults_.lateFrameMs.exchange(0);
            if (late && !WaitUntil(ce::GetTickCount() + late)) break;
            MakeFrame(slot, slotMs(slot));
        }
        ++slot;
        // Slots that went by while this one was made have no frame.
        const ce::DWORD now = ce::GetTickCount() - start;
        while (slotMs(slot) < now) {
            ++slot;
            ++dropped_;
        }
    }
    DeliverEvents();
    if (muxer_) muxer_->Finish();
}

void RecordRun::MakeFrame(std::int64_t slot, ce::DWORD slotMs) {
    const auto width = static_cast<ce::LONG>(params_.dwWidth), height = static_cast<ce::LONG>(params_.dwHeight);
    SceneView view;
    view.sensorWidth = width;
    view.sensorHeight = height;
    view.crop = ce::RECT{0, 0, width, height};
    view.width = width;
    view.height = height;
    scene_->Render(ce::GetTickCount(), static_cast<ce::DWORD>(slot), view, pixels_);
    if (muxer_) {
        muxer_->AddFrame(pixels_, slot);
    } else {
        std::vector<std::uint8_t> frame;
        if (!jpeg_->Encode(pixels_, width, height, frame)) {
            ++dropped_;
            return;
        }
        Deliver(frame.data(), static_cast<std::uint32_t>(frame.size()), slotMs);
    }
    ++frames_;
}

void RecordRun::Deliver(const std::uint8_t* data, std::uint32_t length, ce::DWORD value) {
    block_.assign(std::max<std::size_t>(length, kBlockHeader), 0);
    std::memcpy(block_.data(), data, length);
    data_(block_.data(), length, value);
    ++callbacks_;
    bytes_ += length;
    if (const ce::DWORD delay = faults_.callbackDelayMs.load()) ce::Sleep(delay);
}

}  // namespace phone
