// Saving a photo whole under a temporary name: what the card holds after a save that worked
// and after each way a save fails, and what the failure reports.
#include "capture/photo_file_write.h"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "tests/support/device_fixture.h"

namespace {

using CamGFunc::PhotoWriteResult;
using CamGFunc::PhotoWriteStep;
using ce::DWORD;

constexpr char16_t kCard[] = u"Storage Card";
constexpr char16_t kPhoto[] = u"\\Storage Card\\DCIM\\IMG_0001.jpg";
constexpr char16_t kTemp[] = u"\\Storage Card\\DCIM\\IMG_0001.jpg.tmp";

// Gives each test a device with a card inserted and a DCIM folder on it, plus helpers to save,
// plant and read files and to pull the card in the middle of a save.
class PhotoFileWriteTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_TRUE(device().files().InsertCard(kCard));
        ASSERT_TRUE(ce::CreateDirectory(u"\\Storage Card\\DCIM", nullptr));
    }
    void TearDown() override {
        // The hook set by EjectAt captures this fixture, so it is removed before the base class
        // tears down.
        device().files().SetChangeHook(nullptr);
        DeviceTest::TearDown();
    }

    PhotoWriteResult Save(const std::string& bytes, const ce::WCHAR* path = kPhoto) {
        return CamGFunc::WritePhotoFile(path, reinterpret_cast<const ce::BYTE*>(bytes.data()),
                                        static_cast<DWORD>(bytes.size()));
    }

    // CREATE_ALWAYS replaces what the path held. A failed assertion here returns only from Put;
    // the calling test goes on.
    static void Put(const ce::WCHAR* path, const std::string& bytes) {
        ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(ce::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_TRUE(ce::CloseHandle(file));
    }

    // The file's bytes; nullopt when there is no such file.
    static std::optional<std::string> Read(const ce::WCHAR* path) {
        ce::HANDLE file = ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0,
                                         nullptr);
        // Any failed open counts as no file. The folder case of the failure table relies on this,
        // since a folder under the photo's name must also read as no photo.
        if (file == ce::INVALID_HANDLE_VALUE) return std::nullopt;
        std::string bytes(ce::GetFileSize(file, nullptr), '\0');
        DWORD read = 0;
        ce::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        ce::CloseHandle(file);
        // Keeps only the bytes actually read, so a short read shows as a shorter string, not as
        // zero padding.
        bytes.resize(read);
        return bytes;
    }

    // Goes by attributes alone, so a folder of that name counts as well.
    static bool Exists(const ce::WCHAR* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

    // Takes the card out at the first change of that kind to a file on it.
    void EjectAt(ce::FileChange::Kind kind) {
        device().files().SetChangeHook([this, kind](const ce::FileChange& change) {
            if (change.kind == kind && change.path.starts_with(u"\\Storage Card\\") && !ejected_) {
                // Set before the ejection, so a change reported while the card goes out cannot
                // eject it a second time.
                ejected_ = true;
                device().files().EjectCard(kCard);
            }
        });
    }

    // Tells the failure test that the card has to go back in; resetting it lets a later hook eject
    // again.
    bool ejected_ = false;
};

TEST_F(PhotoFileWriteTest, TheTemporaryNameIsBesideTheFinalOne) {
    EXPECT_EQ(std::u16string(CamGFunc::PhotoTempPath(kPhoto).CStr()), kTemp);
}

TEST_F(PhotoFileWriteTest, ASavedPhotoHoldsTheBytesUnderItsNameAndNothingElse) {
    const std::string jpeg(5000, '\x5A');
    // Plants a stale error, so the zero expected below proves that a successful save clears it
    // rather than merely leaving it alone.
    ce::SetLastError(ce::ERROR_ACCESS_DENIED);
    const PhotoWriteResult saved = Save(jpeg);
    EXPECT_TRUE(saved);
    EXPECT_EQ(saved.failedStep, PhotoWriteStep::None);
    EXPECT_EQ(saved.messageId, 0u);
    EXPECT_EQ(saved.lastError, 0u);
    EXPECT_EQ(ce::GetLastError(), 0u);
    EXPECT_EQ(Read(kPhoto), jpeg);
    EXPECT_FALSE(Exists(kTemp));
}

// A file that took the chosen name since it was chosen is replaced; a temporary file left by
// an earlier save is written over.
TEST_F(PhotoFileWriteTest, WhatHoldsEitherNameIsReplaced) {
    Put(kPhoto, "an older file under the name");
    // Longer than the new bytes on purpose: if the old content were not cut off, its tail would
    // follow "new" in the saved photo.
    Put(kTemp, "what a card taken out kept, much longer than the new photo");
    ASSERT_TRUE(Save("new"));
    EXPECT_EQ(Read(kPhoto), "new");
    EXPECT_FALSE(Exists(kTemp));
}

