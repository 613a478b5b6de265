// How templates are parsed, for formatted_text.h: the steps of a template,
// its distinct hole names and sizes, and the parser that makes them. The
// parser is written once and runs at both times: while the program is
// compiled for a "…"_t literal (Compiled), and at the call for a template
// given as a plain string. Nothing outside the text layer uses this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane {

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

// The name of the hole that `content` (a line without its indentation) is
// alone, or "" when it is not a hole alone.
constexpr std::string_view lone_hole(std::string_view content) {
    if (content.starts_with(OPEN) && content.ends_with(CLOSE) && content.size() > OPEN.size() + CLOSE.size() &&
        content.find(OPEN, OPEN.size()) == std::string_view::npos) {
        return content.substr(OPEN.size(), content.size() - OPEN.size() - CLOSE.size());
    }
    return {};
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
        if (std::string_view hole = lone_hole(content); !hole.empty()) {
            auto name_offset = static_cast<uint32_t>(content_at + OPEN.size());
            auto name_length = static_cast<uint32_t>(hole.size());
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

}  // namespace tolvane
