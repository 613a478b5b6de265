/*
 * Tests the const arm of the Rust emitter by compiling a schema of constants through the fixture,
 * running generate_const on one const node at a time and comparing the stringified text with the
 * exact expected Rust line. Requests the schema compiler would never write are made by copying the
 * fixture's request into a message builder, editing one const node, serializing it and loading the
 * bytes as a new fixture, so each error path of the emitter can be reached. The last tests use
 * generate_node and held_size to check that very large embedded data and text are written line by
 * line rather than held whole.
 */
#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include <functional>

#include "emit/constants.h"
#include "emit/node.h"
#include "support/fixture.h"
#include "support/text_views.h"

namespace tolvane::constants_test {
namespace {

using testing::Fixture;

// The text that the const arm returns for one node.
Result<std::string> const_text(const Fixture& f, uint64_t id) {
    // The NodeView gets a placeholder name, so these tests rely only on the node's id and model.
    // TRY returns the emitter's error as the Result's error, which lets callers compare refused
    // cases with an expected Error.
    return stringify(TRY(generate_const(f.ctx(), NodeView{id, "ignored", f.ctx().model(id)})));
}

// On error this records a non-fatal failure and returns an empty string, so a table loop goes on
// to check the remaining cases.
std::string expect_text(const Fixture& f, std::string_view name) {
    auto text = const_text(f, f.id(name));
    if (!text) {
        ADD_FAILURE() << name << ": " << text.error().display();
        return "";
    }
    return *text;
}

// A copy of the fixture's request with the const node `name` changed, for
// requests that the schema compiler never writes.
Fixture edited(const Fixture& f, std::string_view name, const std::function<void(schema::Node::Const::Builder)>& edit) {
    // The fixture's request is read-only, so it is copied into a builder to make its nodes
    // editable.
    capnp::MallocMessageBuilder builder;
    builder.setRoot(f.request());
    uint64_t id = f.id(name);
    // Every node with the matching id is handed to edit as a Const builder, so name must name a
    // const node.
    for (auto node : builder.getRoot<schema::CodeGeneratorRequest>().getNodes()) {
        if (node.getId() == id) edit(node.getConst());
    }
    // The edited message is flattened to words and reread as bytes, the same form the schema
    // compiler writes, so the new fixture goes through the normal loading path.
    auto words = capnp::messageToFlatArray(builder);
    auto bytes = words.asChars();
    return Fixture::from_request(std::string(bytes.begin(), bytes.size()));
}

// Overwrites the union discriminant of a Type or Value (its first 16 bits).
template <class Builder>
void set_raw_kind(Builder builder, uint16_t kind) {
    // The discriminant is stored low byte first: for kind 42, data[0] becomes 42 and data[1]
    // becomes 0.
    auto data = capnp::toAny(builder).getDataSection();
    data[0] = static_cast<kj::byte>(kind & 0xff);
    data[1] = static_cast<kj::byte>(kind >> 8);
}

// The schema covers each integer width at its extreme, float infinities, NaNs and signed zero,
// text escapes and a non-ASCII letter, empty text and data, an enumerant renamed by annotation, a
// const named `type` that must be renamed, and a list and a struct constant.
const char* const SCHEMA = R"(
using Rust = import "rust.capnp";
enum Color { red @0; darkBlue @1; other @2 $Rust.name("custom"); }
struct Foo { a @0 :Int32; }
interface Iface {}
const voidC :Void = void;
const boolC :Bool = true;
const boolFalse :Bool = false;
const int8Min :Int8 = -128;
const int16Max :Int16 = 32767;
const int32Neg :Int32 = -5;
const int64Min :Int64 = -9223372036854775808;
const uint8Max :UInt8 = 255;
const uint16Max :UInt16 = 65535;
const uint32Max :UInt32 = 4294967295;
const uint64Max :UInt64 = 18446744073709551615;
const f32NegInf :Float32 = -inf;
const f32Inf :Float32 = inf;
const f32Nan :Float32 = nan;
const f32Tenth :Float32 = 0.1;
const f64Value :Float64 = 1234.5;
const f64Nan :Float64 = nan;
const f64Zero :Float64 = 0;
const f64NegZero :Float64 = -0.0;
const f64Small :Float64 = 0.5;
const textC :Text = "tab\there \"q\" back\\slash\nline 'single' é";
const emptyText :Text = "";
const dataC :Data = 0x"01 ff 00 7f";
const emptyData :Data = "";
const enumC :Color = darkBlue;
const enumRenamed :Color = other;
const type :Int32 = 7;
const listC :List(Int32) = [1, 2];
const structC :Foo = (a = 1);
)";

TEST(Constants, EveryScalarTextDataAndEnumKind) {
    auto f = Fixture::compile(SCHEMA);
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"voidC", "pub const VOID_C: () = ();"},
        {"boolC", "pub const BOOL_C: bool = true;"},
        {"boolFalse", "pub const BOOL_FALSE: bool = false;"},
        {"int8Min", "pub const INT8_MIN: i8 = -128;"},
        {"int16Max", "pub const INT16_MAX: i16 = 32767;"},
        {"int32Neg", "pub const INT32_NEG: i32 = -5;"},
        {"int64Min", "pub const INT64_MIN: i64 = -9223372036854775808;"},
        {"uint8Max", "pub const UINT8_MAX: u8 = 255;"},
        {"uint16Max", "pub const UINT16_MAX: u16 = 65535;"},
        {"uint32Max", "pub const UINT32_MAX: u32 = 4294967295;"},
        {"uint64Max", "pub const UINT64_MAX: u64 = 18446744073709551615;"},
        {"f32NegInf", "pub const F32_NEG_INF: f32 = f32::NEG_INFINITY;"},
        {"f32Inf", "pub const F32_INF: f32 = f32::INFINITY;"},
        {"f32Nan", "pub const F32_NAN: f32 = f32::NAN;"},
        {"f32Tenth", "pub const F32_TENTH: f32 = 1e-1;"},
        {"f64Value", "pub const F64_VALUE: f64 = 1.2345e3;"},
        {"f64Nan", "pub const F64_NAN: f64 = f64::NAN;"},
        {"f64Zero", "pub const F64_ZERO: f64 = 0e0;"},
        {"f64NegZero", "pub const F64_NEG_ZERO: f64 = -0e0;"},
        {"f64Small", "pub const F64_SMALL: f64 = 5e-1;"},
        {"textC", R"(pub const TEXT_C: &str = "tab\there \"q\" back\\slash\nline 'single' é";)"},
        {"emptyText", R"(pub const EMPTY_TEXT: &str = "";)"},
        {"dataC", "pub const DATA_C: &[u8] = &[1, 255, 0, 127];"},
        {"emptyData", "pub const EMPTY_DATA: &[u8] = &[];"},
        {"enumC", "pub const ENUM_C: crate::fixture_capnp::Color = crate::fixture_capnp::Color::DarkBlue;"},
        {"enumRenamed", "pub const ENUM_RENAMED: crate::fixture_capnp::Color = crate::fixture_capnp::Color::Custom;"},
        {"type", "pub const TYPE_: i32 = 7;"},
    };
    // Each expected line is compared with a trailing newline, since the const text ends every item
    // with one.
    for (const auto& c : cases) EXPECT_EQ(expect_text(f, c.name), std::string(c.expected) + "\n") << c.name;
}

