// The driver's MP4, 3GP and 3G2 recordings: the scene's frames encoded (MPEG-4 Part 2, or H.263
// in 3GP at an H.263 picture size) with an optional AAC tone, muxed by libavformat into an
// output that only hands on what it is given: every write of the muxer, with the file offset it
// was written at, goes to the sink as one block, so the header patches of the trailer come as
// blocks written in place, as the muxer really writes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace phone {

enum class StreamContainer { Mp4, ThreeGp, ThreeG2 };

class StreamMuxer {
public:
    using BlockSink = std::function<void(const std::uint8_t* data, std::uint32_t length, std::uint64_t offset)>;

    struct Settings {
        StreamContainer container = StreamContainer::Mp4;
        int width = 0;
        int height = 0;
        int frameRate = 15;
        int bitRate = 384000;
        bool sound = false;
    };

    static constexpr int kSoundRate = 8000;

    // Writes the container's header; throws std::runtime_error when a codec or the container
    // refuses the settings.
    StreamMuxer(const Settings& settings, BlockSink sink);
    // The same muxing into a plain file through libavformat's own file output: what a
    // recording of the blocks must equal byte for byte. Throws also when the file cannot be made.
    StreamMuxer(const Settings& settings, const std::string& file);
    ~StreamMuxer();
    StreamMuxer(const StreamMuxer&) = delete;
    StreamMuxer& operator=(const StreamMuxer&) = delete;

    // The frame of slot `slot` (its time is slot / frame rate), RGB565 rows top-down, with the
    // sound up to the slot's end; what the muxer wrote for it goes to the sink before this returns.
    void AddFrame(const std::vector<ce::WORD>& rgb565, std::int64_t slot);
    // Drains the encoders and writes the trailer; later frames are refused (std::logic_error).
    void Finish();

    const char* videoCodecName() const;

private:
    void Open();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace phone
