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
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tolvane {

// A node is 16 bytes: its form, a length and one pointer to what it owns (the
// inner node, the group's elements or the line's characters, sized exactly).
// Trees of large files hold millions of lines, so the size counts.
class FormattedText {
  public:
    enum class Form : uint8_t { Indented, Group, Line, Blank };

    // An empty group (it owns nothing until an element is pushed).
    FormattedText() noexcept : form_(Form::Group) {}
    // A group. Spare capacity is given back.
    FormattedText(std::vector<FormattedText> elements);

    FormattedText(const FormattedText& other);
    FormattedText& operator=(const FormattedText& other);
    FormattedText(FormattedText&& other) noexcept : form_(other.form_), size_(other.size_), ptr_(other.ptr_) {
        other.release();
    }
    FormattedText& operator=(FormattedText&& other) noexcept;
    ~FormattedText() { destroy(); }

    static FormattedText blank() {
        FormattedText result;
        result.form_ = Form::Blank;
        return result;
    }
    static FormattedText make_line(std::string_view text);
    static FormattedText make_indented(FormattedText inner);

    Form form() const { return form_; }
    // The elements of a Group (empty for other forms).
    std::span<const FormattedText> elements() const;
    // Appends to a Group (the form must be Group).
    void push(FormattedText element);
    // The text of a Line (empty for other forms).
    std::string_view text() const {
        return form_ == Form::Line ? std::string_view(static_cast<const char*>(ptr_), size_) : std::string_view();
    }
    // The content of an Indented form (the form must be Indented).
    const FormattedText& inner() const { return *static_cast<const FormattedText*>(ptr_); }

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
    using Sink = std::function<void(std::string_view)>;
    void write_to(std::string& out, unsigned level, const Sink* flush) const;
    std::vector<FormattedText>* group() const { return static_cast<std::vector<FormattedText>*>(ptr_); }
    void destroy() noexcept;
    // Forgets what this node owns, leaving an empty group.
    void release() noexcept {
        form_ = Form::Group;
        size_ = 0;
        ptr_ = nullptr;
    }

    Form form_;
    uint32_t size_ = 0;     // Line: the text's length
    void* ptr_ = nullptr;   // Indented: FormattedText; Group: std::vector (or none); Line: the characters
};

inline FormattedText line(std::string_view text) { return FormattedText::make_line(text); }
inline FormattedText line(const std::string& text) { return FormattedText::make_line(text); }
inline FormattedText line(const char* text) { return FormattedText::make_line(text); }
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
