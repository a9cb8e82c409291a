// The structure of a document: key/value lines, table headers, arrays and
// inline tables, and the rules on what may be defined where.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "toml/detail/cursor.h"
#include "toml/detail/parser.h"

namespace vossik::toml::detail {
namespace {

// Tables up to this size are searched linearly; larger ones get an entry in
// the parser's hash index so that hostile documents with many keys stay
// linear.
constexpr std::size_t kLinearSearchLimit = 12;

// One segment of a possibly dotted key. `text` is its decoded name, and `range` covers its source
// bytes, including any quotes.
struct KeyPart {
    std::string text;
    ByteRange range;
};

// Wraps a key in backticks for error messages.
std::string quoted(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 2);
    out += '`';
    out += key;
    out += '`';
    return out;
}

// Builds the document tree in one pass. `run` tracks the table that the latest header opened, and
// keys and inline tables are read into it. Every definition goes through `find` and `insert`,
// which also keep the side index for large tables up to date.
class Parser {
public:
    explicit Parser(std::string_view text) : cur_{text, 0} {}

    // `depth` is the level below the root of the table that key/value lines currently fill.
    // Headers reset it, and it is passed down so that nesting limits count from the root.
    Value run() {
        Value root;
        root.kind = Kind::table;
        root.origin = Origin::header;
        root.range = ByteRange{0, cur_.text.size()};
        // A UTF-8 byte order mark is skipped only at the very start of the text.
        if (cur_.starts_with("\xEF\xBB\xBF")) cur_.pos = 3;
        Value* current = &root;
        std::size_t depth = 0;
        while (!cur_.at_end()) {
            cur_.skip_blanks();
            const char c = cur_.peek();
            // Blanks at the end of the text leave no line to end.
            if (cur_.at_end()) break;
            if (c == '\n' || c == '\r' || c == '#') {
                end_line();
                continue;
            }
            if (c == '[') {
                // The header becomes the current table for the lines that follow, and `depth` is
                // set to its level.
                current = read_header(root, depth);
            } else {
                read_key_value(*current, depth);
            }
            cur_.skip_blanks();
            end_line();
        }
        return root;
    }

private:
    Cursor cur_;
    // Ordered, not hashed: keys can be made to collide in the standard string
    // hash, which would make every look-up walk them all.
    std::map<std::string, std::size_t, std::less<>> index_;
    // Starts at 1 because an `index_id` of 0 marks a table that is still searched linearly.
    std::uint32_t next_index_id_ = 1;
    // Reused buffer for map keys: a table's id bytes followed by the key.
    std::string index_key_;
    // Only grows. Entries past `key_length_` are leftovers from longer keys, kept so their string
    // storage can be reused.
    std::vector<KeyPart> parts_;
    std::size_t key_length_ = 0;

    // After a line's content: an optional comment, then a line break or the
    // end of the text.
    void end_line() {
        // The comment is consumed first, so the break after it is checked below like any other.
        if (cur_.peek() == '#') skip_comment(cur_);
        // The last line of the text needs no line break.
        if (cur_.at_end()) return;
        if (cur_.peek() == '\n') {
            ++cur_.pos;
        } else if (cur_.peek() == '\r' && cur_.peek(1) == '\n') {
            cur_.pos += 2;
        } else if (cur_.peek() == '\r') {
            // A lone carriage return is not a line break.
            cur_.fail_here("carriage return not followed by a line feed");
        } else {
            cur_.fail_here("expected a line break, found " + describe_char(cur_));
        }
    }

    // Blanks, line breaks and comments, as allowed inside arrays and inline
    // tables.
    void skip_blank_lines() {
        // Unlike end_line, this never fails. It stops at the first other character, including a
        // lone carriage return, and leaves the caller to reject it.
        for (;;) {
            cur_.skip_blanks();
            const char c = cur_.peek();
            if (c == '#') {
                skip_comment(cur_);
            } else if (c == '\n') {
                ++cur_.pos;
            } else if (c == '\r' && cur_.peek(1) == '\n') {
                cur_.pos += 2;
            } else {
                return;
            }
        }
    }

    // --- keys ---------------------------------------------------------------

