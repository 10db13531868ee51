/*
 * Writes one Motion JPEG AVI file with optional PCM sound, laid out as header, chunks, index. Open
 * checks the parameters and writes a header that lacks only its counts and sizes. The add methods
 * just format chunks in a batch's memory; both write methods then meet in WriteBatch, which cuts
 * the batch at the limits, notes the chunks in an in-memory index and appends the bytes. Closing
 * writes the index behind the chunks, then returns to the start to rewrite the header. Batches
 * must be written one at a time, since they share the file position, the index and the totals.
 */
#include "recording/avi_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/sound.h"
#include "recording/phone_memory.h"

namespace {

constexpr ce::DWORD kRandomAccess = 0x10000000;  // a hint the file system takes and ignores

// Byte by byte, so the result is little-endian and the address needs no alignment: 0x10010 becomes
// 10 00 01 00.
void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
void PutCode(std::uint8_t* at, const char (&code)[5]) { std::memcpy(at, code, 4); }

std::uint32_t Clamp32(std::uint64_t value) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFF)); }

// Appends to the header image.
class HeaderBuilder {
public:
    explicit HeaderBuilder(std::uint8_t* image) : image_(image) {}
    std::uint32_t at() const { return at_; }
    void Code(const char (&code)[5]) {
        PutCode(image_ + at_, code);
        at_ += 4;
    }
    void U32(std::uint32_t value) {
        Put32(image_ + at_, value);
        at_ += 4;
    }
    void U16(std::uint16_t value) {
        Put16(image_ + at_, value);
        at_ += 2;
    }
    // Zero bytes (the image is cleared): placeholders filled at Close.
    std::uint32_t Skip(std::uint32_t bytes) {
        const std::uint32_t start = at_;
        at_ += bytes;
        return start;
    }

private:
    std::uint8_t* image_;
    std::uint32_t at_ = 0;
};

}  // namespace

// A block of index entries; the first keeps room for the "idx1" code and size in front of its
// entries, so that they go out in one write.
struct CAviWriter::IndexBlock {
    IndexBlock* next = nullptr;
    std::uint8_t bytes[8 + 16 * kIndexBlockEntries];
    std::uint8_t* entries() { return bytes + 8; }
};

CAviWriter::~CAviWriter() { Abort(); }

bool CAviWriter::IsTypeSupported(std::uint16_t type, std::uint16_t) const { return type == AVREC_WRITER_AVI; }

// The cancelling close leaves out index and final header and keeps the file on the disk; deleting
// it is up to the caller.
void CAviWriter::Abort() {
    if (open_) Close(true);
    CMediaWriter::Abort();
}

// Works from the pixel count and never goes above half of it: 320 x 240 gives 76800 / 3 = 25600,
// while 176 x 144 would give 16896 but is cut to 12672.
std::uint32_t CAviWriter::GetMaxVideoChunk() const {
    const std::uint32_t width = params_.width;
    const std::uint64_t pixels = std::uint64_t{width} * params_.height;
    const std::uint64_t cap = pixels / 2;
    std::uint64_t chunk = cap;
    switch (width) {
    case 240: case 288: case 320: case 352: chunk = pixels / 3; break;
    case 120: case 144: case 160: case 176: chunk = pixels * 2 / 3; break;
    case 96: case 128: chunk = pixels; break;
    default: break;
    }
    return Clamp32(std::min(chunk, cap));
}

// The size the file will have with its index: each entry takes 16 bytes and the index head 8, so
// 10 entries add 168. WriteBatch uses it to leave room for the index, Finish for the RIFF size.
std::uint64_t CAviWriter::GetFileSize() const { return bytesWritten_ + 16 * std::uint64_t{indexEntries_} + 8; }

