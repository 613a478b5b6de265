// The struct arm of the node frame: one module per struct or group node with
// its Owned, Reader, Builder and Pipeline types, the field accessors, the
// union's which-enums, the private module, and last the modules the frame
// generated for the nested declarations and groups (group_modules names the
// groups).
//
// One walk over the fields fills the regions of StructRegions; module_body
// then joins them in their fixed order.
#include <string>
#include <vector>

#include "emit/deferred.h"
#include "emit/doc_comment.h"
#include "emit/getters.h"
#include "emit/introspection.h"
#include "types/literals.h"
#include "model/naming.h"
#include "emit/struct_module.h"
#include "emit/pipeline.h"
#include "emit/setters.h"
#include "emit/unions.h"
#include "types/codegen_types.h"
#include "types/pointer_constants.h"

namespace tolvane {

namespace {

struct StructRegions {
    std::vector<Result<TypeText>> field_types;  // by field index, read by every accessor
    FormattedText preamble;          // the union re-export line and a blank line
    FormattedText reader_members;    // getters, has-tests, the reader's `which`
    FormattedText builder_members;   // getters, setters and initialisers, has-tests, the builder's `which`
    std::vector<const FieldModel*> union_fields;
    FormattedText which_enums;       // the Which enum, then the reader and builder aliases
    FormattedText pipeline_members;  // pipeline getters
    UsedParams pipeline_owned;  // parameters the getters' types need `Owned`
    // The private module, in its order.
    FormattedText encoded_node;
    FormattedText field_types_function;
    FormattedText annotation_types;
    FormattedText members_by_discriminant;
    FormattedText members_by_name;
    TextList defaults;  // default values of non-union fields in field order, then the union's
    bool has_pointer_field = false;
};

// Whether a field makes the reader impl take a lifetime: groups and pointer slots do.
Result<bool> holds_pointer(const FieldModel& field) {
    if (TRY(field_kind(field.reader)) == schema::Field::GROUP) return true;
    return is_pointer_kind(TRY(type_kind(field.type)));
}

void add_getter_function(FormattedText& members, const FormattedText& doc, std::string_view styled_name,
                         GetterText getter) {
    members.push(doc);
    render_onto(members, R"(
#[inline]
pub fn get_«styled_name»(self) «type» {
    «body»
}
)"_t,
                {{"styled_name", styled_name}, {"type", getter.type}, {"body", std::move(getter.body)}});
}

// The accessors of one field.
Result<> add_field(const GeneratorContext& ctx, uint32_t discriminant_offset, const FieldModel& field,
                   StructRegions& regions) {
    std::string styled_name = camel_to_snake_case(TRY(field.name));
    if (TRY(holds_pointer(field))) regions.has_pointer_field = true;
    const Result<TypeText>& type = regions.field_types[field.index];

    if (field.in_union()) {
        regions.union_fields.push_back(&field);
    } else {
        FormattedText doc = TRY(doc_comment(field.doc));
        FormattedText pipeline_getter = TRY(generate_pipeline_getter(ctx, field, styled_name, type));
        if (!pipeline_getter.empty()) regions.pipeline_members.push(doc);
        regions.pipeline_members.push(std::move(pipeline_getter));
        TRY_VOID(add_params_owned_by_pipeline_getter(ctx, field, regions.pipeline_owned));
        GetterText reader = TRY(getter_text(ctx, field, type, Side::Reader, GetterForm::Function));
        if (reader.default_) regions.defaults.push_back(*reader.default_);
        add_getter_function(regions.reader_members, doc, styled_name, std::move(reader));
        GetterText builder = TRY(getter_text(ctx, field, type, Side::Builder, GetterForm::Function));
        add_getter_function(regions.builder_members, doc, styled_name, std::move(builder));
    }
    regions.builder_members.push(TRY(generate_setter(ctx, discriminant_offset, styled_name, field, type)));
    regions.reader_members.push(TRY(generate_haser(discriminant_offset, styled_name, field, Side::Reader)));
    regions.builder_members.push(TRY(generate_haser(discriminant_offset, styled_name, field, Side::Builder)));
    return {};
}

// The re-export of the union's variants and a blank line.
Result<> add_union_preamble(StructRegions& regions) {
    std::vector<std::string> variants;
    for (const FieldModel* field : regions.union_fields) variants.push_back(union_variant_name(TRY(field->name)));
    regions.preamble.push(render("pub use self::Which::{«variants»};"_t, {{"variants", join(variants, ",")}}));
    regions.preamble.push(blank());
    return {};
}

// The Which enum, both aliases, both `which` functions, the union's default
// values and the re-export of the variants.
Result<> add_union(const GeneratorContext& ctx, uint32_t discriminant_offset, const TypeParameterTexts& texts,
                   StructRegions& regions) {
    UnionText reader = TRY(generate_union(ctx, discriminant_offset, regions.union_fields, regions.field_types,
                                                Side::Reader, texts));
    regions.which_enums.push(std::move(reader.definition));
    regions.which_enums.push(std::move(reader.alias));
    regions.reader_members.push(std::move(reader.which));
    for (auto& declaration : reader.defaults) regions.defaults.push_back(std::move(declaration));

    UnionText builder = TRY(generate_union(ctx, discriminant_offset, regions.union_fields, regions.field_types,
                                                 Side::Builder, texts));
    regions.which_enums.push(std::move(builder.alias));
    regions.builder_members.push(std::move(builder.which));

    return add_union_preamble(regions);
}

// The items whose text differs between generic and non-generic structs.
struct GenericForms {
    FormattedText owned;
    FormattedText reader_struct;
    FormattedText builder_struct;
    FormattedText pipeline_struct;
    std::string builder_reborrow;
};

// Whether a struct has type parameters in scope.
enum class StructForm { Plain, Generic };

GenericForms generic_forms(const GeneratorContext& ctx, const TypeParameterTexts& texts, StructForm form,
                           std::string_view bracketed_params) {
    if (form == StructForm::Plain) {
        return {
            .owned = render(R"(
#[derive(Copy, Clone)]
pub struct Owned(());
impl «capnp»::introspect::Introspect for Owned { fn introspect() -> «capnp»::introspect::Type { «capnp»::introspect::TypeVariant::Struct(«capnp»::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types, annotation_types: _private::get_annotation_types }).into() } }
impl «capnp»::traits::Owned for Owned { type Reader<'a> = Reader<'a>; type Builder<'a> = Builder<'a>; }
impl «capnp»::traits::OwnedStruct for Owned { type Reader<'a> = Reader<'a>; type Builder<'a> = Builder<'a>; }
impl «capnp»::traits::Pipelined for Owned { type Pipeline = Pipeline; }
)"_t,
                            {{"capnp", ctx.capnp()}}),
            .reader_struct = render("pub struct Reader<'a> { reader: «capnp»::private::layout::StructReader<'a> }"_t,
                                    {{"capnp", ctx.capnp()}}),
            .builder_struct = render("pub struct Builder<'a> { builder: «capnp»::private::layout::StructBuilder<'a> }"_t,
                                     {{"capnp", ctx.capnp()}}),
            .pipeline_struct = render("pub struct Pipeline { _typeless: «capnp»::any_pointer::Pipeline }"_t,
                                      {{"capnp", ctx.capnp()}}),
            .builder_reborrow = "Builder { builder: self.builder.reborrow() }",
        };
    }
    return {
        .owned = render(R"(
#[derive(Copy, Clone)]
pub struct Owned<«params»> {
    «phantom_type»
}
impl <«params»> «capnp»::introspect::Introspect for Owned <«params»> «where» { fn introspect() -> «capnp»::introspect::Type { «capnp»::introspect::TypeVariant::Struct(«capnp»::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<«params»>, annotation_types: _private::get_annotation_types::<«params»> }).into() } }
impl <«params»> «capnp»::traits::Owned for Owned <«params»> «where» { type Reader<'a> = Reader<'a, «params»>; type Builder<'a> = Builder<'a, «params»>; }
impl <«params»> «capnp»::traits::OwnedStruct for Owned <«params»> «where» { type Reader<'a> = Reader<'a, «params»>; type Builder<'a> = Builder<'a, «params»>; }
impl <«params»> «capnp»::traits::Pipelined for Owned<«params»> «where» { type Pipeline = Pipeline«bracketed_params»; }
)"_t,
                        {{"params", texts.params},
                         {"phantom_type", texts.phantom_type},
                         {"capnp", ctx.capnp()},
                         {"where", texts.where},
                         {"bracketed_params", bracketed_params}}),
        .reader_struct = render(R"(
pub struct Reader<'a,«params»> «where» {
    reader: «capnp»::private::layout::StructReader<'a>,
    «phantom_type»
}
)"_t,
                                {{"params", texts.params},
                                 {"where", texts.where},
                                 {"capnp", ctx.capnp()},
                                 {"phantom_type", texts.phantom_type}}),
        .builder_struct = render(R"(
pub struct Builder<'a,«params»> «where» {
    builder: «capnp»::private::layout::StructBuilder<'a>,
    «phantom_type»
}
)"_t,
                                 {{"params", texts.params},
                                  {"where", texts.where},
                                  {"capnp", ctx.capnp()},
                                  {"phantom_type", texts.phantom_type}}),
        .pipeline_struct = render(R"(
pub struct Pipeline«bracketed_params» {
    _typeless: «capnp»::any_pointer::Pipeline,
    «phantom_type»
}
)"_t,
                                  {{"bracketed_params", bracketed_params},
                                   {"capnp", ctx.capnp()},
                                   {"phantom_type", texts.phantom_type}}),
        .builder_reborrow = "Builder { builder: self.builder.reborrow(), ..*self }",
    };
}

