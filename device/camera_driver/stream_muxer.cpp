/*
 * Turns RGB565 frames, and optionally a generated sine tone, into an MP4, 3GP or 3G2 stream. Both
 * constructors give libavformat an output, then Open adds the streams and writes the header.
 * AddFrame converts a frame, encodes it, muxes the packets and brings the tone up to the frame's
 * end; Finish drains the encoders and writes the trailer. With a sink, the muxer's output reaches
 * it through the Write and Seek callbacks, which keep the file position in Impl.
 */
#include "device/camera_driver/stream_muxer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace phone {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int kSoundBitRate = 24000;
constexpr double kToneHz = 440.0;

// Negative is libav's failure range, so zero and positive results pass; avformat_write_header, for
// one, may return 1 on success.
void Check(int result, const char* what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

template <class T>
T* Made(T* value, const char* what) {
    if (!value) throw std::runtime_error(std::string("out of memory: ") + what);
    return value;
}

// The picture sizes H.263 can code.
bool H263Size(int width, int height) {
    constexpr int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    return std::any_of(std::begin(sizes), std::end(sizes),
                       [&](const int* s) { return s[0] == width && s[1] == height; });
}

const char* FormatName(StreamContainer container) {
    switch (container) {
        case StreamContainer::Mp4: return "mp4";
        case StreamContainer::ThreeGp: return "3gp";
        case StreamContainer::ThreeG2: return "3g2";
    }
    return "mp4";
}

}  // namespace

struct StreamMuxer::Impl {
    Settings settings;
    BlockSink sink;
    // The output as the muxer sees it: where it writes next and how long the file is.
    std::uint64_t position = 0;
    // Grows only when a write passes it, so going back to patch a header leaves the file length as
    // it was.
    std::uint64_t end = 0;

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    // Samples made so far, which is also the timestamp of the next sound frame, as the audio time
    // base is one sample.
    std::int64_t soundSamples = 0;
    // Written through libavformat's own file output rather than the sink.
    bool ownFile = false;
    bool headerWritten = false;
    bool finished = false;

    ~Impl() {
        if (headerWritten && !finished) {
            // A run torn down without Finish: the trailer is not written, so no block is lost
            // to a sink that may be gone; the muxer is only released.
            sink = nullptr;
        }
        // The frees accept null, which matters when a constructor throws half way: impl_ exists by
        // then and is destroyed with some members unset.
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        if (format) {
            if (ownFile) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        if (io) {
            // Freed through the context, as libavformat may have replaced the buffer it was given;
            // avio_context_free leaves the buffer alone.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    static int Write(void* opaque, std::uint8_t* data, int length) {
        auto* self = static_cast<Impl*>(opaque);
        if (length <= 0) return 0;
        // The sink gets the offset before it moves. Four bytes written at 40 of a 1000-byte file
        // go out with offset 40, then position is 44 and end stays 1000.
        if (self->sink) self->sink(data, static_cast<std::uint32_t>(length), self->position);
        self->position += static_cast<std::uint64_t>(length);
        self->end = std::max(self->end, self->position);
        return length;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<Impl*>(opaque);
        std::int64_t target = 0;
        // AVSEEK_FORCE is a hint that may be combined with the mode, so it is masked off before
        // the comparison.
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE: return static_cast<std::int64_t>(self->end);
            case SEEK_SET: target = offset; break;
            case SEEK_CUR: target = static_cast<std::int64_t>(self->position) + offset; break;
            case SEEK_END: target = static_cast<std::int64_t>(self->end) + offset; break;
            default: return AVERROR(EINVAL);
        }
        if (target < 0) return AVERROR(EINVAL);
        self->position = static_cast<std::uint64_t>(target);
        return target;
    }

    // Flags have to be set before avcodec_open2, and the parameters copied after it, because
    // opening fills in the extradata the container header stores.
    AVCodecContext* OpenEncoder(const AVCodec* codec, AVStream* stream, AVCodecContext* context) {
        if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        context->flags |= AV_CODEC_FLAG_BITEXACT;
        Check(avcodec_open2(context, codec, nullptr), "opening the encoder");
        Check(avcodec_parameters_from_context(stream->codecpar, context), "stream parameters");
        // A wish only: avformat_write_header may pick another time base, hence the rescaling in
        // Encode.
        stream->time_base = context->time_base;
        return context;
    }

    void OpenVideo() {
        // 3GP at 176 x 144 gets H.263; 3GP at 320 x 240, and MP4 or 3G2 at any size, get MPEG-4.
        const bool h263 = settings.container == StreamContainer::ThreeGp && H263Size(settings.width, settings.height);
        const AVCodec* codec = Made(avcodec_find_encoder(h263 ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4), "video codec");
        videoStream = Made(avformat_new_stream(format, nullptr), "video stream");
        video = Made(avcodec_alloc_context3(codec), "video encoder");
        video->width = settings.width;
        video->height = settings.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so AddFrame can use the slot as the timestamp.
        video->time_base = AVRational{1, settings.frameRate};
        video->framerate = AVRational{settings.frameRate, 1};
        video->bit_rate = settings.bitRate;
        video->gop_size = settings.frameRate;
        video->max_b_frames = 0;
        OpenEncoder(codec, videoStream, video);
        videoStream->avg_frame_rate = video->framerate;

        picture = Made(av_frame_alloc(), "picture");
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = settings.width;
        picture->height = settings.height;
        Check(av_frame_get_buffer(picture, 0), "picture buffer");
        scaler = Made(sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB565LE, settings.width,
                                     settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_BITEXACT, nullptr,
                                     nullptr, nullptr),
                      "scaler");
    }

