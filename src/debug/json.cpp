/*
 * Reads and writes the Json value: a recursive-descent reader walks a string view with one cursor
 * and builds objects, arrays, strings, numbers, booleans and null, refusing anything that is not
 * exactly one value with only whitespace around it. Objects keep their keys and values in two
 * parallel vectors, so a lookup is a linear search and member order is the order in which members
 * were first set. dump writes compact text with no spaces, escaping both string values and object
 * keys through one helper.
 */
#include "debug/json.h"

#include "common/text_encoding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarv {

namespace {

// A shared null that operator[] returns for absent members and for non-objects, so lookups can be
// chained without checks.
const Json kNull;

// Only quotes, backslashes and control bytes are escaped; bytes of 0x80 and above pass through
// unchanged, so UTF-8 text is written as is. Reading each byte as unsigned char keeps those bytes
// from comparing below 0x20.
void write_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

}  // namespace

class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // Succeeds only if one value parses and nothing but whitespace follows it; for "1 2" the
    // cursor stops at the 2, so the result is nothing.
    std::optional<Json> whole() {
        Json v;
        if (!value(v, 0)) return std::nullopt;
        space();
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

  private:
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    // Compares literally at the cursor and moves the cursor only on a match; substr clamps at the
    // end, so a short tail simply compares unequal.
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    // Reads exactly four hex digits in either case; for example "00e9" gives 0xE9. It fails when
    // fewer than four bytes remain or when a byte is not a hex digit.
    bool hex4(uint32_t& out) {
        if (i_ + 4 > s_.size()) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') out |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= uint32_t(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    // Appends the decoded text to out without clearing it, and leaves the cursor just after the
    // closing quote. A raw control byte, an unknown escape or a missing closing quote makes it
    // fail.
    bool string(std::string& out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && word("\\u")) {
                        uint32_t low = 0;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    out += utf8_of_code_point(cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    // depth counts the open brackets; at more than 64 levels the whole parse fails instead of
    // recursing further.
    bool value(Json& v, int depth) {
        if (depth > 64) return false;
        space();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            v = Json::object();
            space();
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                space();
                std::string key;
                if (!string(key)) return false;
                space();
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                Json item;
                if (!value(item, depth + 1)) return false;
                // Through set, a repeated key keeps its first position and takes the last value.
                v.set(key, std::move(item));
                space();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ',') { ++i_; continue; }
                if (s_[i_] == '}') return ++i_, true;
                return false;
            }
        }
        if (c == '[') {
            ++i_;
            v = Json::array();
            space();
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                Json item;
                if (!value(item, depth + 1)) return false;
                v.push(std::move(item));
                space();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ',') { ++i_; continue; }
                if (s_[i_] == ']') return ++i_, true;
                return false;
            }
        }
        if (c == '"') {
            std::string text;
            if (!string(text)) return false;
            v = Json(std::move(text));
            return true;
        }
        if (word("true")) return v = Json(true), true;
        if (word("false")) return v = Json(false), true;
        if (word("null")) return v = Json(), true;
        // The number is scanned loosely as any run of digits, dots, exponent letters and signs,
        // and then strtod must use all of it. For example "1-2" is scanned whole and refused,
        // because strtod stops at the second sign. Results that are not finite, such as 1e999, are
        // refused, and every number is held as a double.
        const size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        while (i_ < s_.size() && std::string_view("0123456789.eE+-").find(s_[i_]) != std::string_view::npos) ++i_;
        if (i_ == start) return false;
        const std::string number(s_.substr(start, i_ - start));
        char* end = nullptr;
        const double d = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size() || !std::isfinite(d)) return false;
        v = Json(d);
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
};

// A linear search through keys_, whose positions match items_.
const Json& Json::operator[](std::string_view key) const {
    if (kind_ != Kind::object) return kNull;
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (keys_[k] == key) return items_[k];
    }
    return kNull;
}

// The returned reference points into items_, so a later set or push that grows the vector can move
// it.
Json& Json::set(std::string_view key, Json value) {
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (keys_[k] == key) return items_[k] = std::move(value);
    }
    keys_.emplace_back(key);
    items_.push_back(std::move(value));
    return items_.back();
}

Json& Json::push(Json value) {
    items_.push_back(std::move(value));
    return items_.back();
}

// Whole numbers below 9e15 in magnitude print as integers, so 3.0 gives "3". Any other number
// prints with 9 significant digits, so 0.1 gives "0.1", but digits beyond the ninth are dropped.
std::string Json::dump() const {
    std::string out;
    switch (kind_) {
        case Kind::null: return "null";
        // Booleans are stored in number_ as 0 or 1.
        case Kind::boolean: return number_ != 0 ? "true" : "false";
        case Kind::number: {
            char buf[32];
            if (number_ == std::floor(number_) && std::fabs(number_) < 9e15) {
                std::snprintf(buf, sizeof buf, "%lld", (long long)number_);
            } else {
                std::snprintf(buf, sizeof buf, "%.9g", number_);
            }
            return buf;
        }
        case Kind::string: write_string(out, text_); return out;
        case Kind::array:
            out += '[';
            for (size_t k = 0; k < items_.size(); ++k) {
                if (k) out += ',';
                out += items_[k].dump();
            }
            return out + ']';
        case Kind::object:
            out += '{';
            for (size_t k = 0; k < items_.size(); ++k) {
                if (k) out += ',';
                write_string(out, keys_[k]);
                out += ':';
                out += items_[k].dump();
            }
            return out + '}';
    }
    return out;
}

std::optional<Json> parse_json(std::string_view text) {
    return JsonReader(text).whole();
}

}  // namespace tarv