FormattedText private_module(const GeneratorContext& ctx, StructRegions& regions, uint64_t node_id) {
    return render(R"(
mod _private {
    «encoded_node»
    «field_types»
    «annotation_types»
    pub(crate) static ARENA: «capnp»::private::arena::GeneratedCodeArena = «capnp»::private::arena::GeneratedCodeArena::new(&ENCODED_NODE);
    pub(crate) static RAW_SCHEMA: «capnp»::introspect::RawStructSchema = «capnp»::introspect::RawStructSchema::new(
        &ARENA,
        NONUNION_MEMBERS,
        MEMBERS_BY_DISCRIMINANT,
        MEMBERS_BY_NAME
    );
    «members_by_discriminant»
    «members_by_name»
    «defaults»
    pub(crate) const TYPE_ID: u64 = «type_id»;
}
)"_t,
                  {{"encoded_node", std::move(regions.encoded_node)},
                   {"field_types", std::move(regions.field_types_function)},
                   {"annotation_types", std::move(regions.annotation_types)},
                   {"capnp", ctx.capnp()},
                   {"members_by_discriminant", std::move(regions.members_by_discriminant)},
                   {"members_by_name", std::move(regions.members_by_name)},
                   {"defaults", FormattedText(std::move(regions.defaults))},
                   {"type_id", format_u64(node_id)}});
}

