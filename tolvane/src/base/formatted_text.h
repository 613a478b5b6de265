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

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tolvane {

// A sequence of lines, each with its level of nesting relative to the text,
// held in one buffer: a line costs a small header and its characters, not a
// heap block. Nesting a text raises the levels of its lines in place; joining
// texts appends their buffers. A large text that is given up (moved) into
// another one is not copied: its buffer is linked in at its place, with the
// levels it is nested by, so a block is copied at most until it is large,
// not once per level it ends up nested in. The object is 16 bytes.
class FormattedText {
  public:
    // An empty text (it owns nothing until a line is added).
    FormattedText() noexcept = default;
    // The texts one after the other.
    FormattedText(std::vector<FormattedText> elements);

    FormattedText(const FormattedText& other);
    FormattedText& operator=(const FormattedText& other);
    FormattedText(FormattedText&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
        other.release();
    }
    FormattedText& operator=(FormattedText&& other) noexcept;
    ~FormattedText() {
        if (data_ != nullptr) destroy();
    }

    static FormattedText blank();
    // `where` names the line in the template trace (base/trace.h).
    static FormattedText make_line(std::string_view text,
                                   std::source_location where = std::source_location::current());
    static FormattedText make_indented(FormattedText inner);

    bool empty() const { return size_ == 0; }
    // Appends `element`'s lines.
    void push(const FormattedText& element) { append(element, 0); }
    void push(FormattedText&& element) { append(std::move(element), 0); }
    // Appends `other`'s lines, `levels` deeper than they are in `other`.
    void append(const FormattedText& other, unsigned levels);
    // The same, taking `other`'s buffer where that saves a copy; `other` is left empty.
    void append(FormattedText&& other, unsigned levels);
    // Appends one line (a blank line is never indented; an empty line is);
    // `where` names it in the template trace (base/trace.h).
    void append_line(unsigned level, std::string_view text,
                     std::source_location where = std::source_location::current());
    void append_blank();

    // Same lines at the same levels.
    bool operator==(const FormattedText& other) const;

    std::vector<std::string> to_lines(unsigned level) const;
    // The final text of one output file: lines joined by newlines, one newline at the end.
    std::string stringify() const;
    // Appends the lines at `level` to `out`, each followed by a newline.
    void write_to(std::string& out, unsigned level) const;
    // The same, handing `out` to `full` whenever it holds 64 KiB or more;
    // `full` empties it.
    void write_to(std::string& out, unsigned level, const std::function<void(std::string&)>& full) const;
    // The text of stringify, handed to `sink` in pieces of some kilobytes, so
    // that a large text never exists as one string.
    void stream(const std::function<void(std::string_view)>& sink) const;

  private:
    friend struct TextAccess;
    using Sink = std::function<void(std::string_view)>;
    // Room for `more` bytes past the end; returns where they go.
    char* grow(size_t more);
    void append_untraced(unsigned level, std::string_view text);
    [[gnu::cold, gnu::noinline]] void append_traced(unsigned level, std::string_view text, std::source_location where);
    // Appends a buffer's records `levels` deeper, copying the texts it links.
    void append_records(const char* data, uint32_t size, bool linked, unsigned levels);
    // Frees the buffer and the buffers linked from it.
    void destroy() noexcept;
    void release() noexcept {
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
    }

    char* data_ = nullptr;  // records: a header (length, level) and the line's characters, or a link
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;  // the top bit: some record is a link
};

inline FormattedText line(std::string_view text, std::source_location where = std::source_location::current()) {
    return FormattedText::make_line(text, where);
}
inline FormattedText line(const std::string& text, std::source_location where = std::source_location::current()) {
    return FormattedText::make_line(text, where);
}
inline FormattedText line(const char* text, std::source_location where = std::source_location::current()) {
    return FormattedText::make_line(text, where);
}
inline FormattedText indent(FormattedText inner) { return FormattedText::make_indented(std::move(inner)); }
inline FormattedText indent(std::vector<FormattedText> inner) {
    return FormattedText::make_indented(FormattedText(std::move(inner)));
}
inline FormattedText blank() { return FormattedText::blank(); }

std::vector<std::string> to_lines(const FormattedText& text, unsigned level);
std::string stringify(const FormattedText& text);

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

    // The block of a block value, or null.
    const FormattedText* block() const { return std::get_if<FormattedText>(&value); }
    // The same, for `render` to take it.
    FormattedText* block_to_take() const { return std::get_if<FormattedText>(&value); }
    // The text of a text or number value (empty for a block).
    std::string_view text() const {
        if (const auto* view = std::get_if<std::string_view>(&value)) return *view;
        if (const auto* number = std::get_if<Number>(&value)) return std::string_view(number->digits, number->size);
        if (const auto* owned = std::get_if<std::string>(&value)) return *owned;
        return {};
    }
};

