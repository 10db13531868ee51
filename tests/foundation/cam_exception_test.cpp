/*
 * Exercises raising and handling exceptions through a per-thread chain of frames, and the texts
 * that exceptions and error boxes show. A frame guards a body, keeps the raised exception as
 * pending and deletes it when popped, unless it is passed on or has auto-delete off. CamTry wraps
 * that cycle around a body and a handler. Texts come from the string table of the module given to
 * CamLibInit, so the fixture resets and initialises the library before each test. Static counters
 * of deleted exceptions and destroyed locals show who gave up what, and when.
 */
#include "foundation/cam_exception.h"

#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_strings.h"
#include "foundation/cam_lib.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::test::DeviceTest;
using ::testing::HasSubstr;

std::string U8(const std::u16string& s) { return ce::WideToUtf8(s); }
std::string U8(const WCHAR* s) { return ce::WideToUtf8(s); }

// Counts how many exceptions of this kind were deleted.
struct CountedException : CamException {
    // Static, so it outlives a single test. SetUp zeroes it, and without that the counts expected
    // here would depend on which tests ran before.
    static inline int deleted = 0;
    using CamException::CamException;
    ~CountedException() override { ++deleted; }
};

// A local placed between raiser and handler. Its counter shows whether the stack was really
// unwound on the way to the frame.
struct CountedLocal {
    static inline int destroyed = 0;
    ~CountedLocal() { ++destroyed; }
};

class CamExceptionTest : public DeviceTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the module is registered with the device it
        // provides.
        DeviceTest::SetUp();
        ce::StringTable strings = camera::CameraStringTable();
        strings[100] = u"text";
        strings[101] = u"%s at %d";
        strings[102] = u"Second line";
        strings[103] = std::u16string(700, u'x');
        // Longer than the 519 characters an exception text can hold, so it forces a cut.
        strings[30001] = u"The camera could not start.";
        strings[30002] = u"Close other programs and try again.";
        strings[30051] = u"Not enough memory. Continue?";
        module_ = device().modules().Add(u"Camera.exe", strings);
        device().modules().SetProgramModule(module_);
        // The library state is global. It is reset before the init so that the module, caption and
        // slot belong to this test's device.
        CamLibReset();
        slot_ = CamLibInit(module_, module_, 35000);
        CountedException::deleted = 0;
        CountedLocal::destroyed = 0;
    }

    // The default size of 520 is 519 characters and a terminator. GetMessageText must return true
    // in each use here, even when the resulting text is empty.
    std::string Text(CamException& e, int size = 520) {
        std::u16string buffer(static_cast<std::size_t>(size), u'\0');
        EXPECT_TRUE(e.GetMessageText(buffer.data(), size));
        return U8(buffer.c_str());
    }

    ce::HMODULE module_ = nullptr;
    DWORD slot_ = 0;
};

TEST_F(CamExceptionTest, LibInitLoadsTheCaptionAndAllocatesTheSlot) {
    EXPECT_EQ(U8(CamLib().caption), "Camera");
    EXPECT_EQ(CamLib().tlsSlot, slot_);
    // 0xFFFFFFFF is the value by which the platform's TLS allocation reports failure.
    EXPECT_NE(slot_, 0xFFFFFFFFu);
    EXPECT_EQ(CamLib().instance, module_);
    EXPECT_EQ(CamLib().resources, module_);

    CamLibReset();
    // With a caption id of 0 the caption stays empty, whereas 35000 loaded one in SetUp.
    CamLibInit(module_, module_, 0);
    EXPECT_EQ(U8(CamLib().caption), "");
}

