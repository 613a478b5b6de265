#include "types/generics.h"

#include <capnp/message.h>
#include <capnp/schema.h>
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace tolvane::generics_test {
namespace {

using testing::Fixture;

// Generic scopes and every way a field type can reach their parameters.
constexpr std::string_view GENERIC_UNION = R"(
struct Box(T) { v @0 :T; }
struct Pair(A, B) { a @0 :A; b @1 :B; }

struct G(T, U) {
  union {
    plain @0 :UInt32;
    listOfT @1 :List(Box(T));
    boxOfU @2 :Box(U);
    inner @3 :Inner;
    kind @4 :Kind;
    deep :group {
      deeper :group {
        x @5 :List(List(Box(U)));
      }
    }
    unbound @6 :Box;
    any @7 :AnyPointer;
    boxOfText @8 :Box(Text);
    pairTT @9 :Pair(T, T);
    pairUT @10 :Pair(U, T);
    nested @11 :Box(List(Box(U)));
    listOfInner @12 :List(Inner);
  }
  struct Inner { a @0 :Int8; }
  enum Kind { a @0; }
  noUse :group { n @13 :Text; k @14 :UInt8; }
}
)";

using Names = std::set<std::string>;

TEST(UsedParams, OfUnionVariantTypes) {
    auto f = Fixture::compile(GENERIC_UNION);
    struct Case {
        std::string_view field;
        Names used;
    };
    const Case cases[] = {
        {"plain", {}},
        {"listOfT", {"T"}},
        {"boxOfU", {"U"}},          // bound through Box's bind scope
        {"inner", {"T", "U"}},      // inherits G's scope
        {"kind", {"T", "U"}},       // an enum inside a generic struct carries G's brand too
        {"unbound", {}},            // no scope for Box: nothing bound
        {"any", {}},
        {"boxOfText", {}},
        {"pairTT", {"T"}},
        {"nested", {"U"}},
        {"listOfInner", {"T", "U"}},
    };
    for (const auto& c : cases) {
        UsedParams used;
        auto type = f.field("G", c.field).type;
        ASSERT_TRUE(used_params_of_type(f.ctx(), type, used)) << c.field;
        EXPECT_EQ(used, c.used) << c.field;
    }
}

TEST(UsedParams, ListOfTheParameterItself) {
    // The schema compiler refuses List(T); a request may still carry it.
    auto f = Fixture::compile(GENERIC_UNION);
    capnp::MallocMessageBuilder message;
    auto type = message.initRoot<schema::Type>();
    auto parameter = type.initList().initElementType().initList().initElementType().initAnyPointer().initParameter();
    parameter.setScopeId(f.id("G"));
    parameter.setParameterIndex(1);
    UsedParams used;
    ASSERT_TRUE(used_params_of_type(f.ctx(), type, used));
    EXPECT_EQ(used, Names{"U"});
    BrandParams params;
    ASSERT_TRUE(get_ty_params_of_type_helper(f.ctx(), params, type));
    using Pairs = std::vector<std::pair<uint64_t, uint16_t>>;
    EXPECT_EQ(params.pairs(), (Pairs{{f.id("G"), 1}}));
}

TEST(UsedParams, SetOnlyGrows) {
    auto f = Fixture::compile(GENERIC_UNION);
    UsedParams used{"X"};
    ASSERT_TRUE(used_params_of_type(f.ctx(), f.field("G", "listOfT").type, used));
    ASSERT_TRUE(used_params_of_type(f.ctx(), f.field("G", "boxOfU").type, used));
    EXPECT_EQ(used, (Names{"T", "U", "X"}));
}

TEST(UsedParams, OfGroupsHoweverDeep) {
    auto f = Fixture::compile(GENERIC_UNION);
    struct Case {
        std::string_view group;
        Names used;
    };
    const Case cases[] = {
        {"G.deep", {"U"}},
        {"G.deep.deeper", {"U"}},
        {"G.noUse", {}},
    };
    for (const auto& c : cases) {
        UsedParams used;
        ASSERT_TRUE(used_params_of_group(f.ctx(), f.id(c.group), used)) << c.group;
        EXPECT_EQ(used, c.used) << c.group;
    }
}

TEST(UsedParams, OfGroupRefusesOtherNodeKinds) {
    auto f = Fixture::compile(GENERIC_UNION);
    for (std::string_view name : {"G.Kind", ""}) {
        UsedParams used;
        auto result = used_params_of_group(f.ctx(), f.id(name), used);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), Error::failed("not a group")) << name;
    }
}