// One step of a parsed template: a run of literal text, a hole inside a line,
// the start of a line at a level, a blank line, or a hole alone on its line
// at a level. `name` is the index of the hole's name among the template's
// distinct names.
struct TemplateStep {
    enum Kind : uint8_t { Literal, InlineHole, LineStart, BlankLine, BlockHole };
    Kind kind;
    uint8_t name;
    uint16_t level;
    uint32_t offset;  // Literal: the text's position in the template; holes: the name's
    uint32_t length;
};

// A distinct hole name: where it is in the template, and how often it
// stands inside a line and alone on its line (for `fill`, every use is
// inside the line).
struct TemplateName {
    uint32_t offset;
    uint32_t length;
    uint16_t inline_uses;
    uint16_t block_uses;
};

// What a template's steps hold apart from their holes: the literal
// characters and the number of lines begun.
struct TemplateSize {
    uint32_t literals = 0;
    uint32_t lines = 0;
};

// A parsed template: the steps for `render` (lines), the steps for `fill`
// (the text as one line), and the distinct hole names. It views data that
// outlives it (the compiled constants of a "…"_t literal, or a parse).
struct Template {
    std::string_view text;
    std::span<const TemplateStep> block_steps;
    std::span<const TemplateStep> line_steps;
    std::span<const TemplateName> names;
    TemplateSize block_size;
    TemplateSize line_size;
};

