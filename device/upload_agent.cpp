#include "device/upload_agent.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace phone {

class UploadAgent::Object final : public IBrisquel {
public:
    explicit Object(UploadAgent& agent) : agent_(agent) {}
    int AddUploadPhotoTasks(const ce::WCHAR* path, ce::DWORD flag) override { return agent_.Add(path, flag, false); }
    int AddUploadVideoTasks(const ce::WCHAR* path, ce::DWORD flag) override { return agent_.Add(path, flag, true); }
    int GetTaskCount(ce::DWORD* count) override { return agent_.TaskCount(count); }
    int RemoveTask(const ce::WCHAR* path) override { return agent_.Remove(path); }
    int GetTaskStatus(ce::DWORD* status) override { return agent_.TaskStatus(status); }
    int CancelAll() override { return agent_.Cancel(); }
    void SetCallback(IBrisquelCallback* callback) override { agent_.SetCallback(callback); }

private:
    UploadAgent& agent_;
};

namespace {

UploadAgent* Agent() {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? &device->Extension<UploadAgent>() : nullptr;
}

int CreateBrisquel(IBrisquel** agent) {
    UploadAgent* holder = Agent();
    return holder ? holder->Create(agent) : -1;
}

int ReleaseBrisquel(IBrisquel** agent) {
    UploadAgent* holder = Agent();
    return holder ? holder->Release(agent) : -1;
}

bool IsFile(const std::u16string& path) {
    const ce::DWORD attributes = ce::GetFileAttributes(path.c_str());
    return attributes != ce::INVALID_FILE_ATTRIBUTES && !(attributes & ce::FILE_ATTRIBUTE_DIRECTORY);
}

// An override's answer in place of the body's.
template <class Body>
int Answer(CallRecorder& calls, ModuleCall call, Body body) {
    if (const auto override = calls.TakeOverride(call.exportName)) {
        call.overridden = true;
        call.result = override->result;
    } else {
        call.result = body(call);
    }
    const auto result = static_cast<int>(call.result);
    calls.Record(std::move(call));
    return result;
}

}  // namespace

UploadAgent::UploadAgent() = default;
UploadAgent::~UploadAgent() = default;

std::vector<UploadTask> UploadAgent::Tasks() const {
    std::lock_guard lock(mutex_);
    return tasks_;
}

int UploadAgent::LiveAgents() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(objects_.size());
}

bool UploadAgent::HasCallback() const {
    std::lock_guard lock(callbackMutex_);
    return callback_ != nullptr;
}

ce::DWORD UploadAgent::AddTask(const std::u16string& path, bool video) {
    tasks_.push_back(UploadTask{nextTask_, path, video, false});
    return nextTask_++;
}

bool UploadAgent::Queue(const std::u16string& path, bool video) {
    if (!IsFile(path)) return false;
    ce::DWORD task = 0;
    {
        std::lock_guard lock(mutex_);
        task = AddTask(path, video);
    }
    calls_.Record(ModuleCall{video ? "upload add video" : "upload add", {}, path});
    Notify(task, BRISQUEL_STATUS_PENDING);
    return true;
}

bool UploadAgent::Step() {
    ce::DWORD task = 0;
    ce::DWORD status = 0;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return false;
        UploadTask& first = tasks_.front();
        task = first.number;
        if (first.uploading) {
            tasks_.erase(tasks_.begin());
            status = BRISQUEL_STATUS_UPLOADED;
        } else {
            first.uploading = true;
            status = BRISQUEL_STATUS_UPLOADING;
        }
    }
    calls_.Record(ModuleCall{"upload step", {status}});
    Notify(task, status);
    return true;
}

void UploadAgent::Report(ce::DWORD status) {
    calls_.Record(ModuleCall{"upload report", {status}});
    Notify(0, status);
}

void UploadAgent::Notify(ce::DWORD task, ce::DWORD status) {
    std::lock_guard lock(callbackMutex_);
    if (callback_) callback_->OnStatus(task, status);
}