TEST(Constants, ListsAndStructsBecomeWordArrayReaders) {
    auto f = Fixture::compile(SCHEMA);
    // List and struct constants are emitted as static word arrays read through a generated-code
    // arena; for listC the second word holds the Int32 values 1 and 2 in little-endian order.
    EXPECT_EQ(expect_text(f, "listC"), R"(pub static LIST_C: ::capnp::constant::Reader<::capnp::primitive_list::Owned<i32>> = {
    static WORDS: [::capnp::Word; 2] = [
        ::capnp::word(1, 0, 0, 0, 20, 0, 0, 0),
        ::capnp::word(1, 0, 0, 0, 2, 0, 0, 0),
    ];
    static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&WORDS);
    ::capnp::constant::Reader::new(&ARENA)
};
)");
    EXPECT_EQ(expect_text(f, "structC"), R"(pub static STRUCT_C: ::capnp::constant::Reader<crate::fixture_capnp::foo::Owned> = {
    static WORDS: [::capnp::Word; 2] = [
        ::capnp::word(0, 0, 0, 0, 1, 0, 0, 0),
        ::capnp::word(1, 0, 0, 0, 0, 0, 0, 0),
    ];
    static ARENA: ::capnp::private::arena::GeneratedCodeArena = ::capnp::private::arena::GeneratedCodeArena::new(&WORDS);
    ::capnp::constant::Reader::new(&ARENA)
};
)");
}

