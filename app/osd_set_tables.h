// The layout tables of the four on-screen sets (app/osd_set_tables.cpp): for each set one common
// record per control in drawing order, and the icon, text and bar records its rows take in turn.
// The tables here stay as compiled; a set is laid out and built from a copy (CamOsdSetCopy).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "display/osd_records.h"

struct CamOsdSetTables {
    std::span<const CZuOSDCommonRecord> common;
    std::span<const CZuOSDIconRecord> icons;
    std::span<const CZuOSDTextRecord> texts;
    std::span<const CZuOSDBarRecord> bars;
};

const CamOsdSetTables& MainOsdSet();
const CamOsdSetTables& MenuOsdSet();
const CamOsdSetTables& LaunchOsdSet();
const CamOsdSetTables& AnimationOsdSet();

// A sprite of the OSD picture to stamp into a camera frame: where it goes, and its rectangle in
// the sheet.
struct CamOsdSprite {
    std::int32_t x, y;
    std::int32_t left, top, right, bottom;
};
// The indicators in stamping order, then the self-timer's, the menu's and a third entry.
struct CamOsdSpriteTables {
    std::array<CamOsdSprite, 8> indicators;
    CamOsdSprite selfTimer;
    CamOsdSprite menu;
    CamOsdSprite third;
};
// Each sprite is its control's place in the normal sideways layout, taken from the same place of
// the sheet.
const CamOsdSpriteTables& OsdSpriteTables();

// A set's tables as one application object lays them out; the manager borrows them while it
// builds.
struct CamOsdSetCopy {
    std::vector<CZuOSDCommonRecord> common;
    std::vector<CZuOSDIconRecord> icons;
    std::vector<CZuOSDTextRecord> texts;
    std::vector<CZuOSDBarRecord> bars;

    static CamOsdSetCopy Of(const CamOsdSetTables& tables) {
        return {{tables.common.begin(), tables.common.end()},
                {tables.icons.begin(), tables.icons.end()},
                {tables.texts.begin(), tables.texts.end()},
                {tables.bars.begin(), tables.bars.end()}};
    }
    int Count() const { return static_cast<int>(common.size()); }
    // The row of the control id and the record of its type; null when the set has none.
    CZuOSDCommonRecord* Row(int id);
    CZuOSDTextRecord* TextOf(int id);
    CZuOSDIconRecord* IconOf(int id);
    // The index of the row within its type's table (what word 13 holds once laid out).
    int TypeIndex(int row) const;
};