// Every failure names its step and the platform's error, and leaves no photo: the temporary
// file is gone, or, on a card taken out, kept only under its temporary name.
TEST_F(PhotoFileWriteTest, AFailedSaveLeavesNoPhotoAndSaysWhy) {
    struct Case {
        const char* name;
        // Runs just before the save and sets up the one condition the case is about.
        std::function<void()> arrange;
        PhotoWriteStep step;
        DWORD messageId;
        // Zero for a short write: the platform reported no error, so only the message id tells
        // what went wrong.
        DWORD lastError;
        bool tempKept;  // the card was out when it would have been deleted
        const ce::WCHAR* path = kPhoto;
    };
    const auto faults = [this](std::optional<DWORD> writeLimit, bool failClose, bool full) {
        // Captures by copy because the returned function runs long after the parameters of faults
        // are gone.
        return [=, this] {
            ce::StorageFaults set;
            set.writeLimit = writeLimit;
            set.failClose = failClose;
            set.full = full;
            ASSERT_TRUE(device().files().SetFaults(u"\\Storage Card", set));
        };
    };
    // The two ejections differ in when they strike. Added fires once the temporary file exists, so
    // the write fails; Modified fires once the bytes are in, so the failure surfaces at the
    // rename. In both, the temporary file stays because the card is no longer there to delete it
    // from.
    const Case cases[] = {
        {"a write the card takes only part of", faults(100, false, false), PhotoWriteStep::Write,
         ERR_CAM_SHORT_WRITE, 0, false},
        {"a card with room for part of it",
         [this] { ASSERT_TRUE(device().files().SetQuota(u"\\Storage Card", 1000)); },
         PhotoWriteStep::Write, ERR_CAM_SHORT_WRITE, 0, false},
        {"a full card", faults(std::nullopt, false, true), PhotoWriteStep::Write, ERR_CAM_FILE_IO,
         ce::ERROR_DISK_FULL, false},
        {"a close that fails", faults(std::nullopt, true, false), PhotoWriteStep::Close, ERR_CAM_FILE_IO,
         ce::ERROR_WRITE_FAULT, false},
        {"a short write whose close fails too: the write is what failed", faults(100, true, false),
         PhotoWriteStep::Write, ERR_CAM_SHORT_WRITE, 0, false},
        {"the card taken out once the file is made",
         [this] { EjectAt(ce::FileChange::Kind::Added); }, PhotoWriteStep::Write,
         ERR_CAM_FILE_IO, ce::ERROR_DEVICE_NOT_CONNECTED, true},
        {"the card taken out once the bytes are in",
         [this] { EjectAt(ce::FileChange::Kind::Modified); }, PhotoWriteStep::Rename,
         ERR_CAM_FILE_IO, ce::ERROR_PATH_NOT_FOUND, true},
        {"no folder for the photo", [] {}, PhotoWriteStep::Open, ERR_CAM_FILE_IO,
         ce::ERROR_PATH_NOT_FOUND, false, u"\\Storage Card\\Missing\\IMG_0001.jpg"},
        {"a folder holding the photo's name",
         [] { ASSERT_TRUE(ce::CreateDirectory(kPhoto, nullptr)); }, PhotoWriteStep::Rename,
         ERR_CAM_FILE_IO, ce::ERROR_ALREADY_EXISTS, false},
    };
    // Longer than both the write limit of 100 and the quota of 1000, so those cases do end in a
    // short write.
    const std::string jpeg(5000, '\x5A');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const PhotoWriteResult failed = Save(jpeg, c.path);
        // Read at once, before the clean-up calls below can change the thread's last error.
        const DWORD lastError = ce::GetLastError();
        // Hook, faults and quota go before the checks, so reading the card back is not disturbed
        // by the condition under test.
        device().files().SetChangeHook(nullptr);
        device().files().ClearFaults();
        device().files().SetQuota(u"\\Storage Card", std::nullopt);
        if (ejected_) {
            // The card must be back in before the checks: without it the kept temporary file could
            // not be seen, and a photo wrongly left behind would go unnoticed.
            ASSERT_TRUE(device().files().InsertCard(kCard));
            ejected_ = false;
        }

        EXPECT_FALSE(failed);
        EXPECT_EQ(failed.failedStep, c.step);
        EXPECT_EQ(failed.messageId, c.messageId);
        EXPECT_EQ(failed.lastError, c.lastError);
        EXPECT_EQ(lastError, c.lastError) << "left as the thread's last error";
        EXPECT_EQ(Read(c.path), std::nullopt) << "no photo";
        EXPECT_EQ(Exists(CamGFunc::PhotoTempPath(c.path).CStr()), c.tempKept);

        // Clears what a case may leave, a kept temporary file or the folder under the photo's
        // name, so the next case starts clean. Where there is nothing to remove the calls just
        // fail, and their results are ignored.
        ce::DeleteFile(kTemp);
        ce::RemoveDirectory(kPhoto);
    }
}

// A photo already under the name stays as it was when the rename fails.
TEST_F(PhotoFileWriteTest, AFileThatCannotBeReplacedIsKept) {
    Put(kPhoto, "kept");
    // A read-only file refuses deletion, so the rename finds the name still taken. The old photo
    // must survive that, and the temporary file must still be removed.
    ASSERT_TRUE(ce::SetFileAttributes(kPhoto, ce::FILE_ATTRIBUTE_READONLY));
    const PhotoWriteResult failed = Save("new");
    EXPECT_EQ(failed.failedStep, PhotoWriteStep::Rename);
    EXPECT_EQ(failed.messageId, ERR_CAM_FILE_IO);
    EXPECT_EQ(failed.lastError, ce::ERROR_ALREADY_EXISTS) << "the rename's, after the delete was refused";
    EXPECT_EQ(Read(kPhoto), "kept");
    EXPECT_FALSE(Exists(kTemp));
}

}  // namespace
