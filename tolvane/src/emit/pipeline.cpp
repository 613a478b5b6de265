/*
 * Renders the Pipeline getters of a struct's fields and collects the type parameters those getters
 * need owned. A group field's getter wraps the struct's own typeless pipeline; a struct or
 * anyPointer field's getter wraps the pointer at its offset; an interface field's getter turns the
 * capability at that offset into a client. Every other kind gives empty text.
 * add_params_owned_by_pipeline_getter follows the same case split, so the bounds it adds match the
 * getters rendered.
 */
#include "emit/pipeline.h"

#include "model/naming.h"
#include "types/codegen_types.h"
#include "types/generics.h"

namespace tolvane {

Result<FormattedText> generate_pipeline_getter(const GeneratorContext& ctx, const FieldModel& field) {
    // A field named fooBar gives the getter get_foo_bar; a field whose name cannot be read fails.
    std::string styled_name = camel_to_snake_case(TRY(field.name));
    return generate_pipeline_getter(ctx, field, styled_name, field_type_text(ctx, field));
}

Result<FormattedText> generate_pipeline_getter(const GeneratorContext& ctx, const FieldModel& field,
                                               std::string_view styled_name, const Result<TypeText>& field_type) {
    const std::string& capnp = ctx.capnp();

    // Groups are checked before field.type is read. A group's data lies in the same struct, so its
    // getter wraps the same pipeline rather than a pointer field.
    if (TRY(field_kind(field.reader)) == schema::Field::GROUP) {
        std::string pipeline_type = TRY(leaf_text(field_type, Leaf::pipeline()));
        return render(R"(
pub fn get_«styled_name»(&self) -> «pipeline_type» {
    «capnp»::capability::FromTypelessPipeline::new(self._typeless.noop())
}
)"_t,
                      {{"styled_name", styled_name}, {"pipeline_type", pipeline_type}, {"capnp", capnp}});
    }

    auto type = field.type;
    switch (TRY(type_kind(type))) {
        case schema::Type::STRUCT:
        case schema::Type::ANY_POINTER: {
            std::string pipeline_type = TRY(leaf_text(field_type, Leaf::pipeline()));
            // The offset is the field's pointer slot; a field at offset 1 reads
            // get_pointer_field(1).
            return render(R"(
pub fn get_«styled_name»(&self) -> «pipeline_type» {
    «capnp»::capability::FromTypelessPipeline::new(self._typeless.get_pointer_field(«offset»))
}
)"_t,
                          {{"styled_name", styled_name},
                           {"pipeline_type", pipeline_type},
                           {"capnp", capnp},
                           {"offset", field.offset()}});
        }
        case schema::Type::INTERFACE: {
            // An interface field is reached as a capability, so its getter returns the client type
            // instead of a pipeline type.
            std::string client_type = TRY(leaf_text(field_type, Leaf::client()));
            return render(R"(
pub fn get_«styled_name»(&self) -> «client_type» {
    «capnp»::capability::FromClientHook::new(self._typeless.get_pointer_field(«offset»).as_cap())
}
)"_t,
                          {{"styled_name", styled_name},
                           {"client_type", client_type},
                           {"capnp", capnp},
                           {"offset", field.offset()}});
        }
        // Lists, text, data, enums and scalars have no pipeline, so they get no getter.
        default: return FormattedText();
    }
}

Result<> add_params_owned_by_pipeline_getter(const GeneratorContext& ctx, const FieldModel& field,
                                             UsedParams& owned) {
    // A group getter adds no parameters here.
    if (TRY(field_kind(field.reader)) == schema::Field::GROUP) return {};
    auto type = field.type;
    switch (TRY(type_kind(type))) {
        case schema::Type::STRUCT:
        case schema::Type::ANY_POINTER:
        // These are the same three slot kinds that get a getter above.
        case schema::Type::INTERFACE: return params_owned_by_type(ctx, type, owned);
        default: return {};
    }
}

}  // namespace tolvane