int CAviWriter::Open(const ce::WCHAR* path, const AVRecorderParams* params) {
    if (int result = CMediaWriter::Open(path, params); result != AVREC_OK) return result;
    const auto fail = [this](int result) {
        Abort();
        return result;
    };
    if (!params_.videoEnabled) return fail(AVREC_E_BADARG);
    if (!IsVideoSizeSupported(params_.width, params_.height) || params_.frameRate < 1 || params_.frameRate > 30 ||
        params_.format != AVREC_FMT_MJPEG) {
        return fail(AVREC_E_VIDEOPARAM);
    }
    frameBufferSize_ = videoChunkCap_ = Clamp32(std::uint64_t{params_.width} * params_.height / 2);
    if (params_.audioEnabled) {
        const ce::WAVEFORMATEX format = ce::PcmFormat(params_.sampleRate, params_.bitsPerSample, params_.channels);
        ce::HWAVEIN probe = nullptr;
        // Opens the wave input only to learn whether it takes this format, and closes it at once
        // so that the device is free for the capture itself.
        if (ce::waveInOpen(&probe, ce::WAVE_MAPPER, &format, 0, 0, ce::CALLBACK_NULL) != ce::MMSYSERR_NOERROR) {
            return fail(AVREC_E_AUDIOFORMAT);
        }
        ce::waveInClose(probe);
        audioBufferMs_ = 200;
        // A fifth of a second of sound, rounded up to whole 4-byte units: 11025 bytes a second
        // give 2205, then 2208. A full buffer therefore needs no padding in its chunk.
        audioBufferBytes_ = (format.nAvgBytesPerSec / 5 + 3) / 4 * 4;
    }
    sizeLimit_ = std::min(sizeLimit_, kMaxFileSize);
    path_ = path;
    if (int result = CreateFileAndHeader(); result != AVREC_OK) return fail(result);
    return AVREC_OK;
}

void CAviWriter::BuildHeader() {
    header_.fill(0);
    const bool audio = params_.audioEnabled != 0;
    HeaderBuilder out(header_.data());
    out.Code("RIFF");
    riffSizeAt_ = out.Skip(4);
    out.Code("AVI ");
    out.Code("LIST");
    // The list sizes follow from the fixed blocks below: 4 for hdrl, 64 for avih with its head and
    // 124 for the video stream list make 192; the sound stream list adds 100. A field added or
    // dropped below must change them too.
    out.U32(audio ? 292 : 192);
    out.Code("hdrl");
    out.Code("avih");
    out.U32(56);
    avihAt_ = out.Skip(56);

    out.Code("LIST");
    out.U32(116);
    out.Code("strl");
    out.Code("strh");
    out.U32(56);
    videoStrhAt_ = out.Skip(56);
    out.Code("strf");
    out.U32(40);
    out.U32(40);
    out.U32(params_.width);
    out.U32(params_.height);
    out.U16(1);
    out.U16(24);
    out.Code("MJPG");
    out.U32(Clamp32(std::uint64_t{params_.width} * params_.height * 3));
    out.Skip(16);

    if (audio) {
        const ce::WAVEFORMATEX format = ce::PcmFormat(params_.sampleRate, params_.bitsPerSample, params_.channels);
        out.Code("LIST");
        out.U32(92);
        out.Code("strl");
        out.Code("strh");
        out.U32(56);
        audioStrhAt_ = out.Skip(56);
        out.Code("strf");
        out.U32(16);
        out.U16(ce::WAVE_FORMAT_PCM);
        out.U16(format.nChannels);
        out.U32(format.nSamplesPerSec);
        out.U32(format.nAvgBytesPerSec);
        out.U16(format.nBlockAlign);
        out.U16(format.wBitsPerSample);
    }

    // The movi list starts on a 16-byte boundary.
    const std::uint32_t r = out.at() % 16;
    if (r != 0) {
        // The filler has an 8-byte head of its own. Without sound 212 bytes precede it: r is 4,
        // the filler 4, and the list starts at 224. With sound it is 312: r is 8, the filler 16,
        // and the start is 336.
        const std::uint32_t junk = r < 8 ? 8 - r : 24 - r;
        out.Code("JUNK");
        out.U32(junk);
        out.Skip(junk);
    }
    out.Code("LIST");
    moviSizeAt_ = out.Skip(4);
    out.Code("movi");
    headerLength_ = out.at();
}