TEST(Constants, RefusedAndInconsistentRequests) {
    auto f = Fixture::compile(SCHEMA);
    uint64_t foo_id = f.id("Foo");
    uint64_t iface_id = f.id("Iface");
    struct Case {
        const char* what;
        const char* name;
        std::function<void(schema::Node::Const::Builder)> edit;
        Error expected;
    };
    // Each case turns one valid const into a state the schema compiler does not write. Color has
    // three enumerants, numbered 0 to 2, so enumerant 3 lies past the end. The raw-kind cases
    // write 42 into the union tag, which matches no kind in the schema.
    const Case cases[] = {
        {"kinds differ", "boolC", [](auto c) { c.getValue().setInt32(1); }, Error::failed("type does not match value")},
        {"enum type id names a struct", "enumC", [&](auto c) { c.getType().getEnum().setTypeId(foo_id); },
         Error::failed("bad enum type ID: " + std::to_string(foo_id))},
        {"enum type id names no node", "enumC", [](auto c) { c.getType().getEnum().setTypeId(12345); },
         Error::failed("bad enum type ID: 12345")},
        {"enumerant past the end", "enumC", [](auto c) { c.getValue().setEnum(3); },
         Error::failed("enumerant out of range: 3")},
        {"interface", "voidC",
         [&](auto c) {
             c.getType().initInterface().setTypeId(iface_id);
             c.getValue().setInterface();
         },
         Error::unimplemented("interface constants")},
        {"any pointer", "voidC",
         [](auto c) {
             c.getType().initAnyPointer().initUnconstrained().setAnyKind();
             c.getValue().initAnyPointer();
         },
         Error::unimplemented("anypointer constants")},
        {"text that is not UTF-8", "textC", [](auto c) { c.getValue().getText()[0] = '\xff'; },
         Error::failed(R"(the text "\x{ff}…" is not UTF-8 at byte 0)")},
        {"unknown type kind", "int32Neg", [](auto c) { set_raw_kind(c.getType(), 42); },
         Error::failed("type kind 42 is not in the schema")},
        {"unknown value kind", "int32Neg", [](auto c) { set_raw_kind(c.getValue(), 42); },
         Error::failed("value kind 42 is not in the schema")},
    };
    for (const auto& c : cases) {
        auto changed = edited(f, c.name, c.edit);
        auto text = const_text(changed, changed.id(c.name));
        // The stream expression is evaluated only when the assertion fails, that is only when text
        // holds a value, so dereferencing it there is valid.
        ASSERT_FALSE(text.has_value()) << c.what << " gave " << *text;
        EXPECT_EQ(text.error(), c.expected) << c.what << ": " << text.error().display();
    }
}

