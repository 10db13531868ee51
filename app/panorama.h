// The panorama kind (app/panorama.cpp): each shot stitched onto the canvas as it is taken, the
// canvas (or the part filled so far) encoded through the still road's encode step, and the
// guide that shows the previous shot's edge over the live preview. Window thread, except
// ShowGoodAction on the encode thread.
#pragma once

#include "app/camera_area.h"
#include "foundation/cam_geometry.h"
#include "platform/types.h"

class CamPanorama : public CamArea {
public:
    using CamArea::CamArea;

    // The canvas starts this far into m_pPanoramaBuf.
    static constexpr ce::DWORD kCanvasOffset = 102400;

    // The capture key's road for a panorama shot, once still capture is entered: takes both
    // driver frames, stitches the second and saves the panorama once the last shot is in.
    void ProcessCapturedImage();
    // Put the frame's shot on the canvas: directions 0 and 1, and 2 and 3.
    void StitchPanorama(ce::DWORD direction);
    void StitchPanorama2(ce::DWORD direction);
    // Command 7026: saves the part taken so far (auto-stitch on) or starts afresh. 0.
    int FinishPanorama();
    // Drops the panorama in progress: no shot taken, no canvas.
    void ResetPanorama();
    // The guide over the RGB565 back buffer being painted (480 wide plus its padding).
    void DrawPanoramaGuide(ce::WORD* frame);
    // Encode thread: the stitched panorama on the review screen, when a review follows.
    void ShowGoodAction(const ce::BYTE* frame, ce::LONG rotation);

    // The shots stitched so far (bits 2..6 of the option word).
    ce::DWORD ShotsTaken() const;
    // The canvas in m_pPanoramaBuf, null without one.
    ce::BYTE* Canvas() const;
    CamSize CanvasSize() const;

    // 2 for directions 0 and 2, 0 for 1 and 3: set by each stitch.
    ce::LONG m_nBlendMode = 0;

private:
    // After both frames: the shot stitched, and saved when it is the last. 0 or a message id.
    ce::DWORD TakeShot();
    // The encode step's failure as the box names it.
    ce::DWORD EncodeFailure() const;
    void Stitch(ce::DWORD direction);
    // The planar frame at the preview's size and turn into the review buffer's start, where the
    // guide reads it.
    void DrawShotForGuide(const ce::BYTE* frame, CamSize sensor);
    // The cw x ch planar picture fitted, turned by `rotation` and centred into the screen's
    // review frame through the save buffer; false when a buffer is missing or too small.
    bool DrawIntoReview(const ce::BYTE* picture, int cw, int ch, ce::LONG rotation, bool avoidKey);
    void ClearReview();
    // Hands the cw x ch planar picture at the canvas start to the encode step: on the encode
    // thread with a review, else inline. False when the thread could not start.
    bool EncodeCanvas(int cw, int ch, bool review);
    void SetShotsTaken(ce::DWORD shots);
};