// Runs with zero counts when the file is made and again with the final ones in Finish, so each
// block is cleared first. The RIFF and movi sizes are not set here but in Finish.
void CAviWriter::FillHeader() {
    const bool audio = params_.audioEnabled != 0;
    const std::uint32_t usPerFrame = 1000000 / frameRate_;
    std::uint8_t* h = header_.data();

    std::uint8_t* avih = h + avihAt_;
    std::memset(avih, 0, 56);
    Put32(avih + 0, usPerFrame);
    Put32(avih + 4, usPerFrame * 2);
    Put32(avih + 12, 0x10010);
    Put32(avih + 16, chunksWritten_);
    Put32(avih + 24, audio ? 2 : 1);
    Put32(avih + 28, std::max(maxAudioPayload_, maxVideoPayload_));
    Put32(avih + 32, params_.width);
    Put32(avih + 36, params_.height);

    std::uint8_t* vids = h + videoStrhAt_;
    std::memset(vids, 0, 56);
    PutCode(vids + 0, "vids");
    PutCode(vids + 4, "mjpg");
    Put32(vids + 20, usPerFrame);
    Put32(vids + 24, 1000000);
    Put32(vids + 32, chunksWritten_);
    Put32(vids + 36, maxVideoPayload_);
    Put32(vids + 40, 10000);
    Put16(vids + 52, static_cast<std::uint16_t>(params_.width));
    Put16(vids + 54, static_cast<std::uint16_t>(params_.height));

    if (audio) {
        const ce::WAVEFORMATEX format = ce::PcmFormat(params_.sampleRate, params_.bitsPerSample, params_.channels);
        std::uint8_t* auds = h + audioStrhAt_;
        std::memset(auds, 0, 56);
        PutCode(auds + 0, "auds");
        // One PCM block a sample: the rate counts blocks, and so do the length and sample size.
        Put32(auds + 20, 1);
        Put32(auds + 24, format.nSamplesPerSec);
        // Whole blocks, not bytes: 32000 bytes of 2-byte blocks count 16000. The lower bound of 1
        // rules out a division by zero.
        Put32(auds + 32, Clamp32(audioPayload_ / std::max<ce::WORD>(1, format.nBlockAlign)));
        Put32(auds + 36, maxAudioPayload_);
        Put32(auds + 40, 10000);
        Put32(auds + 44, format.nBlockAlign);
    }
}

// A short write, as on a full card, counts as a failure and is not retried; part of the data may
// then be in the file.
bool CAviWriter::WriteAll(const void* data, std::uint32_t length) {
    ce::DWORD written = 0;
    return ce::WriteFile(file_, data, length, &written, nullptr) && written == length;
}

int CAviWriter::CreateFileAndHeader() {
    file_ = ce::CreateFile(path_.c_str(), ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                           ce::FILE_ATTRIBUTE_NORMAL | kRandomAccess, nullptr);
    if (file_ == ce::INVALID_HANDLE_VALUE) return AVREC_E_CREATEFILE;
    // Index offsets count from the movi code, which is 4 bytes long, so the first chunk lies at 4;
    // the list size includes the code as well.
    moviOffset_ = 4;
    moviSize_ = 4;
    indexEntries_ = 0;
    maxAudioPayload_ = maxVideoPayload_ = 0;
    audioPayload_ = 0;
    chunksWritten_ = 0;
    BuildHeader();
    // The stream headers are whole from the start, their counts 0 and the sizes 0 ("to the
    // end"), so that a file that cannot be finished (its card taken out) is still read as
    // far as it was written.
    FillHeader();
    if (!WriteAll(header_.data(), headerLength_)) {
        // Nothing of a recording is in it: the file goes.
        ce::CloseHandle(file_);
        file_ = ce::INVALID_HANDLE_VALUE;
        ce::DeleteFile(path_.c_str());
        return AVREC_E_WRITE;
    }
    bytesWritten_ = headerLength_;
    return AVREC_OK;
}

int CAviWriter::Close(bool cancel) { return Finish(cancel); }

// The index goes first, because the file position is still behind the last chunk; only then does
// it move back for the header. If the index fails, the header keeps the zero counts of the start.
// A second call finds no file and returns at once.
int CAviWriter::Finish(bool cancel) {
    if (file_ == ce::INVALID_HANDLE_VALUE) return AVREC_OK;
    int result = AVREC_OK;
    if (!cancel) {
        result = WriteIndex();
        if (result == AVREC_OK) {
            if (ce::SetFilePointer(file_, 0, nullptr, ce::FILE_BEGIN) == ce::INVALID_SET_FILE_POINTER) {
                result = AVREC_E_SEEK;
            } else {
                FillHeader();
                // Leaves out the 8 bytes of code and size in front. It needs the entry count, so
                // the index may be freed only afterwards.
                Put32(header_.data() + riffSizeAt_, Clamp32(GetFileSize() - 8));
                Put32(header_.data() + moviSizeAt_, Clamp32(moviSize_));
                if (!WriteAll(header_.data(), headerLength_)) result = AVREC_E_WRITE;
            }
        }
    }
    if (!ce::CloseHandle(file_) && result == AVREC_OK && !cancel) result = AVREC_E_WRITE;
    file_ = ce::INVALID_HANDLE_VALUE;
    riffSizeAt_ = avihAt_ = videoStrhAt_ = audioStrhAt_ = moviSizeAt_ = 0;
    moviOffset_ = moviSize_ = 4;
    FreeIndex();
    return result;
}

// --- chunks ---

