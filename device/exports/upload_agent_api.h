// The upload agent, `Brisquel.dll`, as the camera and the agent both declare it: the agent
// object CreateBrisquel makes, the callback the agent reports to, and the two exports.
#pragma once

#include "platform/types.h"

// What the agent reports to: the status of a task (the first argument is the agent's own
// task number).
class IBrisquelCallback {
public:
    virtual void OnStatus(ce::DWORD task, ce::DWORD status) = 0;

protected:
    ~IBrisquelCallback() = default;
};

// The agent object; its slots in this order. Results: 0 done, negative on failure.
class IBrisquel {
public:
    // A photo or video file queued for upload (flag 1: as the user asked).
    virtual int AddUploadPhotoTasks(const ce::WCHAR* path, ce::DWORD flag) = 0;
    virtual int AddUploadVideoTasks(const ce::WCHAR* path, ce::DWORD flag) = 0;
    // The number of tasks queued or being uploaded.
    virtual int GetTaskCount(ce::DWORD* count) = 0;
    // A queued task of the file taken out of the queue.
    virtual int RemoveTask(const ce::WCHAR* path) = 0;
    // BRISQUEL_TASK_WAITING, BRISQUEL_TASK_UPLOADING or BRISQUEL_TASK_IDLE.
    virtual int GetTaskStatus(ce::DWORD* status) = 0;
    // Every queued task dropped; one being uploaded ends.
    virtual int CancelAll() = 0;
    // The callback for the statuses from now on; null for none. Once it returns, no call of
    // the callback it replaced runs or starts.
    virtual void SetCallback(IBrisquelCallback* callback) = 0;

protected:
    ~IBrisquel() = default;
};

// GetTaskStatus.
inline constexpr ce::DWORD BRISQUEL_TASK_IDLE = 0;
inline constexpr ce::DWORD BRISQUEL_TASK_WAITING = 1;
inline constexpr ce::DWORD BRISQUEL_TASK_UPLOADING = 2;
// The callback's statuses.
inline constexpr ce::DWORD BRISQUEL_STATUS_PENDING = 1;
inline constexpr ce::DWORD BRISQUEL_STATUS_UPLOADING = 2;
inline constexpr ce::DWORD BRISQUEL_STATUS_UPLOADED = 4;

// Makes the agent into *agent (null when it cannot); 0 done.
using PFN_CreateBrisquel = int (*)(IBrisquel** agent);
// Releases *agent and clears it.
using PFN_ReleaseBrisquel = int (*)(IBrisquel** agent);
