// Which generic parameters a type, brand or group uses, which a brand binds,
// and which are in scope at a node.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/context.h"
#include "types/scopes.h"

namespace capnp {
class MallocMessageBuilder;
}

namespace tolvane {

using UsedParams = std::set<std::string>;

Result<> used_params_of_type(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& used);
// The parameters the Rust text of `type` names: as used_params_of_type, but an
// enum's type is written without arguments, so it names none whatever its scope.
Result<> named_params_of_type(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& named);
Result<> used_params_of_brand(const GeneratorContext& ctx, uint64_t node_id, schema::Brand::Reader brand,
                              UsedParams& used);
Result<> used_params_of_group(const GeneratorContext& ctx, uint64_t group_id, UsedParams& used);
// The parameters that the text of `type` (a pipeline getter's type) needs to be
// `Owned` to be well-formed: those named inside the element of a struct list or
// a list of lists, where the runtime asks the element for `OwnedStruct` or
// `Owned`. A list of interfaces asks its clients for nothing.
Result<> params_owned_by_type(const GeneratorContext& ctx, schema::Type::Reader type, UsedParams& owned);
// The same for the arguments of a struct's or interface's brand.
Result<> params_owned_by_brand(const GeneratorContext& ctx, schema::Brand::Reader brand, UsedParams& owned);

// (scope node id, parameter index) pairs in the order they were first added.
class BrandParams {
  public:
    void add(uint64_t scope_id, uint16_t index);
    bool contains(uint64_t scope_id, uint16_t index) const { return seen_.contains(key(scope_id, index)); }
    const std::vector<std::pair<uint64_t, uint16_t>>& pairs() const { return pairs_; }

  private:
    struct Key {
        uint64_t scope_id;
        uint16_t index;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return std::hash<uint64_t>{}(key.scope_id * 65537 + key.index); }
    };
    static Key key(uint64_t scope_id, uint16_t index) { return Key{scope_id, index}; }

    std::vector<std::pair<uint64_t, uint16_t>> pairs_;
    std::unordered_set<Key, KeyHash> seen_;  // the pairs, for a lookup that does not scan them
};

Result<> get_ty_params_of_type_helper(const GeneratorContext& ctx, BrandParams& params, schema::Type::Reader type);
Result<> get_ty_params_of_brand_helper(const GeneratorContext& ctx, BrandParams& params, schema::Brand::Reader brand);
// "T,U," (every name followed by a comma), or "" when the brand binds no
// parameter: the parameters the brand's text names, in the order the brand
// first reaches them.
Result<std::string> get_ty_params_of_brand(const GeneratorContext& ctx, schema::Brand::Reader brand);

// Brands rewritten for the context that reached them, and the messages that
// hold them (the readers stay valid while this lives).
class SubstitutedBrands {
  public:
    SubstitutedBrands();
    ~SubstitutedBrands();
    SubstitutedBrands(const SubstitutedBrands&) = delete;
    SubstitutedBrands& operator=(const SubstitutedBrands&) = delete;

    // `brand`, as written where a generic scope's parameters are in scope,
    // seen through `outer`, the brand that reached that place: a parameter
    // `outer` binds becomes its binding, an inherited scope takes `outer`'s
    // scope, and a scope `outer` leaves out becomes unbound. What `outer`
    // inherits stays as written.
    Result<schema::Brand::Reader> substitute(const GeneratorContext& ctx, schema::Brand::Reader brand,
                                             schema::Brand::Reader outer);

    // `type` with every parameter of every brand in it unbound.
    schema::Type::Reader unbound(const GeneratorContext& ctx, schema::Type::Reader type);

  private:
    std::vector<std::unique_ptr<capnp::MallocMessageBuilder>> messages_;
};

// Whether the field-type function of the generic struct `node`, instantiated
// by rustc for the node's own parameters, reaches through `field` an
// instantiation of itself for ever larger arguments (polymorphic recursion,
// `struct S(T) { next @0 :S(List(T)); }`): rustc would never finish
// instantiating it.
Result<bool> field_type_instantiation_grows(const GeneratorContext& ctx, const NodeModel& node,
                                            const FieldModel& field);


}  // namespace tolvane
