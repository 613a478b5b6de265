// Requests the schema compiler never sends, made by editing real ones: each
// ends in an error record or a refused inconsistent request, never in a
// crash, a hang, runaway work or text that is not what the schema says.
#include <gtest/gtest.h>
#include <kj/io.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/edit_request.h"
#include "support/fixture.h"
#include "model/naming.h"
#include "support/programs.h"
#include "request/request_checks.h"
#include "tolvane/code_generation_command.h"

namespace tolvane::hostile_request_test {
namespace {

using testing::edited_whole_request;
using testing::node_with_id;

using Edit = std::function<void(schema::CodeGeneratorRequest::Builder)>;

// One schema with something for every kind of edit below: a struct with a group and a nested
// struct, an enum, an interface that extends another, a generic struct and a field that binds it
// to Text. The ids are written out so that the constants below match the compiled nodes.
const char* const SCHEMA = R"(@0xd5a1c0b2e3f40001;
struct Plain @0xd5a1c0b2e3f40002 {
  a @0 :UInt32;
  g :group { x @1 :Text; }
  struct Inner @0xd5a1c0b2e3f40003 { b @0 :Bool; }
}
enum Colour @0xd5a1c0b2e3f40004 { red @0; green @1; }
interface Base @0xd5a1c0b2e3f40005 { ping @0 (n :UInt8) -> (); pong @1 () -> (); }
interface Derived @0xd5a1c0b2e3f40006 extends(Base) {}
struct Box @0xd5a1c0b2e3f40007 (T) { t @0 :T; }
struct UsesBox @0xd5a1c0b2e3f40008 { b @0 :Box(Text); }
)";
// The explicit ids of SCHEMA, so edits can find a node by id; nodes the schema gives no id, such
// as the group Plain.g or Base.ping$Params, are looked up by name with id_of instead.
constexpr uint64_t FILE_ID = 0xd5a1c0b2e3f40001;
constexpr uint64_t PLAIN = 0xd5a1c0b2e3f40002;
constexpr uint64_t INNER = 0xd5a1c0b2e3f40003;
constexpr uint64_t COLOUR = 0xd5a1c0b2e3f40004;
constexpr uint64_t BASE = 0xd5a1c0b2e3f40005;
constexpr uint64_t DERIVED = 0xd5a1c0b2e3f40006;
constexpr uint64_t BOX = 0xd5a1c0b2e3f40007;
constexpr uint64_t USES_BOX = 0xd5a1c0b2e3f40008;

// Compiled on first use and kept for the rest of the run, so every case edits the same unedited
// request.
const std::string& real_request() {
    static const std::string bytes = testing::compile_request({{"hostile.capnp", SCHEMA}}, {"hostile.capnp"});
    return bytes;
}

// The id of a node of the unedited request by its name ("Plain.g").
uint64_t id_of(std::string_view name) {
    // Built once from the unedited request, so names resolve to the ids the compiler chose even
    // when an edit has since changed or duplicated ids.
    static const auto fixture = testing::Fixture::from_request(real_request());
    return fixture.id(name);
}

// The length is passed explicitly, so bytes that are not UTF-8, such as "T\xff", reach the name as
// they are.
capnp::Text::Reader text(const std::string& bytes) { return capnp::Text::Reader(bytes.data(), bytes.size()); }

// What a run of the generation command on the bytes ended in: "" on
// success, the error record's display, or "panic: «message»".
std::string outcome(std::string_view bytes) {
    // A fresh output directory for each run, removed afterwards, so no run sees files another one
    // wrote.
    auto out = testing::temp_dir("hostile");
    kj::ArrayInputStream input(kj::arrayPtr(reinterpret_cast<const kj::byte*>(bytes.data()), bytes.size()));
    std::string result;
    try {
        // An error record becomes its display text; on success `result` stays empty.
        auto run = CodeGenerationCommand().output_directory(out).run(input);
        if (!run) result = run.error().display();
    } catch (const Panic& panic) {
        result = std::string("panic: ") + panic.what();
    }
    // Reached on both the success and the panic path, so the directory is removed either way.
    std::filesystem::remove_all(out);
    return result;
}

struct Case {
    const char* name;
    Edit edit;
    // Only a prefix is compared, so a case can leave out a tail such as a count it does not care
    // about.
    std::string outcome;  // the start of it
};

void expect_outcomes(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got = outcome(edited_whole_request(real_request(), c.edit));
        // Every result starts with an empty prefix, so this check alone would pass any result when
        // success is expected.
        EXPECT_TRUE(got.starts_with(c.outcome)) << "got: " << got;
        // This covers that case: an expected "" with a result of "Failed: …" passes the prefix
        // check above but fails here.
        EXPECT_FALSE(c.outcome.empty() && !got.empty()) << "got: " << got;
    }
}