    // Reads a possibly dotted key into the first `key_length_` entries of
    // `parts_`, whose strings are reused from key to key.
    void read_key() {
        key_length_ = 0;
        for (;;) {
            cur_.skip_blanks();
            // A new slot is added only when a key has more segments than any key read before it.
            if (key_length_ == parts_.size()) parts_.emplace_back();
            KeyPart& part = parts_[key_length_];
            const std::size_t start = cur_.pos;
            const char c = cur_.peek();
            if (c == '"') {
                // Checked before the single-line reader runs, which would otherwise read `""` as
                // an empty key and fail on the third quote.
                if (cur_.starts_with("\"\"\"")) cur_.fail_here("a key cannot be a multi-line string");
                part.text = read_basic_string(cur_);
            } else if (c == '\'') {
                if (cur_.starts_with("'''")) cur_.fail_here("a key cannot be a multi-line string");
                part.text = read_literal_string(cur_);
            } else if (is_bare_key_char(c)) {
                // A bare key runs to the first byte outside letters, digits, `_` and `-`.
                std::size_t end = start + 1;
                while (end < cur_.text.size() && is_bare_key_char(cur_.text[end])) ++end;
                cur_.pos = end;
                part.text = std::string(cur_.text.data() + start, end - start);
            } else {
                cur_.fail_here("expected a key, found " + describe_char(cur_));
            }
            // The range runs from the first byte of the segment to the cursor, so it includes the
            // quotes of a quoted segment.
            part.range = ByteRange{start, cur_.pos};
            ++key_length_;
            cur_.skip_blanks();
            // Blanks may stand around the dots, so `a . b` is read as the two parts `a` and `b`.
            if (cur_.peek() != '.') return;
            ++cur_.pos;
        }
    }

    // --- table entries ------------------------------------------------------

    void make_index_key(const Value& table, std::string_view key) {
        // The fixed-length id prefix lets one map serve every indexed table. Equal keys in two
        // tables then differ in their first bytes, so they cannot collide.
        index_key_.resize(sizeof table.index_id);
        std::memcpy(index_key_.data(), &table.index_id, sizeof table.index_id);
        index_key_.append(key);
    }

    // A table with `index_id` 0 has at most kLinearSearchLimit entries and is scanned in order.
    Value* find(Value& table, std::string_view key) {
        if (table.index_id == 0) {
            for (Entry& e : table.table) {
                if (e.key == key) return &e.value;
            }
            return nullptr;
        }
        make_index_key(table, key);
        const auto it = index_.find(index_key_);
        // The index stores positions rather than pointers because the entry vector can reallocate
        // when it grows.
        return it == index_.end() ? nullptr : &table.table[it->second].value;
    }

    // The part's text is moved into the entry and is empty afterwards. The returned reference
    // stays valid only until the next insert into the same table.
    Value& insert(Value& table, KeyPart& key, Value value) {
        Entry& entry = table.table.emplace_back();
        entry.key = std::move(key.text);
        entry.key_range = key.range;
        entry.value = std::move(value);
        // The entry that takes a table past the limit (the 13th) gives the table an id and indexes
        // all of its entries at once. Each entry after that is indexed as it arrives.
        if (table.index_id == 0 && table.table.size() > kLinearSearchLimit) {
            table.index_id = next_index_id_++;
            for (std::size_t i = 0; i < table.table.size(); ++i) {
                make_index_key(table, table.table[i].key);
                index_.emplace(index_key_, i);
            }
        } else if (table.index_id != 0) {
            make_index_key(table, table.table.back().key);
            index_.emplace(index_key_, table.table.size() - 1);
        }
        return table.table.back().value;
    }

    static Value new_table(Origin origin, ByteRange range) {
        Value v;
        v.kind = Kind::table;
        v.origin = origin;
        v.range = range;
        return v;
    }

    // `depth` is the level a new value would take below the root, and levels up to kMaxNesting are
    // accepted.
    static void check_depth(std::size_t depth, const ByteRange& range) {
        if (depth > kMaxNesting) {
            fail("nesting deeper than " + std::to_string(kMaxNesting) + " levels", range.begin, range.end);
        }
    }

    // --- headers ------------------------------------------------------------

