/*
 * Checks the Rust text generated for Cap'n Proto interfaces: the interface module's header, client
 * and server parts, the parameter and result aliases, dispatch, and how superclasses are found,
 * ordered and branded. Each test compiles a schema through Fixture, then either generates a node
 * or calls one helper, and compares whole lines, extracted blocks or stored expected files. The
 * local helpers generate, block and lines_starting cut the generated text into pieces that can be
 * compared exactly. A generation error is reported through its display text and does not abort the
 * test.
 */
#include "emit/interfaces.h"
#include "emit/node.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/expected_text.h"
#include "support/fixture.h"
#include "support/text_checks.h"
#include "support/text_views.h"

namespace tolvane::interfaces_test {
namespace {

using testing::expect_in_order;
using testing::Fixture;

// The text of a node as the frame generates it, under its own module name.
std::string generate(const GeneratorContext& ctx, uint64_t id) {
    // get_last_name is dereferenced without a check, so the id must name a node the context knows.
    auto text = generate_node(ctx, id, *ctx.get_last_name(id));
    // On failure the error's display text is attached to the expectation message; the ternary
    // keeps the success path from touching error().
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().display());
    // Returning an empty string on failure lets the calling test go on and fail on its own
    // comparisons instead of crashing.
    return text ? stringify(*text) : "";
}

// Overload that looks the node up by its schema name in the fixture.
std::string generate(const Fixture& f, std::string_view name) { return generate(f.ctx(), f.id(name)); }

// The lines of `text` from the line `first` (compared whole, indentation
// included) through the first line after it that closes at the same
// indentation; empty when `first` is not there.
std::string block(const std::string& text, const std::string& first) {
    std::istringstream lines(text);
    std::string current, out, closing;
    bool inside = false;
    while (std::getline(lines, current)) {
        // The match is exact, so `first` must carry the same leading spaces as the generated line;
        // only its first occurrence starts a block.
        if (!inside && current == first) {
            inside = true;
            // The closing line is the opening line's leading spaces followed by "}", so "    impl
            // Client {" closes at "    }"; nested blocks close deeper and do not end the extract.
            closing = current.substr(0, current.find_first_not_of(' ')) + "}";
        }
        if (!inside) continue;
        out += current + "\n";
        // The closing line is kept before stopping; if it never appears, the rest of the text is
        // returned.
        if (current == closing) break;
    }
    return out;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::vector<std::string> out;
    for (std::string current; std::getline(lines, current);) {
        // Indentation is part of the prefix, so a prefix selects one nesting level.
        if (current.starts_with(prefix)) out.push_back(current);
    }
    return out;
}

TEST(InterfaceModule, TwoParametersInTheModuleHeaderAndPhantom) {
    // The parameters K and V appear in the module comment, in the phantom tuple and in the
    // FromServer where clause, each bound by 'static and Owned.
    auto f = Fixture::compile("interface Map @0xc1b2c3d4e5f60718 (K, V) {}\n");
    std::string text = generate(f, "Map");
    expect_in_order(text, {"pub mod map { /* (K,V) */\n",
                           "    pub struct Client<K,V> {\n"
                           "        pub client: ::capnp::capability::Client,\n"
                           "        _phantom: ::core::marker::PhantomData<(K,V)>\n"
                           "    }\n",
                           "    impl <_S: Server<K,V> + 'static, K,V> ::capnp::capability::FromServer<_S> for Client<K,V> "
                           "where K:'static + ::capnp::traits::Owned, V:'static + ::capnp::traits::Owned   {\n"});
}

TEST(InterfaceModule, RuntimeRootIsUsedEverywhereButTheOwnedTraitLine) {
    auto f = Fixture::compile("interface Empty @0xa1b2c3d4e5f60718 {}\n");
    GeneratorContext ctx = f.ctx();
    // Overriding runtime_root on a copy of the fixture's context changes only this generation.
    ctx.runtime_root = "crate::rt";
    std::string text = generate(ctx, f.id("Empty"));
    // The Owned trait impl is the one line that still names ::capnp:: directly.
    EXPECT_EQ(lines_starting(text, "    impl ::capnp::"),
              std::vector<std::string>{
                  "    impl ::capnp::traits::Owned for Owned { type Reader<'a> = Client; type Builder<'a> = Client; }"});
    size_t fixed = 0;
    // Counts every occurrence of "::capnp::" by restarting the search one past each hit; exactly
    // one means all other runtime paths go through the root.
    for (size_t at = text.find("::capnp::"); at != std::string::npos; at = text.find("::capnp::", at + 1)) ++fixed;
    EXPECT_EQ(fixed, 1u);
    // The Pipelined impl shows a trait path routed through crate::rt.
    EXPECT_NE(text.find("    impl crate::rt::traits::Pipelined for Owned { type Pipeline = Client; }\n"), std::string::npos);
}

// Methods with implicit and named parameter structs, a method named `type`
// and two streaming methods.
constexpr std::string_view CALC = R"(
struct Key { k @0 :Text; }
interface Calc @0xa1b2c3d4e5f60718 {
  struct Inner {}
  getFoo @0 (a :Text) -> (b :Text);
  type @1 (k :Key) -> Key;
  write @2 Key -> stream;
  chunk @3 (data :Data) -> stream;
}
)";

