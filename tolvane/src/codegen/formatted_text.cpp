/*
 * Keeps generated code as one growable byte buffer of line records, each a 6-byte header of length
 * and indent level followed by the line's characters, so texts nest by copying bytes and raising
 * levels rather than by building a tree. Templates are rendered into such texts by render or
 * filled into single strings by fill, with Values matching each hole name to exactly one given
 * value. LineWriter builds a line piece by piece inside the buffer and patches its length when the
 * line closes. write_to flattens the records, four spaces per level, and can hand off full chunks,
 * so stream passes text on in pieces of about 64 KiB.
 */
#include "codegen/formatted_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tolvane/error.h"

namespace tolvane {

namespace {

// A line's record: its length, its level (BLANK for a blank line), then its
// characters.
constexpr size_t HEADER = sizeof(uint32_t) + sizeof(uint16_t);
// A level no real line can take marks a blank line, which gets no indentation when written; real
// levels stop one below it.
constexpr uint16_t BLANK = UINT16_MAX;
constexpr unsigned MAX_LEVEL = UINT16_MAX - 1;

struct Record {
    uint32_t length;
    uint16_t level;
    std::string_view text;
};

// Headers sit at any byte offset in the buffer, so fields are copied with memcpy instead of being
// read through cast pointers that could be misaligned.
Record read_record(const char* at) {
    Record record;
    std::memcpy(&record.length, at, sizeof record.length);
    std::memcpy(&record.level, at + sizeof record.length, sizeof record.level);
    record.text = std::string_view(at + HEADER, record.length);
    return record;
}

void write_header(char* at, uint32_t length, uint16_t level) {
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + sizeof length, &level, sizeof level);
}

uint16_t checked_level(size_t level) {
    // A larger level would reach BLANK or overflow the uint16 field.
    if (level > MAX_LEVEL) panic("generated text nested deeper than 65534 levels");
    return static_cast<uint16_t>(level);
}

// Raises the level of every line in [at, end) by `levels`.
void raise_levels(char* at, const char* end, unsigned levels) {
    // Each header's length says where the next record starts; a level-2 line raised by 1 becomes
    // level 3, while blank lines keep BLANK.
    while (at < end) {
        Record record = read_record(at);
        if (record.level != BLANK) write_header(at, record.length, checked_level(size_t{record.level} + levels));
        at += HEADER + record.length;
    }
}

}  // namespace

// Appends one line piece by piece: its header is written first and its
// length filled in when the line ends.
class LineWriter {
  public:
    explicit LineWriter(FormattedText& out) : out_(out) {}
    ~LineWriter() = default;
    void begin(unsigned level) {
        end();
        // An offset, not a pointer, is kept because later grow calls may move the buffer.
        start_ = out_.size_;
        // Length 0 is a placeholder until end() knows how many bytes the line took.
        write_header(out_.grow(HEADER), 0, checked_level(level));
        out_.size_ += HEADER;
        open_ = true;
    }
    // Empty pieces copy nothing; the length is left for end() to patch.
    void add(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(out_.grow(text.size()), text.data(), text.size());
        out_.size_ += static_cast<uint32_t>(text.size());
    }
    void end() {
        if (!open_) return;
        open_ = false;
        uint16_t level;
        // The level written by begin is read back, since only the length changes.
        std::memcpy(&level, out_.data_ + start_ + sizeof(uint32_t), sizeof level);
        write_header(out_.data_ + start_, static_cast<uint32_t>(out_.size_ - start_ - HEADER), level);
    }

  private:
    FormattedText& out_;
    uint32_t start_ = 0;
    bool open_ = false;
};

// Sums the parts first so the buffer is sized once and the appends below never reallocate; with no
// bytes at all nothing is allocated.
FormattedText::FormattedText(std::vector<FormattedText> elements) {
    size_t total = 0;
    for (const auto& element : elements) total += element.size_;
    if (total == 0) return;
    grow(total);
    for (const auto& element : elements) append(element, 0);
}

FormattedText::FormattedText(const FormattedText& other) { append(other, 0); }