    Value* read_header(Value& root, std::size_t& depth) {
        const std::size_t start = cur_.pos;
        // A second `[` straight after the first marks an array-of-tables header. read_key skips
        // blanks, so `[ a ]` is accepted.
        const bool array_of_tables = cur_.peek(1) == '[';
        cur_.pos += array_of_tables ? 2 : 1;
        read_key();
        if (cur_.peek() != ']') cur_.fail_here("expected `]` to close the table header, found " + describe_char(cur_));
        ++cur_.pos;
        if (array_of_tables) {
            if (cur_.peek() != ']') cur_.fail_here("expected `]]` to close the array-of-tables header");
            ++cur_.pos;
        }
        const ByteRange header{start, cur_.pos};

        Value* table = &root;
        depth = 0;
        // Walks every part but the last, creating implicit tables where nothing exists yet.
        for (std::size_t i = 0; i + 1 < key_length_; ++i) {
            KeyPart& part = parts_[i];
            Value* child = find(*table, part.text);
            if (child == nullptr) {
                // `depth + 1` is the level the new implicit table would take.
                check_depth(depth + 1, part.range);
                child = &insert(*table, part, new_table(Origin::implicit, part.range));
            } else if (child->kind == Kind::array && child->origin == Origin::array_of_tables) {
                // Descending through an array of tables costs two levels: this one for the array,
                // and the increment below for its last element. For example, after `[[a]]`, the
                // path `a` leads to the element at level 2.
                ++depth;
                child = &child->array.back();
            } else if (child->kind != Kind::table) {
                // A scalar or plain array cannot be walked through.
                fail("key " + quoted(part.text) + " is already defined as a value, not a table", part.range.begin,
                     part.range.end);
            } else if (child->origin == Origin::value) {
                // Inline tables are sealed once written, so no header may reach into them.
                fail("cannot extend the inline table " + quoted(part.text), part.range.begin, part.range.end);
            }
            ++depth;
            table = child;
        }
        KeyPart& last = parts_[key_length_ - 1];
        Value* target = find(*table, last.text);
        if (!array_of_tables) {
            if (target == nullptr) {
                check_depth(depth + 1, last.range);
                target = &insert(*table, last, new_table(Origin::header, header));
            } else if (target->kind == Kind::table && target->origin == Origin::implicit) {
                target->origin = Origin::header;
                target->range = header;
            } else if (target->kind == Kind::table && target->origin == Origin::dotted) {
                // A table opened by dotted keys cannot be reopened by a header.
                fail("table " + quoted(last.text) + " was already defined by dotted keys", last.range.begin,
                     last.range.end);
            } else if (target->kind == Kind::table) {
                fail("table " + quoted(last.text) + " is defined more than once", last.range.begin, last.range.end);
            } else {
                fail("key " + quoted(last.text) + " is already defined as a value, not a table", last.range.begin,
                     last.range.end);
            }
            // The new current table lies one level below the table that holds it.
            ++depth;
            return target;
        }
        if (target == nullptr) {
            // `depth + 2` counts the array and its first element.
            check_depth(depth + 2, last.range);
            Value array;
            array.kind = Kind::array;
            array.origin = Origin::array_of_tables;
            array.range = header;
            target = &insert(*table, last, std::move(array));
        } else if (target->kind != Kind::array || target->origin != Origin::array_of_tables) {
            fail("key " + quoted(last.text) + " is already defined and is not an array of tables", last.range.begin,
                 last.range.end);
        }
        // Each `[[…]]` header appends a fresh element, and that element becomes the current table.
        target->array.push_back(new_table(Origin::header, header));
        depth += 2;
        // The returned pointer points into the array's storage. Nothing appends to this array
        // before the next header, because that would need another `[[…]]` line.
        return &target->array.back();
    }

    // --- key/value pairs ----------------------------------------------------

