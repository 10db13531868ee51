// The wait cursor for the length of a scope; the cursor before it comes back at the end.
#pragma once

#include "platform/window.h"

class CamWaitCursor {
public:
    CamWaitCursor() : previous_(ce::SetCursor(ce::LoadCursor(nullptr, ce::IDC_WAIT))) {}
    ~CamWaitCursor() { ce::SetCursor(previous_); }
    CamWaitCursor(const CamWaitCursor&) = delete;
    CamWaitCursor& operator=(const CamWaitCursor&) = delete;

private:
    ce::HCURSOR previous_;
};