    void OpenAudio() {
        const AVCodec* codec = Made(avcodec_find_encoder(AV_CODEC_ID_AAC), "sound codec");
        audioStream = Made(avformat_new_stream(format, nullptr), "sound stream");
        audio = Made(avcodec_alloc_context3(codec), "sound encoder");
        audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio->sample_rate = kSoundRate;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->bit_rate = kSoundBitRate;
        audio->time_base = AVRational{1, kSoundRate};
        OpenEncoder(codec, audioStream, audio);

        sound = Made(av_frame_alloc(), "sound frame");
        sound->format = audio->sample_fmt;
        sound->sample_rate = kSoundRate;
        // Known only once the encoder is open, so the frame is built after OpenEncoder; for AAC it
        // is usually 1024 samples.
        sound->nb_samples = audio->frame_size;
        Check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "sound layout");
        Check(av_frame_get_buffer(sound, 0), "sound buffer");
    }

    // Sends a frame (null drains) and muxes what comes out.
    void Encode(AVCodecContext* context, AVStream* stream, AVFrame* frame) {
        Check(avcodec_send_frame(context, frame), "encoding");
        for (;;) {
            const int received = avcodec_receive_packet(context, packet);
            // EAGAIN means the encoder wants another frame first, EOF that a drain is complete;
            // both end the loop normally.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            Check(received, "encoding");
            // From encoder ticks to the stream's: with 1/15 and 1/15360, timestamp 2 becomes 2048.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, so one packet serves every
            // round.
            Check(av_interleaved_write_frame(format, packet), "muxing");
        }
    }

    void SoundUntil(std::int64_t sampleEnd) {
        // Whole encoder frames only, the rest waits for a later call. At 15 frames a second and
        // 1024 samples, slot 0 ends at sample 533 and makes nothing; slot 1 ends at 1066 and makes
        // samples 0 to 1023.
        while (soundSamples + sound->nb_samples <= sampleEnd) {
            // The encoder may still hold the last buffer; this then gives the frame a fresh one
            // instead of changing data in use.
            Check(av_frame_make_writable(sound), "sound frame");
            auto* samples = reinterpret_cast<float*>(sound->data[0]);
            for (int i = 0; i < sound->nb_samples; ++i) {
                const double t = static_cast<double>(soundSamples + i) / kSoundRate;
                samples[i] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * kToneHz * t));
            }
            sound->pts = soundSamples;
            soundSamples += sound->nb_samples;
            Encode(audio, audioStream, sound);
        }
    }
};

namespace {

void CheckSettings(const StreamMuxer::Settings& settings) {
    // YUV 4:2:0 halves both sides for chroma, hence even sizes; the frame rate is a divisor in the
    // time base and in AddFrame.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2 ||
        settings.frameRate <= 0) {
        throw std::runtime_error("a stream recording needs an even picture size and a frame rate");
    }
}

}  // namespace

