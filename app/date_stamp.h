// The date stamp (app/date_stamp.cpp); on whichever thread encodes.
#pragma once

#include "app/camera_area.h"
#include "capture/cam_dib.h"
#include "foundation/cam_geometry.h"
#include "platform/gdi.h"
#include "platform/types.h"

class CamDateStamp : public CamArea {
public:
    using CamArea::CamArea;

    // The stamp box of the current size code: 100, 200 or 400 x 50.
    void GetStampSize(CamSize& size);
    // Draws the local date and time into a 24-bit bitmap of width x height, in the main
    // window's font at `fontHeight`, placed by m_dwStampLocation with the margins (any other
    // location: the top-left corner without margins). StampTxtColor and StampFormat are read
    // each time; a format that is not at most three integer conversions is replaced by
    // "%04d/%02d/%02d".
    void DrawDateStamp(ce::HBITMAP bitmap, ce::LONG width, ce::LONG height, int fontHeight, int xMargin,
                       int yMargin);
    // Stamps a picture of the frame format (0x10001, 0x20001 and 0x40002; others are left) before
    // it is encoded. `temp` holds at least the stamp box at 24 bits. The stamp is clipped to the
    // picture, so a picture smaller than the box, or placed as a taller one, is never written past.
    void PlaceDateStamp(ce::BYTE* picture, ce::BYTE* temp, ce::LONG width, ce::LONG height, ce::DWORD format);
    // The same with the G-sensor's rotation index of the capture (0..3), which turns the stamp
    // and picks the corner of a 0x10001 frame.
    void PlaceDateStampTurned(ce::BYTE* picture, ce::BYTE* temp, ce::LONG width, ce::LONG height, ce::DWORD format,
                              int rotationIndex);
    // The device supports the stamp, the setting is on and the current kind stamps its pictures
    // (photo, picture theme, sport, burst, GPS photo): the stamp bitmap is planned and made.
    bool IsDateStampPlanned() const;

    // The stamp bitmap (BUF_STAMP): the stamp box at 24 bits, made by AllocateBuffer.
    CamDIB m_dibStamp;
};
