/*
 * A recursive-descent reader that takes its text from one shared position: an object reads its
 * keys and values, and a value that is an object goes back to the object method. A refusal at any
 * depth is an empty optional handed straight up; nothing is tried a second way. No method skips
 * spaces, so {"a": 1} is refused. A single line must be used up exactly by its object, and a
 * longer text is cut at line feeds before its pieces are parsed.
 */
#include "tests/support/json_lines.h"

namespace velt_test {
namespace {

struct Reader {
    const std::string& s;
    std::size_t at = 0;

    bool Eat(char c) {
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes are taken,
    // and the two after the first must begin with the bits 10. A stray continuation byte gives
    // length 0 and is refused, as is a sequence cut off by the end.
    static bool ValidUtf8(const std::string& t) {
        for (std::size_t i = 0; i < t.size();) {
            const unsigned char c = static_cast<unsigned char>(t[i]);
            std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > t.size()) return false;
            for (std::size_t k = 1; k < n; ++k) {
                if ((static_cast<unsigned char>(t[i + k]) >> 6) != 2) return false;
            }
            i += n;
        }
        return true;
    }

    std::optional<std::string> String() {
        if (!Eat('"')) return std::nullopt;
        std::string out;
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= s.size()) return std::nullopt;
            c = s[at++];
            switch (c) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (at + 4 > s.size()) return std::nullopt;
                const unsigned long point = std::stoul(s.substr(at, 4), nullptr, 16);
                at += 4;
                if (point >= 0x80) return std::nullopt;  // -j escapes control bytes only
                out += static_cast<char>(point);
                break;
            }
            default: return std::nullopt;
            }
        }
        // Eat fails here when the text ran out before the closing quote.
        if (!Eat('"') || !ValidUtf8(out)) return std::nullopt;
        return out;
    }

    std::optional<JsonValue> Value() {
        JsonValue v;
        if (at < s.size() && s[at] == '"') {
            auto text = String();
            if (!text) return std::nullopt;
            v.text = *text;
            return v;
        }
        if (at < s.size() && s[at] == '{') return Object();
        // Near the end, compare sees fewer than four characters and reports a difference, so this
        // needs no length check as long as at never passes s.size().
        if (s.compare(at, 4, "null") == 0) {
            v.kind = JsonValue::Kind::Null;
            at += 4;
            return v;
        }
        if (s.compare(at, 4, "true") == 0 || s.compare(at, 5, "false") == 0) {
            v.kind = JsonValue::Kind::Bool;
            v.flag = s[at] == 't';
            at += v.flag ? 4 : 5;
            return v;
        }
        // A minus sign matches no branch. A fraction such as 1.5 stops at the point, which the
        // object then refuses because it is neither a comma nor a closing brace.
        if (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            v.kind = JsonValue::Kind::Number;
            // No leading zeros, as JSON wants.
            if (s[at] == '0' && at + 1 < s.size() && s[at + 1] >= '0' && s[at + 1] <= '9') return std::nullopt;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') v.number = v.number * 10 + (s[at++] - '0');
            return v;
        }
        return std::nullopt;
    }

    std::optional<JsonValue> Object() {
        JsonValue v;
        v.kind = JsonValue::Kind::Object;
        if (!Eat('{')) return std::nullopt;
        if (Eat('}')) return v;
        // A comma must be followed by another key, so {"a":1,} is refused.
        do {
            auto key = String();
            // A repeated key is refused; otherwise keys would list it twice while the map held
            // only the last value.
            if (!key || !Eat(':') || v.object.count(*key) != 0) return std::nullopt;
            auto value = Value();
            if (!value) return std::nullopt;
            v.keys.push_back(*key);
            v.object[*key] = *value;
        } while (Eat(','));
        if (!Eat('}')) return std::nullopt;
        return v;
    }
};

}  // namespace

std::optional<JsonValue> ParseJsonLine(const std::string& line) {
    Reader r{line};
    auto v = r.Object();
    // An object followed by anything, such as {}x, is not a line.
    if (!v || r.at != line.size()) return std::nullopt;
    return v;
}

std::optional<std::vector<JsonValue>> ParseJsonLines(const std::string& text) {
    std::vector<JsonValue> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The last line needs its line feed too, or the whole text is refused. An empty text gives
        // an empty list, but an empty line is refused.
        if (end == std::string::npos) return std::nullopt;
        auto v = ParseJsonLine(text.substr(start, end - start));
        if (!v) return std::nullopt;
        out.push_back(*v);
        start = end + 1;
    }
    return out;
}

}  // namespace velt_test