TEST_F(CamExceptionTest, TextComposition) {
    struct Case {
        const char* name;
        DWORD id;
        DWORD numbers[4];
        bool hasArguments;
        std::string expected;
    };
    // Numbers go on a line of their own, joined by colons with zeros included, and four zeros add
    // no line. The two ways differ when the id is missing but numbers are given: the lazy text
    // puts the default sentence before them, the formatted one keeps the numbers alone.
    const Case cases[] = {
        {"lazy with numbers", 100, {38000, 39, 101, 0}, false, "text\n38000:39:101:0"},
        {"lazy without numbers", 100, {0, 0, 0, 0}, false, "text"},
        {"lazy missing id falls back", 9999, {0, 0, 0, 0}, false, "An unexpected error occurred."},
        {"lazy missing id with numbers", 9999, {1, 2, 3, 4}, false, "An unexpected error occurred.\n1:2:3:4"},
        {"formatted", 101, {0, 0, 0, 0}, true, "pic.gif at 7"},
        {"formatted with numbers", 101, {5, 0, 0, 9}, true, "pic.gif at 7\n5:0:0:9"},
        {"formatted missing id keeps numbers alone", 9999, {1, 2, 3, 4}, true, "\n1:2:3:4"},
        {"formatted missing id falls back", 9999, {0, 0, 0, 0}, true, "An unexpected error occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CamException e(c.id, c.numbers[0], c.numbers[1], c.numbers[2], c.numbers[3], c.hasArguments,
                       u"pic.gif", 7);
        // Without arguments the text stays empty until someone asks for it. With arguments it is
        // built in the constructor, fallback sentence included.
        EXPECT_EQ(e.m_szText[0] == 0, !c.hasArguments) << "composed at construction only with arguments";
        EXPECT_EQ(Text(e), c.expected);
        EXPECT_EQ(e.GetMessageId(), c.id);
        EXPECT_EQ(e.GetNumber4(), c.numbers[3]);
    }
}

TEST_F(CamExceptionTest, TextIsCutToItsRecordAndToTheCallersBuffer) {
    // Formatted at construction, so the 700 characters are cut on their way into the record. The
    // lazy one below has to end at the same length.
    CamException longOne(103, 0, 0, 0, 0, true);
    EXPECT_EQ(Text(longOne).size(), 519u);
    CamException lazy(103);
    EXPECT_EQ(Text(lazy).size(), 519u);

    CamException e(100, 38000, 39, 101);
    // The full text would be "text", a line break and the numbers. Five places leave room for four
    // characters and the terminator, and one place holds the terminator alone.
    EXPECT_EQ(Text(e, 5), "text");
    EXPECT_EQ(Text(e, 1), "");
}

TEST_F(CamExceptionTest, MissingDefaultLeavesTheTextEmpty) {
    // A module without strings lacks the default sentence too, so there is nothing to fall back on
    // and both text and caption come out empty.
    ce::HMODULE bare = device().modules().Add(u"bare", {});
    CamLibReset();
    CamLibInit(bare, bare, 35000);
    CamException e(100);
    EXPECT_EQ(Text(e), "");
    EXPECT_EQ(U8(CamLib().caption), "");
}

TEST_F(CamExceptionTest, SetFillsARecord) {
    CamErrorRecord record;
    CamException::Set(record, 101, 1, 0, 0, 0, true, u"a.jpg", 3);
    EXPECT_EQ(record.m_nMessageId, 101u);
    EXPECT_EQ(U8(record.m_szText), "a.jpg at 3\n1:0:0:0");
    // Set composes the text at once even without arguments, unlike the constructor. Reusing the
    // record also shows that the earlier text and its number line are replaced.
    CamException::Set(record, 46014, 0, 0, 0, 0, false);
    EXPECT_EQ(U8(record.m_szText), "The file could not be read or written.");
}

TEST_F(CamExceptionTest, RaiseResumesTheHandlerAndPopDeletes) {
    CamException* seen = nullptr;
    bool bodyFinished = false;
    {
        CamTryFrame frame;
        // Guard returns true when the body raised. The exception then belongs to the frame as
        // Pending until Pop deletes it and takes the frame off the chain.
        const bool raised = frame.Guard([&] {
            CountedLocal local;
            CamThrow(new CountedException(100));
            bodyFinished = true;
        });
        EXPECT_TRUE(raised);
        seen = frame.Pending();
        EXPECT_EQ(CountedLocal::destroyed, 1) << "destructors between raiser and handler run";
        EXPECT_EQ(CountedException::deleted, 0);
        frame.Pop();
        EXPECT_EQ(CountedException::deleted, 1);
        EXPECT_EQ(CamTryFrame::Top(), nullptr);
    }
    EXPECT_FALSE(bodyFinished);
    // The object is already deleted here, so the pointer may be compared with null but not
    // followed.
    ASSERT_NE(seen, nullptr);
}

