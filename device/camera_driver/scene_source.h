// What the simulated sensor sees. One interface; the built-in moving test scene for now: colour
// bars, a textured gradient, an object moving with the phone's clock, and the frame counter and
// the time as digits, so a screenshot shows the picture is live and a photo has detail.
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

namespace phone {

class SceneSource {
public:
    virtual ~SceneSource() = default;
    // The scene at `tickMs` on the phone's clock, frame number `frame`, as width x height RGB565
    // pixels, rows top-down.
    virtual void Render(ce::DWORD tickMs, ce::DWORD frame, ce::LONG width, ce::LONG height,
                        std::vector<ce::WORD>& pixels) const = 0;
};

std::unique_ptr<SceneSource> MakeTestScene();

}  // namespace phone