TEST(InterfaceModule, TypeAliasesForNamedAndImplicitStructs) {
    auto f = Fixture::compile(CALC);
    // Each method gets a Params alias and, unless it streams, a Results alias, in method order;
    // write and chunk return stream and have none. Implicit structs resolve under
    // calc::<method>_params or _results, while the named Key resolves to key::Owned, and the
    // method named type yields type_params.
    EXPECT_EQ(lines_starting(generate(f, "Calc"), "    pub type "),
              (std::vector<std::string>{
                  "    pub type GetFooParams<> = ::capnp::capability::Params<crate::fixture_capnp::calc::get_foo_params::Owned>;",
                  "    pub type GetFooResults<> = ::capnp::capability::Results<crate::fixture_capnp::calc::get_foo_results::Owned>;",
                  "    pub type TypeParams<> = ::capnp::capability::Params<crate::fixture_capnp::calc::type_params::Owned>;",
                  "    pub type TypeResults<> = ::capnp::capability::Results<crate::fixture_capnp::key::Owned>;",
                  "    pub type WriteParams<> = ::capnp::capability::Params<crate::fixture_capnp::key::Owned>;",
                  "    pub type ChunkParams<> = ::capnp::capability::Params<crate::fixture_capnp::calc::chunk_params::Owned>;",
              }));
}

TEST(InterfaceModule, RequestMethods) {
    auto f = Fixture::compile(CALC);
    // The block from the client's inherent impl to its closing brace is compared with a stored
    // expected file.
    testing::expect_file_text("interfaces/request_methods.rs", block(generate(f, "Calc"), "    impl  Client {"));
}

TEST(InterfaceModule, ServerTraitMethods) {
    auto f = Fixture::compile(CALC);
    // The server trait of a non-generic interface keeps empty generic brackets and the 'static
    // bound.
    testing::expect_file_text("interfaces/server_trait_methods.rs", block(generate(f, "Calc"), "    pub trait Server<> : 'static  {"));
}

TEST(InterfaceModule, MethodDispatch) {
    auto f = Fixture::compile(CALC);
    testing::expect_file_text("interfaces/method_dispatch.rs", block(generate(f, "Calc"), "    impl <_T :Server> ServerDispatch<_T> {"));
}

