// The upload agent, `Brisquel.dll`: it queues photo and video files for upload to an outside
// service and uploads them by itself, one at a time, reporting each change to the callback of
// its agent object (device/exports/upload_agent_api.h):
//   int CreateBrisquel(IBrisquel** agent)    makes an agent object into *agent
//   int ReleaseBrisquel(IBrisquel** agent)   releases it and clears *agent
// Its queue is the device's: every agent object sees the same tasks. On the simulated phone the
// uploads advance when the host script or a test steps them; the callback then runs on the
// stepping thread (a task added through the agent reports PENDING on the adding thread).
//
// For tests and scripts: Queue (`upload add PATH`) queues a file as another program would,
// Step (`upload step`) advances the uploads, Report sends any status; calls() records every
// call and answers overrides (an override of "CreateBrisquel" leaves *agent null);
// RegisterWithoutExport and RegisterMissingModule (device/module_variants.h) take an export or
// the library away.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/call_recorder.h"
#include "device/device_ini.h"
#include "device/exports/upload_agent_api.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kUploadAgentName = u"Brisquel.dll";

struct UploadTask {
    ce::DWORD number = 0;
    std::u16string path;
    bool video = false;
    bool uploading = false;
};

class UploadAgent {
public:
    UploadAgent();
    ~UploadAgent();
    UploadAgent(const UploadAgent&) = delete;
    UploadAgent& operator=(const UploadAgent&) = delete;

    CallRecorder& calls() { return calls_; }
    // The queue, the task being uploaded first.
    std::vector<UploadTask> Tasks() const;
    // Agent objects made and not released.
    int LiveAgents() const;
    bool HasCallback() const;

    // A file queued as another program queues it; false for a path that is no file.
    bool Queue(const std::u16string& path, bool video);
    // The first task starts uploading (UPLOADING), or the one being uploaded is done
    // (UPLOADED) and leaves the queue; false when nothing is queued.
    bool Step();
    // The status as the agent's own report.
    void Report(ce::DWORD status);

    // The exports' and the agent object's bodies, recorded.
    int Create(IBrisquel** agent);
    int Release(IBrisquel** agent);
    int Add(const ce::WCHAR* path, ce::DWORD flag, bool video);
    int TaskCount(ce::DWORD* count);
    int Remove(const ce::WCHAR* path);
    int TaskStatus(ce::DWORD* status);
    int Cancel();
    void SetCallback(IBrisquelCallback* callback);

    class Object;

private:
    // A task added and its number; the queue's lock is held.
    ce::DWORD AddTask(const std::u16string& path, bool video);
    void Notify(ce::DWORD task, ce::DWORD status);

    CallRecorder calls_;
    mutable std::mutex mutex_;
    std::vector<UploadTask> tasks_;
    std::vector<std::unique_ptr<Object>> objects_;
    ce::DWORD nextTask_ = 1;
    // Held while the callback runs, so that replacing it waits for a call under way.
    mutable std::recursive_mutex callbackMutex_;
    IBrisquelCallback* callback_ = nullptr;
};

ce::ModuleImage UploadAgentImage(const ce::WCHAR* name);
// The library's line of the boot table.
void BootUploadAgent(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