// The baseline: if the unedited request failed, every edited case below would say nothing about
// its edit.
TEST(HostileRequests, TheUneditedRequestGenerates) { EXPECT_EQ(outcome(real_request()), ""); }

// Derived's only superclass is pointed at the struct Plain, a node of the wrong kind; the run ends
// in a panic naming both ids.
TEST(HostileRequests, KindsThatDoNotFitTogether) {
    expect_outcomes({
        {"interface whose superclass is a struct",
         [](auto r) { node_with_id(r, DERIVED).getInterface().getSuperclasses()[0].setId(PLAIN); },
         "panic: superclass " + std::to_string(PLAIN) + " of interface " + std::to_string(DERIVED) +
             " is not an interface"},
    });
}

TEST(HostileRequests, NamesThatAreNotIdentifiers) {
    // A name that would add items of its own if copied into Rust source unchanged.
    const std::string evil = "x {} pub fn evil() {} pub mod y";
    // The message names the node whose list holds the name: a renamed nested-node entry is
    // reported under the file node FILE_ID, not under the nested node.
    auto refused = [](uint64_t node, const std::string& name) {
        return "Failed: node " + std::to_string(node) + " gives the name " + quote(name) + ", which is not an identifier";
    };
    // The names are refused in every place a name comes from; the last case shows that underscores
    // and digits inside an identifier are accepted and the run succeeds.
    expect_outcomes({
        {"nested node name", [&](auto r) { node_with_id(r, FILE_ID).getNestedNodes()[0].setName(evil); },
         refused(FILE_ID, evil)},
        {"field name", [&](auto r) { node_with_id(r, PLAIN).getStruct().getFields()[0].setName(evil); },
         refused(PLAIN, evil)},
        {"enumerant name", [](auto r) { node_with_id(r, COLOUR).getEnum().getEnumerants()[1].setName("1st"); },
         refused(COLOUR, "1st")},
        {"method name", [](auto r) { node_with_id(r, BASE).getInterface().getMethods()[0].setName(""); },
         refused(BASE, "")},
        {"generic parameter name", [](auto r) { node_with_id(r, BOX).getParameters()[0].setName("T::U"); },
         refused(BOX, "T::U")},
        {"letters outside ASCII", [](auto r) { node_with_id(r, COLOUR).getEnum().getEnumerants()[0].setName("röd"); },
         refused(COLOUR, "röd")},
        {"generic parameter name that is not UTF-8",
         [](auto r) { node_with_id(r, BOX).getParameters()[0].setName(text("T\xff")); }, "Failed: node " + std::to_string(BOX) + R"(: the name "T\x{ff}" is not UTF-8 at byte 1)"},
        {"identifiers with underscores and digits stay",
         [](auto r) { node_with_id(r, COLOUR).getEnum().getEnumerants()[0].setName("_red_2"); }, ""},
    });
}