int CAviWriter::AddVideo(const std::uint8_t* data, std::uint32_t length, std::uint32_t time, MediaBatch* batch) {
    if (!data || length == 0 || !batch) return AVREC_E_BADARG;
    // Fills the chunk to a multiple of 4: a frame of 1001 bytes gets 3, so with its 8-byte head it
    // takes 1012. The length in the head leaves the padding out.
    const std::uint32_t pad = (4 - length % 4) % 4;
    std::uint64_t copies = 1;
    std::uint32_t added = chunksAdded_.load();
    std::uint64_t next = nextVideoTime_.load();
    if (next + frameInterval_ < time) {
        // Late: the frame stands in for the ones that did not come.
        const std::uint64_t expected = std::uint64_t{frameRate_} * time / 1000;
        // At 10 frames a second with 5 chunks added and 500 due next, a frame at 900 gives
        // expected 9 and 5 copies, which fill 500 to 900 and leave 1000 as the next time.
        if (expected > added) copies = expected - added + 1;
    }
    int answer = AVREC_OK;
    // A batch that fills up by count ends the copies early. chunksAdded_ holds only what went in,
    // so a later late frame can make up for the rest.
    for (std::uint64_t copy = 0; copy < copies && batch->count < batch->capacity; ++copy) {
        if (std::uint64_t{batch->bytesUsed} + pad + length + 8 > batch->dataCapacity) {
            // Lowering the capacity marks the batch as full although slots are left. The caller
            // hands it over and adds the frame again, and the copies are then worked out afresh.
            batch->capacity = batch->count;
            answer = AVREC_BATCH_FULL;
            break;
        }
        std::uint8_t* out = batch->data + batch->bytesUsed;
        PutCode(out, "00dc");
        Put32(out + 4, length);
        std::memcpy(out + 8, data, length);
        std::memset(out + 8 + length, 0, pad);
        batch->sizes[batch->count] = length + 8 + pad;
        batch->times[batch->count] = Clamp32(next);
        batch->flags[batch->count] = 0;
        ++batch->count;
        batch->bytesUsed += length + 8 + pad;
        if (copy > 0) ++repeated_;
        next += frameInterval_;
        ++added;
        chunksAdded_.store(added);
        nextVideoTime_.store(next);
    }
    // Taken from the count instead of the sum, so that rounding does not build up: with an
    // interval of 66, 15 frames at 15 a second add up to 990, but the next is due at 1000.
    nextVideoTime_.store(1000 * std::uint64_t{added} / frameRate_);
    return answer;
}

int CAviWriter::AddAudio(const std::uint8_t* data, std::uint32_t length, std::uint32_t time, MediaBatch* batch) {
    if (!data || length == 0 || !batch) return AVREC_E_BADARG;
    length = std::min(length, audioBufferBytes_);
    const std::uint32_t pad = (4 - length % 4) % 4;
    // The engine hands a full batch over before it adds again; this only keeps the data area.
    if (batch->count >= batch->capacity || std::uint64_t{batch->bytesUsed} + pad + length + 8 > batch->dataCapacity) {
        return AVREC_E_BADARG;
    }
    std::uint8_t* out = batch->data + batch->bytesUsed;
    PutCode(out, "01wb");
    Put32(out + 4, length);
    std::memcpy(out + 8, data, length);
    std::memset(out + 8 + length, 0, pad);
    batch->sizes[batch->count] = length + 8 + pad;
    batch->times[batch->count] = time;
    batch->flags[batch->count] = 0;
    ++batch->count;
    batch->bytesUsed += length + 8 + pad;
    audioTime_ += audioBufferMs_;
    return AVREC_OK;
}

int CAviWriter::WriteVideoBatch(MediaBatch* batch) { return WriteBatch(batch, false); }

int CAviWriter::WriteAudioBatch(MediaBatch* batch) { return WriteBatch(batch, true); }