TEST(UsedParams, OfBrandWalksTheScopeChainOfTheNode) {
    auto f = Fixture::compile(R"(
struct Outer(T) {
  struct Mid(U) {
    struct Leaf { x @0 :U; }
  }
  use @0 :Mid(Text).Leaf;
  own @1 :Mid(T).Leaf;
}
)");
    struct Case {
        std::string_view field;
        Names used;
    };
    // Leaf itself has no parameters; its brand binds Mid and inherits Outer.
    const Case cases[] = {{"use", {"T"}}, {"own", {"T"}}};
    for (const auto& c : cases) {
        auto type = f.field("Outer", c.field).type.getStruct();
        UsedParams used;
        ASSERT_TRUE(used_params_of_brand(f.ctx(), type.getTypeId(), type.getBrand(), used)) << c.field;
        EXPECT_EQ(used, c.used) << c.field;
    }
}

// Parameters a pipeline getter's type needs to be Owned: those inside the
// element of a struct list or a list of lists, not those a list of clients or
// a plain brand names.
TEST(OwnedParams, OnlyWhereAListAsksForThem) {
    auto f = Fixture::compile(R"(
struct Box(P) { x @0 :P; }
interface Sink(T) {}
struct S(P, Q) {
  struct Inner { p @0 :P; }
  plain @0 :Box(Q);
  client @1 :Sink(P);
  viaClient @2 :Sink(List(Box(P)));
  viaStruct @3 :Box(List(Box(Q)));
  listOfLists @4 :Box(List(List(Box(Sink(P)))));
  inherited @5 :Box(List(Inner));
  clients @6 :Box(List(Sink(P)));
  clientOfList @7 :Box(List(Sink(List(Box(Q)))));
  pair @8 :Box(List(Box(Box(P))));
  text @9 :Box(List(Text));
  unbound @10 :Box(List(Box));
  parameter @11 :P;
}
)");
    struct Case {
        std::string_view field;
        Names owned;
    };
    const Case cases[] = {
        {"plain", {}},
        {"client", {}},
        {"viaClient", {"P"}},
        {"viaStruct", {"Q"}},
        {"listOfLists", {"P"}},      // through an interface's Owned in the element
        {"inherited", {"P", "Q"}},   // Inner takes every parameter of S
        {"clients", {}},             // a client asks nothing of its parameters
        {"clientOfList", {"Q"}},     // but a struct list inside it does
        {"pair", {"P"}},
        {"text", {}},
        {"unbound", {}},
        {"parameter", {}},
    };
    for (const auto& c : cases) {
        UsedParams owned;
        auto type = f.field("S", c.field).type;
        ASSERT_TRUE(params_owned_by_type(f.ctx(), type, owned)) << c.field;
        EXPECT_EQ(owned, c.owned) << c.field;
    }
}

TEST(BrandParams, NameListOfABrand) {
    auto f = Fixture::compile(GENERIC_UNION);
    struct Case {
        std::string_view field;
        std::string names;
    };
    const Case cases[] = {
        {"boxOfText", ""},  // binds no parameter: no comma either
        {"unbound", ""},
        {"boxOfU", "U,"},
        {"pairTT", "T,"},  // bound twice, listed once
        {"pairUT", "U,T,"},  // in the order first bound
        {"nested", "U,"},
        {"inner", "T,U,"},  // inherit adds every parameter of the scope
        {"kind", "T,U,"},
    };
    for (const auto& c : cases) {
        auto type = f.field("G", c.field).type;
        auto brand = type.which() == schema::Type::ENUM ? type.getEnum().getBrand() : type.getStruct().getBrand();
        auto names = get_ty_params_of_brand(f.ctx(), brand);
        ASSERT_TRUE(names) << c.field;
        EXPECT_EQ(*names, c.names) << c.field;
    }
}

