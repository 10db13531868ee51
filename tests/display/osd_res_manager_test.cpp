// The picture cache over a resource library of the test's own: one decode an id, the same
// pointer for every request, failures that add nothing, the lock, three threads at once, and
// every picture against giflib's decode of the same resource.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "display/osd_res_manager.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "platform/gdi/gdi_service.h"
#include "platform/debug/debug_sink.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "tests/display/giflib_oracle.h"
#include "tests/support/device_fixture.h"
#include "tests/support/gif_fixtures.h"

namespace {

using gif_fixtures::Bytes;
using testing::ElementsAre;
using testing::StartsWith;

// SetUp registers the library under this name and then loads it by the same name, so both uses
// have to stay in step.
constexpr const ce::WCHAR* kLibrary = u"OsdTest.dll";
// With kPictures at 16 the good ids run from 1201 to 1216, and gifs_[i] holds the bytes of id
// kFirstId + i. The two bad ids below have to stay outside that range.
constexpr ce::UINT kFirstId = 1201;
constexpr int kPictures = 16;
constexpr ce::UINT kGarbageId = 1900;
constexpr ce::UINT kNoImageId = 1901;

// A horizontal strip of 1 to 4 frames of 12 x 10, one transparent entry, its own palette.
Bytes StripFor(ce::UINT id) {
    gif_fixtures::Picture picture;
    // Id 1201 leaves 1 after division by 4, so it has 2 frames and a width of 24, the width the
    // first test expects.
    const int frames = 1 + static_cast<int>(id % 4);
    picture.width = 12 * frames;
    picture.height = 10;
    picture.global = gif_fixtures::MakePalette(16, id);
    gif_fixtures::Frame frame = gif_fixtures::MakeFrame(0, 0, picture.width, picture.height, 16, id);
    frame.control = true;
    // The 16 consecutive ids use each palette index from 0 to 15 once as the transparent one; 1201
    // gives 1 and 1216 gives 0.
    frame.transparent = static_cast<int>(id % 16);
    picture.frames.push_back(frame);
    return gif_fixtures::EncodeWithGiflib(picture);
}

// Each test gets a freshly loaded library of 16 good GIFs and two bad resources, and an empty
// cache. The tests reach the cache through Get, or work on its list and lock directly to check the
// bookkeeping.
class OsdCacheTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ce::HMODULE program = device().modules().Add(u"Camera.exe", {});
        device().modules().SetProgramModule(program);
        CamLibReset();
        CamLibInit(program, program, 0);
        ce::ModuleImage image;
        image.name = kLibrary;
        for (int i = 0; i < kPictures; ++i) {
            const ce::UINT id = kFirstId + static_cast<ce::UINT>(i);
            gifs_.push_back(StripFor(id));
            // A GIF that could not be encoded stops the setup here, and gtest then skips the test
            // body instead of blaming the cache.
            ASSERT_FALSE(gifs_.back().empty());
            image.Resource(kOsdGifResourceType, id, gifs_.back());
        }
        // Both bad resources exist and can be loaded, so a request for them fails in decoding and
        // not in the lookup. The first is no GIF at all, the second a 4 x 4 GIF that ends straight
        // after its header.
        image.Resource(kOsdGifResourceType, kGarbageId, {'n', 'o', ' ', 'g', 'i', 'f'});
        image.Resource(kOsdGifResourceType, kNoImageId, gif_fixtures::Builder().Header(4, 4).Trailer().bytes());
        device().modules().Register(image);
        module_ = ce::LoadLibrary(kLibrary);
        ASSERT_NE(module_, nullptr);
        cache_ = std::make_unique<CZuOSDResManager>();
        // Several tests compare the whole log, so lines written during setup must not be left in
        // it.
        device().debug().Clear();
    }
    void TearDown() override {
        // The cached pictures hold GDI bitmaps of the device, so the cache goes before the library
        // and before the base class takes the device down.
        cache_.reset();
        ce::FreeLibrary(module_);
        CamLibReset();
        DeviceTest::TearDown();
    }

    // Switches failing resource loads in module_ on or off; the setting stays until the next call.
    // A failed assertion here returns from this helper only, and the calling test runs on.
    void FailLoads(bool fail) {
        ASSERT_TRUE(device().modules().SetResourceFaults(module_, ce::ResourceFaults{fail, false}));
    }

    CamDibBitmap* Get(ce::UINT id) {
        // The pointer starts as a non-null marker that is never dereferenced. GetImage has to
        // overwrite it with null when it fails: left at 1, it would make the comparison below
        // report a false result next to a non-null picture.
        CamDibBitmap* picture = reinterpret_cast<CamDibBitmap*>(1);
        const bool got = cache_->GetImage(&picture, id, module_);
        EXPECT_EQ(got, picture != nullptr) << id;
        return picture;
    }

    std::vector<Bytes> gifs_;
    ce::HMODULE module_ = nullptr;
    std::unique_ptr<CZuOSDResManager> cache_;
};