TEST(InterfaceModule, ImplicitStructsFollowTheNestedDeclarations) {
    auto f = Fixture::compile(CALC);
    std::string text = generate(f, "Calc");
    // Only implicit structs that exist get a module: write takes Key and type returns Key, so
    // neither has one, and streaming methods have no results module; inner, declared inside Calc,
    // comes first.
    EXPECT_EQ(lines_starting(text, "    pub mod "),
              (std::vector<std::string>{"    pub mod inner {", "    pub mod get_foo_params {",
                                        "    pub mod get_foo_results {", "    pub mod type_params {",
                                        "    pub mod chunk_params {"}));
    // The nested modules come last in the interface's module, after the private module.
    expect_in_order(text, {"    pub(crate) mod _private {\n", "    }\n\n    pub mod inner {\n"});
    // The text ends with the last nested module's closing brace followed by the interface
    // module's.
    EXPECT_TRUE(text.ends_with("    }\n}\n"));
}

TEST(InterfaceModule, GenericMethodsTakeTheirArgumentsFromBrandOrInterface) {
    auto f = Fixture::compile(R"(
struct Key {}
struct Holder(T) { v @0 :T; }
interface Store @0xb1b2c3d4e5f60718 (T) {
  get @0 Key -> Holder(T);
  put @1 (value :T) -> ();
  feed @2 (value :T) -> stream;
}
)");
    std::string text = generate(f, "Store");
    // Aliases take generic arguments from whichever brand applies: get's parameters are the
    // non-generic Key, so GetParams<> is empty; its results are Holder(T), whose brand list ends
    // in a trailing comma; put's and feed's implicit structs inherit the interface parameter T.
    EXPECT_EQ(lines_starting(text, "    pub type "),
              (std::vector<std::string>{
                  "    pub type GetParams<> = ::capnp::capability::Params<crate::fixture_capnp::key::Owned>;",
                  "    pub type GetResults<T,> = ::capnp::capability::Results<crate::fixture_capnp::holder::Owned<T>>;",
                  "    pub type PutParams<T> = ::capnp::capability::Params<crate::fixture_capnp::store::put_params::Owned<T>>;",
                  "    pub type PutResults<T> = ::capnp::capability::Results<crate::fixture_capnp::store::put_results::Owned<T>>;",
                  "    pub type FeedParams<T> = ::capnp::capability::Params<crate::fixture_capnp::store::feed_params::Owned<T>>;",
              }));
    // The server trait carries the bound on T, the streaming feed takes no results argument, and
    // its dispatch arm passes true as the second argument of DispatchCallResult::new; get's arm,
    // index 0, is checked only up to its arguments.
    expect_in_order(text, {
        "    pub trait Server<T> : 'static where T: ::capnp::traits::Owned  {\n"
        "        fn get(self: ::capnp::capability::Rc<Self>, _: GetParams<>, _: GetResults<T,>) -> impl",
        "\n        fn put(self: ::capnp::capability::Rc<Self>, _: PutParams<T>, _: PutResults<T>) -> impl",
        "\n        fn feed(self: ::capnp::capability::Rc<Self>, _: FeedParams<T>) -> impl",
        "                0 => ::capnp::capability::DispatchCallResult::new(::capnp::capability::Promise::from_future(<_T as Server<T>>::get(this, ",
        "                2 => ::capnp::capability::DispatchCallResult::new(::capnp::capability::Promise::from_future(<_T as Server<T>>::feed(this, ::capnp::private::capability::internal_get_typed_params(params))), true),\n",
    });
    // Request methods call new_call with the method's ordinal; the streaming feed returns a
    // StreamingRequest over its params type alone and calls new_streaming_call.
    EXPECT_EQ(block(text, "    impl <T> Client<T> {"), R"rs(    impl <T> Client<T> {
        pub fn get_request(&self) -> ::capnp::capability::Request<crate::fixture_capnp::key::Owned,crate::fixture_capnp::holder::Owned<T>> {
            self.client.new_call(_private::TYPE_ID, 0, ::core::option::Option::None)
        }
        pub fn put_request(&self) -> ::capnp::capability::Request<crate::fixture_capnp::store::put_params::Owned<T>,crate::fixture_capnp::store::put_results::Owned<T>> {
            self.client.new_call(_private::TYPE_ID, 1, ::core::option::Option::None)
        }
        pub fn feed_request(&self) -> ::capnp::capability::StreamingRequest<crate::fixture_capnp::store::feed_params::Owned<T>> {
            self.client.new_streaming_call(_private::TYPE_ID, 2, ::core::option::Option::None)
        }
    }
)rs");
}

