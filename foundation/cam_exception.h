// The library's exceptions: a message id with four location numbers, raised to the innermost
// handler frame of the raising thread, and the resource-message error box.
#pragma once

#include <utility>

#include "platform/format.h"
#include "platform/types.h"

using ce::DWORD;
using ce::WCHAR;

enum : DWORD {
    ERR_CAM_DEFAULT = 46001,
    ERR_CAM_BAD_ARGUMENT = 46002,
    ERR_CAM_NO_DECODER = 46003,
    ERR_CAM_FILE_NOT_FOUND = 46011,
    ERR_CAM_FILE_IO = 46014,
    ERR_CAM_SHORT_WRITE = 46022,
    ERR_CAM_READ_PAST_END = 46023,
    ERR_CAM_BAD_GIF = 46024,
    ERR_CAM_UNSUPPORTED_FORMAT = 46025,
    ERR_CAM_BAD_FILE_NAME = 46030,
    ERR_CAM_BAD_FILE_NAME_2 = 46031,
    ERR_CAM_BAD_FILE_NAME_3 = 46032,
    ERR_CAM_NO_MEMORY = 46040,
    ERR_CAM_NO_FRAMES = 46043,
};

// Sets up the library: the program instance, the module every message text comes from, the
// caption of error boxes (id 0 for none) and the thread-local slot of the handler chains,
// whose index it returns.
DWORD CamLibInit(ce::HINSTANCE instance, ce::HINSTANCE resources, ce::UINT captionId);

// The plain error record: what functions that report failure by result fill in for a caller.
struct CamErrorRecord {
    static constexpr int kTextSize = 520;

    DWORD m_nMessageId = 0;
    DWORD m_nNumber[4] = {0, 0, 0, 0};
    WCHAR m_szText[kTextSize] = {};
};

class CamException : public CamErrorRecord {
public:
    // Text left empty and composed from the message alone when first asked for.
    explicit CamException(DWORD messageId, DWORD n1 = 0, DWORD n2 = 0, DWORD n3 = 0, DWORD n4 = 0);
    // With hasArguments set the text is composed at once, the message serving as the format.
    template <class... Args>
    CamException(DWORD messageId, DWORD n1, DWORD n2, DWORD n3, DWORD n4, bool hasArguments,
                 const Args&... args)
        : CamException(messageId, n1, n2, n3, n4) {
        if (hasArguments) ComposeFormatted(*this, ce::FormatArgList<Args...>(args...));
    }
    virtual ~CamException() = default;

    // Copies the text (composing it first when still empty), cut to size - 1 and terminated.
    virtual bool GetMessageText(WCHAR* buffer, int size);
    virtual DWORD GetMessageId() const { return m_nMessageId; }
    virtual DWORD GetNumber4() const { return m_nNumber[3]; }

    bool AutoDelete() const { return m_bAutoDelete; }
    void SetAutoDelete(bool autoDelete) { m_bAutoDelete = autoDelete; }

    // The same composition into an existing record; a record has no later chance to compose,
    // so without arguments it is composed from the message alone at once.
    template <class... Args>
    static void Set(CamErrorRecord& record, DWORD messageId, DWORD n1, DWORD n2, DWORD n3, DWORD n4,
                    bool hasArguments, const Args&... args) {
        SetNumbers(record, messageId, n1, n2, n3, n4);
        if (hasArguments) {
            ComposeFormatted(record, ce::FormatArgList<Args...>(args...));
        } else {
            ComposeFromMessage(record);
        }
    }

    // The one exception raised when a new one cannot be made (46040, never deleted).
    static CamException& NoMemory();

private:
    static void SetNumbers(CamErrorRecord& record, DWORD id, DWORD n1, DWORD n2, DWORD n3, DWORD n4);
    static void ComposeFormatted(CamErrorRecord& record, ce::FormatArgs args);
    static void ComposeFromMessage(CamErrorRecord& record);

    bool m_bAutoDelete = true;
};

class CamException;
[[noreturn]] void CamThrow(CamException* exception);

// Thrown (as a C++ exception) to carry a raise to the frame it was delivered to, so that
// destructors between the raiser and the handler run.
struct CamDelivery {
    class CamTryFrame* target;
};

class CamTryFrame {
public:
    CamTryFrame();   // pushes
    ~CamTryFrame();  // pops, when the block has not already done so
    CamTryFrame(const CamTryFrame&) = delete;
    CamTryFrame& operator=(const CamTryFrame&) = delete;

    // Removes the top frame; deletes its pending exception when that one is auto-delete.
    void Pop();
    CamException* Pending() const { return m_pPending; }
    CamTryFrame* Previous() const { return m_pPrevious; }

    static CamTryFrame* Top();
    static void SetTop(CamTryFrame* frame);

    // Runs the body; true when an exception was delivered to this frame (it is then Pending()).
    template <class Body>
    bool Guard(Body&& body) {
        try {
            std::forward<Body>(body)();
            return false;
        } catch (const CamDelivery& delivery) {
            if (delivery.target != this) throw;
            return true;
        }
    }

private:
    friend void CamThrow(CamException* exception);

    CamTryFrame* m_pPrevious;
    CamException* m_pPending = nullptr;
};

// CamThrow raises; null re-raises the top frame's pending exception. Never returns. With no
// frame on the chain the program ends (a debug line says why): carrying on would treat a
// failure as done.

// Raises a new exception, or the preallocated 46040 one when it cannot be made.
[[noreturn]] void CamThrowNew(DWORD messageId, DWORD n1 = 0, DWORD n2 = 0, DWORD n3 = 0, DWORD n4 = 0);

// The guarded block: the handler runs after the body was left, with the frame still pushed,
// and may re-raise with CamThrow(e) or CamThrow(nullptr).
template <class Body, class Handler>
void CamTry(Body&& body, Handler&& handler) {
    CamTryFrame frame;
    if (frame.Guard(std::forward<Body>(body))) std::forward<Handler>(handler)(frame.Pending());
    frame.Pop();
}

void CamLogUnhandled(CamException* exception);

// The outermost frame of a thread body: an exception nobody handled is logged and the body's
// result is failureCode.
template <class Body>
DWORD CamRunGuarded(Body&& body, DWORD failureCode) {
    DWORD result = failureCode;
    CamTry([&] { result = std::forward<Body>(body)(); },
           [&](CamException* e) { CamLogUnhandled(e); });
    return result;
}

// Composes a message box from resource texts, location numbers and an exception's text, and
// returns the button pressed.
int CamShowErrorArgs(ce::HWND owner, DWORD textId, DWORD secondTextId, ce::UINT type, DWORD n1, DWORD n2,
                     DWORD n3, CamException* exception, ce::FormatArgs args);

template <class... Args>
int CamShowError(ce::HWND owner, DWORD textId, DWORD secondTextId, ce::UINT type, DWORD n1, DWORD n2,
                 DWORD n3, CamException* exception, const Args&... args) {
    return CamShowErrorArgs(owner, textId, secondTextId, type, n1, n2, n3, exception,
                            ce::FormatArgList<Args...>(args...));
}
