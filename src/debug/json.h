// A small JSON value with a reader and a writer: enough for the debug
// protocol's messages (objects, arrays, strings, numbers, booleans, null).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

class Json {
  public:
    enum class Kind : uint8_t { null, boolean, number, string, array, object };
    Json() = default;
    Json(bool b) : kind_(Kind::boolean), number_(b ? 1 : 0) {}
    Json(int v) : kind_(Kind::number), number_(v) {}
    Json(int64_t v) : kind_(Kind::number), number_(double(v)) {}
    Json(double v) : kind_(Kind::number), number_(v) {}
    Json(const char* s) : kind_(Kind::string), text_(s) {}
    Json(std::string s) : kind_(Kind::string), text_(std::move(s)) {}
    static Json array() { Json j; j.kind_ = Kind::array; return j; }
    static Json object() { Json j; j.kind_ = Kind::object; return j; }

    Kind kind() const { return kind_; }
    bool is_object() const { return kind_ == Kind::object; }
    // A member (null when absent or not an object).
    const Json& operator[](std::string_view key) const;
    // Sets a member, keeping the order members were first set in.
    Json& set(std::string_view key, Json value);
    Json& push(Json value);
    const std::vector<Json>& items() const { return items_; }
    // An object's member names, in order (beside items()).
    const std::vector<std::string>& keys() const { return keys_; }

    std::string str(std::string_view fallback = "") const {
        return kind_ == Kind::string ? text_ : std::string(fallback);
    }
    int64_t integer(int64_t fallback = 0) const {
        return kind_ == Kind::number ? int64_t(number_) : fallback;
    }
    bool boolean(bool fallback = false) const {
        return kind_ == Kind::boolean ? number_ != 0 : fallback;
    }

    std::string dump() const;

  private:
    friend class JsonReader;
    Kind kind_ = Kind::null;
    double number_ = 0;
    std::string text_;
    std::vector<Json> items_;             // array items, object values
    std::vector<std::string> keys_;       // object keys beside items_
};

// Nothing for text that is not one JSON value (trailing bytes included);
// nesting deeper than 64 levels is refused.
std::optional<Json> parse_json(std::string_view text);

}  // namespace tarv