FormattedText& FormattedText::operator=(const FormattedText& other) {
    if (this == &other) return *this;
    // Keeps the existing allocation and overwrites it from the start.
    size_ = 0;
    append(other, 0);
    return *this;
}

FormattedText& FormattedText::operator=(FormattedText&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.release();
    }
    return *this;
}

FormattedText::~FormattedText() { std::free(data_); }

char* FormattedText::grow(size_t more) {
    // Makes room for more bytes and returns where they go, leaving size_ for the caller to
    // advance; pointers into the buffer are stale after any call that reallocates.
    size_t needed = size_t{size_} + more;
    if (needed > UINT32_MAX) panic("a generated text longer than 4 GiB");
    if (needed > capacity_) {
        // Capacity at least doubles with 64 as the floor: size 100 in capacity 128 asking 50 more
        // needs 150 and gets max(150, 256, 64) = 256.
        size_t capacity = std::max<size_t>({needed, size_t{capacity_} * 2, 64});
        capacity = std::min<size_t>(capacity, UINT32_MAX);
        char* data = static_cast<char*>(std::realloc(data_, capacity));
        // realloc leaves the old block in place on failure, so data_ stays valid when this throws.
        if (data == nullptr) throw std::bad_alloc();
        data_ = data;
        capacity_ = static_cast<uint32_t>(capacity);
    }
    return data_ + size_;
}

FormattedText FormattedText::blank() {
    FormattedText result;
    result.append_blank();
    return result;
}

FormattedText FormattedText::make_line(std::string_view text) {
    FormattedText result;
    result.append_line(0, text);
    return result;
}

FormattedText FormattedText::make_indented(FormattedText inner) {
    // Levels are raised in place on the moved-in text, so no bytes are copied.
    raise_levels(inner.data_, inner.data_ + inner.size_, 1);
    return inner;
}

void FormattedText::append(const FormattedText& other, unsigned levels) {
    if (other.size_ == 0) return;
    // Appending a text to itself goes through a copy, since grow may move the very buffer being
    // read.
    if (&other == this) {
        FormattedText copy(other);
        append(copy, levels);
        return;
    }
    char* at = grow(other.size_);
    std::memcpy(at, other.data_, other.size_);
    size_ += other.size_;
    // Only the bytes just copied are raised; at stays valid as nothing grows after it.
    if (levels != 0) raise_levels(at, data_ + size_, levels);
}

void FormattedText::append_line(unsigned level, std::string_view text) {
    // Keeps HEADER plus the text within the uint32 record length.
    if (text.size() > UINT32_MAX - HEADER) panic("a generated line longer than 4 GiB");
    char* at = grow(HEADER + text.size());
    write_header(at, static_cast<uint32_t>(text.size()), checked_level(level));
    if (!text.empty()) std::memcpy(at + HEADER, text.data(), text.size());
    size_ += static_cast<uint32_t>(HEADER + text.size());
}

void FormattedText::append_blank() {
    // A blank line is a bare header with length 0 and level BLANK.
    write_header(grow(HEADER), 0, BLANK);
    size_ += HEADER;
}

bool FormattedText::operator==(const FormattedText& other) const {
    // Equal only when the record bytes match, so levels and blank marks count as well as text; the
    // size check keeps memcmp off an empty buffer.
    return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
}

namespace {
// write_to hands its string to the callback once it reaches this size.
constexpr size_t STREAM_CHUNK = 64 * 1024;
}

void FormattedText::write_to(std::string& out, unsigned level,
                             const std::function<void(std::string&)>* full) const {
    const char* at = data_;
    const char* end = data_ + size_;
    while (at < end) {
        Record record = read_record(at);
        at += HEADER + record.length;
        if (record.level != BLANK) {
            // Four spaces per level, the outer level plus the line's own: at level 1 a line
            // recorded at level 2 gets 12 spaces.
            out.append((size_t{level} + record.level) * 4, ' ');
            out += record.text;
        }
        out += '\n';
        // The callback is expected to empty the string, as stream's does, so about 64 KiB collect
        // between calls.
        if (full != nullptr && out.size() >= STREAM_CHUNK) (*full)(out);
    }
}

void FormattedText::write_to(std::string& out, unsigned level) const { write_to(out, level, nullptr); }