// An enum carries the brand of its scope but its type is written without
// arguments: the parameters a type's text names, and the parameters of a
// method alias, leave enums out; the order stays the one the brand reaches.
TEST(NamedParams, EnumsNameNoParameter) {
    auto f = Fixture::compile(R"(
struct Box(T) { v @0 :T; }
struct Pair(A, B) { a @0 :A; b @1 :B; }
struct G(T, U) {
  enum Kind { a @0; }
  kind @0 :Kind;
  kinds @1 :List(List(Kind));
  boxOfKinds @2 :Box(List(Kind));
  pairKindsU @3 :Pair(List(Kind), U);
  reordered @4 :Pair(List(G(U, T).Kind), Pair(T, U));
}
)");
    struct Case {
        std::string_view field;
        Names used;   // enums counted
        Names named;  // enums skipped
        std::string alias;
    };
    const Case cases[] = {
        {"kind", {"T", "U"}, {}, ""},
        {"kinds", {"T", "U"}, {}, ""},
        {"boxOfKinds", {"T", "U"}, {}, ""},
        {"pairKindsU", {"T", "U"}, {"U"}, "U,"},
        {"reordered", {"T", "U"}, {"T", "U"}, "U,T,"},  // first reached through the enum's binding
    };
    for (const auto& c : cases) {
        auto type = f.field("G", c.field).type;
        UsedParams used, named;
        ASSERT_TRUE(used_params_of_type(f.ctx(), type, used)) << c.field;
        ASSERT_TRUE(named_params_of_type(f.ctx(), type, named)) << c.field;
        EXPECT_EQ(used, c.used) << c.field;
        EXPECT_EQ(named, c.named) << c.field;
        if (type.which() != schema::Type::STRUCT) continue;
        auto alias = get_ty_params_of_brand(f.ctx(), type.getStruct().getBrand());
        ASSERT_TRUE(alias) << c.field;
        EXPECT_EQ(*alias, c.alias) << c.field;
    }
}

TEST(BrandParams, PairsOfTypesInFirstAddedOrder) {
    auto f = Fixture::compile(GENERIC_UNION);
    uint64_t g = f.id("G");
    BrandParams params;
    for (std::string_view field : {"listOfInner", "listOfT", "pairUT", "plain", "any"})
        ASSERT_TRUE(get_ty_params_of_type_helper(f.ctx(), params, f.field("G", field).type));
    using Pairs = std::vector<std::pair<uint64_t, uint16_t>>;
    EXPECT_EQ(params.pairs(), (Pairs{{g, 0}, {g, 1}}));
}

TEST(BrandParams, MethodBrands) {
    auto f = Fixture::compile(R"(
struct Box(T) { v @0 :T; }
struct Pair(A, B) { a @0 :A; b @1 :B; }
interface Svc(T, U) {
  take @0 Box(T) -> Pair(U, U);
  fixed @1 Box(Text) -> Box(Data);
}
)");
    auto methods = f.node("Svc").getInterface().getMethods();
    struct Case {
        unsigned method;
        std::string params;
        std::string results;
    };
    const Case cases[] = {{0, "T,", "U,"}, {1, "", ""}};
    for (const auto& c : cases) {
        auto method = methods[c.method];
        EXPECT_EQ(*get_ty_params_of_brand(f.ctx(), method.getParamBrand()), c.params) << c.method;
        EXPECT_EQ(*get_ty_params_of_brand(f.ctx(), method.getResultBrand()), c.results) << c.method;
    }
}

// The same rule for the structs of a method, named by their brands.
TEST(OwnedParams, OfMethodBrands) {
    auto f = Fixture::compile(R"(
struct Box(P) { x @0 :P; }
interface Svc(T, U) {
  take @0 Box(List(Box(T))) -> Box(List(List(Box(U))));
  plain @1 Box(T) -> Box(List(Svc(T, U)));
  implicit @2 (a :List(Box(U))) -> (b :Box(T));
}
)");
    auto methods = f.node("Svc").getInterface().getMethods();
    struct Case {
        unsigned method;
        Names params;
        Names results;
    };
    const Case cases[] = {
        {0, {"T"}, {"U"}},
        {1, {}, {}},
        {2, {}, {}},  // an implicit struct takes the interface's parameters as they are
    };
    for (const auto& c : cases) {
        UsedParams params, results;
        ASSERT_TRUE(params_owned_by_brand(f.ctx(), methods[c.method].getParamBrand(), params)) << c.method;
        ASSERT_TRUE(params_owned_by_brand(f.ctx(), methods[c.method].getResultBrand(), results)) << c.method;
        EXPECT_EQ(params, c.params) << c.method;
        EXPECT_EQ(results, c.results) << c.method;
    }
}

TEST(GetParams, FollowsScopeIdsOutermostFirst) {
    auto f = Fixture::compile(R"(
struct Outer(T) {
  struct Mid {
    struct Inner(U, V) {
      grp :group { x @0 :U; }
    }
  }
}
interface Svc(W) {
  call @0 (x :W) -> (y :W);
}
)");
    using List = std::vector<std::string>;
    struct Case {
        uint64_t id;
        List params;
    };
    auto method = f.node("Svc").getInterface().getMethods()[0];
    const Case cases[] = {
        {f.id(""), {}},
        {f.id("Outer"), {"T"}},
        {f.id("Outer.Mid"), {"T"}},
        {f.id("Outer.Mid.Inner"), {"T", "U", "V"}},
        {f.id("Outer.Mid.Inner.grp"), {"T", "U", "V"}},
        {f.id("Svc"), {"W"}},
        // Implicit method structs have scope id 0: their own (no) parameters only.
        {method.getParamStructType(), {}},
        {method.getResultStructType(), {}},
    };
    for (const auto& c : cases) {
        auto params = parameters_in_scope(f.ctx(), c.id, ScopeLink::ScopeIds, Unreadable::Fails);
        ASSERT_TRUE(params) << c.id;
        EXPECT_EQ(*params, c.params) << c.id;
    }
}