// Everything inside `pub mod «name» {` before the which-enums and nested modules.
FormattedText module_body(const GeneratorContext& ctx, const NodeView& view, const TypeParameterTexts& texts,
                          StructRegions& regions) {
    auto layout = view.node.reader.getStruct();
    const std::string& bracketed_params = texts.bracketed_params;
    GenericForms forms = generic_forms(ctx, texts, view.node.is_generic() ? StructForm::Generic : StructForm::Plain, bracketed_params);
    std::string reader_impl = regions.has_pointer_field
                                  ? fill("impl <'a,«params»> Reader<'a,«params»> «where» {"_t,
                                         {{"params", texts.params}, {"where", texts.where}})
                                  : fill("impl <«params»> Reader<'_,«params»> «where» {"_t,
                                         {{"params", texts.params}, {"where", texts.where}});
    std::string pipeline_bounds = regions.pipeline_owned.empty()
                                      ? texts.pipeline_where
                                      : pipeline_where(ctx, texts.param_names, regions.pipeline_owned);
    FormattedText private_items = private_module(ctx, regions, view.id);
    return render(R"(
«preamble»
«owned»

«reader_struct»
impl <«params»> ::core::marker::Copy for Reader<'_,«params»> «where» {}
impl <«params»> ::core::clone::Clone for Reader<'_,«params»> «where» {
    fn clone(&self) -> Self { *self }
}

impl <«params»> «capnp»::traits::HasTypeId for Reader<'_,«params»> «where» {
    const TYPE_ID: u64 = _private::TYPE_ID;
}
impl <'a,«params»> ::core::convert::From<«capnp»::private::layout::StructReader<'a>> for Reader<'a,«params»> «where» {
    fn from(reader: «capnp»::private::layout::StructReader<'a>) -> Self {
        Self { reader, «phantom_value» }
    }
}

