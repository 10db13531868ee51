// The upload agent, Brisquel.dll, loaded by name as the camera loads it: its agent object
// queues files and uploads them one at a time, reporting each change to its callback.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/exports/upload_agent_api.h"
#include "device/upload_agent.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "tests/support/device_fixture.h"

namespace phone {
namespace {

constexpr char16_t kPhoto[] = u"\\My Documents\\a.jpg";
constexpr char16_t kVideo[] = u"\\My Documents\\b.mp4";

class Reports final : public IBrisquelCallback {
public:
    void OnStatus(ce::DWORD task, ce::DWORD status) override { seen.emplace_back(task, status); }
    std::vector<std::pair<ce::DWORD, ce::DWORD>> seen;
};

class UploadAgentModuleTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        BootPhone();
        ce::CreateDirectory(u"\\My Documents", nullptr);
        for (const char16_t* path : {kPhoto, kVideo}) {
            const ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
            ce::CloseHandle(file);
        }
        library_ = ce::LoadLibrary(kUploadAgentName);
        ASSERT_NE(library_, nullptr);
        create_ = ce::FromFarProc<PFN_CreateBrisquel>(ce::GetProcAddress(library_, u"CreateBrisquel"));
        release_ = ce::FromFarProc<PFN_ReleaseBrisquel>(ce::GetProcAddress(library_, u"ReleaseBrisquel"));
        ASSERT_TRUE(create_ && release_);
        ASSERT_EQ(create_(&agent_), 0);
        ASSERT_NE(agent_, nullptr);
        agent_->SetCallback(&reports_);
    }
    void TearDown() override {
        if (agent_) release_(&agent_);
        ce::FreeLibrary(library_);
        DeviceTest::TearDown();
    }
    ce::DWORD Status() {
        ce::DWORD status = 99;
        EXPECT_EQ(agent_->GetTaskStatus(&status), 0);
        return status;
    }
    ce::DWORD Count() {
        ce::DWORD count = 99;
        EXPECT_EQ(agent_->GetTaskCount(&count), 0);
        return count;
    }
    UploadAgent& holder() { return device().Extension<UploadAgent>(); }

    ce::HMODULE library_ = nullptr;
    PFN_CreateBrisquel create_ = nullptr;
    PFN_ReleaseBrisquel release_ = nullptr;
    IBrisquel* agent_ = nullptr;
    Reports reports_;
};

TEST_F(UploadAgentModuleTest, FilesAreQueuedAndUploadedOneAtATime) {
    using Seen = std::vector<std::pair<ce::DWORD, ce::DWORD>>;
    EXPECT_EQ(Status(), BRISQUEL_TASK_IDLE);
    EXPECT_EQ(agent_->AddUploadPhotoTasks(kPhoto, 1), 0);
    EXPECT_EQ(agent_->AddUploadVideoTasks(kVideo, 1), 0);
    EXPECT_EQ(agent_->AddUploadPhotoTasks(u"\\My Documents\\none.jpg", 1), -1) << "no such file";
    EXPECT_EQ(agent_->AddUploadPhotoTasks(nullptr, 1), -1);
    EXPECT_EQ(reports_.seen, (Seen{{1, BRISQUEL_STATUS_PENDING}, {2, BRISQUEL_STATUS_PENDING}}));
    EXPECT_EQ(Status(), BRISQUEL_TASK_WAITING);
    EXPECT_EQ(Count(), 2u);

    ASSERT_TRUE(holder().Step());
    EXPECT_EQ(Status(), BRISQUEL_TASK_UPLOADING);
    EXPECT_EQ(agent_->RemoveTask(kPhoto), -1) << "not while it is uploaded";
    ASSERT_TRUE(holder().Step());
    EXPECT_EQ(Status(), BRISQUEL_TASK_WAITING);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(agent_->RemoveTask(u"\\MY DOCUMENTS\\B.MP4"), 0) << "names without case";
    EXPECT_EQ(Count(), 0u);
    EXPECT_FALSE(holder().Step()) << "nothing queued";
    EXPECT_EQ(reports_.seen, (Seen{{1, BRISQUEL_STATUS_PENDING},
                                   {2, BRISQUEL_STATUS_PENDING},
                                   {1, BRISQUEL_STATUS_UPLOADING},
                                   {1, BRISQUEL_STATUS_UPLOADED}}));

    ASSERT_TRUE(holder().Queue(kPhoto, false));
    EXPECT_FALSE(holder().Queue(u"\\My Documents", false)) << "a folder is no file";
    EXPECT_EQ(agent_->CancelAll(), 0);
    EXPECT_EQ(Status(), BRISQUEL_TASK_IDLE);
}

TEST_F(UploadAgentModuleTest, ReleasingTheAgentTakesItsCallbackAlong) {
    EXPECT_EQ(holder().LiveAgents(), 1);
    EXPECT_TRUE(holder().HasCallback());
    EXPECT_EQ(release_(&agent_), 0);
    EXPECT_EQ(agent_, nullptr);
    EXPECT_EQ(release_(&agent_), -1) << "nothing to release";
    EXPECT_FALSE(holder().HasCallback());
    ASSERT_TRUE(holder().Queue(kPhoto, false));
    holder().Report(BRISQUEL_STATUS_UPLOADED);
    EXPECT_TRUE(reports_.seen.empty());

    holder().calls().SetOverride("CreateBrisquel", {});
    IBrisquel* none = nullptr;
    create_(&none);
    EXPECT_EQ(none, nullptr) << "the agent cannot be made";
}

}  // namespace
}  // namespace phone
