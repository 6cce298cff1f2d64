#pragma once

#include <string>

#include "shell/context.h"
#include "shell/result.h"

namespace platform::shell {

class AppHandle;

// A facility registered on the builder and initialised, in registration order, when the
// application is built. An initialisation error fails the build.
class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string name() const = 0;
    virtual Status initialize(AppHandle& app, const Context& context) = 0;
};

}  // namespace platform::shell