impl <'a,«params»> ::core::convert::From<Reader<'a,«params»>> for «capnp»::dynamic_value::Reader<'a> «where» {
    fn from(reader: Reader<'a,«params»>) -> Self {
        Self::Struct(«capnp»::dynamic_struct::Reader::new(reader.reader, «capnp»::schema::StructSchema::new(«capnp»::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<«params»>, annotation_types: _private::get_annotation_types::<«params»>})))
    }
}

impl <«params»> ::core::fmt::Debug for Reader<'_,«params»> «where» {
    fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::result::Result<(), ::core::fmt::Error> {
        core::fmt::Debug::fmt(&::core::convert::Into::<«capnp»::dynamic_value::Reader<'_>>::into(*self), f)
    }
}

impl <'a,«params»> «capnp»::traits::FromPointerReader<'a> for Reader<'a,«params»> «where» {
    fn get_from_pointer(reader: &«capnp»::private::layout::PointerReader<'a>, default: ::core::option::Option<&'a [«capnp»::Word]>) -> «capnp»::Result<Self> {
        ::core::result::Result::Ok(reader.get_struct(default)?.into())
    }
}

impl <'a,«params»> «capnp»::traits::IntoInternalStructReader<'a> for Reader<'a,«params»> «where» {
    fn into_internal_struct_reader(self) -> «capnp»::private::layout::StructReader<'a> {
        self.reader
    }
}

impl <'a,«params»> «capnp»::traits::Imbue<'a> for Reader<'a,«params»> «where» {
    fn imbue(&mut self, cap_table: &'a «capnp»::private::layout::CapTable) {
        self.reader.imbue(«capnp»::private::layout::CapTableReader::Plain(cap_table))
    }
}

«reader_impl»
    pub fn reborrow(&self) -> Reader<'_,«params»> {
        Self { .. *self }
    }

    pub fn total_size(&self) -> «capnp»::Result<«capnp»::MessageSize> {
        self.reader.total_size()
    }
    «reader_members»
}

«builder_struct»
impl <«params»> «capnp»::traits::HasStructSize for Builder<'_,«params»> «where» {
    const STRUCT_SIZE: «capnp»::private::layout::StructSize = «capnp»::private::layout::StructSize { data: «data_words», pointers: «pointers» };
}
impl <«params»> «capnp»::traits::HasTypeId for Builder<'_,«params»> «where» {
    const TYPE_ID: u64 = _private::TYPE_ID;
}
impl <'a,«params»> ::core::convert::From<«capnp»::private::layout::StructBuilder<'a>> for Builder<'a,«params»> «where» {
    fn from(builder: «capnp»::private::layout::StructBuilder<'a>) -> Self {
        Self { builder, «phantom_value» }
    }
}

impl <'a,«params»> ::core::convert::From<Builder<'a,«params»>> for «capnp»::dynamic_value::Builder<'a> «where» {
    fn from(builder: Builder<'a,«params»>) -> Self {
        Self::Struct(«capnp»::dynamic_struct::Builder::new(builder.builder, «capnp»::schema::StructSchema::new(«capnp»::introspect::RawBrandedStructSchema { generic: &_private::RAW_SCHEMA, field_types: _private::get_field_types::<«params»>, annotation_types: _private::get_annotation_types::<«params»>})))
    }
}

impl <'a,«params»> «capnp»::traits::ImbueMut<'a> for Builder<'a,«params»> «where» {
    fn imbue_mut(&mut self, cap_table: &'a mut «capnp»::private::layout::CapTable) {
        self.builder.imbue(«capnp»::private::layout::CapTableBuilder::Plain(cap_table))
    }
}