TEST(InterfaceModule, FailureInAnImplicitStructFailsTheInterface) {
    auto f = Fixture::compile(R"(
using Rust = import "rust.capnp";
interface Calc { getFoo @0 (a :Text $Rust.name("not-ok")) -> (); }
)");
    // generate_node is called directly with the module name "calc", since the generate helper
    // would record a failed expectation.
    auto text = generate_node(f.ctx(), f.id("Calc"), "calc");
    ASSERT_FALSE(text.has_value());
    // The error names getFoo's implicit params node, so the failure comes from generating that
    // struct and carries up to Calc.
    EXPECT_EQ(text.error().display(),
              "Failed: \"fixture.capnp:Calc.getFoo$Params\": rust.name annotation value \"not-ok\" must only contain "
              "characters that can be part of an identifier (letters, digits, '_'), not \"-\"");
}

// B extends A; D extends B and C. Top reaches Base along two paths.
constexpr std::string_view FAMILY = R"(
interface A @0xa000000000000001 {}
interface B @0xb000000000000002 extends(A) {}
interface C @0xc000000000000003 {}
interface D @0xd000000000000004 extends(B, C) {}
interface Base @0xe000000000000005 {}
interface L @0xe000000000000006 extends(Base) {}
interface R @0xe000000000000007 extends(Base) {}
interface Top @0xe000000000000008 extends(L, R) {}
interface G @0xf000000000000009 (T) {}
interface U @0xf00000000000000a extends(G(Text)) {}
)";

TEST(InterfaceSupers, AncestorsFirstDepthFirstEachOnce) {
    auto f = Fixture::compile(FAMILY);
    // Each case pairs an interface with the names of its expected super interfaces, in order.
    struct Case {
        std::string iface;
        std::vector<std::string> supers;
    };
    for (const Case& c : std::vector<Case>{
             {"A", {}}, {"B", {"A"}}, {"D", {"A", "B", "C"}}, {"Top", {"Base", "L", "R"}}, {"U", {"G"}}}) {
        std::vector<SuperInterface> supers;
        SubstitutedBrands brands;
        // supers and brands are filled as out parameters; only the ids are compared here.
        ASSERT_TRUE(find_super_interfaces(f.ctx(), f.model(c.iface), supers, brands).has_value());
        std::vector<uint64_t> ids, expected;
        for (auto s : supers) ids.push_back(s.id);
        for (const auto& name : c.supers) expected.push_back(f.id(name));
        EXPECT_EQ(ids, expected) << c.iface;
    }
}

// Twenty interfaces, each extending the next two: the last is reached along
// thousands of paths, and listed once, as is every other ancestor, each where
// the walk first lists it (depth first along the first superclasses).
TEST(InterfaceSupers, DeepDiamondListsEachAncestorOnce) {
    std::string schema;
    // I18 extends only I19, and I19 extends nothing.
    for (int i = 0; i < 20; ++i) {
        schema += "interface I" + std::to_string(i);
        if (i + 2 < 20) schema += " extends(I" + std::to_string(i + 1) + ", I" + std::to_string(i + 2) + ")";
        if (i + 2 == 20) schema += " extends(I19)";
        schema += " {}\n";
    }
    auto f = Fixture::compile(schema);
    std::vector<SuperInterface> supers;
    SubstitutedBrands brands;
    ASSERT_TRUE(find_super_interfaces(f.ctx(), f.model("I0"), supers, brands).has_value());
    std::vector<uint64_t> ids, expected;
    for (auto s : supers) ids.push_back(s.id);
    // Expected order is I19, then I18 down to I1: the walk goes through the first superclasses
    // from I1 to I19 before listing anything, then lists each lower interface on the way back; I0
    // itself is absent.
    for (int i = 19; i >= 1; --i) expected.push_back(f.id("I" + std::to_string(i)));
    EXPECT_EQ(ids, expected);
}

