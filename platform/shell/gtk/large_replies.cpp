#include "shell/gtk/large_replies.h"

#include "shell/app_core.h"
#include "shell/json.h"

namespace platform::shell::gtk {

std::string LargeReplies::park(std::string text, Clock::time_point now) {
    std::string path = std::string(large_reply_path) + random_invoke_key();
    std::lock_guard lock(mutex_);
    drop_unclaimed(now);
    parked_.insert_or_assign(path, Parked{std::move(text), now});
    return path;
}

std::optional<std::string> LargeReplies::take(std::string_view path, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    drop_unclaimed(now);
    auto found = parked_.find(path);
    if (found == parked_.end()) {
        return std::nullopt;
    }
    std::string text = std::move(found->second.text);
    parked_.erase(found);
    return text;
}

void LargeReplies::drop_unclaimed(Clock::time_point now) {
    std::erase_if(
        parked_, [&](const auto& entry) { return now - entry.second.since >= unclaimed_lifetime; });
}

std::string reply_for_page(LargeReplies& replies, std::string text) {
    if (text.size() <= largest_inline_reply) {
        return text;
    }
    return Json{{"fetch", replies.park(std::move(text))}}.dump();
}

}  // namespace platform::shell::gtk
