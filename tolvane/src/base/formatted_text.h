// The text that all generated code is built from. Emission code nests blocks;
// indentation is applied only when a text is written out.
//
// Templates: `render` turns a multi-line template into a text. A template is
// written flush left and reads like the output: four leading blanks make one
// level of nesting, an empty line is a blank line, and «name» marks a hole.
// A line that is a hole alone takes a block (its lines land at that level);
// a hole inside other text takes a text. Holes are strict: a hole without a
// value, or a value for no hole, ends the run in every build.
//
// A template literal with the suffix _t ("…"_t) is parsed once, while the
// program is compiled: a malformed one (an unclosed hole, indentation that is
// not a multiple of four) does not compile. A template given as a plain
// string is parsed at each call.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/template_parse.h"
#include "tolvane/error.h"

namespace tolvane {

struct Hole;

// A sequence of parts, each a line at its level of nesting relative to the
// text, a blank line, a block: an element of a group (the constructor from a
// list of texts), held as a whole, or a produced block: lines made only when
// the writer reaches them (produced). Two texts are equal when their parts
// are: a group holding one line is a block holding that line, not the line;
// a produced block equals only itself (a copy of it), at the same level.
// Adding a text to another (`push`, `append`, a template's block hole) adds
// its parts, not a block.
//
// The lines are held as records in one buffer (a line costs a small header
// and its characters, not a heap block of its own), and nesting raises their
// levels in place. A large text given up (moved) into another is not copied:
// it goes, with the levels it is nested by, into a side list of this text's
// blocks that records where it goes, so a large block is copied at most until
// it is large, not once per level it ends up nested in. How a text is held
// (copied or listed aside) never shows: not in its lines, not in equality.
class FormattedText {
  public:
    // Where a produced block hands over its lines: each piece is written at
    // once, at the block's place and level; an error ends the write.
    using Put = std::function<Result<>(const FormattedText&)>;
    // Makes a produced block's lines, a piece at a time, in order. It runs
    // each time the text is written, so it holds what it needs to make
    // them (it reads what outlives the text, such as a generator context).
    using Producer = std::function<Result<>(const Put&)>;
    // Takes each WRITE_CHUNK of written bytes and empties it; an error ends the write.
    using Sink = std::function<Result<>(std::string&)>;

    // An empty text (it owns nothing until a part is added).
    FormattedText() noexcept = default;
    // A group: one block for each element that has lines, in order.
    FormattedText(std::vector<FormattedText> elements);
    // A block whose lines `producer` makes while the text is written: a
    // text too large to hold is held as the means to make it.
    static FormattedText produced(Producer producer);

    FormattedText(const FormattedText& other);
    FormattedText& operator=(const FormattedText& other);
    FormattedText(FormattedText&& other) noexcept;
    FormattedText& operator=(FormattedText&& other) noexcept;
    ~FormattedText();

    // No lines at all (a produced block counts as lines).
    bool empty() const;
    // The bytes this text holds for its lines, its blocks listed aside
    // included; a produced block holds none until it is written.
    size_t held_size() const;
    // Adds `element`'s parts: append(element, 0).
    void push(const FormattedText& element) { append(element, 0); }
    void push(FormattedText&& element) { append(std::move(element), 0); }
    // Adds `other`'s parts, `levels` deeper than they are in `other`.
    void append(const FormattedText& other, unsigned levels);
    // The same, taking `other`'s records where that saves a copy; `other` is left empty.
    void append(FormattedText&& other, unsigned levels);
    // Adds one line (a blank line is never indented; an empty line is);
    // `where` names it in the template trace (base/trace.h).
    void append_line(unsigned level, std::string_view text,
                     std::source_location where = std::source_location::current());
    void append_blank();
    // Room for `lines` more lines of `characters` characters in all, so
    // that adding them does not move the text.
    void reserve(size_t lines, size_t characters);
    // Adds the lines of the template filled with `holes`: what
    // push(render(…)) would add, without a text and a block of their own.
    // `where` is where the template is written, for the template trace.
    void append_rendered(const Template& tmpl, std::initializer_list<Hole> holes, std::source_location where);

    // The same parts, whether copied or listed aside.
    bool operator==(const FormattedText& other) const;