    // Reads `key = value` and stores it under `table`, which sits at `depth`.
    void read_key_value(Value& table, std::size_t depth) {
        // The same reader serves top-level lines and inline-table entries, which both start with a
        // key.
        read_key();
        if (cur_.peek() != '=') cur_.fail_here("expected `=` after a key, found " + describe_char(cur_));
        ++cur_.pos;
        cur_.skip_blanks();
        Value* target = &table;
        for (std::size_t i = 0; i + 1 < key_length_; ++i) {
            KeyPart& part = parts_[i];
            Value* child = find(*target, part.text);
            // Incremented before the check, so `depth` is the level of this child.
            ++depth;
            if (child == nullptr) {
                check_depth(depth, part.range);
                child = &insert(*target, part, new_table(Origin::dotted, part.range));
            } else if (child->kind != Kind::table) {
                fail("key " + quoted(part.text) + " is already defined as a value, not a table", part.range.begin,
                     part.range.end);
            } else if (child->origin == Origin::value) {
                fail("cannot extend the inline table " + quoted(part.text), part.range.begin, part.range.end);
            } else if (child->origin == Origin::header) {
                fail("table " + quoted(part.text) + " was defined by a header and cannot be extended by dotted keys",
                     part.range.begin, part.range.end);
            } else {
                // The only case left is an implicit table, which becomes dotted once extended this
                // way. For example, after `[x.y.z]`, a line `y.w = 1` under `[x]` makes `y`
                // dotted, so a later `[x.y]` fails.
                child->origin = Origin::dotted;
            }
            target = child;
        }
        // The value may hold inline tables whose keys reuse `parts_`.
        KeyPart last = std::move(parts_[key_length_ - 1]);
        // A key defined twice in the same table, such as `a = 1` followed by `a = 2`, is rejected.
        if (find(*target, last.text) != nullptr) {
            fail("duplicate key " + quoted(last.text), last.range.begin, last.range.end);
        }
        // The value is read in place: nothing below inserts into `target`,
        // so the slot stays where it is.
        read_value(insert(*target, last, Value{}), depth + 1);
    }

    // --- values -------------------------------------------------------------

    // A value that would stand at `depth` in the tree.
    void read_value(Value& v, std::size_t depth) {
        // Each branch leaves the cursor just past the value, so the range set at the end covers
        // exactly its bytes.
        const std::size_t start = cur_.pos;
        const char c = cur_.peek();
        switch (c) {
            case '"':
                v.kind = Kind::string;
                v.text = cur_.starts_with("\"\"\"") ? read_multiline_basic(cur_) : read_basic_string(cur_);
                break;
            case '\'':
                v.kind = Kind::string;
                v.text = cur_.starts_with("'''") ? read_multiline_literal(cur_) : read_literal_string(cur_);
                break;
            case 't':
            case 'f': {
                const std::string_view word = c == 't' ? "true" : "false";
                // The word must match and must not run into a bare-key byte, so `truex` and `t`
                // both fail.
                if (!cur_.starts_with(word) || is_bare_key_char(cur_.peek(word.size()))) {
                    cur_.fail_here("expected a value, found " + describe_char(cur_));
                }
                cur_.pos += word.size();
                v.kind = Kind::boolean;
                v.boolean = c == 't';
                break;
            }
            case '[':
                // The limit is checked before recursing, so deep brackets cannot drive the
                // recursion past kMaxNesting.
                check_depth(depth, ByteRange{start, start + 1});
                read_array(v, depth);
                break;
            case '{':
                check_depth(depth, ByteRange{start, start + 1});
                read_inline_table(v, depth);
                break;
            default:
                // `i` and `n` open `inf` and `nan`. Dates and times also start with a digit and
                // are told apart in read_number_or_date.
                if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
                    read_number_or_date(cur_, v);
                    // A number or date must end at a delimiter. For example, `1.2.3` stops after
                    // `1.2` and is rejected at the second `.`, and `12abc` is rejected at `a`. The
                    // range includes the offending byte.
                    if (is_bare_key_char(cur_.peek()) || cur_.peek() == '.' || cur_.peek() == ':') {
                        fail("invalid number or date-time", start, cur_.pos + 1);
                    }
                } else {
                    cur_.fail_here("expected a value, found " + describe_char(cur_));
                }
        }
        v.range = ByteRange{start, cur_.pos};
    }

