#include "update/update_task.h"

#include <exception>
#include <optional>

namespace zr::update {
namespace {

class UpdateTask : public std::enable_shared_from_this<UpdateTask> {
  public:
    explicit UpdateTask(UpdateTaskPorts ports) : ports_(std::move(ports)) {}

    // One pass: build an updater, check, download; then wait for silence to install.
    void pass() {
        guarded([this] {
            auto built = ports_.build_updater();
            if (!built) {
                return pause();
            }
            steps_ = std::move(built).value();
            auto checked = steps_->check();
            if (!checked) {
                ports_.log("[update] check failed: " + checked.error().message);
                return pause();
            }
            if (!checked.value()) {
                return pause();
            }
            update_ = std::move(*checked.value());
            ports_.log("[update] downloading " + update_->version);
            auto downloaded = steps_->download(*update_);
            if (!downloaded) {
                return pause();
            }
            bytes_ = std::move(downloaded).value();
            wait_for_silence();
        });
    }

  private:
    // Waits while something plays, without an upper bound and without a new check.
    void wait_for_silence() {
        if (ports_.playing()) {
            ports_.scheduler->after(silence_poll, [self = shared_from_this()] {
                self->guarded([&] { self->wait_for_silence(); });
            });
            return;
        }
        install();
    }

    // A successful install ends the process; should it return, restart instead.
    void install() {
        ports_.log("[update] installing " + update_->version);
        if (steps_->install(*update_, bytes_)) {
            ports_.restart();
        }
        pause();
    }

    // The pause before the next pass, counted from the end of this one; what the pass held is
    // released.
    void pause() {
        steps_.reset();
        update_.reset();
        Bytes().swap(bytes_);
        ports_.scheduler->after(pass_pause, [self = shared_from_this()] { self->pass(); });
    }

    // A step that throws (out of memory, say) fails like any other, and the task goes on.
    template <class Step>
    void guarded(Step step) {
        try {
            step();
        } catch (const std::exception&) {
            pause();
        }
    }

    UpdateTaskPorts ports_;
    std::unique_ptr<UpdateSteps> steps_;
    std::optional<AvailableUpdate> update_;
    Bytes bytes_;
};

}  // namespace

void start_update_task(UpdateTaskPorts ports) {
    auto log = std::move(ports.log);
    ports.log = [log = std::move(log)](const std::string& line) { log(one_line(line)); };
    std::make_shared<UpdateTask>(std::move(ports))->pass();
}

std::string one_line(std::string text) {
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            c = ' ';
        }
    }
    return text;
}

}  // namespace zr::update
