#include "codegen/formatted_text.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "tolvane/error.h"

namespace tolvane {

FormattedText::FormattedText(std::vector<FormattedText> elements) : form_(Form::Group) {
    if (elements.empty()) return;
    elements.shrink_to_fit();
    ptr_ = new std::vector<FormattedText>(std::move(elements));
}

FormattedText::FormattedText(const FormattedText& other) : form_(Form::Group) { *this = other; }

FormattedText& FormattedText::operator=(const FormattedText& other) {
    if (this == &other) return *this;
    FormattedText copy;
    switch (other.form_) {
        case Form::Indented: copy = make_indented(other.inner()); break;
        case Form::Group:
            if (other.ptr_ != nullptr) copy = FormattedText(*other.group());
            break;
        case Form::Line: copy = make_line(other.text()); break;
        case Form::Blank: copy = blank(); break;
    }
    return *this = std::move(copy);
}

FormattedText& FormattedText::operator=(FormattedText&& other) noexcept {
    if (this != &other) {
        destroy();
        form_ = other.form_;
        size_ = other.size_;
        ptr_ = other.ptr_;
        other.release();
    }
    return *this;
}

void FormattedText::destroy() noexcept {
    switch (form_) {
        case Form::Indented: delete static_cast<FormattedText*>(ptr_); break;
        case Form::Group: delete group(); break;
        case Form::Line: delete[] static_cast<char*>(ptr_); break;
        case Form::Blank: break;
    }
    release();
}

FormattedText FormattedText::make_line(std::string_view text) {
    if (text.size() > UINT32_MAX) panic("a generated line longer than 4 GiB");
    FormattedText result;
    result.form_ = Form::Line;
    result.size_ = static_cast<uint32_t>(text.size());
    if (!text.empty()) {
        char* characters = new char[text.size()];
        std::memcpy(characters, text.data(), text.size());
        result.ptr_ = characters;
    }
    return result;
}

FormattedText FormattedText::make_indented(FormattedText inner) {
    FormattedText result;
    result.form_ = Form::Indented;
    result.ptr_ = new FormattedText(std::move(inner));
    return result;
}

std::span<const FormattedText> FormattedText::elements() const {
    if (form_ != Form::Group || ptr_ == nullptr) return {};
    return *group();
}

void FormattedText::push(FormattedText element) {
    if (form_ != Form::Group) panic("push onto a formatted text that is not a group");
    if (ptr_ == nullptr) ptr_ = new std::vector<FormattedText>();
    group()->push_back(std::move(element));
}

bool FormattedText::operator==(const FormattedText& other) const {
    if (form_ != other.form_) return false;
    switch (form_) {
        case Form::Indented: return inner() == other.inner();
        case Form::Group: return std::ranges::equal(elements(), other.elements());
        case Form::Line: return text() == other.text();
        case Form::Blank: return true;
    }
    return false;
}

namespace {
constexpr size_t STREAM_CHUNK = 64 * 1024;
}

void FormattedText::write_to(std::string& out, unsigned level, const Sink* flush) const {
    switch (form()) {
        case Form::Indented: inner().write_to(out, level + 1, flush); return;
        case Form::Group:
            for (const auto& element : elements()) element.write_to(out, level, flush);
            return;
        case Form::Line:
            out.append(static_cast<size_t>(level) * 4, ' ');
            out += text();
            out += '\n';
            break;
        case Form::Blank: out += '\n'; break;
    }
    if (flush != nullptr && out.size() >= STREAM_CHUNK) {
        (*flush)(out);
        out.clear();
    }
}

void FormattedText::write_to(std::string& out, unsigned level) const { write_to(out, level, nullptr); }

void FormattedText::stream(const Sink& sink) const {
    std::string buffer;
    buffer.reserve(STREAM_CHUNK + 4096);
    bool any = false;
    Sink flush = [&](std::string_view piece) {
        any = true;
        sink(piece);
    };
    write_to(buffer, 0, &flush);
    if (!buffer.empty() || !any) sink(buffer.empty() ? std::string_view("\n") : std::string_view(buffer));
}

std::vector<std::string> FormattedText::to_lines(unsigned level) const {
    std::string all;
    write_to(all, level);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        lines.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return lines;
}

std::string FormattedText::stringify() const {
    std::string out;
    write_to(out, 0);
    if (out.empty()) out = "\n";  // no lines at all: one newline
    return out;
}

std::vector<std::string> to_lines(const FormattedText& text, unsigned level) { return text.to_lines(level); }
std::string stringify(const FormattedText& text) { return text.stringify(); }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

namespace {

constexpr std::string_view OPEN = "«";
constexpr std::string_view CLOSE = "»";

[[noreturn]] void template_fault(std::string_view what, std::string_view name, std::string_view tmpl) {
    std::string first_line(tmpl.substr(0, tmpl.find('\n', tmpl.starts_with('\n') ? 1 : 0)));
    panic("template fault: " + std::string(what) + " «" + std::string(name) + "» in template: " + first_line);
}

class HoleTable {
  public:
    HoleTable(std::initializer_list<Hole> holes, std::string_view tmpl) : holes_(holes), tmpl_(tmpl) {
        used_.assign(holes_.size(), false);
        for (size_t i = 0; i < holes_.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (holes_.begin()[i].name == holes_.begin()[j].name) template_fault("value given twice for", holes_.begin()[i].name, tmpl);
    }

    const Hole& find(std::string_view name) {
        for (size_t i = 0; i < holes_.size(); ++i) {
            if (holes_.begin()[i].name == name) {
                used_[i] = true;
                return holes_.begin()[i];
            }
        }
        template_fault("no value for hole", name, tmpl_);
    }

    const std::string& text(std::string_view name) {
        const Hole& hole = find(name);
        if (auto* text = std::get_if<std::string>(&hole.value)) return *text;
        template_fault("a block given for the inline hole", name, tmpl_);
    }

    void check_all_used() const {
        for (size_t i = 0; i < holes_.size(); ++i)
            if (!used_[i]) template_fault("value given for no hole", holes_.begin()[i].name, tmpl_);
    }

    std::string_view tmpl() const { return tmpl_; }

    // True the second time a block is asked for: blocks are moved, not copied.
    bool taken(std::string_view name) {
        for (auto& t : taken_) if (t == name) return true;
        taken_.push_back(name);
        return false;
    }

  private:
    std::initializer_list<Hole> holes_;
    std::string_view tmpl_;
    std::vector<bool> used_;
    std::vector<std::string_view> taken_;
};

// Replaces every «name» in `content` with its text.
std::string substitute(std::string_view content, HoleTable& table) {
    std::string out;
    out.reserve(content.size() + 32);
    size_t pos = 0;
    for (;;) {
        size_t open = content.find(OPEN, pos);
        if (open == std::string_view::npos) break;
        size_t close = content.find(CLOSE, open + OPEN.size());
        if (close == std::string_view::npos) template_fault("unclosed", content.substr(open), table.tmpl());
        out.append(content, pos, open - pos);
        out += table.text(content.substr(open + OPEN.size(), close - open - OPEN.size()));
        pos = close + CLOSE.size();
    }
    out.append(content, pos);
    return out;
}

// The name of a hole that makes up the whole line, or empty.
std::string_view lone_hole(std::string_view content) {
    if (content.starts_with(OPEN) && content.ends_with(CLOSE) &&
        content.find(OPEN, OPEN.size()) == std::string_view::npos) {
        return content.substr(OPEN.size(), content.size() - OPEN.size() - CLOSE.size());
    }
    return {};
}

}  // namespace

FormattedText render(std::string_view tmpl, std::initializer_list<Hole> holes) {
    HoleTable table(holes, tmpl);
    std::string_view body = tmpl;
    if (body.starts_with('\n')) body.remove_prefix(1);
    if (body.ends_with('\n')) body.remove_suffix(1);

    // levels[k] collects the elements at nesting level k.
    std::vector<std::vector<FormattedText>> levels(1);
    auto close_to = [&](size_t level) {
        while (levels.size() > level + 1) {
            FormattedText block = indent(FormattedText(std::move(levels.back())));
            levels.pop_back();
            levels.back().push_back(std::move(block));
        }
    };

    size_t pos = 0;
    while (pos <= body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string_view::npos) end = body.size();
        std::string_view raw = body.substr(pos, end - pos);
        pos = end + 1;

        size_t blanks = raw.find_first_not_of(' ');
        if (blanks == std::string_view::npos) {  // an empty line
            levels.back().push_back(blank());
            continue;
        }
        if (blanks % 4 != 0) template_fault("indentation not a multiple of four at", raw, tmpl);
        size_t level = blanks / 4;
        std::string_view content = raw.substr(blanks);

        close_to(std::min(level, levels.size() - 1));
        while (levels.size() < level + 1) levels.emplace_back();

        std::string_view name = lone_hole(content);
        if (!name.empty()) {
            const Hole& hole = table.find(name);
            if (auto* block = std::get_if<FormattedText>(&hole.value)) {
                if (table.taken(name)) template_fault("block used twice:", name, tmpl);
                levels.back().push_back(std::move(*block));
            } else {
                levels.back().push_back(line(std::get<std::string>(hole.value)));
            }
            continue;
        }
        levels.back().push_back(line(substitute(content, table)));
    }
    close_to(0);
    table.check_all_used();
    if (levels[0].size() == 1) return std::move(levels[0][0]);
    return FormattedText(std::move(levels[0]));
}

std::string fill(std::string_view tmpl, std::initializer_list<Hole> holes) {
    HoleTable table(holes, tmpl);
    std::string out = substitute(tmpl, table);
    table.check_all_used();
    return out;
}

}  // namespace tolvane
