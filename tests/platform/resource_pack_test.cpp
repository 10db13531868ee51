// A resource pack as the build makes it from a folder (cam_add_resource_pack), attached to a
// module and read through FindResource, LoadResource and LoadString; and the folders the pack
// maker refuses.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

namespace fs = std::filesystem;
using ResourcePackTest = ce::test::DeviceTest;

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(ResourcePackTest, ABuiltPackGivesTheFolderFilesAsResources) {
    ce::ModuleImage image;
    image.name = u"Vaskelo.dll";
    image.packs.push_back(ce::ResourcePack::FromFile(CAM_TEST_PACK));
    const ce::HMODULE module = device().modules().Register(image);

    struct Case {
        const ce::WCHAR* type;
        ce::UINT id;
        const char* file;  // in the pack's folder
    };
    const Case cases[] = {
        {u"OSDGIFSRC", 1214, "OSDGIFSRC/1214.gif"},
        {u"osdgifsrc", 1221, "OSDGIFSRC/1221.gif"},
        {u"WAVE", 1024, "WAVE/1024.wav"},
        {ce::MAKEINTRESOURCE(ce::RT_RCDATA_ID), 7, "#10/7.bin"},  // empty
    };
    EXPECT_EQ(image.packs[0]->count(), std::size(cases) + 1);  // and the string
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ce::HRSRC found = ce::FindResource(module, ce::MAKEINTRESOURCE(c.id), c.type);
        ASSERT_NE(found, nullptr);
        const ce::DWORD size = ce::SizeofResource(module, found);
        const void* data = ce::LockResource(ce::LoadResource(module, found));
        ASSERT_TRUE(data || size == 0);
        EXPECT_EQ(std::string(static_cast<const char*>(data), size),
                  FileText(fs::path(CAM_TEST_PACK_FOLDER) / c.file));
    }
    EXPECT_EQ(ce::FindResource(module, ce::MAKEINTRESOURCE(1215), u"OSDGIFSRC"), nullptr);

    ce::WCHAR text[16];
    EXPECT_EQ(ce::LoadString(module, 2000, text, 16), 6);
    EXPECT_EQ(ce::WideToUtf8(text), "Camera");
}

class MakePackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "make-pack-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Runs the pack maker on root_/in; its exit status, its error text in `error`.
    int MakePack(std::string& error) {
        const std::string command = std::string("'") + CAM_MAKE_PACK + "' '" + (root_ / "in").string() + "' '" +
                                    (root_ / "out.pack").string() + "' 2>'" + (root_ / "err").string() + "'";
        const int status = std::system(command.c_str());
        error = FileText(root_ / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Write(const std::string& file) {
        fs::create_directories((root_ / "in" / file).parent_path());
        std::ofstream(root_ / "in" / file) << "x";
    }

    fs::path root_;
};

TEST_F(MakePackTest, AFolderNotLaidOutAsAPackIsRefusedAndWritesNothing) {
    struct Case {
        std::vector<std::string> files;
        const char* says;
    };
    const Case cases[] = {
        {{"1214.gif"}, "not in a type's folder"},
        {{"OSDGIFSRC/launch.gif"}, "decimal id"},
        {{"OSDGIFSRC/65536.gif"}, "decimal id"},
        {{"OSDGIFSRC/12x4.gif"}, "decimal id"},
        {{"OSDGIFSRC/sub/1.gif"}, "not a file"},
        {{"WAVE/7.wav", "wave/7.raw"}, "same type and id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        fs::remove_all(root_ / "in");
        for (const std::string& file : c.files) Write(file);
        std::string error;
        EXPECT_EQ(MakePack(error), 1);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(root_ / "out.pack"));
    }
    fs::remove_all(root_ / "in");
    std::string error;
    EXPECT_EQ(MakePack(error), 1) << "a missing folder";
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

}  // namespace
