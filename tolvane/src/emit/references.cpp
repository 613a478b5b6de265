/*
 * Collects the files whose declarations a file's generated code refers to. NamedFiles walks the
 * file's declarations in the emission frame's order and records the outermost scope node of each
 * struct, enum, interface or annotation declaration reached. Those come through field types, brand
 * bindings, annotation value types, method parameter and result structs and superclasses. Because
 * the result is a set, a file reached many times is listed once. take moves the set out after the
 * walk.
 */
#include "emit/references.h"

#include <unordered_map>
#include <vector>

#include "emit/interfaces.h"
#include "emit/node.h"
#include "types/scopes.h"

namespace tolvane {

namespace {

// The walk over a file's declarations in the frame's order, with the files
// of the types found so far.
class NamedFiles {
  public:
    explicit NamedFiles(const GeneratorContext& ctx) : ctx_(ctx) {}

    std::set<uint64_t> take() { return std::move(files_); }

    Result<> declaration(uint64_t id, unsigned depth) {
        check_walk_depth(depth, "named types", id);
        const NodeModel& node = ctx_.model(id);
        // inner_modules also lists groups and implicit parameter and result structs, so they are
        // walked as declarations of their own before the node's own references.
        for (const auto& inner : TRY(inner_modules(ctx_, NodeView{id, {}, node}))) {
            TRY_VOID(declaration(inner.id, depth + 1));
        }
        switch (node.which()) {
            case schema::Node::STRUCT:
                TRY_VOID(annotations(node.annotations));
                for (const auto& field : node.fields) {
                    TRY_VOID(annotations(field.annotations));
                    if (field.which() == schema::Field::GROUP) {
                        // The group is named through its own id; its fields are reached when the
                        // group is walked as an inner module.
                        named(field.group_id());
                    } else {
                        TRY_VOID(type(field.type, 0));
                    }
                }
                return {};
            case schema::Node::ENUM:
                TRY_VOID(annotations(node.annotations));
                for (const auto& enumerant : node.enumerants) TRY_VOID(annotations(enumerant.annotations));
                return {};
            case schema::Node::INTERFACE: return interface(node);
            case schema::Node::CONST:
            case schema::Node::ANNOTATION: return type(node.type, 0);
            default: return {};
        }
    }

  private:
    // The file a node is declared in: the outermost node of its scope chain.
    void named(uint64_t id) { files_.insert(scope_chain(ctx_, id, ScopeLink::ParentMap, "named types").back()); }

    Result<> type(schema::Type::Reader type, unsigned depth) {
        // The depth counts list element and brand binding nesting, so a deeply nested or cyclic
        // type stops the walk.
        check_walk_depth(depth, "named types of a type", 0);
        switch (type.which()) {
            case schema::Type::LIST: return this->type(type.getList().getElementType(), depth + 1);
            // An enum type carries no brand, so only its declaration is named.
            case schema::Type::ENUM: named(type.getEnum().getTypeId()); return {};  // written without its brand
            case schema::Type::STRUCT:
                return branded(type.getStruct().getTypeId(), type.getStruct().getBrand(), depth + 1);
            case schema::Type::INTERFACE:
                return branded(type.getInterface().getTypeId(), type.getInterface().getBrand(), depth + 1);
            // Primitive types, anyPointer and parameters contribute no file.
            default: return {};  // a parameter names no module
        }
    }

    // `node_id` with the arguments `brand` gives the scopes of its chain.
    Result<> branded(uint64_t node_id, schema::Brand::Reader brand, unsigned depth) {
        named(node_id);
        std::unordered_map<uint64_t, schema::Brand::Scope::Reader> scopes;
        // Scopes are indexed by id; a repeated scope id keeps the last scope given.
        for (auto scope : brand.getScopes()) scopes.insert_or_assign(scope.getScopeId(), scope);
        for (uint64_t current : scope_chain(ctx_, node_id, ScopeLink::ParentMap, "brand scopes")) {
            auto found = scopes.find(current);
            // Only Bind scopes carry arguments; an inherited or absent scope adds nothing, and
            // within a Bind only type bindings are followed.
            if (found == scopes.end() || found->second.which() != schema::Brand::Scope::BIND) continue;
            for (auto binding : found->second.getBind()) {
                if (binding.which() == schema::Brand::Binding::TYPE) TRY_VOID(type(binding.getType(), depth + 1));
            }
        }
        return {};
    }

    // The value types of annotations (their introspection), or the
    // declaration itself when it is generic.
    Result<> annotations(Annotations list) {
        for (auto annotation : list) {
            const NodeModel& declaration = ctx_.model(annotation.getId());
            // Ids that do not name an annotation declaration are skipped here instead of failing.
            if (declaration.which() != schema::Node::ANNOTATION) continue;
            // A generic declaration is written by its module's get_type with the brand's
            // arguments, so the declaration and its bound types are named. Otherwise only the
            // value type is named.
            if (declaration.is_generic()) {
                TRY_VOID(branded(annotation.getId(), annotation.getBrand(), 0));
            } else {
                TRY_VOID(type(declaration.type, 0));
            }
        }
        return {};
    }

    Result<> interface(const NodeModel& node) {
        for (const auto& method : node.methods) {
            TRY_VOID(branded(method.param_struct(), method.param_brand, 0));
            // A streaming method has no results of its own.
            if (method.result_struct() != STREAM_RESULT_ID) TRY_VOID(branded(method.result_struct(), method.result_brand, 0));
        }
        std::vector<SuperInterface> supers;
        // `brands` holds the brands find_super_interfaces substitutes, and super.brand may refer
        // into it, so it is declared alongside `supers` and lives through the loop below.
        SubstitutedBrands brands;
        TRY_VOID(find_super_interfaces(ctx_, node, supers, brands));
        for (const auto& super : supers) TRY_VOID(branded(super.id, super.brand, 0));
        return {};
    }

    const GeneratorContext& ctx_;
    std::set<uint64_t> files_;
};

}  // namespace

Result<std::set<uint64_t>> files_named_by(const GeneratorContext& ctx, uint64_t file_id) {
    NamedFiles walk(ctx);
    // The walk starts from the file node at depth 0; any failure inside it fails the whole result.
    TRY_VOID(walk.declaration(file_id, 0));
    return walk.take();
}

}  // namespace tolvane