impl <'a,«params»> «capnp»::traits::FromPointerBuilder<'a> for Builder<'a,«params»> «where» {
    fn init_pointer(builder: «capnp»::private::layout::PointerBuilder<'a>, _size: u32) -> Self {
        builder.init_struct(<Self as «capnp»::traits::HasStructSize>::STRUCT_SIZE).into()
    }
    fn get_from_pointer(builder: «capnp»::private::layout::PointerBuilder<'a>, default: ::core::option::Option<&'a [«capnp»::Word]>) -> «capnp»::Result<Self> {
        ::core::result::Result::Ok(builder.get_struct(<Self as «capnp»::traits::HasStructSize>::STRUCT_SIZE, default)?.into())
    }
}

impl <«params»> «capnp»::traits::SetterInput<Owned<«params»>> for Reader<'_,«params»> «where» {
    fn set_pointer_builder(mut pointer: «capnp»::private::layout::PointerBuilder<'_>, value: Self, canonicalize: bool) -> «capnp»::Result<()> { pointer.set_struct(&value.reader, canonicalize) }
}

impl <'a,«params»> Builder<'a,«params»> «where» {
    pub fn into_reader(self) -> Reader<'a,«params»> {
        self.builder.into_reader().into()
    }
    pub fn reborrow(&mut self) -> Builder<'_,«params»> {
        «builder_reborrow»
    }
    pub fn reborrow_as_reader(&self) -> Reader<'_,«params»> {
        self.builder.as_reader().into()
    }

    pub fn total_size(&self) -> «capnp»::Result<«capnp»::MessageSize> {
        self.builder.as_reader().total_size()
    }
    «builder_members»
}

«pipeline_struct»
impl«bracketed_params» «capnp»::capability::FromTypelessPipeline for Pipeline«bracketed_params» {
    fn new(typeless: «capnp»::any_pointer::Pipeline) -> Self {
        Self { _typeless: typeless, «phantom_value» }
    }
}
impl«bracketed_params» Pipeline«bracketed_params» «pipeline_where» {
    «pipeline_members»
}
«private_module»
)"_t,
                  {{"preamble", std::move(regions.preamble)},
                   {"owned", std::move(forms.owned)},
                   {"reader_struct", std::move(forms.reader_struct)},
                   {"params", texts.params},
                   {"where", texts.where},
                   {"capnp", ctx.capnp()},
                   {"phantom_value", texts.phantom_value},
                   {"reader_impl", reader_impl},
                   {"reader_members", std::move(regions.reader_members)},
                   {"builder_struct", std::move(forms.builder_struct)},
                   {"data_words", layout.getDataWordCount()},
                   {"pointers", layout.getPointerCount()},
                   {"builder_reborrow", forms.builder_reborrow},
                   {"builder_members", std::move(regions.builder_members)},
                   {"pipeline_struct", std::move(forms.pipeline_struct)},
                   {"bracketed_params", bracketed_params},
                   {"pipeline_where", pipeline_bounds},
                   {"pipeline_members", std::move(regions.pipeline_members)},
                   {"private_module", std::move(private_items)}});
}

// Roughly the text a field's accessors take: each names the field's type a
// few times (getters, setter, initialiser, pipeline getter, field-type arm),
// around a kilobyte of their own.
size_t accessor_weight(const TypeText& type) { return type.weight() * 8 + 1024; }

// The union's texts for one side, with the type texts of its members made
// for the occasion (the other fields' are not needed).
Result<UnionText> streamed_union(const GeneratorContext& ctx, const NodeModel& node, uint32_t discriminant_offset,
                                 const std::vector<const FieldModel*>& union_fields, Side side,
                                 const TypeParameterTexts& texts) {
    std::vector<Result<TypeText>> types(node.fields.size(), std::unexpected(Error::failed("not a union member")));
    for (const FieldModel* field : union_fields) types[field->index] = TRY(field_type_text(ctx, *field));
    return generate_union(ctx, discriminant_offset, union_fields, types, side, texts);
}

