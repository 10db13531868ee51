/*
 * Implements message queues on the kernel service: first-in, first-out lists of byte messages,
 * with separate handles for reading and writing. The ends of a queue share one MsgQueueCore, which
 * the name table refers to only weakly. A read or write takes the kernel lock, resolves its handle
 * to a QueueEnd, moves the message inside a WaitUntil() predicate and then calls Notify() so that
 * the other side can go on. The counts of readers and writers decide when a queue is broken, which
 * ends a wait with an error. The functions at the end let the platform write without a handle and
 * without waiting for room.
 */
#include "platform/msgqueue.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/kernel_service.h"
#include "platform/kernel/msgqueue_service.h"
#include "platform/power.h"
#include "platform/power/power_service.h"

namespace ce {

namespace detail {

// Kept under the kernel lock.
struct MsgQueueCore {
    struct Message {
        std::vector<BYTE> bytes;
        DWORD flags;
    };

    std::u16string name;
    DWORD options = 0;
    // 0 means no limit.
    DWORD maxMessages = 0;
    DWORD maxMessageSize = 0;
    std::deque<Message> messages;
    DWORD readers = 0;
    // Includes writers added by AddPlatformWriter(), which have no handle.
    DWORD writers = 0;
    // Once set, these two stay set: a queue whose first reader or writer is still to come is not
    // broken, while one whose last has gone is.
    bool hadReader = false;
    bool hadWriter = false;
    // The longest the queue has been; reads do not lower it.
    DWORD mostMessages = 0;

    bool AllowBroken() const { return (options & MSGQUEUE_ALLOW_BROKEN) != 0; }
    bool BrokenForReader() const { return !AllowBroken() && hadWriter && writers == 0; }
    bool BrokenForWriter() const { return !AllowBroken() && hadReader && readers == 0; }
    bool Full() const { return maxMessages != 0 && messages.size() >= maxMessages; }

    void AddEnd(bool read) {
        if (read) {
            ++readers;
            hadReader = true;
        } else {
            ++writers;
            hadWriter = true;
        }
    }
    // Copies the bytes, so the caller's buffer is free again on return. Size and room are not
    // checked here; callers do that first.
    void Push(std::span<const BYTE> message, DWORD flags) {
        messages.push_back(Message{std::vector<BYTE>(message.begin(), message.end()), flags});
        mostMessages = std::max<DWORD>(mostMessages, static_cast<DWORD>(messages.size()));
    }
};

}  // namespace detail

namespace {

using detail::MsgQueueCore;

// One handle's side of a queue, for reading or for writing throughout its life. NewEnd() adds it
// to the core's count and OnHandleClosed() takes it off.
class QueueEnd : public KernelObject {
public:
    QueueEnd(std::shared_ptr<MsgQueueCore> core, bool read) : core(std::move(core)), read(read) {}

    bool IsSignalled(DWORD) const override {
        // A broken queue counts as signalled, so that a waiting thread wakes and learns of the
        // break from its next read or write.
        return read ? !core->messages.empty() || core->BrokenForReader() : !core->Full() || core->BrokenForWriter();
    }

    bool OnHandleClosed() override {
        Kernel& kernel = Device::Current().kernel();
        auto lock = kernel.Lock();
        DWORD& ends = read ? core->readers : core->writers;
        if (ends > 0) --ends;
        // The other side may be waiting to learn that the queue broke.
        kernel.Notify(lock);
        return true;
    }