void FormattedText::write_to(std::string& out, unsigned level,
                             const std::function<void(std::string&)>& full) const {
    write_to(out, level, &full);
}

void FormattedText::stream(const Sink& sink) const {
    std::string buffer;
    // Room for a full chunk plus the line that pushes it over the mark, so most lines land without
    // a reallocation.
    buffer.reserve(STREAM_CHUNK + 4096);
    bool any = false;
    std::function<void(std::string&)> full = [&](std::string& piece) {
        any = true;
        sink(piece);
        piece.clear();
    };
    write_to(buffer, 0, &full);
    // What is left after the last full chunk goes out; a text with no lines sends one newline,
    // matching stringify, while a text whose last chunk emptied the buffer sends nothing more.
    if (!buffer.empty() || !any) sink(buffer.empty() ? std::string_view("\n") : std::string_view(buffer));
}

std::vector<std::string> FormattedText::to_lines(unsigned level) const {
    std::string all;
    write_to(all, level);
    std::vector<std::string> lines;
    size_t start = 0;
    // Every written line ends in a newline, so find always hits one; blank lines become empty
    // strings.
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
    // This keeps stringify in step with stream, which also sends a single newline for an empty
    // text.
    if (out.empty()) out.push_back('\n');  // no lines at all: one newline
    return out;
}

std::vector<std::string> to_lines(const FormattedText& text, unsigned level) { return text.to_lines(level); }
std::string stringify(const FormattedText& text) { return text.stringify(); }

// The separator goes only between parts: {"a", "b"} with ", " gives "a, b", and an empty list
// gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

namespace template_parse {

void fault(std::string_view what, std::string_view detail, std::string_view tmpl) {
    // When the template starts with a newline, as raw-string templates do, the search for the
    // line's end starts past it so the message shows the first line with text.
    std::string first_line(tmpl.substr(0, tmpl.find('\n', tmpl.starts_with('\n') ? 1 : 0)));
    panic("template fault: " + std::string(what) + " «" + std::string(detail) + "» in template: " + first_line);
}

}  // namespace template_parse

namespace {

using template_parse::fault;

// Hole names are a few characters long: compared in place, not through a
// call to memcmp.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// The value given for each of a template's distinct names, checked strictly:
// every name has one value and every value has a name.
class Values {
  public:
    // Each distinct template name is matched to its value, trying the value at the same index
    // first and then scanning every given value.
    Values(const Template& tmpl, std::initializer_list<Hole> holes) : tmpl_(tmpl) {
        const Hole* given = holes.begin();
        size_t count = holes.size();
        for (size_t i = 0; i < tmpl.names.size(); ++i) {
            std::string_view name = name_at(i);
            // Values usually come in the template's order: look there first.
            size_t j = i < count && same_name(given[i].name, name) ? i : count;
            for (size_t k = 0; j == count && k < count; ++k) {
                if (same_name(given[k].name, name)) j = k;
            }
            // Before reporting a missing value, a name given twice is looked for, as that is the
            // more specific fault.
            if (j == count) {
                for (size_t a = 0; a < count; ++a)
                    for (size_t b = 0; b < a; ++b)
                        if (same_name(given[a].name, given[b].name)) fault("value given twice for", given[a].name, tmpl.text);
                fault("no value for hole", name, tmpl.text);
            }
            slots_[i] = &given[j];
        }
        // Every name found a value; a value left over is one for no hole or a second one.
        if (count != tmpl.names.size()) {
            // With equal counts the matching is one to one, since distinct names found distinct
            // values, so these checks run only when the counts differ.
            for (size_t a = 0; a < count; ++a) {
                for (size_t b = 0; b < a; ++b)
                    if (same_name(given[a].name, given[b].name)) fault("value given twice for", given[a].name, tmpl.text);
            }
            for (size_t a = 0; a < count; ++a) {
                bool named = false;
                for (size_t i = 0; i < tmpl.names.size() && !named; ++i) named = same_name(given[a].name, name_at(i));
                if (!named) fault("value given for no hole", given[a].name, tmpl.text);
            }
        }
    }