    // How much write_to gathers in `out` before it hands it to `full`.
    static constexpr size_t WRITE_CHUNK = 64 * 1024;
    // Appends the lines at `level` to `out`, each followed by a newline,
    // handing `out` to `full` whenever it holds WRITE_CHUNK bytes or more;
    // `full` empties it. Produced blocks are made here, in place. The first
    // error of `full` or of a producer ends the write.
    Result<> write_to(std::string& out, unsigned level, const Sink& full) const;

  private:
    // The record bytes, in one block that grows by doubling.
    class Records {
      public:
        Records() noexcept = default;
        Records(const Records& other);
        Records& operator=(const Records& other);
        Records(Records&& other) noexcept
            : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)),
              capacity_(std::exchange(other.capacity_, 0)) {}
        Records& operator=(Records&& other) noexcept {
            data_ = std::move(other.data_);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            return *this;
        }

        const char* data() const { return data_.get(); }
        char* data() { return data_.get(); }
        size_t size() const { return size_; }
        // Room for `more` bytes past the end, which stays where it is until
        // `grow_by`; the block doubles when it is too small.
        char* room(size_t more) { return capacity_ - size_ >= more ? data_.get() + size_ : grow(more, false); }
        // The same, but a text with no block yet gets a block of exactly
        // that size (a text made whole at once: a template, a group).
        char* room_exact(size_t more) { return capacity_ - size_ >= more ? data_.get() + size_ : grow(more, true); }
        void grow_by(size_t more) { size_ += static_cast<uint32_t>(more); }
        // Room for `more` bytes past the end, exactly, unless there is room already.
        void reserve(size_t more) {
            if (capacity_ - size_ < more) move_to(size_t{size_} + more);
        }

        // Frees the block.
        void clear() noexcept { *this = Records(); }

      private:
        char* grow(size_t more, bool exact);
        // Moves the records into a new block of `capacity` bytes.
        void move_to(size_t capacity);

        std::unique_ptr<char[]> data_;
        uint32_t size_ = 0;
        uint32_t capacity_ = 0;
    };
    // A block listed aside: where it goes among the records, how many levels
    // deeper its lines are, and the text itself.
    struct Aside;
    // Reads the records in order, following the blocks listed aside: the
    // one walk of a text's lines (written out, compared).
    class Cursor;
    // The number of record bytes a text put into this one takes here: none
    // when it is listed aside.
    static size_t placed_size(const FormattedText& text);
    // Copies `from` to `at` (room in the records), `levels` deeper; returns
    // the end of the copy.
    static char* splice(char* at, const Records& from, unsigned levels);
    // Adds `text`'s parts at the end, `levels` deeper; the records are
    // copied to `at` (room for placed_size(text)), or the text listed aside.
    void place(char* at, const FormattedText& text, unsigned levels);
    void place(char* at, FormattedText&& text, unsigned levels);
    // The blocks `text` lists aside, listed aside here too: `here` is where
    // `text`'s records begin in this text's records.
    void take_aside(std::vector<Aside>&& blocks, size_t here, unsigned levels);
    // Adds `element` as one block (nothing when it has no lines).
    void add_block(FormattedText&& element);
    void add_mark(uint8_t kind);
    // The bodies of append_line and append_rendered; with the template
    // trace on, the traced forms add the comments first.
    void append_untraced(unsigned level, std::string_view text);
    [[gnu::cold, gnu::noinline]] void append_traced(unsigned level, std::string_view text, std::source_location where);
    void append_rendered_untraced(const Template& tmpl, std::initializer_list<Hole> holes);
    [[gnu::cold, gnu::noinline]] void append_rendered_traced(const Template& tmpl, std::initializer_list<Hole> holes,
                                                             std::source_location where);

    // The blocks listed aside, in order of where they go (none: no list).
    // (Defined below Aside: a list of an incomplete type cannot be indexed.)
    size_t aside_count() const;
    const Aside& aside_at(size_t i) const;
    std::vector<Aside>& aside_list();

    // Frees a list of blocks aside (out of line: a text's destructor is
    // inlined everywhere, and most texts have no list).
    struct DropAside {
        void operator()(std::vector<Aside>* list) const noexcept;
    };

    Records records_;
    // Few texts list a block aside: the list is held apart, so that a text
    // stays small to move (a record buffer and one pointer).
    std::unique_ptr<std::vector<Aside>, DropAside> aside_;
};

struct FormattedText::Aside {
    uint32_t at;  // the record bytes before it
    uint32_t levels;
    FormattedText text;
    std::shared_ptr<const Producer> produce;  // a produced block (its text is empty)
};