TEST_F(CamExceptionTest, ReRaiseReachesTheOuterFrameUndeleted) {
    CamException* inner = nullptr;
    CamException* outer = nullptr;
    CamTry(
        [&] {
            CamTry([&] { CamThrow(new CountedException(100)); },
                   [&](CamException* e) {
                       inner = e;
                       // Raising the same object from its handler moves it to the outer frame. The
                       // inner frame must not delete it while unwinding, or the outer handler
                       // would receive a dangling pointer.
                       CamThrow(e);
                   });
        },
        [&](CamException* e) {
            outer = e;
            EXPECT_EQ(CountedException::deleted, 0);
        });
    EXPECT_EQ(inner, outer);
    EXPECT_EQ(CountedException::deleted, 1) << "deleted once, by the frame that held it last";
    EXPECT_EQ(CamTryFrame::Top(), nullptr);
}

TEST_F(CamExceptionTest, ReRaiseOfNullTakesThePendingOne) {
    CamException* inner = nullptr;
    CamException* outer = nullptr;
    CamTry([&] { CamTry([&] { CamThrow(new CountedException(100)); },
                        [&](CamException* e) {
                            inner = e;
                            // Inside a handler, null means the exception being handled, so the
                            // outer handler receives the same pointer as the inner one.
                            CamThrow(nullptr);
                        }); },
           [&](CamException* e) { outer = e; });
    EXPECT_EQ(inner, outer);
    EXPECT_EQ(CountedException::deleted, 1);
}

TEST_F(CamExceptionTest, NewRaiseInAHandlerReplacesTheOldOne) {
    CamException* second = nullptr;
    CamException* outer = nullptr;
    CamTry(
        [&] {
            CamTry([&] { CamThrow(new CountedException(100)); },
                   [&](CamException*) {
                       EXPECT_EQ(CountedException::deleted, 0);
                       // The first exception stays alive while its handler runs and is deleted
                       // once the new one has left that handler. The count is therefore 0 here, 1
                       // in the outer handler and 2 after the outer frame is done.
                       second = new CountedException(101);
                       CamThrow(second);
                   });
        },
        [&](CamException* e) {
            outer = e;
            EXPECT_EQ(CountedException::deleted, 1) << "the superseded exception is deleted";
        });
    EXPECT_EQ(outer, second);
    EXPECT_EQ(CountedException::deleted, 2);
}

TEST_F(CamExceptionTest, AnExceptionWithoutAutoDeleteSurvivesItsFrame) {
    CountedException kept(100);
    // The object lives on the stack, so a frame that deleted it would free memory that never came
    // from new. With auto-delete off, ownership stays with the test.
    kept.SetAutoDelete(false);
    CamTry([&] { CamThrow(&kept); }, [](CamException*) {});
    EXPECT_EQ(CountedException::deleted, 0);
}

TEST_F(CamExceptionTest, NullWithNothingPendingRaisesThePreallocatedNoMemory) {
    CamException* got = nullptr;
    // With nothing pending, null raises one shared object instead of allocating. Its auto-delete
    // is off because it has to outlive the frames that catch it.
    CamTry([] { CamThrow(nullptr); }, [&](CamException* e) { got = e; });
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got, &CamException::NoMemory());
    EXPECT_EQ(got->GetMessageId(), 46040u);
    EXPECT_FALSE(got->AutoDelete());
}

TEST_F(CamExceptionTest, ThrowNewDeliversTheIdAndNumbers) {
    DWORD id = 0;
    DWORD fourth = 0;
    // The id comes first and the four numbers follow in order, so 4 is what GetNumber4 returns.
    CamTry([] { CamThrowNew(ERR_CAM_READ_PAST_END, 38003, 63, 11, 4); },
           [&](CamException* e) {
               id = e->GetMessageId();
               fourth = e->GetNumber4();
           });
    EXPECT_EQ(id, 46023u);
    EXPECT_EQ(fourth, 4u);
}

TEST_F(CamExceptionTest, EachThreadHasItsOwnChain) {
    CamTryFrame mine;
    // Preset to this thread's frame, so that a null afterwards proves the other thread looked at
    // its own, empty chain.
    CamTryFrame* otherTop = &mine;
    DWORD otherId = 0;
    std::thread other([&] {
        otherTop = CamTryFrame::Top();
        CamTry([] { CamThrowNew(100); }, [&](CamException* e) { otherId = e->GetMessageId(); });
    });
    // The join has to come before the checks, since the other thread writes otherTop and otherId
    // without a lock.
    other.join();
    EXPECT_EQ(otherTop, nullptr);
    EXPECT_EQ(otherId, 100u);
    EXPECT_EQ(CamTryFrame::Top(), &mine);
    EXPECT_EQ(mine.Pending(), nullptr);
}

