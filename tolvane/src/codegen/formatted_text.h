// The tree that all generated text is built from. Emission code nests blocks;
// indentation is applied only when a file is flattened.
//
// Templates: `render` turns a multi-line template into a tree. A template is
// written flush left and reads like the output: four leading blanks make one
// level of nesting, an empty line is a blank line, and «name» marks a hole.
// A line that is a hole alone takes a block (its lines land at that level);
// a hole inside other text takes a text. Holes are strict: a hole without a
// value, or a value for no hole, ends the run in every build.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tolvane {

class FormattedText {
  public:
    enum class Form : uint8_t { Indented, Group, Line, Blank };

    // An empty group.
    FormattedText() : value_(std::vector<FormattedText>{}) {}
    // A group. Spare capacity is given back: trees of large files hold millions of elements.
    FormattedText(std::vector<FormattedText> elements) : value_(std::move(elements)) {
        std::get<std::vector<FormattedText>>(value_).shrink_to_fit();
    }

    FormattedText(const FormattedText& other);
    FormattedText& operator=(const FormattedText& other);
    FormattedText(FormattedText&&) noexcept = default;
    FormattedText& operator=(FormattedText&&) noexcept = default;

    static FormattedText blank() { return FormattedText(BlankTag{}); }
    static FormattedText make_line(std::string text) { return FormattedText(std::move(text)); }
    static FormattedText make_indented(FormattedText inner);

    Form form() const { return static_cast<Form>(value_.index()); }
    // The elements of a Group (the form must be Group).
    std::vector<FormattedText>& elements() { return std::get<std::vector<FormattedText>>(value_); }
    const std::vector<FormattedText>& elements() const {
        return std::get<std::vector<FormattedText>>(value_);
    }
    // Appends to a Group.
    void push(FormattedText element) { elements().push_back(std::move(element)); }
    const std::string& text() const { return std::get<std::string>(value_); }
    const FormattedText& inner() const { return *std::get<Box>(value_).ptr; }

    bool operator==(const FormattedText& other) const;

    std::vector<std::string> to_lines(unsigned level) const;
    // The final text of one output file: lines joined by newlines, one newline at the end.
    std::string stringify() const;
    // Appends the lines at `level` to `out`, each followed by a newline.
    void write_to(std::string& out, unsigned level) const;
    // The text of stringify, handed to `sink` in pieces of some kilobytes, so
    // that a large file never exists as one string.
    void stream(const std::function<void(std::string_view)>& sink) const;

  private:
    struct BlankTag {
        bool operator==(const BlankTag&) const = default;
    };
    struct Box {
        std::unique_ptr<FormattedText> ptr;
    };
    using Sink = std::function<void(std::string_view)>;
    void write_to(std::string& out, unsigned level, const Sink* flush) const;

    explicit FormattedText(BlankTag) : value_(BlankTag{}) {}
    explicit FormattedText(std::string text) : value_(std::move(text)) {}

    // Alternatives in the order of Form.
    std::variant<Box, std::vector<FormattedText>, std::string, BlankTag> value_;
};

inline FormattedText line(std::string text) { return FormattedText::make_line(std::move(text)); }
inline FormattedText line(std::string_view text) { return FormattedText::make_line(std::string(text)); }
inline FormattedText line(const char* text) { return FormattedText::make_line(std::string(text)); }
inline FormattedText indent(FormattedText inner) { return FormattedText::make_indented(std::move(inner)); }
inline FormattedText indent(std::vector<FormattedText> inner) {
    return FormattedText::make_indented(FormattedText(std::move(inner)));
}
inline FormattedText blank() { return FormattedText::blank(); }

std::vector<std::string> to_lines(const FormattedText& text, unsigned level);
std::string stringify(const FormattedText& text);

// The value of one «hole». Texts and numbers fill holes inside a line; a
// FormattedText fills a hole that stands alone on its line.
struct Hole {
    std::string_view name;
    mutable std::variant<std::string, FormattedText> value;  // moved out when the template is filled

    Hole(std::string_view n, std::string_view text) : name(n), value(std::string(text)) {}
    Hole(std::string_view n, const std::string& text) : name(n), value(text) {}
    Hole(std::string_view n, std::string&& text) : name(n), value(std::move(text)) {}
    Hole(std::string_view n, const char* text) : name(n), value(std::string(text)) {}
    Hole(std::string_view n, FormattedText block) : name(n), value(std::move(block)) {}
    template <class N>
        requires(std::is_integral_v<N> && !std::is_same_v<N, bool> && !std::is_same_v<N, char>)
    Hole(std::string_view n, N number) : name(n), value(std::to_string(number)) {}
};

// A multi-line template as a tree (see the comment at the top).
FormattedText render(std::string_view tmpl, std::initializer_list<Hole> holes = {});
// A one-line template as a text; every hole takes a text.
std::string fill(std::string_view tmpl, std::initializer_list<Hole> holes = {});

// Joins texts with a separator: join({"a","b"}, ",") is "a,b".
std::string join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace tolvane
