#include "base/formatted_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/trace.h"
#include "tolvane/error.h"

namespace tolvane {

namespace {

// A record is a header and the line's characters. A block's start and end
// are records with no characters (they make a block a part of the text of
// its own, and write nothing). A produced block is no record: the walk
// hands it out as one of the kind PRODUCED.
enum Kind : uint8_t { LINE, BLANK, BLOCK_START, BLOCK_END, PRODUCED };

struct Header {
    uint32_t length = 0;  // the characters that follow
    uint16_t level = 0;   // a line's; 0 for the other kinds
    uint8_t kind = LINE;
    uint8_t unused = 0;
};
constexpr size_t HEADER = sizeof(Header);
static_assert(HEADER == 8);

Header read_header(const char* at) {
    Header header;
    std::memcpy(&header, at, HEADER);
    return header;
}

void write_header(char* at, const Header& header) { std::memcpy(at, &header, HEADER); }

constexpr unsigned MAX_LEVEL = UINT16_MAX;
// A text given up into another is listed aside rather than copied from this size on.
constexpr size_t ASIDE_FROM = 2048;
constexpr size_t MAX_SIZE = UINT32_MAX;

uint16_t checked_level(size_t level) {
    if (level > MAX_LEVEL) panic("generated text nested deeper than 65535 levels");
    return static_cast<uint16_t>(level);
}

// Raises the level of every line in [at, end) by `levels`.
void raise_levels(char* at, const char* end, unsigned levels) {
    while (at < end) {
        Header header = read_header(at);
        if (header.kind == LINE) {
            header.level = checked_level(size_t{header.level} + levels);
            write_header(at, header);
        }
        at += HEADER + header.length;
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

size_t checked_size(size_t size) {
    if (size > MAX_SIZE) panic("a generated text longer than 4 GiB");
    return size;
}

}  // namespace

// ---- the record bytes

FormattedText::Records::Records(const Records& other) : size_(other.size_), capacity_(other.size_) {
    if (size_ == 0) return;
    data_ = std::make_unique_for_overwrite<char[]>(size_);
    std::memcpy(data_.get(), other.data_.get(), size_);
}

FormattedText::Records& FormattedText::Records::operator=(const Records& other) {
    if (this != &other) *this = Records(other);
    return *this;
}

char* FormattedText::Records::grow(size_t more, bool exact) {
    size_t needed = checked_size(size_t{size_} + more);
    move_to(exact && capacity_ == 0 ? needed
                                    : std::min(std::max({needed, size_t{capacity_} * 2, size_t{64}}), MAX_SIZE));
    return data_.get() + size_;
}

void FormattedText::Records::move_to(size_t capacity) {
    auto data = std::make_unique_for_overwrite<char[]>(checked_size(capacity));
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = static_cast<uint32_t>(capacity);
}

// ---- the walk

struct Record {
    uint8_t kind;
    size_t level;  // a line's, counted from the level the walk began at
    std::string_view text;
    const void* produce = nullptr;  // PRODUCED: the block's producer
};

// Records that follow one another in one text's bytes, all `level` deeper;
// or a produced block (`produce`), `level` deeper.
struct Run {
    const char* at;
    const char* end;
    size_t level;
    const FormattedText::Producer* produce = nullptr;
};

// The record at `at`, `level` deeper; `at` moves past it.
Record read_record(const char*& at, size_t level) {
    Header header = read_header(at);
    Record record{header.kind, level + header.level, std::string_view(at + HEADER, header.length)};
    at += HEADER + header.length;
    return record;
}

class FormattedText::Cursor {
  public:
    Cursor(const FormattedText& text, size_t level) { enter(text, level); }

    // The next run of records, up to the next block listed aside or the
    // end of a text, or the next produced block; false after the last. A
    // run may be empty.
    bool next_run(Run& run) {
        if (done_) return false;
        if (produced_ != nullptr) {
            run = Run{nullptr, nullptr, produced_level_, std::exchange(produced_, nullptr)};
            return true;
        }
        run = Run{at_, stop_, level_, nullptr};
        step();
        return true;
    }

    // The next record, or false after the last; a produced block is one
    // record of the kind PRODUCED.
    bool next(Record& record) {
        while (run_.at == run_.end && run_.produce == nullptr) {
            if (!next_run(run_)) return false;
        }
        if (run_.produce != nullptr) {
            record = Record{PRODUCED, run_.level, {}, std::exchange(run_.produce, nullptr)};
            return true;
        }
        record = read_record(run_.at, run_.level);
        return true;
    }

  private:
    struct Frame {
        const FormattedText* text;
        size_t aside;  // the next block listed aside
        size_t level;
    };

    void enter(const FormattedText& text, size_t level) {
        text_ = &text;
        at_ = text.records_.data();
        next_aside_ = 0;
        level_ = level;
        set_stop();
    }
    // Stops at the next block listed aside, or at the end.
    void set_stop() {
        const char* base = text_->records_.data();
        stop_ = next_aside_ < text_->aside_count() ? base + text_->aside_at(next_aside_).at
                                                   : base + text_->records_.size();
    }
    // Past the run [at_, stop_): into the block listed at its end (a
    // produced one is handed out next, and the text goes on after it), or
    // back out of the texts that end there.
    void step() {
        at_ = stop_;
        while (next_aside_ == text_->aside_count()) {
            if (outer_.empty()) {
                done_ = true;
                return;
            }
            const Frame& frame = outer_.back();
            text_ = frame.text;
            next_aside_ = frame.aside;
            level_ = frame.level;
            outer_.pop_back();
            set_stop();
            at_ = text_->records_.data() + text_->aside_at(next_aside_ - 1).at;
            if (at_ != stop_) return;
        }
        const Aside& block = text_->aside_at(next_aside_++);
        if (block.produce != nullptr) {
            produced_ = block.produce.get();
            produced_level_ = checked_level(level_ + block.levels);
            set_stop();
            return;
        }
        outer_.push_back(Frame{text_, next_aside_, level_});
        enter(block.text, checked_level(level_ + block.levels));
    }

    const FormattedText* text_ = nullptr;
    const char* at_ = nullptr;
    const char* stop_ = nullptr;
    size_t next_aside_ = 0;
    size_t level_ = 0;
    bool done_ = false;
    const Producer* produced_ = nullptr;  // the produced block to hand out next
    size_t produced_level_ = 0;
    Run run_{nullptr, nullptr, 0, nullptr};
    std::vector<Frame> outer_;
};

// ---- building

FormattedText::FormattedText(std::vector<FormattedText> elements) {
    size_t total = 0;
    for (const auto& element : elements) {
        if (!element.empty()) total += 2 * HEADER + placed_size(element);
    }
    if (total == 0) return;
    records_.room_exact(total);
    for (auto& element : elements) add_block(std::move(element));
}

FormattedText::FormattedText(const FormattedText& other)
    : records_(other.records_),
      aside_(other.aside_ ? new std::vector<Aside>(*other.aside_) : nullptr) {}

std::vector<FormattedText::Aside>& FormattedText::aside_list() {
    if (aside_ == nullptr) aside_.reset(new std::vector<Aside>());
    return *aside_;
}

void FormattedText::DropAside::operator()(std::vector<Aside>* list) const noexcept { delete list; }

size_t FormattedText::held_size() const {
    size_t size = records_.size();
    for (size_t i = 0; i < aside_count(); ++i) size += aside_at(i).text.held_size();
    return size;
}

FormattedText FormattedText::produced(Producer producer) {
    FormattedText text;
    text.aside_list().push_back(Aside{0, 0, FormattedText(), std::make_shared<const Producer>(std::move(producer))});
    return text;
}

FormattedText& FormattedText::operator=(const FormattedText& other) {
    if (this != &other) *this = FormattedText(other);
    return *this;
}

size_t FormattedText::placed_size(const FormattedText& text) {
    return text.records_.size() >= ASIDE_FROM ? 0 : text.records_.size();
}

// The one splice of records into a text: `from`'s bytes copied to `at`,
// `levels` deeper; returns the end of the copy.
[[gnu::always_inline]] inline char* FormattedText::splice(char* at, const Records& from, unsigned levels) {
    size_t size = from.size();
    if (size == 0) return at;
    std::memcpy(at, from.data(), size);
    if (levels != 0) raise_levels(at, at + size, levels);
    return at + size;
}

// Both forms check every level before they change anything: a text nested
// too deep fails with this text as it was.
void FormattedText::place(char* at, const FormattedText& text, unsigned levels) {
    for (size_t i = 0; i < text.aside_count(); ++i) checked_level(size_t{text.aside_at(i).levels} + levels);
    auto here = static_cast<uint32_t>(records_.size());
    records_.grow_by(static_cast<size_t>(splice(at, text.records_, levels) - at));
    if (text.aside_ == nullptr) return;
    std::vector<Aside>& list = aside_list();
    for (const Aside& block : *text.aside_) list.push_back(Aside{here + block.at, block.levels + levels, block.text, block.produce});
}

void FormattedText::place(char* at, FormattedText&& text, unsigned levels) {
    size_t size = text.records_.size();
    const bool listed = size >= ASIDE_FROM;
    if (text.aside_ == nullptr && !listed) {  // most texts: copied here
        records_.grow_by(static_cast<size_t>(splice(at, text.records_, levels) - at));
        text.records_.clear();
        return;
    }
    if (listed) {
        aside_list().push_back(Aside{static_cast<uint32_t>(records_.size()), checked_level(levels), std::move(text)});
        return;
    }
    for (const Aside& block : *text.aside_) checked_level(size_t{block.levels} + levels);
    size_t here = records_.size();
    records_.grow_by(static_cast<size_t>(splice(at, text.records_, levels) - at));
    text.records_.clear();
    if (aside_ == nullptr) {  // none here yet: take the list whole
        for (Aside& block : *text.aside_) {
            block.at = static_cast<uint32_t>(here + block.at);
            block.levels += levels;
        }
        aside_ = std::move(text.aside_);
        return;
    }
    take_aside(std::move(*text.aside_), here, levels);
    text.aside_.reset();
}

void FormattedText::take_aside(std::vector<Aside>&& blocks, size_t here, unsigned levels) {
    std::vector<Aside>& list = aside_list();
    for (Aside& block : blocks) {
        list.push_back(Aside{static_cast<uint32_t>(here + block.at), block.levels + levels, std::move(block.text),
                             std::move(block.produce)});
    }
    blocks.clear();
}

void FormattedText::append(const FormattedText& other, unsigned levels) {
    if (&other == this) {
        FormattedText copy(other);
        append(std::move(copy), levels);
        return;
    }
    if (other.empty()) return;
    place(records_.room(other.records_.size()), other, levels);
}

void FormattedText::append(FormattedText&& other, unsigned levels) {
    if (&other == this) {
        append(static_cast<const FormattedText&>(other), levels);
        return;
    }
    if (other.empty()) return;
    if (empty()) {  // nothing here yet: take the text whole
        if (levels != 0) {
            raise_levels(other.records_.data(), other.records_.data() + other.records_.size(), levels);
            if (other.aside_ != nullptr) {
                for (Aside& block : *other.aside_) block.levels = checked_level(size_t{block.levels} + levels);
            }
        }
        *this = std::move(other);
        return;
    }
    place(records_.room(placed_size(other)), std::move(other), levels);
}

void FormattedText::add_mark(uint8_t kind) {
    Header header;
    header.kind = kind;
    write_header(records_.room(HEADER), header);
    records_.grow_by(HEADER);
}

void FormattedText::add_block(FormattedText&& element) {
    if (element.empty()) return;
    records_.room(2 * HEADER + placed_size(element));
    add_mark(BLOCK_START);
    place(records_.room(0), std::move(element), 0);
    add_mark(BLOCK_END);
}

// The body of append_line, written into each caller so that tracing costs
// its callers nothing but the test of the switch.
[[gnu::always_inline]] inline void FormattedText::append_untraced(unsigned level, std::string_view text) {
    if (text.size() > MAX_SIZE - HEADER) panic("a generated line longer than 4 GiB");
    char* at = records_.room(HEADER + text.size());
    Header header;
    header.length = static_cast<uint32_t>(text.size());
    header.level = checked_level(level);
    write_header(at, header);
    put(at + HEADER, text.data(), text.size());
    records_.grow_by(HEADER + text.size());
}

void FormattedText::append_line(unsigned level, std::string_view text, std::source_location where) {
    if (tracing()) [[unlikely]] return append_traced(level, text, where);
    append_untraced(level, text);
}

void FormattedText::append_traced(unsigned level, std::string_view text, std::source_location where) {
    append_untraced(level, std::string(text) + trace_comment(where, 0));
}

void FormattedText::append_blank() { add_mark(BLANK); }

void FormattedText::reserve(size_t lines, size_t characters) {
    if (lines > MAX_SIZE / HEADER || characters > MAX_SIZE) panic("a generated text longer than 4 GiB");
    records_.reserve(HEADER * lines + characters);
}

// ---- reading

bool FormattedText::operator==(const FormattedText& other) const {
    if (aside_ == nullptr && other.aside_ == nullptr) {
        size_t size = records_.size();
        return size == other.records_.size() && (size == 0 || std::memcmp(records_.data(), other.records_.data(), size) == 0);
    }
    Cursor mine(*this, 0);
    Cursor theirs(other, 0);
    Record a;
    Record b;
    for (;;) {
        bool more = mine.next(a);
        if (more != theirs.next(b)) return false;
        if (!more) return true;
        if (a.kind != b.kind) return false;
        if (a.kind == LINE && (a.level != b.level || a.text != b.text)) return false;
        if (a.kind == PRODUCED && (a.level != b.level || a.produce != b.produce)) return false;
    }
}

namespace {

// Writes the records in [at, end), `level` deeper, straight into the
// string's room, handing `out` to `full` at every WRITE_CHUNK bytes.
Result<> write_run(std::string& out, const char* at, const char* end, size_t level, const FormattedText::Sink& full) {
    while (at < end) {
        Header header = read_header(at);
        size_t first = (level + header.level) * 4 + header.length + 1;  // room for the first record at least
        size_t used = out.size();
        size_t room = std::max(out.capacity() - used, first);
        out.resize_and_overwrite(used + room, [&](char* buffer, size_t size) {
            char* to = buffer + used;
            char* limit = buffer + size;
            while (at < end) {
                header = read_header(at);
                if (header.kind == LINE) {
                    size_t blanks = (level + header.level) * 4;
                    if (size_t(limit - to) < blanks + header.length + 1) break;
                    to = put_blanks(to, blanks);
                    to = put(to, at + HEADER, header.length);
                    *to++ = '\n';
                } else if (header.kind == BLANK) {
                    if (to == limit) break;
                    *to++ = '\n';
                }
                at += HEADER + header.length;
                if (size_t(to - buffer) >= FormattedText::WRITE_CHUNK) break;
            }
            return size_t(to - buffer);
        });
        if (out.size() >= FormattedText::WRITE_CHUNK) TRY_VOID(full(out));
    }
    return {};
}

}  // namespace

Result<> FormattedText::write_to(std::string& out, unsigned level, const Sink& full) const {
    if (aside_ == nullptr) {  // most texts: one run
        return write_run(out, records_.data(), records_.data() + records_.size(), level, full);
    }
    Cursor cursor(*this, level);
    Run run;
    while (cursor.next_run(run)) {
        if (run.produce == nullptr) {
            TRY_VOID(write_run(out, run.at, run.end, run.level, full));
            continue;
        }
        // A produced block: each piece written at the block's level as it comes.
        const auto at_level = static_cast<unsigned>(run.level);
        TRY_VOID((*run.produce)([&](const FormattedText& piece) { return piece.write_to(out, at_level, full); }));
    }
    return {};
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// ---- templates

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

[[noreturn]] void wrong_size(std::string_view what, size_t written, size_t sized, std::string_view tmpl) {
    fault(what, std::to_string(written) + " bytes written, " + std::to_string(sized) + " sized", tmpl);
}

}  // namespace

// The lines are sized first (the literals and line headers are known while
// compiling, the values per name), so they are written into one allocation;
// a block is taken from its hole: a large one is listed aside, a small one
// copied and freed.
[[gnu::always_inline]] inline void FormattedText::append_rendered_untraced(const Template& tmpl,
                                                                         std::initializer_list<Hole> holes) {
    Values values(tmpl, holes);
    TextRef texts[template_parse::MAX_NAMES];
    FormattedText* blocks[template_parse::MAX_NAMES];
    size_t total = tmpl.block_size.literals + HEADER * size_t{tmpl.block_size.lines};
    for (size_t i = 0; i < tmpl.names.size(); ++i) {
        const TemplateName& name = tmpl.names[i];
        const Hole& hole = values.hole(i);
        blocks[i] = hole.block();
        if (blocks[i] != nullptr) {
            if (name.inline_uses != 0) fault("a block given for the inline hole", hole.name, tmpl.text);
            if (name.block_uses > 1) fault("block used twice:", hole.name, tmpl.text);
            total += placed_size(*blocks[i]);
        } else {
            texts[i] = hole.text();
            total += name.inline_uses * texts[i].size + name.block_uses * (HEADER + texts[i].size);
        }
    }
    const size_t before = records_.size();
    char* at = records_.room_exact(checked_size(total));
    char* line = nullptr;  // the header of the line being written
    // The records written so far count as this text's before a block is
    // placed (a block placed goes to the end of the text).
    auto commit = [&] {
        records_.grow_by(static_cast<size_t>(at - (records_.data() + records_.size())));
    };
    auto end_line = [&] {
        if (line == nullptr) return;
        Header header = read_header(line);
        header.length = static_cast<uint32_t>(at - line - HEADER);
        write_header(line, header);
        line = nullptr;
    };
    auto add = [&](const char* data, size_t size) { at = put(at, data, size); };
    for (const TemplateStep& step : tmpl.block_steps) {
        switch (step.kind) {
            case TemplateStep::BlankLine:
                end_line();
                write_header(at, Header{0, 0, BLANK, 0});
                at += HEADER;
                break;
            case TemplateStep::BlockHole:
                end_line();
                if (FormattedText* block = blocks[step.name]) {
                    if (block->empty()) break;
                    if (block->aside_ == nullptr && block->records_.size() < ASIDE_FROM) {  // most blocks: copied here
                        at = splice(at, block->records_, step.level);
                        block->records_.clear();
                        break;
                    }
                    commit();
                    place(at, std::move(*block), step.level);
                    at = records_.data() + records_.size();
                } else {
                    write_header(at, Header{static_cast<uint32_t>(texts[step.name].size), checked_level(step.level),
                                            LINE, 0});
                    at += HEADER;
                    add(texts[step.name].data, texts[step.name].size);
                }
                break;
            case TemplateStep::LineStart:
                end_line();
                line = at;
                write_header(at, Header{0, checked_level(step.level), LINE, 0});
                at += HEADER;
                break;
            case TemplateStep::Literal: add(tmpl.text.data() + step.offset, step.length); break;
            case TemplateStep::InlineHole: add(texts[step.name].data, texts[step.name].size); break;
        }
    }
    end_line();
    commit();
    // The seam between the sizing and the writing: they must agree.
    if (records_.size() - before != total) wrong_size("a template wrote", records_.size() - before, total, tmpl.text);
}

void FormattedText::append_rendered(const Template& tmpl, std::initializer_list<Hole> holes,
                                    std::source_location where) {
    if (tracing()) [[unlikely]] return append_rendered_traced(tmpl, holes, where);
    append_rendered_untraced(tmpl, holes);
}

namespace {

bool given_a_block(std::string_view name, std::initializer_list<Hole> holes) {
    for (const Hole& hole : holes) {
        if (hole.name == name) return hole.block() != nullptr;
    }
    return false;
}

// The block template `tmpl` (written at `where`) with a trace comment at the
// end of each line it writes itself: every line but the blank ones and those
// that are a hole alone given a block, whose lines carry their own.
std::string traced_template(const Template& tmpl, std::initializer_list<Hole> holes, std::source_location where) {
    std::string_view text = tmpl.text;
    // render drops one leading newline, with which the template starts on the line below `where`.
    unsigned first_line = 0;
    if (text.starts_with('\n')) {
        first_line = 1;
        text.remove_prefix(1);
    }
    bool trailing_newline = text.ends_with('\n');
    if (trailing_newline) text.remove_suffix(1);

    std::string out = tmpl.text.starts_with('\n') ? "\n" : "";
    unsigned index = 0;
    for (size_t pos = 0;; ++index) {
        size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        out += raw;
        size_t blanks = raw.find_first_not_of(' ');
        if (blanks != std::string_view::npos) {
            std::string_view hole = template_parse::lone_hole(raw.substr(blanks));
            if (hole.empty() || !given_a_block(hole, holes)) out += trace_comment(where, first_line + index);
        }
        if (end == std::string_view::npos) break;
        out += '\n';
        pos = end + 1;
    }
    if (trailing_newline) out += '\n';
    return out;
}

}  // namespace

// Under TOLVANE_TRACE=1: the template with the trace comments added, parsed
// at each call.
void FormattedText::append_rendered_traced(const Template& tmpl, std::initializer_list<Hole> holes,
                                           std::source_location where) {
    std::string traced = traced_template(tmpl, holes, where);
    Parsed parsed(traced, true);
    append_rendered_untraced(parsed.tmpl, holes);
}

FormattedText render(const Template& tmpl, std::initializer_list<Hole> holes, std::source_location where) {
    FormattedText out;
    out.append_rendered(tmpl, holes, where);
    return out;
}

FormattedText render(std::string_view tmpl, std::initializer_list<Hole> holes, std::source_location where) {
    Parsed parsed(tmpl, true);
    return render(parsed.tmpl, holes, where);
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
        return static_cast<size_t>(at - buffer);
    });
    if (out.size() != size) wrong_size("a template filled", out.size(), size, tmpl.text);
    return out;
}

std::string fill(std::string_view tmpl, std::initializer_list<Hole> holes) {
    Parsed parsed(tmpl, false);
    return fill(parsed.tmpl, holes);
}

}  // namespace tolvane
