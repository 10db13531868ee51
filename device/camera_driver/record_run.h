// One recording run of the driver: after Camera_SetRecordParams and Camera_Begin in the video
// kind, a driver thread calls the recording callback at the record's frame rate on the phone's
// clock with what the record asks for. AVI: one motion-JPEG frame of the scene at the record
// size a call (mjpeg_frame.h), the value being the frame's time in ms since the start. MP4, 3GP
// and 3G2: the container's blocks as the muxer writes them (stream_muxer.h), the value being
// the block's file offset; the last blocks (the trailer and the patches written in place) come
// when the run stops. A block's buffer holds at least 8 bytes, so its header words can be read
// even for a shorter block; its length is the block's own.
//
// Frame slots are fixed on the clock (slot n at n * 1000 / rate ms): a slot the thread missed
// (a slow callback, a late frame) is skipped and counted as dropped, so frame times stay true.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "device/camera_driver/driver_records.h"
#include "device/camera_driver/mjpeg_frame.h"
#include "device/camera_driver/scene_source.h"
#include "device/camera_driver/stream_muxer.h"
#include "platform/types.h"

namespace phone {

// What a test makes go wrong in the recording runs; read by the run's thread as it goes.
struct RecordFaults {
    std::atomic<ce::DWORD> callbackDelayMs{0};  // every callback holds the driver thread this much longer
    std::atomic<ce::DWORD> framesToDrop{0};     // the next frames the sensor loses
    std::atomic<ce::DWORD> lateFrameMs{0};      // the next frame comes this much late
};

struct RecordStats {
    ce::DWORD frames = 0;         // frames made and delivered
    ce::DWORD droppedFrames = 0;  // slots without a frame
    ce::DWORD callbacks = 0;      // recording data callbacks
    std::uint64_t bytes = 0;      // bytes of all blocks delivered
    ce::DWORD events = 0;         // event callbacks
};

class RecordRun {
public:
    enum class Format { Avi, Mp4, ThreeGp, ThreeG2 };
    // The format a record's flags ask for; 3G2 is told from MP4 by its sound flag, so a 3G2
    // record without sound is made as MP4.
    static Format FormatOf(const RecordParam& params);
    static bool SoundOf(const RecordParam& params) { return !(params.dwFlags & 0x80); }

    // Starts the thread; null when the record cannot be honoured (a size the codec refuses, no
    // rate, no callback).
    static std::unique_ptr<RecordRun> Start(const RecordParam& params, std::shared_ptr<const SceneSource> scene,
                                            CameraRecordDataCallback data, CameraRecordEventCallback events,
                                            RecordFaults& faults);
    // Stops as Stop does.
    ~RecordRun();
    // The pixels of the last frame made (RGB565 at the record's size); after Stop only.
    const std::vector<ce::WORD>& lastPixels() const { return pixels_; }
    RecordRun(const RecordRun&) = delete;
    RecordRun& operator=(const RecordRun&) = delete;

    // The thread finishes the container (its last blocks delivered), then ends; joined here.
    void Stop();
    // The event goes to the event callback on the run's thread, before the next frame; false
    // without an event callback.
    bool RaiseEvent(ce::DWORD type, ce::DWORD value);
    RecordStats stats() const;

private:
    RecordRun(const RecordParam& params, std::shared_ptr<const SceneSource> scene, CameraRecordDataCallback data,
              CameraRecordEventCallback events, RecordFaults& faults);
    static ce::DWORD ThreadMain(void* self);
    void Loop();
    // Waits until the tick, handing on events meanwhile; false when the run is stopped.
    bool WaitUntil(ce::DWORD tick);
    void DeliverEvents();
    void MakeFrame(std::int64_t slot, ce::DWORD slotMs);
    void Deliver(const std::uint8_t* data, std::uint32_t length, ce::DWORD value);

    RecordParam params_;
    Format format_;
    std::shared_ptr<const SceneSource> scene_;
    CameraRecordDataCallback data_;
    CameraRecordEventCallback events_;
    RecordFaults& faults_;
    ce::DWORD rate_;
    std::unique_ptr<StreamMuxer> muxer_;
    std::unique_ptr<MjpegFrameEncoder> jpeg_;

    ce::HANDLE thread_ = nullptr;
    ce::HANDLE stop_ = nullptr;  // manual reset
    ce::HANDLE wake_ = nullptr;  // auto reset: an event is queued

    std::mutex eventMutex_;
    std::deque<std::pair<ce::DWORD, ce::DWORD>> pendingEvents_;

    std::atomic<ce::DWORD> frames_{0}, dropped_{0}, callbacks_{0}, eventsDelivered_{0};
    std::atomic<std::uint64_t> bytes_{0};

    // The thread's, but for the header blocks written before it starts.
    bool onThread_ = false;
    std::vector<std::pair<std::vector<std::uint8_t>, ce::DWORD>> header_;
    std::vector<ce::WORD> pixels_;
    std::vector<std::uint8_t> block_;
};

}  // namespace phone
