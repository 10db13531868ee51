// The message queues' platform side: ends the platform itself keeps without a handle (the
// power manager's writers) and one phone's queue names. Everything here takes the kernel
// lock itself.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/msgqueue.h"

namespace ce {

namespace detail {

struct MsgQueueCore;

// The queue behind an end's handle; null (ERROR_INVALID_HANDLE) for anything else.
std::shared_ptr<MsgQueueCore> QueueOfHandle(HANDLE queue);
// A write end without a handle, counted as a writer until removed.
void AddPlatformWriter(const std::shared_ptr<MsgQueueCore>& queue);
void RemovePlatformWriter(const std::shared_ptr<MsgQueueCore>& queue);
// Writes without waiting; false when the queue is full, the message too large or no reader is
// left.
bool WritePlatformMessage(const std::shared_ptr<MsgQueueCore>& queue, std::span<const BYTE> message, DWORD flags);

// The names of one phone's queues; kept under the kernel lock.
struct MsgQueueNames {
    std::map<std::u16string, std::weak_ptr<MsgQueueCore>> names;
};

}  // namespace detail

}  // namespace ce