    std::string_view text(const TemplateStep& step) const {
        const Hole& hole = *slots_[step.name];
        // An inline hole takes text only; a block must fill a hole that stands on a line of its
        // own.
        if (hole.block() != nullptr) fault("a block given for the inline hole", hole.name, tmpl_.text);
        return hole.text();
    }
    const Hole& hole(const TemplateStep& step) const { return *slots_[step.name]; }
    // True the second time a block is asked for.
    bool taken(const TemplateStep& step) {
        // One bit per name index: the first call returns false and sets the bit.
        uint64_t bit = uint64_t{1} << step.name;
        bool was = (taken_ & bit) != 0;
        taken_ |= bit;
        return was;
    }

  private:
    std::string_view name_at(size_t i) const { return tmpl_.text.substr(tmpl_.names[i].offset, tmpl_.names[i].length); }

    const Template& tmpl_;
    std::array<const Hole*, template_parse::MAX_NAMES> slots_{};
    uint64_t taken_ = 0;
};

// A template parsed at run time, with the storage its view points into.
struct Parsed {
    std::vector<TemplateStep> block;
    std::vector<TemplateStep> line;
    template_parse::NameList names;
    Template tmpl;

    // tmpl views the vectors of this same object, so it is used only while this Parsed lives, as
    // in the render and fill overloads below.
    Parsed(std::string_view text, bool as_block) {
        if (as_block) {
            template_parse::block_steps(text, names, block);
        } else {
            template_parse::line_steps(text, names, line);
        }
        tmpl = Template{text, block, line, std::span<const TemplateStep>(names.steps.data(), names.count)};
    }
};

}  // namespace

// The block steps run in order, with lines built in place by LineWriter and whole records appended
// between them.
FormattedText render(const Template& tmpl, std::initializer_list<Hole> holes) {
    Values values(tmpl, holes);
    FormattedText out;
    LineWriter writer(out);
    for (const TemplateStep& step : tmpl.block_steps) {
        switch (step.kind) {
            case TemplateStep::BlankLine:
                // An open line is closed before records are appended directly to out, since end()
                // measures its length up to out's current size and would swallow them.
                writer.end();
                out.append_blank();
                break;
            case TemplateStep::BlockHole: {
                writer.end();
                const Hole& hole = values.hole(step);
                // A block is copied in with every line raised by the hole's level, and only once
                // per render; a text value becomes one line at that level.
                if (const FormattedText* block = hole.block()) {
                    if (values.taken(step)) fault("block used twice:", hole.name, tmpl.text);
                    out.append(*block, step.level);
                } else {
                    out.append_line(step.level, hole.text());
                }
                break;
            }
            case TemplateStep::LineStart: writer.begin(step.level); break;
            case TemplateStep::Literal: writer.add(tmpl.text.substr(step.offset, step.length)); break;
            case TemplateStep::InlineHole: writer.add(values.text(step)); break;
        }
    }
    // The last line has no later step to close it.
    writer.end();
    return out;
}

FormattedText render(std::string_view tmpl, std::initializer_list<Hole> holes) {
    // The text is parsed again on every call.
    Parsed parsed(tmpl, true);
    return render(parsed.tmpl, holes);
}

std::string fill(const Template& tmpl, std::initializer_list<Hole> holes) {
    Values values(tmpl, holes);
    std::string out;
    size_t size = 0;
    // A first pass sums the length so the string is allocated once; a block given for any hole
    // faults here, before anything is written.
    for (const TemplateStep& step : tmpl.line_steps) {
        size += step.kind == TemplateStep::Literal ? step.length : values.text(step).size();
    }
    out.reserve(size);
    for (const TemplateStep& step : tmpl.line_steps) {
        if (step.kind == TemplateStep::Literal) {
            out.append(tmpl.text.substr(step.offset, step.length));
        } else {
            out.append(values.text(step));
        }
    }
    return out;
}

std::string fill(std::string_view tmpl, std::initializer_list<Hole> holes) {
    // Parsed as a single line, so only literals and inline holes appear.
    Parsed parsed(tmpl, false);
    return fill(parsed.tmpl, holes);
}

}  // namespace tolvane
