#pragma once

namespace lumora {

// The five tones of notices, pills and status marks.
enum class LmTone { info, warn, ok, err, muted };

} // namespace lumora
