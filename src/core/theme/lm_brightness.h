#pragma once

namespace lumora {

// The brightness of a theme on screen.
enum class LmBrightness { light, dark };

} // namespace lumora