namespace template_parse {

inline constexpr std::string_view OPEN = "«";
inline constexpr std::string_view CLOSE = "»";
inline constexpr size_t MAX_NAMES = 64;

// Ends a parse: at compile time it makes the literal fail to compile (the
// function is not constexpr), at run time it ends the run.
[[noreturn]] void fault(std::string_view what, std::string_view detail, std::string_view tmpl);

// The parser, written once for both times. `Out` collects steps with
// push_back; it is run first to count and then to fill.
struct Counter {
    size_t n = 0;
    constexpr void push_back(const TemplateStep&) { ++n; }
};

// The index of the name at `offset`, counting this use of it.
template <class Names>
constexpr uint8_t name_index(std::string_view tmpl, uint32_t offset, uint32_t length, bool alone, Names& names) {
    std::string_view name = tmpl.substr(offset, length);
    size_t i = 0;
    while (i < names.count && tmpl.substr(names.steps[i].offset, names.steps[i].length) != name) ++i;
    if (i == names.count) {
        if (names.count == MAX_NAMES) fault("more than 64 distinct holes at", name, tmpl);
        names.steps[names.count++] = TemplateName{offset, length, 0, 0};
    }
    ++(alone ? names.steps[i].block_uses : names.steps[i].inline_uses);
    return static_cast<uint8_t>(i);
}

struct NameList {
    std::array<TemplateName, MAX_NAMES> steps{};
    size_t count = 0;
};

template <class Steps>
constexpr TemplateSize size_of(const Steps& steps) {
    TemplateSize size;
    for (const TemplateStep& step : steps) {
        if (step.kind == TemplateStep::Literal) size.literals += step.length;
        if (step.kind == TemplateStep::LineStart || step.kind == TemplateStep::BlankLine) ++size.lines;
    }
    return size;
}

// Literal runs and holes of `content` (which starts at `base` in `tmpl`).
template <class Out>
constexpr void inline_steps(std::string_view tmpl, size_t base, std::string_view content, NameList& names, Out& out) {
    size_t pos = 0;
    for (;;) {
        size_t open = content.find(OPEN, pos);
        if (open == std::string_view::npos) break;
        size_t close = content.find(CLOSE, open + OPEN.size());
        if (close == std::string_view::npos) fault("unclosed", content.substr(open), tmpl);
        if (open > pos) {
            out.push_back(TemplateStep{TemplateStep::Literal, 0, 0, static_cast<uint32_t>(base + pos),
                                       static_cast<uint32_t>(open - pos)});
        }
        auto name_offset = static_cast<uint32_t>(base + open + OPEN.size());
        auto name_length = static_cast<uint32_t>(close - open - OPEN.size());
        out.push_back(TemplateStep{TemplateStep::InlineHole, name_index(tmpl, name_offset, name_length, false, names), 0,
                                   name_offset, name_length});
        pos = close + CLOSE.size();
    }
    if (pos < content.size()) {
        out.push_back(TemplateStep{TemplateStep::Literal, 0, 0, static_cast<uint32_t>(base + pos),
                                   static_cast<uint32_t>(content.size() - pos)});
    }
}

// The steps of `render`: one leading and one trailing newline are dropped.
template <class Out>
constexpr void block_steps(std::string_view tmpl, NameList& names, Out& out) {
    size_t first = tmpl.starts_with('\n') ? 1 : 0;
    size_t last = tmpl.size() - (tmpl.size() > first && tmpl.ends_with('\n') ? 1 : 0);
    size_t pos = first;
    while (pos <= last) {
        size_t end = tmpl.find('\n', pos);
        if (end == std::string_view::npos || end > last) end = last;
        std::string_view raw = tmpl.substr(pos, end - pos);
        size_t start = pos;
        pos = end + 1;

        size_t blanks = raw.find_first_not_of(' ');
        if (blanks == std::string_view::npos) {  // an empty line
            out.push_back(TemplateStep{TemplateStep::BlankLine, 0, 0, 0, 0});
            continue;
        }
        if (blanks % 4 != 0) fault("indentation not a multiple of four at", raw, tmpl);
        auto level = static_cast<uint16_t>(blanks / 4);
        std::string_view content = raw.substr(blanks);
        size_t content_at = start + blanks;
        if (content.starts_with(OPEN) && content.ends_with(CLOSE) && content.size() > OPEN.size() + CLOSE.size() &&
            content.find(OPEN, OPEN.size()) == std::string_view::npos) {
            auto name_offset = static_cast<uint32_t>(content_at + OPEN.size());
            auto name_length = static_cast<uint32_t>(content.size() - OPEN.size() - CLOSE.size());
            out.push_back(TemplateStep{TemplateStep::BlockHole, name_index(tmpl, name_offset, name_length, true, names),
                                       level, name_offset, name_length});
            continue;
        }
        out.push_back(TemplateStep{TemplateStep::LineStart, 0, level, 0, 0});
        inline_steps(tmpl, content_at, content, names, out);
    }
}

template <class Out>
constexpr void line_steps(std::string_view tmpl, NameList& names, Out& out) {
    inline_steps(tmpl, 0, tmpl, names, out);
}

template <size_t N>
struct Literal {
    char text[N];
    consteval Literal(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

template <size_t N>
struct StepArray {
    std::array<TemplateStep, N == 0 ? 1 : N> steps{};
    size_t n = 0;
    constexpr void push_back(const TemplateStep& step) { steps[n++] = step; }
    constexpr auto begin() const { return steps.begin(); }
    constexpr auto end() const { return steps.begin() + n; }
};

// The parses below read a copy of the literal held by the evaluation itself:
// with -fsanitize=null GCC 12 cannot compare a pointer into the template
// argument with null while compiling, so a find() on it would not be constant.
template <size_t N>
struct LocalText {
    std::array<char, N> chars{};
    constexpr explicit LocalText(const char (&text)[N]) {
        for (size_t i = 0; i < N; ++i) chars[i] = text[i];
    }
    constexpr std::string_view view() const { return std::string_view(chars.data(), N - 1); }
};

template <Literal L>
struct Compiled {
    static constexpr std::string_view text = L.view();
    static constexpr size_t block_count = [] {
        NameList names;
        Counter c;
        block_steps(LocalText(L.text).view(), names, c);
        return c.n;
    }();
    static constexpr size_t line_count = [] {
        NameList names;
        Counter c;
        line_steps(LocalText(L.text).view(), names, c);
        return c.n;
    }();
    // The block steps name holes in order of first appearance on a line; the
    // line steps in order of appearance in the text. Both orders are the same.
    static constexpr NameList names = [] {
        NameList names;
        Counter c;
        block_steps(LocalText(L.text).view(), names, c);
        return names;
    }();
    static constexpr StepArray<block_count> block = [] {
        NameList names;
        StepArray<block_count> out;
        block_steps(LocalText(L.text).view(), names, out);
        return out;
    }();
    static constexpr StepArray<line_count> line = [] {
        NameList names;
        StepArray<line_count> out;
        line_steps(LocalText(L.text).view(), names, out);
        return out;
    }();
    static constexpr TemplateSize block_size = size_of(block);
    static constexpr TemplateSize line_size = size_of(line);
};

}  // namespace template_parse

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
FormattedText render(std::string_view tmpl, std::initializer_list<Hole> holes = {});
// Appends the template's lines to `out`: the lines of out.push(render(…)),
// without a text of their own.
void render_onto(FormattedText& out, const Template& tmpl, std::initializer_list<Hole> holes = {},
                 std::source_location where = std::source_location::current());
// A one-line template as a text; every hole takes a text.
std::string fill(const Template& tmpl, std::initializer_list<Hole> holes = {});
std::string fill(std::string_view tmpl, std::initializer_list<Hole> holes = {});

// Joins texts with a separator: join({"a","b"}, ",") is "a,b".
std::string join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace tolvane
