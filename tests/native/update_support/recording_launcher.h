#pragma once
// A launcher that records the installer it is asked to start, for tests of the hand-over.

#include <string>
#include <vector>

#include "update/launcher.h"

namespace zr::update::testing {

class RecordingLauncher final : public InstallerLauncher {
  public:
    explicit RecordingLauncher(std::vector<std::string>& events, Status answer = {})
        : events_(events), answer_(std::move(answer)) {}
    Status launch(const InstallerCommand& command) override {
        launched.push_back(command);
        events_.push_back("launch");
        return answer_;
    }
    std::vector<InstallerCommand> launched;

  private:
    std::vector<std::string>& events_;
    Status answer_;
};

}  // namespace zr::update::testing
