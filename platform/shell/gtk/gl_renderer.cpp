/*
 * Asks EGL what renders OpenGL ES on this desktop and matches the answer against known software
 * rasterisers. read_gl_renderer tries Mesa's surfaceless display first and EGL's default display
 * second. For each one, renderer_of initialises the display, makes a context current and reads
 * GL_RENDERER through glGetString. Display and CurrentContext own the EGL state for that one
 * query, and the context goes before the display on every path out.
 */
#include "shell/gtk/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace platform::shell::gtk {
namespace {

constexpr unsigned gl_renderer_name = 0x1F01;  // GL_RENDERER
using GetString = const unsigned char* (*)(unsigned);

// An initialised EGL display, terminated when this goes.
class Display {
  public:
    // A display that fails to initialise is kept as EGL_NO_DISPLAY, so the destructor terminates
    // only one that was initialised and callers test get() for failure.
    explicit Display(EGLDisplay display) {
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr) == EGL_TRUE) {
            display_ = display;
        }
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display() {
        if (display_ != EGL_NO_DISPLAY) {
            eglTerminate(display_);
        }
    }
    EGLDisplay get() const { return display_; }

  private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
};

// A GLES 2 context current on this thread without a surface (or with a 1 × 1 pbuffer where
// the driver needs one), released and destroyed when this goes.
class CurrentContext {
  public:
    explicit CurrentContext(EGLDisplay display) : display_(display) {
        if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
            return;
        }
        constexpr std::array<EGLint, 3> context_attributes = {EGL_CONTEXT_CLIENT_VERSION, 2,
                                                              EGL_NONE};
        // The context is made with no config and made current with no surface, which needs EGL's
        // no-config and surfaceless context extensions; where either is missing, the pbuffer path
        // below is tried.
        context_ =
            eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attributes.data());
        if (context_ != EGL_NO_CONTEXT &&
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE) {
            current_ = true;
            return;
        }
        // A context that was made but could not be made current is destroyed here before
        // with_pbuffer makes another in its place.
        release();
        with_pbuffer(context_attributes.data());
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    ~CurrentContext() { release(); }
    bool current() const { return current_; }

  private:
    void with_pbuffer(const EGLint* context_attributes) {
        constexpr std::array<EGLint, 5> config_attributes = {
            EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (eglChooseConfig(display_, config_attributes.data(), &config, 1, &count) != EGL_TRUE ||
            count < 1) {
            return;
        }
        constexpr std::array<EGLint, 5> size = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config, size.data());
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, context_attributes);
        // On failure, whichever of surface_ and context_ was made stays set for release() in the
        // destructor.
        current_ = surface_ != EGL_NO_SURFACE && context_ != EGL_NO_CONTEXT &&
                   eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
    }

    void release() {
        if (current_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            current_ = false;
        }
        if (context_ != EGL_NO_CONTEXT) {
            eglDestroyContext(display_, context_);
            context_ = EGL_NO_CONTEXT;
        }
        if (surface_ != EGL_NO_SURFACE) {
            eglDestroySurface(display_, surface_);
            surface_ = EGL_NO_SURFACE;
        }
    }

    EGLDisplay display_;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
    bool current_ = false;
};

std::optional<std::string> renderer_of(EGLDisplay candidate) {
    Display display(candidate);
    if (display.get() == EGL_NO_DISPLAY) {
        return std::nullopt;
    }
    CurrentContext context(display.get());
    // The context must be current before glGetString is called, so both a non-current context and
    // a missing entry point give nothing.
    auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    if (!context.current() || get_string == nullptr) {
        return std::nullopt;
    }
    const unsigned char* text = get_string(gl_renderer_name);
    if (text == nullptr) {
        return std::nullopt;
    }
    // The text is copied while the context is still current, before the context and then the
    // display go.
    return std::string(reinterpret_cast<const char*>(text));
}

// Mesa's display without a window system, as the web process uses it; else EGL's default.
EGLDisplay surfaceless_display() {
    // eglGetPlatformDisplayEXT is an extension function and is looked up at run time; without it,
    // read_gl_renderer falls back to the default display.
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) {
        return EGL_NO_DISPLAY;
    }
    return get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

std::optional<std::string> read_gl_renderer() {
    if (auto renderer = renderer_of(surfaceless_display())) {
        return renderer;
    }
    return renderer_of(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

bool is_software_renderer(std::string_view renderer) {
    // Lower-casing first lets "Software Rasterizer" match its marker; each char goes through
    // unsigned char because std::tolower is undefined for negative values other than EOF.
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 5> markers = {"llvmpipe", "softpipe", "swrast",
                                                         "software rasterizer", "swiftshader"};
    // A marker anywhere in the text counts: "LLVMPIPE (x)" becomes "llvmpipe (x)", which contains
    // llvmpipe.
    return std::any_of(markers.begin(), markers.end(), [&lower](std::string_view marker) {
        return lower.find(marker) != std::string::npos;
    });
}

}  // namespace platform::shell::gtk