TEST_F(OsdCacheTest, AnIdIsDecodedOnceAndHandsOutTheSamePicture) {
    CamDibBitmap* first = Get(kFirstId);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsEmpty());
    EXPECT_EQ(first->m_nWidth, 24);
    FailLoads(true);  // a second decode would fail now
    EXPECT_EQ(Get(kFirstId), first);
    EXPECT_EQ(cache_->m_nCount, 1u);
    CZuOSDResItem* item = cache_->Search(kFirstId);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsLoaded());
    EXPECT_EQ(item->m_dwReserved, 0u);
    // The list links items by their base class, and the picture is a member of the derived item.
    // The pointer handed out is that member's address, so it is valid only as long as the item is.
    EXPECT_EQ(&static_cast<CZuOSDImageRes*>(item)->m_Picture, first);
    EXPECT_TRUE(DebugEntries().empty());
}

// The four requests share one cache, so a count of 0 after each row also shows that no earlier row
// left an entry behind.
TEST_F(OsdCacheTest, APictureThatCannotBeHadAddsNothingAndIsTriedAgain) {
    const struct {
        const char* name;
        ce::UINT id;
        bool failLoad;
        const char* logged;  // the start of the one line logged, or null
    } cases[] = {
        {"missing id", 4242, false, nullptr},
        {"resource unreadable", kFirstId + 1, true, nullptr},
        {"no GIF", kGarbageId, false, "[Vozavi+]("},
        {"GIF without an image", kNoImageId, false, "[Vozavi+]("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device().debug().Clear();
        // Id kFirstId + 1 is a good picture, so in its row the injected fault is the only reason
        // to fail. The other rows need loads to work.
        FailLoads(c.failLoad);
        EXPECT_EQ(Get(c.id), nullptr);
        EXPECT_EQ(cache_->m_nCount, 0u);
        EXPECT_EQ(cache_->Search(c.id), nullptr);
        const std::vector<std::string> lines = DebugEntries();
        // Just the two resources that load but do not decode write a line. An absent id and a
        // failed load stay silent.
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_THAT(lines[0], StartsWith(c.logged));
            EXPECT_THAT(lines[0], testing::HasSubstr(")LoadOsdSrc() EXCEPTION 2("));
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
    FailLoads(false);
    EXPECT_NE(Get(kFirstId + 1), nullptr) << "the failed load is tried again";
    EXPECT_EQ(cache_->m_nCount, 1u);
}

TEST_F(OsdCacheTest, AfterFreeAllTheNextRequestDecodesAfresh) {
    ASSERT_NE(Get(kFirstId), nullptr);
    ASSERT_NE(Get(kFirstId + 2), nullptr);
    EXPECT_EQ(cache_->m_nCount, 2u);
    cache_->FreeAll();
    EXPECT_EQ(cache_->m_nCount, 0u);
    EXPECT_EQ(cache_->m_pHead, nullptr);
    EXPECT_EQ(cache_->m_pTail, nullptr);
    // With loads failing, a picture could come only from an entry that survived FreeAll, so a null
    // result proves the list is really empty.
    FailLoads(true);
    EXPECT_EQ(Get(kFirstId), nullptr) << "nothing is left to hand out";
    FailLoads(false);
    EXPECT_NE(Get(kFirstId), nullptr);
    // Bitmaps have to exist at this point, or the count of 0 after the second FreeAll would prove
    // nothing.
    EXPECT_EQ(device().gdi().ObjectCount() > 0, true);
    cache_->FreeAll();
    EXPECT_EQ(device().gdi().ObjectCount(), 0u) << "the pictures' bitmaps go with their items";
}

TEST_F(OsdCacheTest, AddAppendsAndSearchFindsTheFirstOfAnId) {
    auto* a = new CZuOSDImageRes;
    auto* b = new CZuOSDImageRes;
    auto* c = new CZuOSDImageRes;
    a->m_nResId = 7;
    b->m_nResId = 8;
    // The same id as a, added later. Add does not reject duplicates, and Search walks from the
    // head, so it returns a.
    c->m_nResId = 7;
    // An accepted item belongs to the cache, which is why the test never deletes a, b or c. The
    // null item is refused and leaves the count at 3.
    EXPECT_TRUE(cache_->Add(a));
    EXPECT_TRUE(cache_->Add(b));
    EXPECT_TRUE(cache_->Add(c));
    EXPECT_FALSE(cache_->Add(nullptr));
    EXPECT_EQ(cache_->m_nCount, 3u);
    EXPECT_EQ(cache_->m_pHead, a);
    EXPECT_EQ(cache_->m_pTail, c);
    EXPECT_EQ(cache_->Search(7), a);
    EXPECT_EQ(cache_->Search(8), b);
    EXPECT_EQ(cache_->Search(9), nullptr);
    // An item found but not loaded is no picture.
    CamDibBitmap* picture = nullptr;
    EXPECT_FALSE(cache_->GetImage(&picture, 7, module_));
    EXPECT_EQ(picture, nullptr);
}

TEST_F(OsdCacheTest, ACacheWithoutItsLockFailsEveryRequest) {
    ASSERT_NE(Get(kFirstId), nullptr);
    // A lock that cannot be waited for: each walk logs, sets the event and fails.
    const ce::HANDLE lock = cache_->m_hLock;
    // The cache keeps the old handle value in m_hLock, so its next wait is on a closed handle and
    // fails.
    ASSERT_TRUE(ce::CloseHandle(lock));
    // This id is already in the list, so the request fails because of the lock and not because of
    // a load.
    EXPECT_EQ(Get(kFirstId), nullptr);
    auto* refused = new CZuOSDImageRes;
    EXPECT_FALSE(cache_->Add(refused));
    // A refused item stays with the caller, so the test has to free it itself.
    delete refused;
    EXPECT_THAT(DebugEntries(), testing::Contains("[Dir-IR]:  res manager search rc event failed"));
    EXPECT_THAT(DebugEntries(), testing::Contains("[Dir-IR]:  res manager add rc event failed"));

    // No lock at all: nothing is walked, nothing logged.
    cache_->m_hLock = nullptr;
    device().debug().Clear();
    EXPECT_EQ(Get(kFirstId), nullptr);
    // This id is not cached yet. It fails as the cached one does, and the count of 1 below shows
    // that nothing was added without a lock.
    EXPECT_EQ(Get(kFirstId + 3), nullptr);
    EXPECT_EQ(cache_->Search(kFirstId), nullptr);
    EXPECT_TRUE(DebugEntries().empty());
    EXPECT_EQ(cache_->m_nCount, 1u);
    // The list is freed with a lock again.
    cache_->m_hLock = ce::CreateEvent(nullptr, ce::FALSE, ce::TRUE, nullptr);
    cache_->FreeAll();
    EXPECT_EQ(cache_->m_nCount, 0u);
}

TEST_F(OsdCacheTest, EveryPictureEqualsGiflibsDecode) {
    for (int i = 0; i < kPictures; ++i) {
        const ce::UINT id = kFirstId + static_cast<ce::UINT>(i);
        SCOPED_TRACE(id);
        const CamDibBitmap* picture = Get(id);
        ASSERT_NE(picture, nullptr);
        osd_test::ExpectEqualsGiflib(*picture, gifs_[static_cast<std::size_t>(i)]);
    }
}

// Two threads drawing sets and the resource-loading thread fill one cache at once: each id ends
// up once in the list, and every thread holds its one picture.
struct Hammer {
    // Borrowed, like the module and the event. The test waits for its threads before these go out
    // of scope.
    CZuOSDResManager* cache;
    ce::HMODULE module;
    ce::HANDLE start;
    std::vector<ce::UINT> ids;
    // got[i] is the picture the first pass received for ids[i]. It must have the size of ids
    // before the thread starts, because the body writes by index.
    std::vector<CamDibBitmap*> got;
};

// Reports through its exit code: 0 for success, 1 if the start event could not be waited for, 2 if
// a request failed, 3 if a later pass got another pointer than the first.
ce::DWORD HammerBody(void* parameter) {
    auto* hammer = static_cast<Hammer*>(parameter);
    if (ce::WaitForSingleObject(hammer->start, ce::INFINITE) != ce::WAIT_OBJECT_0) return 1;
    // The first pass races with the other threads to fill the cache; the two later ones must get
    // the same pointers again.
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < hammer->ids.size(); ++i) {
            CamDibBitmap* picture = nullptr;
            if (!hammer->cache->GetImage(&picture, hammer->ids[i], hammer->module)) return 2;
            if (pass == 0) {
                hammer->got[i] = picture;
            } else if (hammer->got[i] != picture) {
                return 3;
            }
            // Read what was handed out, as a control draws it.
            volatile ce::BYTE first = picture->m_pBits[0];
            (void)first;
        }
    }
    return 0;
}

