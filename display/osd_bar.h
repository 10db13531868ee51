// The bar control: a rectangle filled with one colour or a horizontal gradient between two.
#pragma once

#include <cstdint>

#include "display/osd_object.h"

// Bar style bits.
inline constexpr std::uint32_t kOsdBarSolid = 0x1;
inline constexpr std::uint32_t kOsdBarGradient = 0x2;

class CZuOSDBar : public CZuOSDObject {
public:
    CZuOSDBar() = default;
    ~CZuOSDBar() override = default;

    // Fails without a manager.
    bool Init(ce::HWND owner, const CamRect& size, const CZuOSDCommonRecord& common, const CZuOSDBarRecord& bar,
              CZuOSDControlHost* manager);

    bool Draw(CZuOSDDrawContext& context) override;
    int Command(int command, int a, std::intptr_t b) override;
    bool Paint(ce::HDC dc, int count, int direction) override;
    // A solid or horizontal fill reaching over the rows is the same on each.
    bool RowsAlike(int rows) const override;

    int GetLength() const { return m_nLength; }

private:
    int m_nLength = 0;
    CamRect m_rcFill{0, 0, 0, 0};
    ce::COLORREF m_crFirst = 0;
    ce::COLORREF m_crSecond = 0;
    ce::DWORD m_bDrawAtZero = 0;
};