int CAviWriter::WriteBatch(MediaBatch* batch, bool audio) {
    if (!batch || batch->count == 0 || batch->bytesUsed == 0) return AVREC_E_BADARG;
    const bool ended = audio ? audioEnded_ : videoEnded_;
    const bool otherEnded = audio ? videoEnded_ : audioEnded_;
    // A stream that has ended drops its batches without an error; the limit is reported once the
    // other has ended too.
    if (ended) return otherEnded ? AVREC_LIMIT_REACHED : AVREC_OK;

    // The last chunks go while the batch would pass a limit; what the file is to hold counts
    // the index entries each kept chunk adds.
    const std::uint64_t finalSize = GetFileSize();
    bool trimmed = false;
    while (batch->count > 0) {
        const std::uint32_t last = batch->count - 1;
        const std::uint64_t time = batch->times[last];
        const std::uint64_t size = finalSize + batch->bytesUsed + 16 * std::uint64_t{batch->count};
        // Sound may reach the limits exactly, video must stay below them. With frameLimit_ 100 and
        // 95 chunks written, a batch of 8 loses four: 95 + 4 is the first sum under 100.
        const bool keep = audio ? time <= timeLimit_ && size <= sizeLimit_
                                : std::uint64_t{chunksWritten_} + batch->count < frameLimit_ && time < timeLimit_ &&
                                      size < sizeLimit_;
        if (keep) break;
        batch->bytesUsed -= batch->sizes[last];
        --batch->count;
        trimmed = true;
        audioEnded_ = videoEnded_ = true;
    }
    if (batch->count > 0) {
        // Indexed before it is written: if memory for the index runs out, no chunk gets into the
        // file without an entry.
        if (int result = AppendIndex(audio, batch->count, batch->sizes); result != AVREC_OK) {
            videoEnded_ = true;
            return result;
        }
        if (!WriteAll(batch->data, batch->bytesUsed)) {
            videoEnded_ = true;
            return AVREC_E_WRITE;
        }
        bytesWritten_ += batch->bytesUsed;
        moviSize_ += batch->bytesUsed;
        std::uint32_t largest = 0;
        for (std::uint32_t i = 0; i < batch->count; ++i) largest = std::max(largest, batch->sizes[i] - 8);
        if (audio) {
            maxAudioPayload_ = std::max(maxAudioPayload_, largest);
            audioPayload_ += batch->bytesUsed - 8 * std::uint64_t{batch->count};
        } else {
            maxVideoPayload_ = std::max(maxVideoPayload_, largest);
            chunksWritten_ += batch->count;
        }
    }
    if (!trimmed) return AVREC_OK;
    return (audio ? videoEnded_ : audioEnded_) ? AVREC_LIMIT_REACHED : AVREC_OK;
}

// --- index ---

int CAviWriter::AddIndexBlock() {
    void* memory = PhoneAlloc(sizeof(IndexBlock));
    if (!memory) return AVREC_E_NOMEM;
    // Built in memory from PhoneAlloc, so it must be taken down with its destructor and PhoneFree,
    // not with delete.
    auto* block = new (memory) IndexBlock;
    if (lastIndex_) {
        lastIndex_->next = block;
    } else {
        firstIndex_ = block;
    }
    lastIndex_ = block;
    return AVREC_OK;
}

int CAviWriter::AppendIndex(bool audio, std::uint32_t count, const std::uint32_t* sizes) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // True for the first entry and whenever the last block is full, so that lastIndex_ has
        // room below.
        if (indexEntries_ % kIndexBlockEntries == 0) {
            if (int result = AddIndexBlock(); result != AVREC_OK) return result;
        }
        std::uint8_t* entry = lastIndex_->entries() + 16 * (indexEntries_ % kIndexBlockEntries);
        PutCode(entry, audio ? "01wb" : "00dc");
        Put32(entry + 4, kIndexFlags);
        // With a first chunk of 1012 bytes the offsets run 4, 1016, so chunks must be indexed in
        // the order in which they lie in the file.
        Put32(entry + 8, Clamp32(moviOffset_));
        Put32(entry + 12, sizes[i] - 8);
        moviOffset_ += sizes[i];
        ++indexEntries_;
    }
    return AVREC_OK;
}

int CAviWriter::WriteIndex() {
    if (indexEntries_ == 0) return AVREC_OK;
    PutCode(firstIndex_->bytes, "idx1");
    Put32(firstIndex_->bytes + 4, 16 * indexEntries_);
    std::uint32_t left = indexEntries_;
    bool first = true;
    for (IndexBlock* block = firstIndex_; block && left > 0; block = block->next) {
        // The last block may be partly filled; what lies behind its entries was never set and must
        // not go out.
        const std::uint32_t entries = std::min(left, kIndexBlockEntries);
        const bool ok = first ? WriteAll(block->bytes, 8 + 16 * entries) : WriteAll(block->entries(), 16 * entries);
        if (!ok) return AVREC_E_WRITE;
        left -= entries;
        first = false;
    }
    return AVREC_OK;
}

void CAviWriter::FreeIndex() {
    for (IndexBlock* block = firstIndex_; block;) {
        IndexBlock* next = block->next;
        block->~IndexBlock();
        PhoneFree(block);
        block = next;
    }
    firstIndex_ = lastIndex_ = nullptr;
    // At 0 the next AppendIndex makes a new block instead of using the cleared pointer.
    indexEntries_ = 0;
}