TEST_F(OsdCacheTest, ThreadsFillingOneCacheAtOnceGetOnePictureAnId) {
    std::vector<ce::UINT> ids;
    for (int i = 0; i < kPictures; ++i) ids.push_back(kFirstId + static_cast<ce::UINT>(i));
    // Each round takes a new cache and a new event, so the threads race on an empty list eight
    // times.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        CZuOSDResManager cache;
        // Manual-reset and unsignalled: one SetEvent releases all three threads, and a thread that
        // reaches its wait late still passes.
        const ce::HANDLE start = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
        std::vector<ce::UINT> backwards(ids.rbegin(), ids.rend());
        std::vector<ce::UINT> interleaved;
        // Even positions first, then odd ones: 1201, 1203 up to 1215, then 1202 up to 1216. With
        // the forward and backward orders, the threads come to the same id at different moments.
        for (std::size_t i = 0; i < ids.size(); i += 2) interleaved.push_back(ids[i]);
        for (std::size_t i = 1; i < ids.size(); i += 2) interleaved.push_back(ids[i]);
        Hammer hammers[] = {{&cache, module_, start, ids, {}},
                            {&cache, module_, start, backwards, {}},
                            {&cache, module_, start, interleaved, {}}};
        std::vector<ce::HANDLE> threads;
        for (Hammer& hammer : hammers) {
            hammer.got.assign(hammer.ids.size(), nullptr);
            threads.push_back(ce::CreateThread(nullptr, 0, &HammerBody, &hammer, 0, nullptr));
            ASSERT_NE(threads.back(), nullptr);
        }
        ce::SetEvent(start);
        for (ce::HANDLE thread : threads) {
            ASSERT_EQ(ce::WaitForSingleObject(thread, 60000), ce::WAIT_OBJECT_0) << "a thread is stuck";
            // The body never returns 99, so a code that was not filled in would show.
            ce::DWORD code = 99;
            ASSERT_TRUE(ce::GetExitCodeThread(thread, &code));
            EXPECT_EQ(code, 0u);
            ce::CloseHandle(thread);
        }
        ce::CloseHandle(start);

        EXPECT_EQ(cache.m_nCount, static_cast<ce::UINT>(kPictures));
        // A multiset keeps duplicates, so an id that two threads both added would show up twice.
        // The threads have ended, so the list can be walked without the lock.
        std::multiset<ce::UINT> listed;
        for (CZuOSDResItem* item = cache.m_pHead; item; item = item->m_pNext) listed.insert(item->m_nResId);
        EXPECT_EQ(listed, std::multiset<ce::UINT>(ids.begin(), ids.end()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            CamDibBitmap* picture = &static_cast<CZuOSDImageRes*>(cache.Search(ids[i]))->m_Picture;
            EXPECT_EQ(hammers[0].got[i], picture);
            // The second thread asked in reverse order, so ids[0] is at its position 15.
            EXPECT_EQ(hammers[1].got[ids.size() - 1 - i], picture);
        }
    }
}

}  // namespace