// The container and its streams on the output the constructor gave, then the header.
void StreamMuxer::Open() {
    Impl& m = *impl_;
    m.packet = Made(av_packet_alloc(), "packet");
    m.OpenVideo();
    if (m.settings.sound) m.OpenAudio();
    Check(avformat_write_header(m.format, nullptr), "container header");
    m.headerWritten = true;
    avio_flush(m.format->pb);
}

StreamMuxer::StreamMuxer(const Settings& settings, BlockSink sink) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.settings = settings;
    // The encoders' statistics would fill the phone's output.
    av_log_set_level(AV_LOG_ERROR);
    m.sink = std::move(sink);
    CheckSettings(settings);
    const AVOutputFormat* output = Made(av_guess_format(FormatName(settings.container), nullptr, nullptr), "container");
    Check(avformat_alloc_output_context2(&m.format, output, nullptr, nullptr), "container");
    m.format->flags |= AVFMT_FLAG_BITEXACT;
    auto* buffer = static_cast<unsigned char*>(Made(av_malloc(kIoBufferSize), "output buffer"));
    // The Impl address goes to the callbacks; it stays put because impl_ holds it on the heap. The
    // 1 makes the context writable, and no read callback is given.
    m.io = avio_alloc_context(buffer, kIoBufferSize, 1, &m, nullptr, &Impl::Write, &Impl::Seek);
    if (!m.io) {
        // No context owns the buffer yet, so the destructor could not free it.
        av_free(buffer);
        throw std::runtime_error("out of memory: output");
    }
    m.format->pb = m.io;
    m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    Open();
}

StreamMuxer::StreamMuxer(const Settings& settings, const std::string& file) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.settings = settings;
    av_log_set_level(AV_LOG_ERROR);
    CheckSettings(settings);
    const AVOutputFormat* output = Made(av_guess_format(FormatName(settings.container), nullptr, nullptr), "container");
    Check(avformat_alloc_output_context2(&m.format, output, nullptr, file.c_str()), "container");
    m.format->flags |= AVFMT_FLAG_BITEXACT;
    Check(avio_open(&m.format->pb, file.c_str(), AVIO_FLAG_WRITE), "opening the file");
    // Set after avio_open has succeeded, so the destructor closes the file only if it was opened.
    m.ownFile = true;
    Open();
}

StreamMuxer::~StreamMuxer() = default;

void StreamMuxer::AddFrame(const std::vector<ce::WORD>& rgb565, std::int64_t slot) {
    Impl& m = *impl_;
    if (m.finished) throw std::logic_error("the recording is finished");
    const auto pixels = static_cast<std::size_t>(m.settings.width) * static_cast<std::size_t>(m.settings.height);
    if (rgb565.size() < pixels) throw std::invalid_argument("a frame smaller than the recording");
    Check(av_frame_make_writable(m.picture), "picture");
    const std::uint8_t* source[] = {reinterpret_cast<const std::uint8_t*>(rgb565.data())};
    const int sourceStride[] = {m.settings.width * 2};
    sws_scale(m.scaler, source, sourceStride, 0, m.settings.height, m.picture->data, m.picture->linesize);
    m.picture->pts = slot;
    m.Encode(m.video, m.videoStream, m.picture);
    // Integer division rounds the slot's end down, and as it is computed from slot 0 each time the
    // rounding does not add up.
    if (m.audio) m.SoundUntil((slot + 1) * StreamMuxer::kSoundRate / m.settings.frameRate);
    // One frame's writes leave as they are made, not when the output buffer fills.
    avio_flush(m.format->pb);
}

void StreamMuxer::Finish() {
    Impl& m = *impl_;
    if (m.finished) return;
    // Set first, so a drain or trailer that throws is not tried again by a second call.
    m.finished = true;
    // The encoders' last packets must be muxed before the trailer, which closes the container.
    m.Encode(m.video, m.videoStream, nullptr);
    if (m.audio) m.Encode(m.audio, m.audioStream, nullptr);
    Check(av_write_trailer(m.format), "container trailer");
    avio_flush(m.format->pb);
    if (m.ownFile) Check(avio_closep(&m.format->pb), "closing the file");
}

const char* StreamMuxer::videoCodecName() const { return impl_->video->codec->name; }

}  // namespace phone