TEST(HostileRequests, NodesReachedTwiceByTheNestingWalk) {
    // Each case ends in this panic, except two nodes sharing an id, which is found earlier as a
    // Failed record.
    auto nested_twice = [](uint64_t id) {
        return "panic: node " + std::to_string(id) + " is nested more than once (or in itself)";
    };
    // Appends a nested-node entry for `child` to `parent`.
    auto nest = [](schema::CodeGeneratorRequest::Builder r, uint64_t parent, uint64_t child) {
        // A list cannot grow in place, so the entries are read out first and the list is built
        // again with one more entry.
        auto node = node_with_id(r, parent);
        std::vector<std::pair<std::string, uint64_t>> entries;
        // The names are copied into std::string before initNestedNodes, which replaces the list
        // they were read from.
        for (auto entry : node.getNestedNodes()) entries.emplace_back(entry.getName().cStr(), entry.getId());
        entries.emplace_back("again", child);
        auto list = node.initNestedNodes(static_cast<unsigned>(entries.size()));
        for (unsigned i = 0; i < entries.size(); ++i) {
            list[i].setName(entries[i].first);
            list[i].setId(entries[i].second);
        }
    };
    // Nesting Plain under Inner makes a cycle of two, since Inner is already nested in Plain.
    expect_outcomes({
        {"a struct nested in itself", [&](auto r) { nest(r, PLAIN, PLAIN); }, nested_twice(PLAIN)},
        {"a cycle of two", [&](auto r) { nest(r, INNER, PLAIN); }, nested_twice(PLAIN)},
        {"a struct nested under two parents", [&](auto r) { nest(r, FILE_ID, INNER); }, nested_twice(INNER)},
        {"one group type for two group fields",
         [](auto r) { node_with_id(r, PLAIN).getStruct().getFields()[0].initGroup().setTypeId(id_of("Plain.g")); },
         nested_twice(id_of("Plain.g"))},
        {"two nodes with one id", [](auto r) { node_with_id(r, INNER).setId(PLAIN); },
         "Failed: node id " + std::to_string(PLAIN) + " appears twice in the request"},
        {"one implicit parameter struct for two methods",
         [](auto r) {
             // pong is given ping's implicit parameter struct, so Base.ping$Params is reached from
             // two methods.
             auto methods = node_with_id(r, BASE).getInterface().getMethods();
             methods[1].setParamStructType(methods[0].getParamStructType());
         },
         nested_twice(id_of("Base.ping$Params"))},
    });
}

TEST(HostileRequests, MemberListsLongerThanSixteenBitIndexesReach) {
    // 65537 is one past the cap of 65536 the message names, the count a 16-bit index can address.
    auto too_many = [](uint64_t node, const char* what) {
        return "Failed: node " + std::to_string(node) + " has 65537 " + what + "; at most 65536 are allowed";
    };
    // The implicit parameters of a method are counted and reported as generic parameters of the
    // interface node that holds the method.
    expect_outcomes({
        {"generic parameters", [](auto r) { node_with_id(r, BOX).initParameters(65537); },
         too_many(BOX, "generic parameters")},
        {"fields", [](auto r) { node_with_id(r, PLAIN).getStruct().initFields(65537); }, too_many(PLAIN, "fields")},
        {"enumerants", [](auto r) { node_with_id(r, COLOUR).getEnum().initEnumerants(65537); },
         too_many(COLOUR, "enumerants")},
        {"methods", [](auto r) { node_with_id(r, BASE).getInterface().initMethods(65537); },
         too_many(BASE, "methods")},
        {"implicit generic parameters of a method",
         [](auto r) { node_with_id(r, BASE).getInterface().getMethods()[0].initImplicitParameters(65537); },
         too_many(BASE, "generic parameters")},
    });
}