// Hand-built values for requests the schema compiler never writes.
class Built {
  public:
    schema::Type::Builder init_type() { return message_.initRoot<schema::Type>(); }
    schema::Brand::Builder init_brand() { return message_.initRoot<schema::Brand>(); }
    template <class T>
    static void set_discriminant(T builder, uint16_t value) {
        auto node = capnp::Schema::from<typename T::Builds>().getProto().getStruct();
        auto data = capnp::AnyStruct::Builder(kj::mv(builder)).getDataSection();
        uint32_t offset = node.getDiscriminantOffset() * 2;
        data[offset] = static_cast<kj::byte>(value & 0xff);
        data[offset + 1] = static_cast<kj::byte>(value >> 8);
    }

  private:
    capnp::MallocMessageBuilder message_;
};

// A request of hand-made nodes, for walks the schema compiler never produces.
// The context holds just the nodes and their parents: it skips the checks of a
// built context (names, nesting), since these walks must hold up without them.
struct HandRequest {
    capnp::MallocMessageBuilder message;
    capnp::List<schema::Node>::Builder nodes;
    std::unique_ptr<GeneratorContext> ctx;

    explicit HandRequest(unsigned count)
        : nodes(message.initRoot<schema::CodeGeneratorRequest>().initNodes(count)) {}
    const GeneratorContext& build() {
        ctx = std::make_unique<GeneratorContext>();
        ctx->request = message.getRoot<schema::CodeGeneratorRequest>().asReader();
        ctx->runtime_root = "::capnp";
        for (auto node : ctx->request.getNodes()) {
            ctx->node_map.insert_or_assign(node.getId(), read_node(node));
            ctx->node_parents.insert_or_assign(node.getId(), node.getScopeId());
        }
        return *ctx;
    }
};

TEST(UsedParams, UnknownKindsAreErrors) {
    auto f = Fixture::compile(GENERIC_UNION);
    UsedParams used;
    BrandParams params;
    {
        Built built;
        auto type = built.init_type();
        Built::set_discriminant(type, 99);
        EXPECT_EQ(used_params_of_type(f.ctx(), type, used).error(), not_in_schema("type kind", 99));
        EXPECT_EQ(get_ty_params_of_type_helper(f.ctx(), params, type).error(), not_in_schema("type kind", 99));
    }
    {
        Built built;
        auto type = built.init_type();
        Built::set_discriminant(type.initAnyPointer(), 7);
        EXPECT_EQ(used_params_of_type(f.ctx(), type, used).error(), not_in_schema("any pointer kind", 7));
    }
    {
        Built built;
        auto brand = built.init_brand();
        auto scope = brand.initScopes(1)[0];
        scope.setScopeId(f.id("Box"));
        Built::set_discriminant(scope, 5);
        EXPECT_EQ(used_params_of_brand(f.ctx(), f.id("Box"), brand, used).error(),
                  not_in_schema("brand scope kind", 5));
        EXPECT_EQ(get_ty_params_of_brand(f.ctx(), brand).error(), not_in_schema("brand scope kind", 5));
    }
    {
        Built built;
        auto brand = built.init_brand();
        auto scope = brand.initScopes(1)[0];
        scope.setScopeId(f.id("Box"));
        Built::set_discriminant(scope.initBind(1)[0], 3);
        EXPECT_EQ(used_params_of_brand(f.ctx(), f.id("Box"), brand, used).error(),
                  not_in_schema("brand binding kind", 3));
        EXPECT_EQ(get_ty_params_of_brand(f.ctx(), brand).error(), not_in_schema("brand binding kind", 3));
    }
    {
        HandRequest r(1);
        r.nodes[0].setId(1);
        auto field = r.nodes[0].initStruct().initFields(1)[0];
        Built::set_discriminant(field, 4);
        EXPECT_EQ(used_params_of_group(r.build(), 1, used).error(), not_in_schema("field kind", 4));
    }
    EXPECT_TRUE(used.empty());
    EXPECT_TRUE(params.pairs().empty());
}