    const std::shared_ptr<MsgQueueCore> core;
    const bool read;
};

// Null, with the last error set, for a handle that is not open and for one to another kind of
// object.
std::shared_ptr<QueueEnd> EndOf(Kernel& kernel, std::unique_lock<std::mutex>& lock, HANDLE handle) {
    auto end = std::dynamic_pointer_cast<QueueEnd>(kernel.Resolve(lock, handle));
    if (!end) SetLastError(ERROR_INVALID_HANDLE);
    return end;
}

HANDLE NewEnd(Kernel& kernel, std::unique_lock<std::mutex>& lock, const std::shared_ptr<MsgQueueCore>& core,
              bool read) {
    core->AddEnd(read);
    HANDLE handle = kernel.AddHandle(lock, std::make_shared<QueueEnd>(core, read));
    kernel.Notify(lock);
    return handle;
}

bool ValidOptions(const MSGQUEUEOPTIONS* options) {
    // The size must match exactly here, whereas GetMsgQueueInfo() also accepts a larger structure.
    if (!options || options->dwSize != sizeof(MSGQUEUEOPTIONS)) return detail::Fail(ERROR_INVALID_PARAMETER, false);
    return true;
}

}  // namespace

HANDLE CreateMsgQueue(const WCHAR* name, MSGQUEUEOPTIONS* options) {
    if (!ValidOptions(options)) return nullptr;
    const bool read = options->bReadAccess != FALSE;
    Device& device = Device::Current();
    Kernel& kernel = device.kernel();
    auto lock = kernel.Lock();
    auto& names = device.power().queueNames().names;
    if (name && name[0]) {
        auto it = names.find(name);
        if (it != names.end()) {
            // The weak reference can outlast its queue; a dead entry is erased and the name used
            // anew.
            if (auto existing = it->second.lock()) {
                // Only bReadAccess matters for an existing queue, which keeps the flags and limits
                // it was created with.
                HANDLE handle = NewEnd(kernel, lock, existing, read);
                SetLastError(ERROR_ALREADY_EXISTS);
                return handle;
            }
            names.erase(it);
        }
    }
    // Checked only now, because the size limit plays no part in joining an existing queue.
    if (options->cbMaxMessage == 0) return detail::Fail(ERROR_INVALID_PARAMETER, nullptr);
    auto core = std::make_shared<MsgQueueCore>();
    core->options = options->dwFlags;
    core->maxMessages = options->dwMaxMessages;
    core->maxMessageSize = options->cbMaxMessage;
    if (name && name[0]) {
        core->name = name;
        names[core->name] = core;
    }
    HANDLE handle = NewEnd(kernel, lock, core, read);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE OpenMsgQueue(HANDLE, HANDLE queue, MSGQUEUEOPTIONS* options) {
    if (!ValidOptions(options)) return nullptr;
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    auto end = EndOf(kernel, lock, queue);
    if (!end) return nullptr;
    // Shares the core of the given end, whichever side that is, so a reader can be opened from a
    // writer's handle and the other way round.
    return NewEnd(kernel, lock, end->core, options->bReadAccess != FALSE);
}

BOOL ReadMsgQueue(HANDLE queue, void* buffer, DWORD bufferSize, DWORD* bytesRead, DWORD timeout, DWORD* flags) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    auto end = EndOf(kernel, lock, queue);
    if (!end) return FALSE;
    if (!end->read) return detail::Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!buffer && bufferSize > 0) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    // `end` keeps the core alive during the wait, even if another thread closes the handle.
    MsgQueueCore& core = *end->core;
    DWORD error = ERROR_SUCCESS;
    // The message is taken inside the predicate: between a notifier's check and this thread
    // running again, another reader could take it.
    const std::function<bool()> ready = [&] {
        // Tested before the break, so a reader still gets what a departed writer left behind.
        if (!core.messages.empty()) {
            const auto& message = core.messages.front();
            const DWORD size = static_cast<DWORD>(message.bytes.size());
            if (bytesRead) *bytesRead = size;
            // The message stays queued and *bytesRead tells the size needed: with 100 bytes
            // waiting and a buffer of 64 the call fails and reports 100, and a second call with
            // 100 bytes can fetch it.
            if (size > bufferSize) {
                error = ERROR_INSUFFICIENT_BUFFER;
                return true;
            }
            if (size > 0) std::memcpy(buffer, message.bytes.data(), size);
            if (flags) *flags = message.flags;
            core.messages.pop_front();
            return true;
        }
        if (core.BrokenForReader()) {
            error = ERROR_PIPE_NOT_CONNECTED;
            return true;
        }
        return false;
    };
    if (!kernel.WaitUntil(lock, ready, kernel.clock().DeadlineAfter(timeout))) {
        return detail::Fail(ERROR_TIMEOUT, FALSE);
    }
    // The predicate only notes the error, because it may run on another thread and the last error
    // belongs to this one.
    if (error != ERROR_SUCCESS) return detail::Fail(error, FALSE);
    // A message taken makes room for a waiting writer. This cannot move into the predicate, which
    // must not call Notify().
    kernel.Notify(lock);
    return TRUE;
}