// Every other list generation reads is capped before anything is built from
// it: a list of millions of empty entries costs the message next to nothing.
TEST(HostileRequests, EveryListTheRequestSuppliesIsCapped) {
    auto too_many = [](uint64_t node, const char* what) {
        return "Failed: node " + std::to_string(node) + " has 65537 " + what + "; at most 65536 are allowed";
    };
    // The brand of UsesBox.b's type, Box(Text).
    auto brand = [](schema::CodeGeneratorRequest::Builder r) {
        return node_with_id(r, USES_BOX).getStruct().getFields()[0].getSlot().getType().getStruct().getBrand();
    };
    // The requested-file cases name a file id or no node at all; the others name the node whose
    // member holds the list.
    expect_outcomes({
        {"imports of a requested file", [](auto r) { r.getRequestedFiles()[0].initImports(65537); },
         "Failed: requested file " + std::to_string(FILE_ID) + " has 65537 imports; at most 65536 are allowed"},
        {"requested files", [](auto r) { r.initRequestedFiles(65537); },
         "Failed: the request names 65537 files; at most 65536 are allowed"},
        {"superclasses", [](auto r) { node_with_id(r, DERIVED).getInterface().initSuperclasses(65537); },
         too_many(DERIVED, "superclasses")},
        {"nested nodes", [](auto r) { node_with_id(r, PLAIN).initNestedNodes(65537); },
         too_many(PLAIN, "nested nodes")},
        {"annotations of a node", [](auto r) { node_with_id(r, COLOUR).initAnnotations(65537); },
         too_many(COLOUR, "annotations in one list")},
        {"annotations of a field",
         [](auto r) { node_with_id(r, PLAIN).getStruct().getFields()[0].initAnnotations(65537); },
         too_many(PLAIN, "annotations in one list")},
        {"annotations of an enumerant",
         [](auto r) { node_with_id(r, COLOUR).getEnum().getEnumerants()[0].initAnnotations(65537); },
         too_many(COLOUR, "annotations in one list")},
        {"annotations of a method",
         [](auto r) { node_with_id(r, BASE).getInterface().getMethods()[0].initAnnotations(65537); },
         too_many(BASE, "annotations in one list")},
        {"scopes of a field type's brand", [&](auto r) { brand(r).initScopes(65537); },
         too_many(USES_BOX, "brand scopes in one brand")},
        {"bindings of a brand scope", [&](auto r) { brand(r).getScopes()[0].initBind(65537); },
         too_many(USES_BOX, "bindings in one brand scope")},
        {"scopes of a superclass's brand",
         [](auto r) { node_with_id(r, DERIVED).getInterface().getSuperclasses()[0].initBrand().initScopes(65537); },
         too_many(DERIVED, "brand scopes in one brand")},
        {"scopes of a method's parameter brand",
         [](auto r) { node_with_id(r, BASE).getInterface().getMethods()[0].initParamBrand().initScopes(65537); },
         too_many(BASE, "brand scopes in one brand")},
        {"scopes of a brand bound inside a brand",
         [&](auto r) {
             auto scope = brand(r).getScopes()[0];
             auto bound = scope.getBind()[0].initType().initStruct();
             bound.setTypeId(BOX);
             bound.initBrand().initScopes(65537);
         },
         too_many(USES_BOX, "brand scopes in one brand")},
        {"at the cap, bindings are checked against the parameters as before",
         [&](auto r) { brand(r).getScopes()[0].initBind(65536); },
         "panic: brand binds 65536 "},
    });
}

