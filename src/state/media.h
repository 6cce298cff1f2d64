#pragma once

#include <memory>

#include "media_controls/media_controls.h"
#include "shell/guarded.h"

namespace zr::state {

// The system media controls of the main window; empty when creating or attaching them failed.
struct Media : platform::shell::Guarded<std::unique_ptr<platform::media_controls::MediaControls>> {
    using Guarded::Guarded;
};

}  // namespace zr::state