// A data or text constant of more than 1 MiB of literal is written over many
// lines while the module is written, never held whole: the bytes 32 to a
// line, the text in pieces of at most 96 bytes cut between characters, in
// concat!. (An embed of 100 MB was a line of 380 MB and took a run of 1 GB.)
TEST(Constants, LargeLiteralsAreWrittenALineAtATime) {
    // Each byte prints as up to three digits plus ", ", about five characters, so 210,000 bytes
    // give about 1,050,000 characters, just over 1 MiB (1,048,576). The byte i*7 is truncated to a
    // char, so the values wrap and all widths of number occur.
    std::string blob(210'000, '\0');  // five bytes of text each: more than 1 MiB
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
    const std::string e_acute = "\xc3\xa9";
    std::string prose = "a";
    // The text is "a" followed by 2^19 two-byte é, which is 1,048,577 bytes.
    for (int i = 0; i < (1 << 19); ++i) prose += e_acute;
    auto f = Fixture::from_request(testing::compile_request(
        {{"big.capnp", "@0xd6c1a2b3c4d5e6f8;\nconst blob :Data = embed \"blob.bin\";\n"
                       "const prose :Text = embed \"prose.txt\";\n"},
         {"blob.bin", blob},
         {"prose.txt", prose}},
        {"big.capnp"}));

    std::string blob_lines;
    // The expected literal has 32 bytes per line, each line indented four spaces and ending in a
    // comma: 210,000 / 32 gives 6,562 full lines and a last line of 16 bytes.
    for (size_t at = 0; at < blob.size(); at += 32) {
        blob_lines += "    ";
        for (size_t i = at; i < std::min(blob.size(), at + 32); ++i) {
            blob_lines += (i > at ? ", " : "") + std::to_string(static_cast<unsigned char>(blob[i]));
        }
        blob_lines += ",\n";
    }
    // The first line holds "a" and 47 letters (95 bytes: a 48th would pass
    // 96), each later one 48, the last the 33 left.
    std::string prose_lines = "    \"a";
    for (int i = 0; i < 47; ++i) prose_lines += e_acute;
    prose_lines += "\",\n";
    // After the first line, 524,241 letters remain, which is 10,921 full lines of 48 letters plus
    // the final line.
    for (int left = (1 << 19) - 47; left > 0; left -= 48) {
        prose_lines += "    \"";
        for (int i = 0; i < std::min(left, 48); ++i) prose_lines += e_acute;
        prose_lines += "\",\n";
    }
    const std::pair<std::string_view, std::string> expected[] = {
        {"blob", "pub const BLOB: &[u8] = &[\n" + blob_lines + "];\n"},
        {"prose", "pub const PROSE: &str = concat!(\n" + prose_lines + ");\n"},
    };
    for (const auto& [name, text] : expected) {
        SCOPED_TRACE(name);
        // held_size below 200 shows the large literal is not kept in the produced module; text_at
        // writes it out only when the test asks for it.
        auto produced = generate_node(f.ctx(), f.id(name), name, 1);
        ASSERT_TRUE(produced) << produced.error().display();
        EXPECT_LT(produced->held_size(), 200u) << "the literal is not held";
        const std::string written = text_at(*produced, 0);
        // Megabytes each: a difference is shown where it starts.
        auto [differs, _] = std::mismatch(written.begin(), written.end(), text.begin(), text.end());
        size_t at = static_cast<size_t>(differs - written.begin());
        EXPECT_TRUE(written == text) << "from byte " << at << ": " << written.substr(at, 200) << "\nexpected: "
                                     << text.substr(std::min(at, text.size()), 200);
    }
}

// An empty $Rust.name on an enumerant is refused, not emitted as an empty identifier. The error
// names the enum by file and path.
TEST(Constants, EmptyEnumerantNameIsRefused) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
enum Color { red @0 $Rust.name(""); }
const c :Color = red;
)");
    auto text = const_text(f, f.id("c"));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "\"fixture.capnp:Color\": rust.name annotation value of an enumerant must not be empty");
}

}  // namespace
}  // namespace tolvane::constants_test
