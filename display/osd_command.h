// The command numbers of CZuOSDObject::Command and CZuOSDManager::SendCommand. A class answers 0
// to a number it does not handle; the numbers missing below belong to no class.
#pragma once

enum CZuOSDCommand : int {
    kOsdCmdPress = 1,             // icon, text: as by the stylus
    kOsdCmdSetText = 2,           // text: b the text, null = empty
    kOsdCmdEnable = 3,            // icon, text: a not 0 enables
    kOsdCmdIsEnabled = 4,         // icon, text
    kOsdCmdSetChecked = 5,        // text with the check-box style
    kOsdCmdIsChecked = 6,         // text
    kOsdCmdSetColours = 7,        // bar: a first, b second colour
    kOsdCmdClick = 8,             // icon: send its command; text: whether it sends commands
    kOsdCmdSetLength = 11,        // bar: b, limited to the width
    kOsdCmdGetLength = 12,        // bar
    kOsdCmdSetFrame = 13,         // icon: b, out of range = 0
    kOsdCmdGetFrame = 14,         // icon
    kOsdCmdShow = 15,             // all: a not 0 shows
    kOsdCmdIsShown = 16,          // all
    kOsdCmdTextLength = 18,       // text
    kOsdCmdSetImage = 19,         // icon: b the image id
    kOsdCmdBackground = 20,       // text: a, 0x0FFFFFFF none
    kOsdCmdMoveVariant0 = 21,     // all: a x, b y of layout variant 0
    kOsdCmdMoveVariant1 = 22,     // all: of variant 1
    kOsdCmdMoveVariant2 = 23,     // all: of variant 2
    kOsdCmdFrameColour = 25,      // text: a, 0x0FFFFFFF none
    kOsdCmdRestorePositions = 26, // all
    kOsdCmdGetImage = 27,         // icon
    kOsdCmdTextColour = 28,       // text: a
    kOsdCmdDrawAtZero = 30,       // bar: a, draw even with length 0
    kOsdCmdStartMarquee = 31,     // text: a timer id, b period in ms
    kOsdCmdStopMarquee = 32,      // text: a timer id
    kOsdCmdMarqueeStep = 33,      // text: a step kind, b direction
    kOsdCmdWrapText = 34,         // text: a width, b the CamString changed in place
    kOsdCmdListState = 35,        // icon: a = 1 open, else enabled
    kOsdCmdEnableList = 36,       // icon: a
    kOsdCmdOpenList = 37,         // icon: a bit mask of frames, b count
    kOsdCmdCloseList = 38,        // icon
    kOsdCmdListSelection = 39,    // icon: frame index, -1 none
    kOsdCmdMoveListSelection = 40,  // icon: a = 1 down, else up
    kOsdCmdListHighlight = 41,    // icon: a, above 0xFFFFFF means 0x666666
    kOsdCmdRepeat = 42,           // icon with the repeat style: a count, b direction
    kOsdCmdResize = 43,           // text, bar: a width, b height
    kOsdCmdRestoreSize = 44,      // text, bar
    kOsdCmdShift = 45,            // all: a, b
    kOsdCmdUnshift = 46,          // all
    kOsdCmdFrameThickness = 47,   // text: a, ignored when negative
    kOsdCmdSetFrameCount = 48,    // icon: a
    kOsdCmdGetFrameCount = 49,    // icon
    kOsdCmdSetColourKey = 50,     // text: a
    kOsdCmdRestoreColourKey = 51, // text
    kOsdCmdGetX = 52,             // all: of the current layout variant
    kOsdCmdGetY = 53,             // all
    kOsdCmdSetPosition = 54,      // all: a x, b y of the current variant, no redraw
    kOsdCmdGetWidth = 55,         // all
    kOsdCmdGetHeight = 56,        // all
    kOsdCmdLinkLabel = 57,        // icon: a label control id, b colour
    kOsdCmdLabelColours = 58,     // icon: a normal, b pressed colour
    kOsdCmdLast = 58,
};
