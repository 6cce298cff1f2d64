#pragma once
// What draws GL for the web views: the renderer of an OpenGL ES context made the way a web
// process makes its own (EGL without a window), and whether it is a software rasteriser. On a
// desktop without a working GPU driver (Xvfb, most virtual machines and remote desktops) every
// composited frame is drawn by the CPU, and painting without compositing costs less.

#include <optional>
#include <string>
#include <string_view>

namespace platform::shell::gtk {

// The GL_RENDERER text, or nothing when no EGL display or context can be had.
std::optional<std::string> read_gl_renderer();

// Whether a GL_RENDERER text names a software rasteriser: Mesa's llvmpipe, softpipe and swrast
// ("Software Rasterizer"), or SwiftShader.
bool is_software_renderer(std::string_view renderer);

}  // namespace platform::shell::gtk
