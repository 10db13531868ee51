// The audio driver as a stream device ("WAV1:"): the route controls programs send it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/kernel.h"
#include "platform/sound/sound_core.h"
#include "platform/sound/sound_service.h"

namespace ce {

namespace {

// Logs well-formed control requests in the shared SoundCore and answers them with zeroed output,
// or with the error last set through FailAudioControls. AudioControls hands back a copy of that
// log. Both the log and the error are touched under the kernel lock.
class AudioDriver : public StreamDriver {
public:
    explicit AudioDriver(std::weak_ptr<detail::SoundCore> core) : core_(std::move(core)) {}

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        // The reference is weak, so the driver may outlive the sound state; requests then fail
        // with ERROR_INVALID_HANDLE.
        auto core = core_.lock();
        if (!core) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if ((inSize > 0 && !in) || (outSize > 0 && !out)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        AudioControlRecord record{code, {}, outSize};
        if (inSize > 0) {
            const auto* bytes = static_cast<const BYTE*>(in);
            record.input.assign(bytes, bytes + inSize);
        }
        DWORD error = 0;
        {
            detail::SoundLock lock = core->kernel.Lock();
            // Logged before the error is looked at, so refused requests appear too.
            core->audioControls.push_back(std::move(record));
            error = core->audioControlError;
        }
        if (error != 0) {
            SetLastError(error);
            return FALSE;
        }
        if (outSize > 0) std::memset(out, 0, outSize);
        // Reports the full outSize, though the bytes are zeros; failed requests leave it
        // unwritten.
        if (returned) *returned = outSize;
        return TRUE;
    }

private:
    std::weak_ptr<detail::SoundCore> core_;
};

}  // namespace

std::shared_ptr<StreamDriver> Sound::AudioDriver() { return std::make_shared<ce::AudioDriver>(core_); }

std::vector<AudioControlRecord> Sound::AudioControls() const {
    detail::SoundLock lock = core_->kernel.Lock();
    return core_->audioControls;
}

void Sound::FailAudioControls(DWORD error) {
    detail::SoundLock lock = core_->kernel.Lock();
    // Not used up by a request: it applies until set again, and 0 restores success.
    core_->audioControlError = error;
}

}  // namespace ce
