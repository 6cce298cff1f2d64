/*
 * Reads the JSON served by an update endpoint into an UpdateManifest and picks the download entry
 * for this platform. parse_json runs a nesting-depth scan before handing the body to the JSON
 * reader. parse_manifest then checks each member with small helpers that treat absent and null
 * alike, and that turn a wrong type or value into a message naming the member. platform_keys
 * builds the ordered keys to look up. select_installer takes the first key present in `platforms`,
 * or the top-level url and signature when the manifest has no `platforms`.
 */
#include "update/manifest.h"

#include "shell/json_reader.h"
#include "update/rfc3339.h"
#include "update/url.h"

namespace zr::update {
namespace {

// Only these kinds add a kind-specific key in platform_keys; with any other kind, only target-arch
// is tried.
bool known_installer_kind(std::string_view kind) {
    for (std::string_view known : {"nsis", "msi", "deb", "rpm", "appimage", "app"}) {
        if (kind == known) {
            return true;
        }
    }
    return false;
}

Error invalid_type(std::string_view member, std::string_view expected) {
    return make_error("invalid type for `" + std::string(member) + "`: expected " +
                      std::string(expected));
}

Error invalid_value(std::string_view member, std::string_view text) {
    return make_error("invalid value for `" + std::string(member) + "`: " + std::string(text));
}

Error missing_field(std::string_view member) {
    return make_error("missing field `" + std::string(member) + "`");
}

// A member that is a text, absent (also when null), or of another type.
Result<std::optional<std::string>> optional_text(const Json& object, const char* member) {
    // Absent and null are kept apart from wrong types: only a member that is present, not null and
    // not a string is an error.
    auto found = object.find(member);
    if (found == object.end() || found->is_null()) {
        return std::optional<std::string>();
    }
    if (!found->is_string()) {
        return invalid_type(member, "a string");
    }
    return std::optional<std::string>(found->get<std::string>());
}

// Absent or null becomes a missing-field error, while a present value of the wrong type keeps its
// type error.
Result<std::string> required_text(const Json& object, const char* member) {
    auto text = optional_text(object, member);
    if (!text) {
        return text.error();
    }
    if (!text.value()) {
        return missing_field(member);
    }
    return std::move(*text.value());
}

// The message from url_scheme is wrapped as an invalid value for `url`, also when the url comes
// from a platform entry.
Status check_url(const std::string& text) {
    if (auto url = url_scheme(text); !url) {
        return invalid_value("url", url.error().message);
    }
    return {};
}

// A type error from optional_text passes through unchanged; the url check runs only when a text is
// present.
Result<std::optional<std::string>> optional_url(const Json& object) {
    auto url = optional_text(object, "url");
    if (url && url.value()) {
        if (auto status = check_url(*url.value()); !status) {
            return status.error();
        }
    }
    return url;
}

Result<Semver> version_of(const Json& object) {
    auto given = [&](const char* name) {
        return object.contains(name) && !object.at(name).is_null();
    };
    // `version` is preferred, and `name` is read only when `version` is absent or null; error
    // messages name whichever member was used.
    const char* member = given("version") ? "version" : given("name") ? "name" : nullptr;
    if (member == nullptr) {
        return missing_field("version");
    }
    auto text = required_text(object, member);
    if (!text) {
        return text.error();
    }
    std::string_view version = text.value();
    // Removes every leading v: "v1.2.0" and "vv1.2.0" both become 1.2.0. For a text of v's only,
    // find_first_not_of gives npos and min clamps it to the size, leaving an empty view.
    version.remove_prefix(std::min(version.find_first_not_of('v'), version.size()));
    auto parsed = Semver::parse(version);
    if (!parsed) {
        // The message shows the text as sent, v prefix included.
        return invalid_value(member, text.value() + " is not a semantic version");
    }
    return std::move(*parsed);
}

Result<PlatformEntry> platform_entry(const std::string& key, const Json& json) {
    if (!json.is_object()) {
        // The key is prefixed to the member name, giving for example platforms.windows-x86_64 in a
        // type error.
        return invalid_type("platforms." + key, "an object");
    }
    // Both members are read first; a url problem is reported ahead of a signature problem.
    auto url = required_text(json, "url");
    auto signature = required_text(json, "signature");
    if (!url) {
        return url.error();
    }
    if (!signature) {
        return signature.error();
    }
    // Unlike the top-level url, an entry's url is required and is always checked.
    if (auto status = check_url(url.value()); !status) {
        return status.error();
    }
    return PlatformEntry{std::move(url).value(), std::move(signature).value()};
}

Result<std::optional<std::map<std::string, PlatformEntry>>> platforms_of(const Json& object) {
    using Platforms = std::map<std::string, PlatformEntry>;
    auto found = object.find("platforms");
    // An absent or null `platforms` gives an empty optional, which select_installer reads as
    // having no platforms; an empty object gives an empty map instead.
    if (found == object.end() || found->is_null()) {
        return std::optional<Platforms>();
    }
    if (!found->is_object()) {
        return invalid_type("platforms", "an object");
    }
    Platforms platforms;
    // The first invalid entry ends the loop and its error is returned; no partial map is kept.
    for (const auto& [key, value] : found->items()) {
        auto entry = platform_entry(key, value);
        if (!entry) {
            return entry.error();
        }
        platforms.emplace(key, std::move(entry).value());
    }
    return std::optional<Platforms>(std::move(platforms));
}

Result<std::optional<std::string>> pub_date_of(const Json& object) {
    auto date = optional_text(object, "pub_date");
    // Checked only when present as text; an absent or null date passes.
    if (date && date.value() && !is_rfc3339(*date.value())) {
        return invalid_value("pub_date", *date.value());
    }
    return date;
}

std::string quoted_list(const std::vector<std::string>& keys) {
    std::string text = "[";
    for (const auto& key : keys) {
        // The size test leaves out the comma before the first key, since only "[" is there yet:
        // {"a", "b"} gives ["a", "b"].
        text += (text.size() > 1 ? ", \"" : "\"") + key + "\"";
    }
    return text + "]";
}

}  // namespace

Result<Json> parse_json(const Bytes& body) {
    // Views the body as text without copying it, for the depth scan.
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    // Scanning first means the reader never builds values past the depth limit. The reported byte
    // is one-based: an offset of 40 is reported as byte 41.
    if (auto too_deep = platform::shell::nesting_beyond(text, max_manifest_depth)) {
        return make_error("parse error at byte " + std::to_string(too_deep->offset + 1) +
                          ": the JSON text nests deeper than " +
                          std::to_string(max_manifest_depth) + " levels");
    }
    // Parse failures come out as exceptions and become an error carrying the reader's own message.
    try {
        return Json::parse(body.begin(), body.end());
    } catch (const Json::exception& error) {
        return make_error(error.what());
    }
}

Result<UpdateManifest> parse_manifest(const Json& json) {
    if (!json.is_object()) {
        return make_error("invalid type: expected the manifest to be a JSON object");
    }
    // Every member is read before any error is examined, and first_error gets the results in this
    // order, from version to signature.
    auto version = version_of(json);
    auto notes = optional_text(json, "notes");
    auto pub_date = pub_date_of(json);
    auto platforms = platforms_of(json);
    auto url = optional_url(json);
    auto signature = optional_text(json, "signature");
    if (auto error = first_error(version, notes, pub_date, platforms, url, signature)) {
        return *error;
    }
    return UpdateManifest{std::move(version).value(),  std::move(notes).value(),
                          std::move(pub_date).value(), std::move(platforms).value(),
                          std::move(url).value(),      std::move(signature).value()};
}

std::vector<std::string> platform_keys(std::string_view target, std::string_view arch,
                                       std::string_view installer_kind) {
    // Example: target windows, arch x86_64 and kind msi give windows-x86_64-msi, then
    // windows-x86_64; kind zip gives only windows-x86_64.
    std::string base = std::string(target) + '-' + std::string(arch);
    if (known_installer_kind(installer_kind)) {
        return {base + '-' + std::string(installer_kind), base};
    }
    return {base};
}

Result<PlatformEntry> select_installer(const UpdateManifest& manifest,
                                       const std::vector<std::string>& keys) {
    // Once `platforms` is present, even as an empty map, the top-level url and signature are never
    // used; if no key matches, the error lists every key tried.
    if (manifest.platforms) {
        for (const auto& key : keys) {
            if (auto found = manifest.platforms->find(key); found != manifest.platforms->end()) {
                return found->second;
            }
        }
        return make_error("None of the fallback platforms `" + quoted_list(keys) +
                          "` were found in the response `platforms` object");
    }
    // Without `platforms`, both top-level members must be set, and url is checked before
    // signature.
    if (!manifest.url) {
        return make_error("the `url` field was not set on the updater response");
    }
    if (!manifest.signature) {
        return make_error("the `signature` field was not set on the updater response");
    }
    return PlatformEntry{*manifest.url, *manifest.signature};
}

}  // namespace zr::update
