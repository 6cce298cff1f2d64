/*
 * Builds the complaints the JSON reader gives about command arguments, naming a value that did not
 * fit by its kind and content. The complaint helpers build on each other: record_complaint uses
 * tuple_length_complaint for arrays and invalid_type for anything else, and both argument readers
 * use invalid_type for wrong kinds. find_repeated_field runs a SAX pass over the raw arguments
 * text with RepeatedFieldFinder. That pass tracks nesting depth so it knows when it is directly
 * inside the object given under the wanted argument name.
 */
#include "bridge/json_args.h"

#include <algorithm>
#include <set>

namespace zr::bridge {
namespace {

// Walks the arguments text and notes the first repeated field of one argument's object.
class RepeatedFieldFinder : public nlohmann::json_sax<Json> {
  public:
    // The finder keeps views of argument and fields, so both must outlive it.
    RepeatedFieldFinder(std::string_view argument, std::span<const std::string_view> fields)
        : argument_(argument), fields_(fields) {}

    const std::optional<std::string>& found() const { return found_; }

    // Scalar events change neither depth nor the tracked key; they only let parsing go on.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // A depth-2 object is the target only when it was opened directly inside the top-level object
    // and the last depth-1 key equals argument; seen_ then starts fresh for it. Afterwards
    // in_arguments_ is true only while directly inside the top-level object.
    bool start_object(std::size_t) override {
        ++depth_;
        if (depth_ == 2 && in_arguments_ && argument_key_ == argument_) {
            in_target_ = true;
            seen_.clear();
        }
        in_arguments_ = depth_ == 1;
        return true;
    }
    bool end_object() override { return leave(); }
    // An array clears in_arguments_, so an object inside a top-level array is never taken as the
    // target.
    bool start_array(std::size_t) override {
        ++depth_;
        in_arguments_ = false;
        return true;
    }
    bool end_array() override { return leave(); }
    // Depth-1 keys are argument names. At depth 2 inside the target, a listed field whose insert
    // into seen_ fails is a repeat, and only the first repeat is kept. For
    // {"m":{"title":1,"artist":2,"title":3}} with argument "m", found_ becomes "title".
    bool key(string_t& key) override {
        if (depth_ == 1) {
            argument_key_ = key;
        } else if (depth_ == 2 && in_target_ && is_field(key) && !seen_.insert(key).second &&
                   !found_) {
            found_ = key;
        }
        return true;
    }
    // Returning false stops the parse, so sax_parse returns false and find_repeated_field gives
    // nothing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // Closing a depth-2 container ends the target. in_arguments_ is recomputed so that
    // start_object sees the right value once a nested value closes.
    bool leave() {
        if (depth_ == 2) {
            in_target_ = false;
        }
        --depth_;
        in_arguments_ = depth_ == 1;
        return true;
    }
    bool is_field(const std::string& key) const {
        return std::find(fields_.begin(), fields_.end(), key) != fields_.end();
    }

    std::string_view argument_;
    std::span<const std::string_view> fields_;
    int depth_ = 0;
    bool in_arguments_ = false;
    bool in_target_ = false;
    std::string argument_key_;
    std::set<std::string> seen_;
    std::optional<std::string> found_;
};

// dump writes the text as a JSON string with quotes and escapes, so a"b becomes "a\"b".
std::string quoted(const std::string& text) {
    return Json(text).dump();
}

}  // namespace

// The default case covers the types not listed, such as binary and discarded values.
std::string describe_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case Json::value_t::string:
            return "string " + quoted(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

std::string missing_argument(std::string_view name) {
    return "missing required key " + std::string(name);
}

std::string duplicate_field(std::string_view field) {
    return "duplicate field `" + std::string(field) + "`";
}

// For length 2 against 4 fields and record "struct Metadata" this gives "invalid length 2,
// expected struct Metadata with 4 elements". For length 5 it gives "invalid length 5, expected
// fewer elements in array".
std::optional<std::string> tuple_length_complaint(std::size_t length, std::size_t fields,
                                                  std::string_view record) {
    if (length < fields) {
        return invalid_length(
            length, std::string(record) + " with " + std::to_string(fields) + " elements");
    }
    if (length > fields) {
        return invalid_length(length, "fewer elements in array");
    }
    return std::nullopt;
}

// Arrays are checked for length only, not for their elements. Objects pass without their keys
// being looked at.
std::optional<std::string> record_complaint(const Json& value, std::size_t fields,
                                            std::string_view record) {
    if (value.is_array()) {
        return tuple_length_complaint(value.size(), fields, record);
    }
    if (!value.is_object()) {
        return invalid_type(value, record);
    }
    return std::nullopt;
}

// Null resets the field, clearing any earlier value. A wrong kind leaves the field unchanged and
// returns the complaint.
std::optional<std::string> read_nullable_text(const Json& value,
                                              std::optional<std::string>& field) {
    if (value.is_null()) {
        field.reset();
        return std::nullopt;
    }
    if (!value.is_string()) {
        return invalid_type(value, "a string");
    }
    field = value.get<std::string>();
    return std::nullopt;
}

// When args is not an object, the argument counts as missing.
TextArgument read_text_argument(const Json& args, const std::string& name) {
    if (!args.is_object() || !args.contains(name)) {
        return {std::nullopt, missing_argument(name)};
    }
    const Json& value = args.at(name);
    if (!value.is_string()) {
        return {std::nullopt, invalid_type(value, "a string")};
    }
    return {value.get<std::string>(), {}};
}

std::optional<std::string> find_repeated_field(std::string_view args_text,
                                               std::string_view argument,
                                               std::span<const std::string_view> fields) {
    RepeatedFieldFinder finder(argument, fields);
    // parse_error returns false, so malformed text makes sax_parse fail and gives nothing rather
    // than a partial finding.
    if (!Json::sax_parse(args_text, &finder)) {
        return std::nullopt;
    }
    return finder.found();
}

}  // namespace zr::bridge
