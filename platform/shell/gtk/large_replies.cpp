/*
 * Parks large answer texts in a mutex-guarded map keyed by random paths and tracks their total
 * size against a bound. park reserves room, arms a one-shot timer on the default main context, and
 * stores the text. Both take and the timer go through Shelf::remove, which keeps the byte count in
 * step. The timer holds only a weak reference, so if it fires after the owner is gone it does
 * nothing.
 */
#include "shell/gtk/large_replies.h"

#include <glib.h>

#include <map>
#include <mutex>

#include "ownership/ownership.h"
#include "shell/app_core.h"
#include "shell/invoke_message.h"
#include "shell/json.h"

namespace platform::shell::gtk {

// The parked texts, shared with their timers, which may fire while the owner goes and so
// reach it through a weak reference.
struct LargeReplies::Shelf {
    struct Parked {
        std::string text;
        ownership::AttachedSourcePtr expiry;  // drops the text when it fires
    };
    struct Expiry {
        std::weak_ptr<Shelf> shelf;
        std::string path;
    };

    mutable std::mutex mutex;
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, Parked, std::less<>> parked;
    std::size_t bytes = 0;

    // The text under `path`, now no longer parked. Under the mutex.
    std::optional<std::string> remove(std::string_view path) {
        auto found = parked.find(path);
        if (found == parked.end()) {
            return std::nullopt;
        }
        // Extracting the node lets the text be moved out before the entry is destroyed.
        auto node = parked.extract(found);
        bytes -= node.mapped().text.size();
        return std::move(node.mapped().text);
    }

    static ownership::AttachedSourcePtr expire(const std::shared_ptr<Shelf>& shelf,
                                               std::string path, Clock::duration lifetime) {
        // Rounded up, so a lifetime of 1.5 ms becomes a 2 ms timeout rather than 1.
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(lifetime).count();
        ownership::AttachedSourcePtr source(g_timeout_source_new(static_cast<guint>(milliseconds)));
        auto expiry = std::make_unique<Expiry>(Expiry{shelf, std::move(path)});
        // From here the source owns the Expiry, and free_expiry deletes it when the source is
        // destroyed.
        g_source_set_callback(source.get(), on_expiry, expiry.release(), free_expiry);
        g_source_attach(source.get(), nullptr);
        return source;
    }

    static gboolean on_expiry(gpointer data) noexcept {
        auto* expiry = static_cast<Expiry*>(data);
        // If the shelf is gone, its owner was destroyed and there is nothing left to drop.
        if (auto shelf = expiry->shelf.lock()) {
            std::lock_guard lock(shelf->mutex);
            shelf->remove(expiry->path);
        }
        // The timer fires only once.
        return G_SOURCE_REMOVE;
    }

    static void free_expiry(gpointer data) noexcept {
        std::unique_ptr<Expiry>(static_cast<Expiry*>(data));
    }
};

LargeReplies::LargeReplies(Clock::duration lifetime, std::size_t most_bytes)
    : lifetime_(lifetime), most_bytes_(most_bytes), shelf_(std::make_shared<Shelf>()) {}

LargeReplies::~LargeReplies() = default;

Result<std::string> LargeReplies::park(std::string text) {
    // The path is built before locking, so making the random part does not hold the mutex.
    std::string path = std::string(large_reply_path) + random_invoke_key();
    std::lock_guard lock(shelf_->mutex);
    // Written as a subtraction so the sum cannot overflow; bytes never passes most_bytes_, so the
    // difference cannot wrap. With a 256 MiB bound and 200 MiB already parked, a 60 MiB text is
    // refused.
    if (text.size() > most_bytes_ - shelf_->bytes) {
        return make_error(std::string(no_room_for_reply));
    }
    shelf_->bytes += text.size();
    auto expiry = Shelf::expire(shelf_, path, lifetime_);
    shelf_->parked.emplace(path, Shelf::Parked{std::move(text), std::move(expiry)});
    return path;
}

std::optional<std::string> LargeReplies::take(std::string_view path) {
    std::lock_guard lock(shelf_->mutex);
    return shelf_->remove(path);
}

std::size_t LargeReplies::parked_bytes() const {
    std::lock_guard lock(shelf_->mutex);
    return shelf_->bytes;
}

std::string reply_for_page(LargeReplies& replies, std::string text) {
    // Answers up to 256 KiB go inline; a 300 KiB answer is parked, and the page receives {"fetch":
    // path} instead.
    if (text.size() <= largest_inline_reply) {
        return text;
    }
    auto path = replies.park(std::move(text));
    if (!path) {
        // When parking fails, the invoke is rejected with the bound's message in place of its
        // answer.
        return encode_reply(false, Json(path.error().message).dump());
    }
    return Json{{"fetch", path.value()}}.dump();
}

}  // namespace platform::shell::gtk
