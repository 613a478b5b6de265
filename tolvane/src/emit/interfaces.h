// What the client side (interfaces.cpp) and the server side
// (interface_server.cpp) of an interface module share: the texts computed once
// per interface, the texts of one method, and the server-side renderings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emit/node_view.h"
#include "types/codegen_types.h"
#include "types/generics.h"

namespace tolvane {

// The implicit parameter and result structs of an interface's methods, in
// method order: the modules its walk adds inside its own.
Result<std::vector<InnerModule>> implicit_struct_modules(const GeneratorContext& ctx, const NodeView& view);
// The module of an interface; `nested` (the texts of its nested declarations
// and implicit structs, in the frame's order) goes last inside it.
Result<FormattedText> generate_interface(const GeneratorContext& ctx, const NodeView& view, TextList nested);

// The id of the result struct of a streaming method (`-> stream`).
inline constexpr uint64_t STREAM_RESULT_ID = 0x995f9a3377c0b16eULL;

// Texts of one interface, computed once before its methods are walked.
struct InterfaceTexts {
    std::string capnp;             // «capnp»
    std::string node_name;         // the module name the parent asked for
    TypeParameterTexts type_params;
    std::string bracketed_params;  // "" or "<T,U>"
    bool generic = false;          // the node's own flag; it picks the generic forms
};

// Texts of one method.
struct MethodTexts {
    unsigned ordinal = 0;     // position in the method list: the method id on the wire
    std::string name;         // getFoo -> GetFoo (type aliases)
    std::string snake;        // getFoo -> get_foo (request methods; no keyword escape)
    std::string method;       // getFoo -> get_foo, type -> type_ (trait methods)
    std::string param_tps;    // generic arguments of the Params alias
    std::string result_tps;   // generic arguments of the Results alias
};

// A superclass with its brand as seen from the interface that reaches it.
struct SuperInterface {
    uint64_t id;
    schema::Brand::Reader brand;
};

// The superclasses of an interface, directly or indirectly: ancestors before
// descendants, depth first, in schema order. An ancestor reached along two
// paths (a diamond) is listed once, where the walk first lists it, with the
// brand it was first reached through. The brand of an indirect one is written where its
// subclass is declared, so it is seen through the brand that reached that
// subclass; `brands` holds the brands so made.
Result<> find_super_interfaces(const GeneratorContext& ctx, const NodeModel& interface,
                               std::vector<SuperInterface>& supers, SubstitutedBrands& brands);

// ": 'static", or ": A + B + 'static" for the superclasses' Server traits.
std::string base_traits(const std::vector<std::string>& super_traits);

// A method that answers with results, or a streaming one (`-> stream`)
// that answers with nothing.
enum class CallKind { Plain, Streaming };

// One `match method_id` arm of dispatch_call_internal.
std::string dispatch_arm(const InterfaceTexts& iface, const MethodTexts& method, CallKind call);
// One method of the Server trait, with its failing default body.
std::string server_method(const InterfaceTexts& iface, const MethodTexts& method, CallKind call);
// One `match interface_id` arm routing a superclass id to that superclass's dispatcher.
std::string superclass_arm(uint64_t super_id, std::string_view dispatch_path);

// What the method and superclass walks collect for the server side.
struct ServerLists {
    TextList server_methods;
    TextList dispatch_arms;
    TextList superclass_arms;
    TextList private_items;
    std::string base_traits;
};

// The Server trait, its dispatcher with the dispatch functions, and the
// private module, in module order.
FormattedText server_items(const InterfaceTexts& iface, ServerLists lists);

}  // namespace tolvane