inline size_t FormattedText::aside_count() const { return aside_ ? aside_->size() : 0; }
inline const FormattedText::Aside& FormattedText::aside_at(size_t i) const { return (*aside_)[i]; }

inline FormattedText::FormattedText(FormattedText&& other) noexcept = default;
inline FormattedText& FormattedText::operator=(FormattedText&& other) noexcept = default;
inline FormattedText::~FormattedText() = default;
inline bool FormattedText::empty() const { return records_.size() == 0 && aside_ == nullptr; }

// `where` names the line in the template trace (base/trace.h).
inline FormattedText line(std::string_view text, std::source_location where = std::source_location::current()) {
    FormattedText result;
    result.append_line(0, text, where);
    return result;
}
inline FormattedText indent(FormattedText inner) {
    FormattedText result;
    result.append(std::move(inner), 1);
    return result;
}
inline FormattedText blank() {
    FormattedText result;
    result.append_blank();
    return result;
}

// The value of one «hole». Texts and numbers fill holes inside a line; a
// FormattedText fills a hole that stands alone on its line. A text is
// borrowed, not copied: the values live until the end of the call's full
// expression. A number is formatted into the hole itself.
struct Hole {
    struct Number {
        char digits[24];
        uint8_t size;
    };
    std::string_view name;
    // `render` takes a block out of its hole (each block fills one hole
    // once), which is why the value can change in a const list.
    mutable std::variant<std::string_view, std::string, FormattedText, Number> value;

    Hole(std::string_view n, std::string_view text) : name(n), value(text) {}
    Hole(std::string_view n, const std::string& text) : name(n), value(std::string_view(text)) {}
    Hole(std::string_view n, std::string&& text) : name(n), value(std::move(text)) {}
    Hole(std::string_view n, const char* text) : name(n), value(std::string_view(text)) {}
    Hole(std::string_view n, FormattedText block) : name(n), value(std::move(block)) {}
    template <class N>
        requires(std::is_integral_v<N> && !std::is_same_v<N, bool> && !std::is_same_v<N, char>)
    Hole(std::string_view n, N number) : name(n), value(std::in_place_type<Number>) {
        Number& out = std::get<Number>(value);
        out.size = static_cast<uint8_t>(std::to_chars(out.digits, out.digits + sizeof out.digits, number).ptr -
                                        out.digits);
    }
    // The value points into the hole itself.
    Hole(const Hole&) = delete;
    Hole& operator=(const Hole&) = delete;

    // The block of a block value, or null; `render` takes it.
    FormattedText* block() const { return std::get_if<FormattedText>(&value); }
    // The text of a text or number value (empty for a block).
    std::string_view text() const {
        if (const auto* view = std::get_if<std::string_view>(&value)) return *view;
        if (const auto* number = std::get_if<Number>(&value)) return std::string_view(number->digits, number->size);
        if (const auto* owned = std::get_if<std::string>(&value)) return *owned;
        return {};
    }
};

// A template parsed while the program is compiled: render("…"_t, {…}).
template <template_parse::Literal L>
constexpr Template operator""_t() {
    using C = template_parse::Compiled<L>;
    return Template{C::text, std::span<const TemplateStep>(C::block.steps.data(), C::block_count),
                    std::span<const TemplateStep>(C::line.steps.data(), C::line_count),
                    std::span<const TemplateName>(C::names.steps.data(), C::names.count), C::block_size,
                    C::line_size};
}

// A multi-line template as a text (see the comment at the top). `where` is
// where the template is written, for the template trace (base/trace.h).
FormattedText render(const Template& tmpl, std::initializer_list<Hole> holes = {},
                     std::source_location where = std::source_location::current());
FormattedText render(std::string_view tmpl, std::initializer_list<Hole> holes = {},
                     std::source_location where = std::source_location::current());
// Appends the template's lines to `out`: out.append_rendered(tmpl, holes, where).
inline void render_onto(FormattedText& out, const Template& tmpl, std::initializer_list<Hole> holes = {},
                        std::source_location where = std::source_location::current()) {
    out.append_rendered(tmpl, holes, where);
}
// A one-line template as a text; every hole takes a text.
std::string fill(const Template& tmpl, std::initializer_list<Hole> holes = {});
std::string fill(std::string_view tmpl, std::initializer_list<Hole> holes = {});

// Joins texts with a separator: join({"a","b"}, ",") is "a,b".
std::string join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace tolvane