// An ancestor reached through two brands is listed with the first.
TEST(InterfaceSupers, DiamondKeepsTheFirstBrand) {
    auto f = Fixture::compile(R"(
interface G(T) {}
interface X extends(G(Text)) {}
interface Y extends(G(Data)) {}
interface Z extends(X, Y) {}
)");
    std::string z = generate(f, "Z");
    // The supertraits are G with Text, from X seen first, then X and Y; G is not listed again with
    // Data.
    EXPECT_EQ(lines_starting(z, "    pub trait Server"),
              std::vector<std::string>{"    pub trait Server<> : crate::fixture_capnp::g::Server<::capnp::text::Owned> + "
                                       "crate::fixture_capnp::x::Server + crate::fixture_capnp::y::Server + 'static  {"});
    // Three superclass dispatch arms, one each for G, X and Y.
    EXPECT_EQ(lines_starting(z, "                0x").size(), 3u);
}

// A superclass's own superclasses are seen through the brand that reached it:
// parameters it binds, scopes it inherits, scopes it leaves unbound.
TEST(InterfaceSupers, BrandsSeenThroughTheSubclass) {
    auto f = Fixture::compile(R"(
struct Box(P) { x @0 :P; }
interface Base(T) {}
struct Outer(U) {
  interface Mid extends(Base(U)) {}
  interface Listed extends(Base(List(Box(U)))) {}
  interface Inner extends(Mid) {}
}
interface Concrete extends(Outer(Text).Listed) {}
interface Chain(V) extends(Outer(V).Inner) {}
interface Deep extends(Chain(Data)) {}
interface Unbound extends(Outer.Mid) {}
)");
    struct Case {
        std::string iface;
        std::vector<std::string> servers;
    };
    // Paths below crate::fixture_capnp::
    const std::string text = "::capnp::text::Owned", data = "::capnp::data::Owned", any = "::capnp::any_pointer::Owned";
    const std::string boxed_text = "::capnp::struct_list::Owned<crate::fixture_capnp::box_::Owned<" + text + ">>";
    // Outer.Inner inherits U from Outer, so Mid and Base keep U as written; Concrete binds U to
    // Text, so Listed's Base receives List(Box(Text)); Chain passes V into Outer, and Deep binds
    // it to Data at every level; Unbound names Outer.Mid without a brand, so U becomes
    // any_pointer.
    const Case cases[] = {
        {"Outer.Inner", {"base::Server<U>", "outer::mid::Server<U>"}},  // inherited all the way: as written
        {"Concrete", {"base::Server<" + boxed_text + ">", "outer::listed::Server<" + text + ">"}},
        {"Chain", {"base::Server<V>", "outer::mid::Server<V>", "outer::inner::Server<V>"}},
        {"Deep",
         {"base::Server<" + data + ">", "outer::mid::Server<" + data + ">", "outer::inner::Server<" + data + ">",
          "chain::Server<" + data + ">"}},
        {"Unbound", {"base::Server<" + any + ">", "outer::mid::Server<" + any + ">"}},
    };
    for (const auto& c : cases) {
        std::vector<SuperInterface> supers;
        SubstitutedBrands brands;
        ASSERT_TRUE(find_super_interfaces(f.ctx(), f.model(c.iface), supers, brands).has_value()) << c.iface;
        std::vector<std::string> servers;
        for (auto [id, brand] : supers) {
            // do_branding renders each super interface's server trait path under its brand, from
            // that interface's qualified module.
            auto server = do_branding(f.ctx(), id, brand, Leaf::server(), f.ctx().get_qualified_module(id));
            ASSERT_TRUE(server) << c.iface;
            // Strips the crate prefix so the cases read as paths below it; every path is expected
            // to start with it.
            servers.push_back(server->substr(std::string("crate::fixture_capnp::").size()));
        }
        EXPECT_EQ(servers, c.servers) << c.iface;
    }
}