// The regions of a streamed struct: what depends on every field is a part
// of `deferred` that makes it field by field; the rest is made here. The
// text written is the text the held regions give.
Result<> stream_regions(const GeneratorContext& ctx, const NodeView& view, uint32_t discriminant_offset,
                        const TypeParameterTexts& texts, StructRegions& regions, DeferredParts& deferred) {
    const NodeModel& node = view.node;
    for (const auto& field : node.fields) {
        TRY(field.name);
        if (TRY(holds_pointer(field))) regions.has_pointer_field = true;
        if (field.in_union()) {
            regions.union_fields.push_back(&field);
        } else {
            TRY_VOID(add_params_owned_by_pipeline_getter(ctx, field, regions.pipeline_owned));
        }
    }
    const bool has_union = node.reader.getStruct().getDiscriminantCount() > 0;
    if (has_union) TRY_VOID(add_union_preamble(regions));
    const std::vector<const FieldModel*> union_fields = regions.union_fields;

    // Each field with its styled name and type text, one at a time.
    auto each_field = [&ctx, &node](auto&& make) -> Result<> {
        for (const auto& field : node.fields) {
            std::string styled_name = camel_to_snake_case(TRY(field.name));
            const Result<TypeText> type = field_type_text(ctx, field);
            TRY_VOID(make(field, styled_name, type));
        }
        return {};
    };
    regions.reader_members = deferred.add([=, &ctx, &node](const DeferredParts::Put& put) -> Result<> {
        TRY_VOID(each_field([&](const FieldModel& field, const std::string& name, const Result<TypeText>& type) -> Result<> {
            FormattedText members;
            if (!field.in_union()) {
                add_getter_function(members, TRY(doc_comment(field.doc)), name,
                                    TRY(getter_text(ctx, field, type, Side::Reader, GetterForm::Function)));
            }
            members.push(TRY(generate_haser(discriminant_offset, name, field, Side::Reader)));
            return put(members);
        }));
        if (!has_union) return {};
        return put(TRY(streamed_union(ctx, node, discriminant_offset, union_fields, Side::Reader, texts)).which);
    });
    regions.builder_members = deferred.add([=, &ctx, &node](const DeferredParts::Put& put) -> Result<> {
        TRY_VOID(each_field([&](const FieldModel& field, const std::string& name, const Result<TypeText>& type) -> Result<> {
            FormattedText members;
            if (!field.in_union()) {
                add_getter_function(members, TRY(doc_comment(field.doc)), name,
                                    TRY(getter_text(ctx, field, type, Side::Builder, GetterForm::Function)));
            }
            members.push(TRY(generate_setter(ctx, discriminant_offset, name, field, type)));
            members.push(TRY(generate_haser(discriminant_offset, name, field, Side::Builder)));
            return put(members);
        }));
        if (!has_union) return {};
        return put(TRY(streamed_union(ctx, node, discriminant_offset, union_fields, Side::Builder, texts)).which);
    });
    regions.pipeline_members = deferred.add([=, &ctx](const DeferredParts::Put& put) -> Result<> {
        return each_field([&](const FieldModel& field, const std::string& name, const Result<TypeText>& type) -> Result<> {
            if (field.in_union()) return {};
            FormattedText getter = TRY(generate_pipeline_getter(ctx, field, name, type));
            if (getter.empty()) return put(getter);
            FormattedText members = TRY(doc_comment(field.doc));
            members.push(std::move(getter));
            return put(members);
        });
    });
    regions.field_types_function = TRY(generate_get_field_types_around(
        ctx, node,
        deferred.add([=, &ctx](const DeferredParts::Put& put) -> Result<> {
            return each_field([&](const FieldModel& field, const std::string&, const Result<TypeText>& type) -> Result<> {
                return put(line(TRY(field_type_arm(ctx, field.index, type))));
            });
        }),
        texts));
    regions.defaults.push_back(deferred.add([=, &ctx, &node](const DeferredParts::Put& put) -> Result<> {
        TRY_VOID(each_field([&](const FieldModel& field, const std::string&, const Result<TypeText>& type) -> Result<> {
            if (field.in_union()) return {};
            GetterText reader = TRY(getter_text(ctx, field, type, Side::Reader, GetterForm::Function));
            return reader.default_ ? put(*reader.default_) : Result<>{};
        }));
        if (!has_union) return {};
        for (const auto& declaration :
             TRY(streamed_union(ctx, node, discriminant_offset, union_fields, Side::Reader, texts)).defaults) {
            TRY_VOID(put(declaration));
        }
        return {};
    }));
    if (has_union) {
        regions.which_enums = deferred.add([=, &ctx, &node](const DeferredParts::Put& put) -> Result<> {
            UnionText reader = TRY(streamed_union(ctx, node, discriminant_offset, union_fields, Side::Reader, texts));
            TRY_VOID(put(reader.definition));
            TRY_VOID(put(reader.alias));
            return put(TRY(streamed_union(ctx, node, discriminant_offset, union_fields, Side::Builder, texts)).alias);
        });
    }
    return {};
}

}  // namespace

