#include "base/formatted_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/trace.h"
#include "tolvane/error.h"

namespace tolvane {

namespace {

// A record: its length, its level (BLANK for a blank line, LINK for a link),
// then its characters. A link's characters are a text's buffer, length and
// capacity, owned by the record, and the levels its lines are nested by.
constexpr size_t HEADER = sizeof(uint32_t) + sizeof(uint16_t);
constexpr uint16_t BLANK = UINT16_MAX;
constexpr uint16_t LINK = UINT16_MAX - 1;
constexpr unsigned MAX_LEVEL = UINT16_MAX - 2;
constexpr size_t LINK_PAYLOAD = sizeof(char*) + 3 * sizeof(uint32_t);
constexpr size_t LINK_RECORD = HEADER + LINK_PAYLOAD;
// A text given up into another is linked rather than copied from this size on.
constexpr size_t LINK_FROM = 2048;
constexpr uint32_t LINKED = uint32_t{1} << 31;
constexpr size_t MAX_SIZE = LINKED - 1;

struct Record {
    uint32_t length;
    uint16_t level;
    std::string_view text;
};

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
    if (level > MAX_LEVEL) panic("generated text nested deeper than 65533 levels");
    return static_cast<uint16_t>(level);
}

struct Link {
    char* data;
    uint32_t size;
    uint32_t capacity;
    uint32_t levels;
};

Link read_link(const char* record) {
    const char* at = record + HEADER;
    Link link;
    std::memcpy(&link.data, at, sizeof link.data);
    std::memcpy(&link.size, at + 8, sizeof link.size);
    std::memcpy(&link.capacity, at + 12, sizeof link.capacity);
    std::memcpy(&link.levels, at + 16, sizeof link.levels);
    return link;
}

void write_link(char* record, const Link& link) {
    write_header(record, LINK_PAYLOAD, LINK);
    char* at = record + HEADER;
    std::memcpy(at, &link.data, sizeof link.data);
    std::memcpy(at + 8, &link.size, sizeof link.size);
    std::memcpy(at + 12, &link.capacity, sizeof link.capacity);
    std::memcpy(at + 16, &link.levels, sizeof link.levels);
}

// Raises the level of every line and link in [at, end) by `levels`.
void raise_levels(char* at, const char* end, unsigned levels) {
    while (at < end) {
        Record record = read_record(at);
        if (record.level == LINK) {
            Link link = read_link(at);
            link.levels = checked_level(size_t{link.levels} + levels);
            write_link(at, link);
        } else if (record.level != BLANK) {
            write_header(at, record.length, checked_level(size_t{record.level} + levels));
        }
        at += HEADER + record.length;
    }
}

template <class T>
T load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Copies a piece of a line; most are a few characters, copied without a call.
char* put(char* to, const char* from, size_t n) {
    if (n <= 16) {
        if (n >= 8) {
            uint64_t head = load<uint64_t>(from);
            uint64_t tail = load<uint64_t>(from + n - 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4) {
            uint32_t head = load<uint32_t>(from);
            uint32_t tail = load<uint32_t>(from + n - 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else {
            for (size_t i = 0; i < n; ++i) to[i] = from[i];
        }
    } else {
        std::memcpy(to, from, n);
    }
    return to + n;
}

// Blanks for indentation, copied like any other piece of a line.
constexpr size_t BLANKS_SIZE = 256;
constexpr auto BLANKS = [] {
    std::array<char, BLANKS_SIZE> blanks{};
    for (char& c : blanks) c = ' ';
    return blanks;
}();

char* put_blanks(char* to, size_t n) {
    if (n <= BLANKS_SIZE) return put(to, BLANKS.data(), n);
    std::memset(to, ' ', n);
    return to + n;
}

}  // namespace

// What the functions below need of a text's insides.
struct TextAccess {
    static bool linked(const FormattedText& text) { return (text.capacity_ & LINKED) != 0; }
    static void mark_linked(FormattedText& text) { text.capacity_ |= LINKED; }
    static uint32_t size(const FormattedText& text) { return text.size_; }

    // The text a link record owns, handed back.
    static FormattedText adopt(const Link& link) {
        FormattedText text;
        text.data_ = link.data;
        text.size_ = link.size;
        text.capacity_ = link.capacity;
        return text;
    }
    // A link record owning `text`'s buffer, which `text` gives up.
    static void link(char* record, FormattedText& text, unsigned levels) {
        write_link(record, Link{text.data_, text.size_, text.capacity_, checked_level(levels)});
        text.release();
    }
    // Gives every link in [at, end), just copied from another text, a copy
    // of the text it links, and raises every level by `levels`.
    static void own_copies(char* at, const char* end, unsigned levels) {
        while (at < end) {
            Record record = read_record(at);
            if (record.level == LINK) {
                Link link = read_link(at);
                link.levels = checked_level(size_t{link.levels} + levels);
                FormattedText copy;
                copy.append_records(link.data, link.size, (link.capacity & LINKED) != 0, 0);
                link.data = copy.data_;
                link.size = copy.size_;
                link.capacity = copy.capacity_;
                write_link(at, link);
                copy.release();
            } else if (record.level != BLANK && levels != 0) {
                write_header(at, record.length, checked_level(size_t{record.level} + levels));
            }
            at += HEADER + record.length;
        }
    }
    // Writes `text`'s records at `at` (room for exactly its size), taking its
    // buffer's links; `text` is left empty.
    static char* place(char* at, FormattedText& text, unsigned levels) {
        std::memcpy(at, text.data_, text.size_);
        char* end = at + text.size_;
        if (levels != 0) raise_levels(at, end, levels);
        std::free(text.data_);
        text.release();
        return end;
    }
    static void set_size(FormattedText& text, size_t size) { text.size_ = static_cast<uint32_t>(size); }
    // Room for `size` more bytes: exactly that much in a text that has no
    // buffer yet, and as the text grows otherwise.
    static char* room(FormattedText& text, size_t size) {
        if (text.data_ != nullptr) return text.grow(size);
        text.data_ = static_cast<char*>(std::malloc(size));
        if (text.data_ == nullptr) throw std::bad_alloc();
        text.capacity_ = static_cast<uint32_t>(size);
        return text.data_;
    }
};

void FormattedText::append_records(const char* data, uint32_t size, bool linked, unsigned levels) {
    if (size == 0) return;
    char* at = grow(size);
    std::memcpy(at, data, size);
    // The records count as this text's only once every link in them owns a
    // copy: a failure half-way (a text nested too deep, no memory) leaves no
    // link here to a buffer that another text frees.
    if (linked) {
        TextAccess::own_copies(at, at + size, levels);
        capacity_ |= LINKED;
    } else if (levels != 0) {
        raise_levels(at, at + size, levels);
    }
    size_ += size;
}

FormattedText::FormattedText(std::vector<FormattedText> elements) {
    size_t total = 0;
    for (const auto& element : elements) total += element.size_ >= LINK_FROM ? LINK_RECORD : element.size_;
    if (total == 0) return;
    grow(total);
    for (auto& element : elements) append(std::move(element), 0);
}

FormattedText::FormattedText(const FormattedText& other) { append(other, 0); }

FormattedText& FormattedText::operator=(const FormattedText& other) {
    if (this == &other) return *this;
    FormattedText copy(other);
    *this = std::move(copy);
    return *this;
}

FormattedText& FormattedText::operator=(FormattedText&& other) noexcept {
    if (this != &other) {
        destroy();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.release();
    }
    return *this;
}

void FormattedText::destroy() noexcept {
    if ((capacity_ & LINKED) != 0) {
        for (const char* at = data_; at < data_ + size_;) {
            Record record = read_record(at);
            if (record.level == LINK) TextAccess::adopt(read_link(at));  // freed at once
            at += HEADER + record.length;
        }
    }
    std::free(data_);
}

char* FormattedText::grow(size_t more) {
    size_t needed = size_t{size_} + more;
    if (needed > MAX_SIZE) panic("a generated text longer than 2 GiB");
    size_t capacity = capacity_ & ~LINKED;
    if (needed > capacity) {
        capacity = std::min<size_t>(std::max<size_t>({needed, capacity * 2, 64}), MAX_SIZE);
        char* data = static_cast<char*>(std::realloc(data_, capacity));
        if (data == nullptr) throw std::bad_alloc();
        data_ = data;
        capacity_ = static_cast<uint32_t>(capacity) | (capacity_ & LINKED);
    }
    return data_ + size_;
}

FormattedText FormattedText::blank() {
    FormattedText result;
    result.append_blank();
    return result;
}

FormattedText FormattedText::make_line(std::string_view text, std::source_location where) {
    FormattedText result;
    result.append_line(0, text, where);
    return result;
}

FormattedText FormattedText::make_indented(FormattedText inner) {
    raise_levels(inner.data_, inner.data_ + inner.size_, 1);
    return inner;
}

void FormattedText::append(const FormattedText& other, unsigned levels) {
    if (other.size_ == 0) return;
    if (&other == this) {
        FormattedText copy(other);
        append(std::move(copy), levels);
        return;
    }
    append_records(other.data_, other.size_, (other.capacity_ & LINKED) != 0, levels);
}

void FormattedText::append(FormattedText&& other, unsigned levels) {
    if (other.size_ == 0 || &other == this) {
        append(static_cast<const FormattedText&>(other), levels);
        return;
    }
    if (size_ == 0 && capacity_ == 0) {  // nothing here yet: take the buffer whole
        if (levels != 0) raise_levels(other.data_, other.data_ + other.size_, levels);
        *this = std::move(other);
        return;
    }
    bool linked = (other.capacity_ & LINKED) != 0;
    if (other.size_ >= LINK_FROM) {
        char* at = grow(LINK_RECORD);
        TextAccess::link(at, other, levels);
        size_ += LINK_RECORD;
        linked = true;
    } else {
        char* at = grow(other.size_);
        size_ = static_cast<uint32_t>(TextAccess::place(at, other, levels) - data_);
    }
    if (linked) capacity_ |= LINKED;
}

// The body of append_line, written into each caller so that tracing costs
// its callers nothing but the test of the switch.
[[gnu::always_inline]] inline void FormattedText::append_untraced(unsigned level, std::string_view text) {
    if (text.size() > MAX_SIZE - HEADER) panic("a generated line longer than 2 GiB");
    char* at = grow(HEADER + text.size());
    write_header(at, static_cast<uint32_t>(text.size()), checked_level(level));
    put(at + HEADER, text.data(), text.size());
    size_ += static_cast<uint32_t>(HEADER + text.size());
}

void FormattedText::append_line(unsigned level, std::string_view text, std::source_location where) {
    if (tracing()) [[unlikely]] return append_traced(level, text, where);
    append_untraced(level, text);
}

void FormattedText::append_traced(unsigned level, std::string_view text, std::source_location where) {
    append_untraced(level, std::string(text) + trace_comment(where, 0));
}

void FormattedText::append_blank() {
    write_header(grow(HEADER), 0, BLANK);
    size_ += HEADER;
}

namespace {

// Calls `line(level, text)` for every line of the records in [at, end),
// `level` deeper, following links (a blank line has the level SIZE_MAX).
template <class F>
void for_each_line(const char* at, const char* end, size_t level, F& line) {
    while (at < end) {
        Record record = read_record(at);
        if (record.level == LINK) {
            Link link = read_link(at);
            for_each_line(link.data, link.data + link.size, checked_level(level + link.levels), line);
        } else {
            line(record.level == BLANK ? SIZE_MAX : level + record.level, record.text);
        }
        at += HEADER + record.length;
    }
}

std::vector<std::pair<size_t, std::string_view>> all_lines(const char* data, uint32_t size) {
    std::vector<std::pair<size_t, std::string_view>> lines;
    auto add = [&](size_t level, std::string_view text) { lines.emplace_back(level, text); };
    for_each_line(data, data + size, 0, add);
    return lines;
}

constexpr size_t STREAM_CHUNK = 64 * 1024;

// Appends the lines of [at, end) at `level` to `out`, handing it to `full`
// (when given) at every 64 KiB. Lines are written in runs straight into the
// string's room.
void write_records(std::string& out, const char* at, const char* end, size_t level,
                   const std::function<void(std::string&)>* full) {
    while (at < end) {
        Record record = read_record(at);
        if (record.level == LINK) {
            Link link = read_link(at);
            write_records(out, link.data, link.data + link.size, checked_level(level + link.levels), full);
            at += LINK_RECORD;
            continue;
        }
        size_t first = (record.level == BLANK ? 0 : (level + record.level) * 4 + record.length) + 1;
        size_t used = out.size();
        size_t room = std::max(out.capacity() - used, first);
        out.resize_and_overwrite(used + room, [&](char* buffer, size_t size) {
            char* to = buffer + used;
            char* limit = buffer + size;
            while (at < end) {
                record = read_record(at);
                if (record.level == LINK) break;
                if (record.level != BLANK) {
                    size_t blanks = (level + record.level) * 4;
                    if (size_t(limit - to) < blanks + record.length + 1) break;
                    to = put_blanks(to, blanks);
                    to = put(to, record.text.data(), record.length);
                } else if (to == limit) {
                    break;
                }
                *to++ = '\n';
                at += HEADER + record.length;
                if (full != nullptr && size_t(to - buffer) >= STREAM_CHUNK) break;
            }
            return size_t(to - buffer);
        });
        if (full != nullptr && out.size() >= STREAM_CHUNK) (*full)(out);
    }
}

}  // namespace

bool FormattedText::operator==(const FormattedText& other) const {
    if (((capacity_ | other.capacity_) & LINKED) == 0) {
        return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
    }
    return all_lines(data_, size_) == all_lines(other.data_, other.size_);
}

void FormattedText::write_to(std::string& out, unsigned level) const {
    write_records(out, data_, data_ + size_, level, nullptr);
}

void FormattedText::write_to(std::string& out, unsigned level,
                             const std::function<void(std::string&)>& full) const {
    write_records(out, data_, data_ + size_, level, &full);
}

void FormattedText::stream(const Sink& sink) const {
    std::string buffer;
    buffer.reserve(STREAM_CHUNK + 4096);
    bool any = false;
    std::function<void(std::string&)> full = [&](std::string& piece) {
        any = true;
        sink(piece);
        piece.clear();
    };
    write_to(buffer, 0, full);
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
    if (out.empty()) out.push_back('\n');  // no lines at all: one newline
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

namespace template_parse {

void fault(std::string_view what, std::string_view detail, std::string_view tmpl) {
    std::string first_line(tmpl.substr(0, tmpl.find('\n', tmpl.starts_with('\n') ? 1 : 0)));
    panic("template fault: " + std::string(what) + " «" + std::string(detail) + "» in template: " + first_line);
}

}  // namespace template_parse

namespace {

using template_parse::fault;

// Hole names are a few characters long: compared in place, a word at a
// time, not through a call to memcmp.
bool same_name(std::string_view a, std::string_view b) {
    size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
        for (; n > 8; n -= 8, p += 8, q += 8) {
            if (load<uint64_t>(p) != load<uint64_t>(q)) return false;
        }
        return load<uint64_t>(p + n - 8) == load<uint64_t>(q + n - 8);
    }
    if (n >= 4) return load<uint32_t>(p) == load<uint32_t>(q) && load<uint32_t>(p + n - 4) == load<uint32_t>(q + n - 4);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != q[i]) return false;
    }
    return true;
}

// A value's text as the template functions keep it: left uninitialised
// until its name is resolved (an array of string_views would be cleared at
// every call).
struct TextRef {
    const char* data;
    size_t size;
    TextRef& operator=(std::string_view text) {
        data = text.data();
        size = text.size();
        return *this;
    }
};

// The value given for each of a template's distinct names, checked strictly:
// every name has one value and every value has a name.
class Values {
  public:
    Values(const Template& tmpl, std::initializer_list<Hole> holes) : tmpl_(tmpl) {
        const Hole* given = holes.begin();
        size_t count = holes.size();
        size_t names = tmpl.names.size();
        // Values usually come in the template's order, one for each name.
        size_t in_order = 0;
        if (count == names) {
            while (in_order < names && same_name(given[in_order].name, name_at(in_order))) {
                slots_[in_order] = &given[in_order];
                ++in_order;
            }
            if (in_order == names) return;
        }
        // Otherwise each value looks for its name from just past the
        // previous value's, so values mostly in order cost little more.
        for (size_t i = in_order; i < names; ++i) slots_[i] = nullptr;
        size_t guess = in_order;
        for (size_t a = in_order; a < count; ++a) {
            size_t i = guess < names ? guess : 0;
            size_t tried = 0;
            while (tried < names && !same_name(given[a].name, name_at(i))) {
                i = i + 1 < names ? i + 1 : 0;
                ++tried;
            }
            if (tried == names) fault("value given for no hole", given[a].name, tmpl.text);
            if (slots_[i] != nullptr) fault("value given twice for", given[a].name, tmpl.text);
            slots_[i] = &given[a];
            guess = i + 1;
        }
        for (size_t i = in_order; i < names; ++i) {
            if (slots_[i] == nullptr) fault("no value for hole", name_at(i), tmpl.text);
        }
    }

    const Hole& hole(size_t name) const { return *slots_[name]; }

  private:
    std::string_view name_at(size_t i) const {
        return std::string_view(tmpl_.text.data() + tmpl_.names[i].offset, tmpl_.names[i].length);
    }

    const Template& tmpl_;
    const Hole* slots_[template_parse::MAX_NAMES];  // the first names.size() are set
};

// A template parsed at run time, with the storage its view points into.
struct Parsed {
    std::vector<TemplateStep> block;
    std::vector<TemplateStep> line;
    template_parse::NameList names;
    Template tmpl;

    Parsed(std::string_view text, bool as_block) {
        if (as_block) {
            template_parse::block_steps(text, names, block);
        } else {
            template_parse::line_steps(text, names, line);
        }
        tmpl = Template{text,
                        block,
                        line,
                        std::span<const TemplateName>(names.steps.data(), names.count),
                        template_parse::size_of(block),
                        template_parse::size_of(line)};
    }
};

}  // namespace

// The text is sized first (the literals and line headers are known while
// compiling, the values per name), so it is made in one allocation; a block
// is taken from its hole: a large one is linked, a small one copied and freed.
FormattedText render(const Template& tmpl, std::initializer_list<Hole> holes, std::source_location where) {
    FormattedText out;
    render_onto(out, tmpl, holes, where);
    return out;
}

namespace {
// The body of render_onto, written into each caller (see append_untraced).
[[gnu::always_inline]] inline void render_lines_onto(FormattedText& out, const Template& tmpl, std::initializer_list<Hole> holes) {
    Values values(tmpl, holes);
    TextRef texts[template_parse::MAX_NAMES];
    FormattedText* blocks[template_parse::MAX_NAMES];
    size_t total = tmpl.block_size.literals + HEADER * size_t{tmpl.block_size.lines};
    for (size_t i = 0; i < tmpl.names.size(); ++i) {
        const TemplateName& name = tmpl.names[i];
        const Hole& hole = values.hole(i);
        blocks[i] = hole.block_to_take();
        if (blocks[i] != nullptr) {
            if (name.inline_uses != 0) fault("a block given for the inline hole", hole.name, tmpl.text);
            if (name.block_uses > 1) fault("block used twice:", hole.name, tmpl.text);
            uint32_t size = TextAccess::size(*blocks[i]);
            total += size >= LINK_FROM ? LINK_RECORD : size;
        } else {
            texts[i] = hole.text();
            total += name.inline_uses * texts[i].size + name.block_uses * (HEADER + texts[i].size);
        }
    }
    if (total == 0) return;
    if (total > MAX_SIZE) panic("a generated text longer than 2 GiB");
    const size_t before = TextAccess::size(out);
    char* const start = TextAccess::room(out, total);
    char* at = start;
    char* line = nullptr;  // the header of the line being written
    bool linked = false;
    auto end_line = [&] {
        if (line == nullptr) return;
        uint16_t level;
        std::memcpy(&level, line + sizeof(uint32_t), sizeof level);
        write_header(line, static_cast<uint32_t>(at - line - HEADER), level);
        line = nullptr;
    };
    auto add = [&](const char* data, size_t size) { at = put(at, data, size); };
    for (const TemplateStep& step : tmpl.block_steps) {
        switch (step.kind) {
            case TemplateStep::BlankLine:
                end_line();
                write_header(at, 0, BLANK);
                at += HEADER;
                break;
            case TemplateStep::BlockHole:
                end_line();
                if (FormattedText* block = blocks[step.name]) {
                    uint32_t size = TextAccess::size(*block);
                    if (size == 0) break;
                    if (size >= LINK_FROM) {
                        TextAccess::link(at, *block, step.level);
                        at += LINK_RECORD;
                        linked = true;
                    } else {
                        linked = linked || TextAccess::linked(*block);
                        at = TextAccess::place(at, *block, step.level);
                    }
                } else {
                    write_header(at, static_cast<uint32_t>(texts[step.name].size), checked_level(step.level));
                    at += HEADER;
                    add(texts[step.name].data, texts[step.name].size);
                }
                break;
            case TemplateStep::LineStart:
                end_line();
                line = at;
                write_header(at, 0, checked_level(step.level));
                at += HEADER;
                break;
            case TemplateStep::Literal: add(tmpl.text.data() + step.offset, step.length); break;
            case TemplateStep::InlineHole: add(texts[step.name].data, texts[step.name].size); break;
        }
    }
    end_line();
    TextAccess::set_size(out, before + static_cast<size_t>(at - start));
    if (linked) TextAccess::mark_linked(out);
}

// render_onto under TOLVANE_TRACE=1: the template with the trace comments
// added, parsed at each call.
[[gnu::cold, gnu::noinline]] void render_traced_onto(FormattedText& out, const Template& tmpl,
                                                     std::initializer_list<Hole> holes, std::source_location where) {
    std::string traced = traced_template(tmpl, holes, where);
    Parsed parsed(traced, true);
    render_lines_onto(out, parsed.tmpl, holes);
}
}  // namespace


void render_onto(FormattedText& out, const Template& tmpl, std::initializer_list<Hole> holes,
                 std::source_location where) {
    if (tracing()) [[unlikely]] return render_traced_onto(out, tmpl, holes, where);
    render_lines_onto(out, tmpl, holes);
}

FormattedText render(std::string_view tmpl, std::initializer_list<Hole> holes) {
    Parsed parsed(tmpl, true);
    FormattedText out;
    render_lines_onto(out, parsed.tmpl, holes);
    return out;
}

std::string fill(const Template& tmpl, std::initializer_list<Hole> holes) {
    Values values(tmpl, holes);
    TextRef texts[template_parse::MAX_NAMES];
    size_t size = tmpl.line_size.literals;
    for (size_t i = 0; i < tmpl.names.size(); ++i) {
        const Hole& hole = values.hole(i);
        if (hole.block() != nullptr) fault("a block given for the inline hole", hole.name, tmpl.text);
        texts[i] = hole.text();
        size += (tmpl.names[i].inline_uses + tmpl.names[i].block_uses) * texts[i].size;
    }
    std::string out;
    out.resize_and_overwrite(size, [&](char* buffer, size_t) {
        char* at = buffer;
        for (const TemplateStep& step : tmpl.line_steps) {
            at = step.kind == TemplateStep::Literal ? put(at, tmpl.text.data() + step.offset, step.length)
                                                    : put(at, texts[step.name].data, texts[step.name].size);
        }
        return size;
    });
    return out;
}

std::string fill(std::string_view tmpl, std::initializer_list<Hole> holes) {
    Parsed parsed(tmpl, false);
    return fill(parsed.tmpl, holes);
}

}  // namespace tolvane
