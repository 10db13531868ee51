// Review of the last capture (app/review.cpp); window thread only.
#pragma once

#include "app/camera_area.h"
#include "capture/cam_dib.h"
#include "platform/types.h"

class CamReview : public CamArea {
public:
    using CamArea::CamArea;

    // Enters review with a new picture (m_sizeOsdScreen, RGB565; none keeps the stored one),
    // starting the review time with `startTimer`.
    void Switch2Review(ce::BOOL startTimer, const ce::BYTE* picture, int osdFlag);

    // The stored picture is forgotten when it lies in `bitmap`, which is about to go.
    void ForgetReviewFrameIn(const CamDIB& bitmap);

    const ce::BYTE* m_pReviewFrame = nullptr;
};