Result<std::vector<InnerModule>> group_modules(const GeneratorContext& ctx, const NodeView& view) {
    std::vector<InnerModule> groups;
    for (const auto& field : view.node.fields) {
        if (field.which() != schema::Field::GROUP) continue;
        uint64_t group_id = field.group_id();
        groups.push_back({group_id, TRY(ctx.get_last_name(group_id))});
    }
    return groups;
}

Result<FormattedText> generate_struct(const GeneratorContext& ctx, const NodeView& view, TextList nested,
                                      DeferredParts* deferred) {
    TypeParameterTexts texts = parameters_texts(ctx, view.node);
    auto layout = view.node.reader.getStruct();
    uint32_t discriminant_offset = layout.getDiscriminantOffset();

    // The private items that do not depend on the fields, then the field
    // types, then the field walk: here, or field by field as the text is
    // written when the accessors would take too much text to hold.
    StructRegions regions;
    regions.encoded_node = TRY(node_word_array_declaration(ctx, "ENCODED_NODE", view.node, Visibility::Crate));
    bool streamed = false;
    size_t weight = 0;
    regions.field_types.reserve(view.node.fields.size());
    for (const auto& field : view.node.fields) {
        Result<TypeText> type = field_type_text(ctx, field);
        if (!type) return std::unexpected(std::move(type).error());
        weight += accessor_weight(*type);
        // Past the limit, the accessors are made one field at a time while the module is written.
        if (deferred != nullptr && weight > deferred->held_limit()) streamed = true;
        if (!streamed) regions.field_types.push_back(std::move(type));
    }
    if (streamed) {
        std::vector<Result<TypeText>>().swap(regions.field_types);
    } else {
        regions.field_types_function = TRY(generate_get_field_types(ctx, view.node, regions.field_types, texts));
    }
    regions.annotation_types = TRY(generate_get_annotation_types(ctx, view.node, texts));
    regions.members_by_discriminant = TRY(generate_members_by_discriminant(view.node));
    regions.members_by_name = TRY(generate_members_by_name(view.node));
    if (streamed) {
        TRY_VOID(stream_regions(ctx, view, discriminant_offset, texts, regions, *deferred));
    } else {
        for (const auto& field : view.node.fields) TRY_VOID(add_field(ctx, discriminant_offset, field, regions));
        if (layout.getDiscriminantCount() > 0) TRY_VOID(add_union(ctx, discriminant_offset, texts, regions));
    }

    std::string module_open = view.node.is_generic()
                                  ? fill("pub mod «node_name» { /* «params» */"_t,
                                         {{"node_name", view.name}, {"params", texts.params}})
                                  : fill("pub mod «node_name» {"_t, {{"node_name", view.name}});
    FormattedText body = module_body(ctx, view, texts, regions);
    return render(R"(

«doc»
«module_open»
    «body»
    «which_enums»
    «nested»
}
)"_t,
                  {{"doc", TRY(doc_comment(view.node.doc))},
                   {"module_open", module_open},
                   {"body", std::move(body)},
                   {"which_enums", std::move(regions.which_enums)},
                   {"nested", FormattedText(std::move(nested))}});
}

}  // namespace tolvane