BOOL WriteMsgQueue(HANDLE queue, const void* data, DWORD size, DWORD timeout, DWORD flags) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    auto end = EndOf(kernel, lock, queue);
    if (!end) return FALSE;
    if (end->read) return detail::Fail(ERROR_ACCESS_DENIED, FALSE);
    MsgQueueCore& core = *end->core;
    // Refused before the wait, since no amount of waiting would make the message fit.
    if (size > core.maxMessageSize) return detail::Fail(ERROR_INSUFFICIENT_BUFFER, FALSE);
    if (!data && size > 0) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    const auto* bytes = static_cast<const BYTE*>(data);
    DWORD error = ERROR_SUCCESS;
    const std::function<bool()> ready = [&] {
        // Tested before Full(), so that a writer on a full queue whose readers have all gone fails
        // instead of waiting for room that nobody will make.
        if (core.BrokenForWriter()) {
            error = ERROR_PIPE_NOT_CONNECTED;
            return true;
        }
        if (core.Full()) return false;
        // May run on the notifying thread; `bytes` is still valid then, because the writer is
        // blocked in this call.
        core.Push(std::span<const BYTE>(bytes, size), flags);
        return true;
    };
    if (!kernel.WaitUntil(lock, ready, kernel.clock().DeadlineAfter(timeout))) {
        return detail::Fail(ERROR_TIMEOUT, FALSE);
    }
    if (error != ERROR_SUCCESS) return detail::Fail(error, FALSE);
    kernel.Notify(lock);
    return TRUE;
}

BOOL GetMsgQueueInfo(HANDLE queue, MSGQUEUEINFO* info) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    auto end = EndOf(kernel, lock, queue);
    if (!end) return FALSE;
    if (!info || info->dwSize < sizeof(MSGQUEUEINFO)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    const MsgQueueCore& core = *end->core;
    info->dwFlags = core.options;
    info->dwMaxMessages = core.maxMessages;
    info->cbMaxMessage = core.maxMessageSize;
    info->dwCurrentMessages = static_cast<DWORD>(core.messages.size());
    info->dwMaxQueueMessages = core.mostMessages;
    info->wNumReaders = static_cast<WORD>(core.readers);
    info->wNumWriters = static_cast<WORD>(core.writers);
    return TRUE;
}

BOOL CloseMsgQueue(HANDLE queue) {
    {
        Kernel& kernel = Device::Current().kernel();
        auto lock = kernel.Lock();
        // Keeps this call from closing a handle of another kind. The block ends before
        // CloseHandle(), which takes the same lock.
        if (!EndOf(kernel, lock, queue)) return FALSE;
    }
    return CloseHandle(queue);
}

namespace detail {

// Accepts either kind of end. The caller gets the core itself and so can keep the queue alive
// without a handle.
std::shared_ptr<MsgQueueCore> QueueOfHandle(HANDLE queue) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    auto end = EndOf(kernel, lock, queue);
    return end ? end->core : nullptr;
}

// Counts as an open writer, so readers do not find the queue broken while it stays. Each call
// needs its own RemovePlatformWriter().
void AddPlatformWriter(const std::shared_ptr<MsgQueueCore>& queue) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    queue->AddEnd(false);
    kernel.Notify(lock);
}

void RemovePlatformWriter(const std::shared_ptr<MsgQueueCore>& queue) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    if (queue->writers > 0) --queue->writers;
    // If that was the last writer the queue may now be broken, which waiting readers must learn.
    kernel.Notify(lock);
}

// Does not wait: a message that is too large, or a queue that is full or broken, gives false with
// nothing queued and no last error set here.
bool WritePlatformMessage(const std::shared_ptr<MsgQueueCore>& queue, std::span<const BYTE> message, DWORD flags) {
    Kernel& kernel = Device::Current().kernel();
    auto lock = kernel.Lock();
    if (message.size() > queue->maxMessageSize || queue->Full() || queue->BrokenForWriter()) return false;
    queue->Push(message, flags);
    kernel.Notify(lock);
    return true;
}

}  // namespace detail

}  // namespace ce