TEST(InterfaceSupers, BaseTraits) {
    // With no supertraits the bound is only 'static; otherwise the traits are joined with " + "
    // and 'static comes last.
    EXPECT_EQ(base_traits({}), ": 'static");
    EXPECT_EQ(base_traits({"a::Server"}), ": a::Server + 'static");
    EXPECT_EQ(base_traits({"a::Server", "b::Server<T>"}), ": a::Server + b::Server<T> + 'static");
}

TEST(InterfaceSupers, ServerTraitBoundsAndDispatchArms) {
    auto f = Fixture::compile(FAMILY);
    std::string d = generate(f, "D");
    // The trait bounds follow the supers order A, B, C.
    EXPECT_EQ(lines_starting(d, "    pub trait Server"),
              std::vector<std::string>{"    pub trait Server<> : crate::fixture_capnp::a::Server + "
                                       "crate::fixture_capnp::b::Server + crate::fixture_capnp::c::Server + 'static  {"});
    // One arm per super interface, keyed by its id in hex and delegating to that interface's
    // ServerDispatch.
    EXPECT_EQ(lines_starting(d, "                0x"),
              (std::vector<std::string>{
                  "                0xa000000000000001 => crate::fixture_capnp::a::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),",
                  "                0xb000000000000002 => crate::fixture_capnp::b::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),",
                  "                0xc000000000000003 => crate::fixture_capnp::c::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),",
              }));
    // The interface's own TYPE_ID arm comes first, the superclass arms follow, and the wildcard
    // arm comes last.
    expect_in_order(d, {"                _private::TYPE_ID => Self::dispatch_call_internal(self.server, method_id, params, results),\n"
                        "                0xa000000000000001 => ",
                        "                0xc000000000000003 => crate::fixture_capnp::c::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),\n"
                        "                _ => { "});

    std::string top = generate(f, "Top");
    std::string base_arm =
        "                0xe000000000000005 => crate::fixture_capnp::base::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),";
    // Base's arm appears once in Top's dispatch, before L and R.
    EXPECT_EQ(lines_starting(top, "                0x"),
              (std::vector<std::string>{
                  base_arm,
                  "                0xe000000000000006 => crate::fixture_capnp::l::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),",
                  "                0xe000000000000007 => crate::fixture_capnp::r::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),",
              }));
}

TEST(InterfaceSupers, BrandedSuperclass) {
    auto f = Fixture::compile(FAMILY);
    std::string u = generate(f, "U");
    EXPECT_EQ(lines_starting(u, "    pub trait Server"),
              std::vector<std::string>{
                  "    pub trait Server<> : crate::fixture_capnp::g::Server<::capnp::text::Owned> + 'static  {"});
    // The brand argument Text follows _T in the ServerDispatch generic list.
    EXPECT_EQ(lines_starting(u, "                0x"),
              std::vector<std::string>{
                  "                0xf000000000000009 => crate::fixture_capnp::g::ServerDispatch::<_T,::capnp::text::Owned>::dispatch_call_internal(self.server, method_id, params, results),"});
}

TEST(InterfaceServer, SuperclassIdsArePlainHex) {
    // Ids are written in lowercase hex without zero padding, so 0xabc keeps three digits and the
    // uppercase literal prints in lowercase; the second argument is the path written before
    // ::dispatch_call_internal.
    EXPECT_EQ(superclass_arm(0xabc, "p::ServerDispatch::<_T>"),
              "0xabc => p::ServerDispatch::<_T>::dispatch_call_internal(self.server, method_id, params, results),");
    EXPECT_EQ(superclass_arm(0xF00000000000000AULL, "q"),
              "0xf00000000000000a => q::dispatch_call_internal(self.server, method_id, params, results),");
}

}  // namespace
}  // namespace tolvane::interfaces_test