int UploadAgent::Create(IBrisquel** agent) {
    ModuleCall call{"CreateBrisquel"};
    call.nullArgument = !agent;
    if (const auto override = calls_.TakeOverride(call.exportName)) {
        // The agent cannot be made: *agent stays as it was.
        call.overridden = true;
        call.result = override->result;
        calls_.Record(std::move(call));
        return static_cast<int>(override->result);
    }
    if (!agent) {
        call.result = -1;
        calls_.Record(std::move(call));
        return -1;
    }
    {
        std::lock_guard lock(mutex_);
        objects_.push_back(std::make_unique<Object>(*this));
        *agent = objects_.back().get();
    }
    calls_.Record(std::move(call));
    return 0;
}

int UploadAgent::Release(IBrisquel** agent) {
    ModuleCall call{"ReleaseBrisquel"};
    call.nullArgument = !agent || !*agent;
    std::unique_ptr<Object> released;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(objects_.begin(), objects_.end(),
                                     [&](const auto& object) { return agent && object.get() == *agent; });
        if (it != objects_.end()) {
            released = std::move(*it);
            objects_.erase(it);
        }
    }
    call.result = released ? 0 : -1;
    if (released) {
        *agent = nullptr;
        // The last agent object takes its callback with it.
        if (LiveAgents() == 0) SetCallback(nullptr);
    }
    const int result = static_cast<int>(call.result);
    calls_.Record(std::move(call));
    return result;
}

int UploadAgent::Add(const ce::WCHAR* path, ce::DWORD flag, bool video) {
    ModuleCall call{video ? "AddUploadVideoTasks" : "AddUploadPhotoTasks", {flag}};
    if (path) {
        call.text = path;
    } else {
        call.nullArgument = true;
    }
    ce::DWORD task = 0;
    const int result = Answer(calls_, std::move(call), [&](const ModuleCall&) {
        if (!path || !IsFile(path)) return -1;
        std::lock_guard lock(mutex_);
        task = AddTask(path, video);
        return 0;
    });
    if (task) Notify(task, BRISQUEL_STATUS_PENDING);
    return result;
}

int UploadAgent::TaskCount(ce::DWORD* count) {
    ModuleCall call{"GetTaskCount"};
    call.nullArgument = !count;
    return Answer(calls_, std::move(call), [&](ModuleCall& made) {
        if (!count) return -1;
        std::lock_guard lock(mutex_);
        *count = static_cast<ce::DWORD>(tasks_.size());
        made.out = *count;
        return 0;
    });
}

int UploadAgent::Remove(const ce::WCHAR* path) {
    ModuleCall call{"RemoveTask"};
    if (path) {
        call.text = path;
    } else {
        call.nullArgument = true;
    }
    return Answer(calls_, std::move(call), [&](const ModuleCall&) {
        if (!path) return -1;
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const UploadTask& task) {
            return !task.uploading && ce::CompareNoCase(task.path, path) == 0;
        });
        if (it == tasks_.end()) return -1;
        tasks_.erase(it);
        return 0;
    });
}

int UploadAgent::TaskStatus(ce::DWORD* status) {
    ModuleCall call{"GetTaskStatus"};
    call.nullArgument = !status;
    return Answer(calls_, std::move(call), [&](ModuleCall& made) {
        if (!status) return -1;
        std::lock_guard lock(mutex_);
        *status = tasks_.empty()              ? BRISQUEL_TASK_IDLE
                  : tasks_.front().uploading ? BRISQUEL_TASK_UPLOADING
                                              : BRISQUEL_TASK_WAITING;
        made.out = *status;
        return 0;
    });
}

int UploadAgent::Cancel() {
    ModuleCall call{"CancelAll"};
    return Answer(calls_, std::move(call), [&](const ModuleCall&) {
        std::lock_guard lock(mutex_);
        tasks_.clear();
        return 0;
    });
}

void UploadAgent::SetCallback(IBrisquelCallback* callback) {
    calls_.Record(ModuleCall{"SetCallback", {}, std::nullopt, {}, callback == nullptr});
    std::lock_guard lock(callbackMutex_);
    callback_ = callback;
}

ce::ModuleImage UploadAgentImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    image.Export("CreateBrisquel", PFN_CreateBrisquel{&CreateBrisquel})
        .Export("ReleaseBrisquel", PFN_ReleaseBrisquel{&ReleaseBrisquel});
    return image;
}

void BootUploadAgent(ce::Device& device, const DeviceSettings&, const ce::WCHAR* name) {
    device.Extension<UploadAgent>();
    device.modules().Register(UploadAgentImage(name));
}

}  // namespace phone
