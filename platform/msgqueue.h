// Point-to-point message queues. A queue has read ends and write ends, each a handle of its
// own (CreateMsgQueue, OpenMsgQueue), each waitable: a read end is signalled while the queue
// holds a message or the queue is broken for it (every writer gone), a write end while the
// queue has room or every reader is gone. Messages keep their bytes and order.
//
// A queue is broken for a reader when it has had a writer and has none left (and for a writer
// likewise) unless it was made with MSGQUEUE_ALLOW_BROKEN. A closed end's handle is gone: a
// wait on it fails like a wait on any invalid handle.
#pragma once

#include "platform/types.h"

namespace ce {

struct MSGQUEUEOPTIONS {
    DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS)
    DWORD dwFlags;        // MSGQUEUE_NOPRECOMMIT, MSGQUEUE_ALLOW_BROKEN
    DWORD dwMaxMessages;  // 0: no limit
    DWORD cbMaxMessage;   // bytes a message may hold; must not be 0
    BOOL bReadAccess;     // the handle is a read end, else a write end
};
static_assert(sizeof(MSGQUEUEOPTIONS) == 20);

struct MSGQUEUEINFO {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxMessages;
    DWORD cbMaxMessage;
    DWORD dwCurrentMessages;
    DWORD dwMaxQueueMessages;  // the most messages it has held at once
    WORD wNumReaders;
    WORD wNumWriters;
};
static_assert(sizeof(MSGQUEUEINFO) == 28);

inline constexpr DWORD MSGQUEUE_NOPRECOMMIT = 0x00000001;
inline constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 0x00000002;
// Message flag: an alert; read like any other message, with the flag.
inline constexpr DWORD MSGQUEUE_MSGALERT = 0x00000001;

inline constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr DWORD ERROR_TIMEOUT = 1460;

// A name opens the queue of that name when it exists (the last error is then
// ERROR_ALREADY_EXISTS; its limits stay those it was made with). Queue names are a namespace
// of their own. Null with ERROR_INVALID_PARAMETER for missing options, a wrong dwSize or a
// cbMaxMessage of 0.
HANDLE CreateMsgQueue(const WCHAR* name, MSGQUEUEOPTIONS* options);
// Another end of the queue behind `queue`; the source process is accepted and not used.
HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE queue, MSGQUEUEOPTIONS* options);
// Takes the oldest message. Waits up to `timeout` ms (INFINITE: no limit) for one; ERROR_TIMEOUT
// when none came, ERROR_PIPE_NOT_CONNECTED when the queue is empty and broken, and
// ERROR_INSUFFICIENT_BUFFER (the message stays, *bytesRead its size) when the buffer is too
// small. ERROR_ACCESS_DENIED on a write end.
BOOL ReadMsgQueue(HANDLE queue, void* buffer, DWORD bufferSize, DWORD* bytesRead, DWORD timeout, DWORD* flags);
// Waits up to `timeout` ms for room. ERROR_INSUFFICIENT_BUFFER for a message above the queue's
// cbMaxMessage, ERROR_PIPE_NOT_CONNECTED when broken, ERROR_TIMEOUT when no room came,
// ERROR_ACCESS_DENIED on a read end.
BOOL WriteMsgQueue(HANDLE queue, const void* data, DWORD size, DWORD timeout, DWORD flags);
BOOL GetMsgQueueInfo(HANDLE queue, MSGQUEUEINFO* info);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not a queue end.
BOOL CloseMsgQueue(HANDLE queue);

}  // namespace ce