TEST_F(CamExceptionTest, GuardedThreadBodyLogsWhatNobodyHandled) {
    // The second argument is the result used when an exception escapes the body. Here 7 comes back
    // and the id is logged, while the body below that returns normally delivers its own 3.
    const DWORD result = CamRunGuarded([]() -> DWORD { CamThrowNew(46014); }, 7);
    EXPECT_EQ(result, 7u);
    EXPECT_THAT(DebugText(), HasSubstr("Unhandled exception 46014"));
    EXPECT_EQ(CamRunGuarded([]() -> DWORD { return 3; }, 7), 3u);
}

using CamExceptionDeathTest = CamExceptionTest;

TEST_F(CamExceptionDeathTest, RaiseWithoutAFrameEndsTheProgram) {
    // In this style GoogleTest starts the test program anew for the dying statement instead of
    // just forking, so the set-up runs again in the child. The DeathTest suffix makes GoogleTest
    // run this suite ahead of the others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CamThrowNew(46022), "no handler for exception 46022");
}

TEST_F(CamExceptionTest, ShowErrorComposesTheBox) {
    struct Case {
        const char* name;
        DWORD textId, secondId;
        ce::UINT type;
        DWORD n1, n2, n3;
        bool withException;
        std::string text;
        ce::UINT shownType;
    };
    // The low four bits of the type choose the buttons and the next four the icon. Type 2 turns
    // into 5, and 0x32 into 0x35 with its icon 0x30 kept. The number line depends on the first
    // number: 38000, 39, 101 is shown, but 0, 39, 101 is not.
    const Case cases[] = {
        {"type 0 is an exclamation box", 30001, 30002, 0, 0, 0, 0, false,
         "The camera could not start.\nClose other programs and try again.", 48},
        {"type 2 becomes retry and cancel", 30001, 0, 2, 0, 0, 0, false, "The camera could not start.", 0x5},
        {"icon kept when buttons change", 30001, 0, 0x32, 0, 0, 0, false, "The camera could not start.", 0x35},
        {"type 48", 101, 0, 48, 0, 0, 0, false, "pic.gif at 7", 48},
        {"type 52 with numbers", 30051, 0, 52, 38000, 39, 101, false,
         "Not enough memory. Continue?\n38000:39:101", 52},
        {"numbers only when the first is set", 30051, 0, 52, 0, 39, 101, false, "Not enough memory. Continue?", 52},
        {"missing text falls back, missing second skipped", 9999, 9998, 48, 0, 0, 0, false,
         "An unexpected error occurred.", 48},
        {"exception text appended", 30001, 0, 48, 0, 0, 0, true,
         "The camera could not start.\n%s %d %n\n1:2:3:4", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of boxes is emptied for each case, since the check below expects exactly one,
        // and an answer is queued for that box to return.
        device().messageBoxes().ClearShown();
        device().messageBoxes().QueueAnswer(ce::IDYES);
        // The id has no string, so the default sentence would appear if the box ignored the text
        // placed in the exception.
        CountedException e(9999);
        // An exception text with conversions must come out as it stands.
        const std::u16string raw = u"%s %d %n\n1:2:3:4";
        std::copy(raw.begin(), raw.end(), e.m_szText);
        // The copy leaves out the terminator, so it is written separately to end the text.
        e.m_szText[raw.size()] = 0;
        const int answer = CamShowError(nullptr, c.textId, c.secondId, c.type, c.n1, c.n2, c.n3,
                                        c.withException ? &e : nullptr, u"pic.gif", 7);
        EXPECT_EQ(answer, ce::IDYES);
        const auto shown = device().messageBoxes().Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(U8(shown[0].text), c.text);
        EXPECT_EQ(U8(shown[0].caption), "Camera");
        EXPECT_EQ(shown[0].type, c.shownType);
        EXPECT_EQ(shown[0].owner, nullptr) << "no windows: the active window, which is none";
    }
}

TEST_F(CamExceptionTest, ShowErrorCutsTheMessageAt1023) {
    CamException e(103, 0, 0, 0, 0, true);  // 519 characters
    // Uncut, the parts come to 1431 characters: 905 for the formatted text, 6 for the number line,
    // 1 for the break and 519 for the exception. That is well past the limit of 1023.
    CamShowError(nullptr, 101, 0, 48, 1, 2, 3, &e, std::u16string(900, u'y').c_str(), 1);
    const auto shown = device().messageBoxes().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.size(), 1023u);
}

}  // namespace