// Brands whose scope lists reach the cap: the work of rendering a type stays
// linear in the scopes however deep the generic scope it names and however
// often the brand repeats one scope. (Scanning the scopes once per level of
// the scope chain, or adding a parameter once per copy of a scope, took
// minutes here.)
TEST(HostileRequests, BrandsWithScopeListsAtTheCapRenderInLinearTime) {
    // Generic structs nested 100 deep, and fields of the innermost one; a
    // generic struct used by a method.
    constexpr int DEPTH = 100, FIELDS = 10;
    // `use` grows into the path N0(Text).N1(Text)…N99(Text) to the innermost struct, and `close`
    // collects one closing brace for each struct opened.
    std::string schema = "@0xd5a1c0b2e3f40101;\n", use, close;
    for (int i = 0; i < DEPTH; ++i) {
        schema += "struct N" + std::to_string(i) + "(T" + std::to_string(i) + ") {\n";
        use += (i == 0 ? "" : ".") + std::string("N") + std::to_string(i) + "(Text)";
        close += "}\n";
    }
    // The innermost struct gets a field, and each field of User has the 100-deep type, so its
    // brand names 100 scopes.
    schema += "x @0 :Bool;\n" + close + "struct User {\n";
    for (int i = 0; i < FIELDS; ++i) schema += "  f" + std::to_string(i) + " @" + std::to_string(i) + " :" + use + ";\n";
    // Wide(Text) as a method's parameter type gives the method a parameter brand that the second
    // edit fills with copies.
    schema += "}\nstruct Wide(T) { t @0 :T; }\ninterface Service { call @0 Wide(Text) -> Wide(Text); }\n";
    const std::string request = testing::compile_request({{"deep.capnp", schema}}, {"deep.capnp"});
    auto f = testing::Fixture::from_request(request);
    const uint64_t user = f.id("User"), service = f.id("Service"), wide = f.id("Wide");

    // Each field's brand: 65,536 scopes, the real ones last, the rest naming no node.
    auto padded = [&](schema::CodeGeneratorRequest::Builder r) {
        for (auto field : node_with_id(r, user).getStruct().getFields()) {
            auto brand = field.getSlot().getType().getStruct().getBrand();
            auto scopes = brand.getScopes();
            // initScopes below discards the old list, so the real scopes are copied into a
            // separate message first.
            capnp::MallocMessageBuilder keep;
            auto kept = keep.initRoot<schema::Brand>().initScopes(scopes.size());
            for (unsigned i = 0; i < scopes.size(); ++i) kept.setWithCaveats(i, scopes[i].asReader());
            auto all = brand.initScopes(MAX_MEMBERS);
            // With k real scopes the padding takes the first MAX_MEMBERS - k slots and the real
            // ones the last k, so a lookup that stops at the first match still scans the whole
            // padding.
            unsigned pad = MAX_MEMBERS - kept.size();
            for (unsigned i = 0; i < pad; ++i) {
                all[i].setScopeId(0x1000 + i);
                all[i].setInherit();
            }
            for (unsigned i = 0; i < kept.size(); ++i) all.setWithCaveats(pad + i, kept[i].asReader());
        }
    };
    // A method's parameter brand: 65,536 copies of one inherited scope whose
    // node has 2,000 parameters.
    auto copies = [&](schema::CodeGeneratorRequest::Builder r) {
        // With 2,000 parameters on Wide, each repeated inherited scope would add 2,000 parameters
        // if repeats were not recognised as one scope.
        auto parameters = node_with_id(r, wide).initParameters(2000);
        for (unsigned i = 0; i < parameters.size(); ++i) parameters[i].setName("P" + std::to_string(i));
        // Every scope names Wide and inherits, so all MAX_MEMBERS entries are copies of one scope.
        auto scopes = node_with_id(r, service).getInterface().getMethods()[0].getParamBrand().initScopes(MAX_MEMBERS);
        for (auto scope : scopes) {
            scope.setScopeId(wide);
            scope.setInherit();
        }
    };
    for (const auto& [name, edit] : std::vector<std::pair<const char*, Edit>>{{"a deep scope chain", padded},
                                                                              {"one scope copied", copies}}) {
        SCOPED_TRACE(name);
        std::string got = outcome(edited_whole_request(request, edit));
        // Any of the three kinds of result passes; the case checks that the run finishes, not what
        // it reports.
        EXPECT_TRUE(got.empty() || got.starts_with("Failed: ") || got.starts_with("panic: ")) << got;
    }
}

// Word `index` of segment 0 of a one-segment request, little-endian.
uint64_t word_at(const std::string& bytes, size_t index) {
    uint64_t word = 0;
    // The first 8 bytes are the segment table of a one-segment message, so word 0 is the root
    // pointer; memcpy also avoids an unaligned read.
    std::memcpy(&word, bytes.data() + 8 + index * 8, 8);
    return word;
}
void set_word(std::string& bytes, size_t index, uint64_t word) { std::memcpy(bytes.data() + 8 + index * 8, &word, 8); }

// The index of the word that holds pointer `n` of the root struct.
size_t root_pointer_word(const std::string& bytes, unsigned n) {
    uint64_t root = word_at(bytes, 0);
    // The low 32 bits hold the 2-bit kind and a signed 30-bit word offset; casting to int32 before
    // the shift keeps the sign.
    auto offset = static_cast<int32_t>(static_cast<uint32_t>(root)) >> 2;
    // Bits 32 to 47 are the data-section size in words; the pointer section follows the data
    // section.
    size_t data_words = (root >> 32) & 0xffff;
    // The struct starts 1 + offset words after the pointer at word 0. For example, offset 0 and 2
    // data words put pointer n at word 3 + n.
    return static_cast<size_t>(1 + offset) + data_words + n;
}

