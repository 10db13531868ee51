// The colour-conversion wrapper: the program's one way to scale, crop, turn and convert whole
// frames, over voColorConversion.dll. Stateless; one instance serves every thread.
//
// Every operation returns 1 when done and 0 when not, and writes one debug line for each
// failure. Rotation codes are the program's (cam_video_type.h).
#pragma once

#include "capture/cam_video_type.h"
#include "platform/types.h"

class CVoColorConvBase {
public:
    virtual ~CVoColorConvBase() = default;
    virtual int fnScaleFrame(const ce::BYTE* source, ce::BYTE* dest, int sourceWidth, int sourceHeight, int destWidth,
                             int destHeight, CamVideoType type) = 0;
    // stride 0: the width.
    virtual int fnConvertFrame(const ce::BYTE* source, ce::BYTE* dest, CamVideoType sourceType,
                               CamVideoType destType, int width, int height, int stride) = 0;
    // Into RGB565 (destType must be 0x10008) from 0x20001, 0x10001, 0x800002 or 0x400002, scaled
    // to the destination size and turned. The last two values go to the planar converter.
    virtual int fnConvertRotateFrame(const ce::BYTE* source, ce::BYTE* dest, CamVideoType sourceType,
                                     CamVideoType destType, int sourceWidth, int sourceHeight, int destWidth,
                                     int destHeight, int rotation, int ignored, int planarValue1,
                                     int planarValue2) = 0;
    // An RGB565 image turned; the output size words must be non-zero.
    virtual int fnRotateRGB16(const ce::BYTE* source, ce::BYTE* dest, int width, int height, int outWidth,
                              int outHeight, int rotation) = 0;
    virtual int fnRGB565toYUV420(const ce::BYTE* source, ce::BYTE* dest, int width, int height) = 0;
    // The crop of an RGB565 image copied out at its own size.
    virtual int fnScaleRGB565CroppedFrame(const ce::BYTE* source, ce::BYTE* dest, int sourceWidth, int sourceHeight,
                                          int cropWidth, int cropHeight, int cropX, int cropY) = 0;
    virtual int fnScaleCroppedFrame(const ce::BYTE* source, ce::BYTE* dest, int sourceWidth, int sourceHeight,
                                    int cropX, int cropY, int cropWidth, int cropHeight, int destWidth,
                                    int destHeight, CamVideoType type) = 0;
    // A frame of any mapped type turned; checks nothing else.
    virtual int fnRotateRGB16(const ce::BYTE* source, ce::BYTE* dest, CamVideoType type, int width, int height,
                              int ignored1, int ignored2, int rotation) = 0;
};

class COrlixVoColorConv : public CVoColorConvBase {
public:
    ~COrlixVoColorConv() override = default;
    int fnScaleFrame(const ce::BYTE* source, ce::BYTE* dest, int sourceWidth, int sourceHeight, int destWidth,
                     int destHeight, CamVideoType type) override;
    int fnConvertFrame(const ce::BYTE* source, ce::BYTE* dest, CamVideoType sourceType, CamVideoType destType,
                       int width, int height, int stride) override;
    int fnConvertRotateFrame(const ce::BYTE* source, ce::BYTE* dest, CamVideoType sourceType, CamVideoType destType,
                             int sourceWidth, int sourceHeight, int destWidth, int destHeight, int rotation,
                             int ignored, int planarValue1, int planarValue2) override;
    int fnRotateRGB16(const ce::BYTE* source, ce::BYTE* dest, int width, int height, int outWidth, int outHeight,
                      int rotation) override;
    int fnRGB565toYUV420(const ce::BYTE* source, ce::BYTE* dest, int width, int height) override;
    int fnScaleRGB565CroppedFrame(const ce::BYTE* source, ce::BYTE* dest, int sourceWidth, int sourceHeight,
                                  int cropWidth, int cropHeight, int cropX, int cropY) override;
    int fnScaleCroppedFrame(const ce::BYTE* source, ce::BYTE* dest, int sourceWidth, int sourceHeight, int cropX,
                            int cropY, int cropWidth, int cropHeight, int destWidth, int destHeight,
                            CamVideoType type) override;
    int fnRotateRGB16(const ce::BYTE* source, ce::BYTE* dest, CamVideoType type, int width, int height, int ignored1,
                      int ignored2, int rotation) override;

    // The library's number for a type: 1 and *libraryType set, or 0 with its log line.
    static int fnGetVOvideoType(CamVideoType type, int* libraryType);
};