TEST(UsedParams, InconsistentRequestsPanic) {
    auto f = Fixture::compile(GENERIC_UNION);
    uint64_t box = f.id("Box");
    UsedParams used;
    {
        // Box has one parameter; index 1 does not exist.
        Built built;
        auto type = built.init_type();
        auto parameter = type.initAnyPointer().initParameter();
        parameter.setScopeId(box);
        parameter.setParameterIndex(1);
        EXPECT_THROW((void)used_params_of_type(f.ctx(), type, used), Panic);
        BrandParams params;
        ASSERT_TRUE(get_ty_params_of_type_helper(f.ctx(), params, type));  // pairs are not looked up yet
        Built brand_built;
        auto brand = brand_built.init_brand();
        auto scope = brand.initScopes(1)[0];
        scope.setScopeId(box);
        scope.initBind(1)[0].setType(type);
        EXPECT_THROW((void)get_ty_params_of_brand(f.ctx(), brand), Panic);
    }
    {
        // A parameter of a scope that is not in the request.
        Built built;
        auto type = built.init_type();
        type.initAnyPointer().initParameter().setScopeId(12345);
        EXPECT_THROW((void)used_params_of_type(f.ctx(), type, used), Panic);
    }
    {
        // Two bindings for Box's one parameter.
        Built built;
        auto brand = built.init_brand();
        auto scope = brand.initScopes(1)[0];
        scope.setScopeId(box);
        scope.initBind(2);
        EXPECT_THROW((void)used_params_of_brand(f.ctx(), box, brand, used), Panic);
    }
    {
        // Inheriting the parameters of a scope that is not in the request.
        Built built;
        auto brand = built.init_brand();
        auto scope = brand.initScopes(1)[0];
        scope.setScopeId(12345);
        scope.setInherit();
        EXPECT_THROW((void)get_ty_params_of_brand(f.ctx(), brand), Panic);
    }
    EXPECT_THROW((void)used_params_of_group(f.ctx(), 12345, used), Panic);
    EXPECT_THROW((void)parameters_in_scope(f.ctx(), 12345, ScopeLink::ScopeIds, Unreadable::Fails), Panic);
}

TEST(GenericWalks, CyclesPanicInsteadOfOverflowing) {
    HandRequest r(2);
    // Two structs that name each other as scope, and a group of itself.
    r.nodes[0].setId(1);
    r.nodes[0].setScopeId(2);
    r.nodes[0].initStruct().initFields(1)[0].initGroup().setTypeId(1);
    r.nodes[1].setId(2);
    r.nodes[1].setScopeId(1);
    r.nodes[1].initStruct();
    const auto& ctx = r.build();

    UsedParams used;
    Built built;
    auto brand = built.init_brand();
    EXPECT_THROW((void)parameters_in_scope(ctx, 1, ScopeLink::ScopeIds, Unreadable::Fails), Panic);
    EXPECT_THROW((void)used_params_of_brand(ctx, 1, brand, used), Panic);
    EXPECT_THROW((void)used_params_of_group(ctx, 1, used), Panic);
}

TEST(GenericWalks, InvalidUtf8InParameterNameIsAnError) {
    HandRequest r(1);
    r.nodes[0].setId(1);
    r.nodes[0].initStruct();
    const char bad[] = "T\xff";
    r.nodes[0].initParameters(1)[0].setName(capnp::Text::Reader(bad, 2));
    const auto& ctx = r.build();

    // Either way up the scopes, the walk gives the error or panics, as asked.
    for (ScopeLink link : {ScopeLink::ScopeIds, ScopeLink::ParentMap}) {
        auto params = parameters_in_scope(ctx, 1, link, Unreadable::Fails);
        ASSERT_FALSE(params);
        EXPECT_EQ(params.error(), Error::failed(R"(the name "T\x{ff}" is not UTF-8 at byte 1)"));
        EXPECT_THROW((void)parameters_in_scope(ctx, 1, link, Unreadable::Panics), Panic);
    }

    Built built;
    auto brand = built.init_brand();
    auto scope = brand.initScopes(1)[0];
    scope.setScopeId(1);
    scope.setInherit();
    UsedParams used;
    EXPECT_EQ(used_params_of_brand(ctx, 1, brand, used).error(), Error::failed(R"(the name "T\x{ff}" is not UTF-8 at byte 1)"));
    EXPECT_EQ(get_ty_params_of_brand(ctx, brand).error(), Error::failed(R"(the name "T\x{ff}" is not UTF-8 at byte 1)"));
}

}  // namespace
}  // namespace tolvane::generics_test