TEST(HostileRequests, PointersThatLeadNowhere) {
    // The request's pointers, edited as bytes: the message reader's bounds
    // checks end each of these in an error record.
    uint32_t last_segment = 0;
    // The first 4 bytes hold the segment count minus one; 0 confirms a single segment, which
    // word_at and set_word assume.
    std::memcpy(&last_segment, real_request().data(), 4);
    ASSERT_EQ(last_segment, 0u) << "one segment";
    // The request's node list and requested-file list are the first two pointers of its root
    // struct.
    const uint64_t NODES = 0, REQUESTED_FILES = 1;
    struct RawCase {
        const char* name;
        std::function<void(std::string&)> edit;
    };
    const std::vector<RawCase> cases = {
        {"root is a far pointer into a segment that does not exist",
         [](std::string& b) { set_word(b, 0, (uint64_t{7} << 32) | 2); }},
        {"root is a far pointer past the end of its segment",
         [](std::string& b) { set_word(b, 0, (uint64_t{0} << 32) | (uint64_t{0x0fffffff} << 3) | 2); }},
        {"node list claims far more words than the message has",
         [&](std::string& b) {
             size_t at = root_pointer_word(b, NODES);
             // The low 35 bits (kind, offset, element size) are kept, and the 29-bit element count
             // is set to its maximum.
             set_word(b, at, (word_at(b, at) & 0x7ffffffffULL) | (uint64_t{0x1fffffff} << 35));
         }},
        {"requested-file list claims a huge count of one-bit elements",
         [&](std::string& b) {
             size_t at = root_pointer_word(b, REQUESTED_FILES);
             // Element size 1 is one bit per element, so the count claims about 536 million
             // elements on top of the existing offset.
             set_word(b, at, (word_at(b, at) & 0xffffffffULL) | (uint64_t{1} << 32) | (uint64_t{0x1fffffff} << 35));
         }},
        {"struct pointer whose offset points before the segment",
         [](std::string& b) {
             // -1000 shifted into the offset field with kind 0, a struct pointer 1000 words before
             // the start of the message.
             uint64_t offset = static_cast<uint32_t>(-1000 * 4);
             set_word(b, 0, (word_at(b, 0) & 0xffffffff00000000ULL) | offset);
         }},
        {"pointer of the reserved kind in the node list's place",
         [&](std::string& b) { set_word(b, root_pointer_word(b, NODES), 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the real request per case, so one case's byte edits never reach the next.
        std::string bytes = real_request();
        c.edit(bytes);
        std::string got = outcome(bytes);
        // Only an error record passes; a panic or success here would mean the reader accepted the
        // pointer.
        EXPECT_TRUE(got.starts_with("Failed: ")) << "got: " << got;
    }
}

// Inputs the fuzz target found faults with, kept as they were found, and how
// each must end now.
TEST(HostileRequests, SavedFuzzInputs) {
    struct Saved {
        const char* file;
        std::string outcome;
    };
    const std::vector<Saved> cases = {
        // 1.4 KB whose node list holds millions of empty nodes: the node map was
        // filled for seconds until the traversal limit ended it (a timeout
        // under the sanitizers).
        {"empty-nodes-repeated-id.bin", "Failed: node id 0 appears twice in the request"},
    };
    auto dir = testing::source_dir() / "tolvane" / "tests" / "fuzz_inputs";
    size_t files = 0;
    // Every entry in the directory is counted, so a saved input added without a case makes the
    // counts differ.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, cases.size()) << "every saved input has its case";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The full outcome must match, not a prefix as in the cases above.
        EXPECT_EQ(outcome(testing::read_file(dir / c.file)), c.outcome);
    }
}

}  // namespace
}  // namespace tolvane::hostile_request_test