    // The elements of an array or the entries of an inline table: blank
    // lines and comments allowed around them, commas between them and after
    // the last one.
    template <typename ReadElement>
    void read_sequence(char close, const char* what, ReadElement read_element) {
        // `start` is the opening bracket, which is the position reported when the sequence never
        // closes.
        const std::size_t start = cur_.pos++;
        for (;;) {
            skip_blank_lines();
            if (cur_.peek() == close) break;
            // Reaching the end before any element means the sequence was never closed.
            if (cur_.at_end()) fail(std::string("unterminated ") + what, start, start + 1);
            read_element();
            skip_blank_lines();
            if (cur_.peek() == ',') {
                ++cur_.pos;
                continue;
            }
            if (cur_.peek() == close) break;
            if (cur_.at_end()) fail(std::string("unterminated ") + what, start, start + 1);
            cur_.fail_here(std::string("expected `,` or `") + close + "` in an " + what + ", found " +
                           describe_char(cur_));
        }
        // Consumes the closing bracket.
        ++cur_.pos;
    }

    void read_array(Value& v, std::size_t depth) {
        v.kind = Kind::array;
        // Elements sit one level below the array.
        read_sequence(']', "array", [&] { read_value(v.array.emplace_back(), depth + 1); });
    }

    void read_inline_table(Value& v, std::size_t depth) {
        v.kind = Kind::table;
        // The `value` origin seals the table against later headers and dotted keys. Its entries
        // are read at the table's own depth, and read_key_value adds one level for each value.
        v.origin = Origin::value;
        read_sequence('}', "inline table", [&] { read_key_value(v, depth); });
    }
};

// Orders entries by their raw key bytes.
bool key_less(const Entry& a, const Entry& b) {
    // std::string compares char_traits<char>, which is bytewise unsigned.
    return a.key < b.key;
}

// Sorts every table's entries by key, with an explicit stack. Entries are
// large, so an unsorted table is ordered through an index and each entry
// moved once.
void sort_tables(Value& root) {
    // The explicit stack keeps deep documents from using the call stack. `index_id` is reset on
    // every value because the parser's index does not outlive the parse.
    std::vector<Value*> stack{&root};
    std::vector<std::uint32_t> order;
    std::vector<Entry> sorted;
    while (!stack.empty()) {
        Value* v = stack.back();
        stack.pop_back();
        v->index_id = 0;
        if (v->kind == Kind::table) {
            auto& entries = v->table;
            // Tables whose keys already come in order are left untouched.
            if (!std::is_sorted(entries.begin(), entries.end(), key_less)) {
                order.resize(entries.size());
                for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
                std::sort(order.begin(), order.end(),
                          [&](std::uint32_t a, std::uint32_t b) { return entries[a].key < entries[b].key; });
                sorted.clear();
                sorted.reserve(entries.size());
                // Each entry is moved exactly once into `sorted`, which is then swapped in. The
                // moved-from entries it holds afterwards are cleared before the next table reuses
                // it.
                for (const std::uint32_t i : order) sorted.push_back(std::move(entries[i]));
                entries.swap(sorted);
            }
            // Children are pushed only after their table has its final order, so the pointers
            // taken here stay valid.
            for (Entry& e : entries) stack.push_back(&e.value);
        } else if (v->kind == Kind::array) {
            for (Value& e : v->array) stack.push_back(&e);
        }
    }
}

}  // namespace

ParseResult run_parser(std::string_view text) {
    ParseResult result;
    // Bytes are only copied, never decoded, so the structure can be read
    // before the encoding is judged; whichever fault comes first in the text
    // is the one reported.
    const std::size_t bad_utf8 = find_invalid_utf8(text);
    try {
        Parser parser(text);
        Value root = parser.run();
        // The structure parsed cleanly, so any bad byte is now the first fault in the text.
        if (bad_utf8 != std::string_view::npos) fail("invalid UTF-8", bad_utf8, bad_utf8 + 1);
        // Keys are sorted only for a document that is returned.
        sort_tables(root);
        result.document = std::move(root);
    } catch (const Failure& failure) {
        result.error = failure.error;
        // With no bad byte, `bad_utf8` is npos, the largest size, so this comparison is false. For
        // example, a bad byte at 10 and a syntax error at 40 reports the UTF-8 fault.
        if (bad_utf8 < failure.error.range.begin) {
            result.error = SyntaxError{"invalid UTF-8", ByteRange{bad_utf8, bad_utf8 + 1}};
        }
    }
    return result;
}

}  // namespace vossik::toml::detail
