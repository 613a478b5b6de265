// The struct arm of the node frame: one module per struct or group node with
// its Owned, Reader, Builder and Pipeline types, the field accessors, the
// union's which-enums, the private module, and last the modules the frame
// generated for the nested declarations and groups (group_modules names the
// groups).
//
// Each field's texts come from one function (field_texts), the union's from
// another (union_texts); add_to puts them into the regions of FieldRegions,
// and module_body joins the regions in their fixed order. A struct whose
// accessors would take more text than the context's held_limit holds each
// region as a produced block that makes it field by field, with the same
// functions, when the module is written.
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What the frame knows of a struct's fields before their texts are made.
struct StructFrame {
    const NodeModel* node;
    uint32_t discriminant_offset;
    TypeParameterTexts texts;
    std::vector<const FieldModel*> union_fields;
    bool has_pointer_field = false;  // the reader impl takes a lifetime
    UsedParams pipeline_owned;       // parameters the pipeline getters' types need `Owned`
};

// Whether a field makes the reader impl take a lifetime: groups and pointer slots do.
Result<bool> holds_pointer(const FieldModel& field) {
    if (TRY(field_kind(field.reader)) == schema::Field::GROUP) return true;
    return is_pointer_kind(TRY(type_kind(field.type)));
}

Result<StructFrame> struct_frame(const GeneratorContext& ctx, const NodeView& view, TypeParameterTexts texts) {
    StructFrame frame{&view.node, view.node.reader.getStruct().getDiscriminantOffset(), std::move(texts), {}, false, {}};
    for (const auto& field : view.node.fields) {
        TRY(field.name);  // a name that cannot be read fails the struct before any text is made
        if (TRY(holds_pointer(field))) frame.has_pointer_field = true;
        if (field.in_union()) {
            frame.union_fields.push_back(&field);
        } else {
            TRY_VOID(add_params_owned_by_pipeline_getter(ctx, field, frame.pipeline_owned));
        }
    }
    return frame;
}

// The texts that grow with the fields, each where the module holds it.
struct FieldRegions {
    FormattedText reader_members;    // getters, has-tests, the reader's `which`
    FormattedText builder_members;   // getters, setters and initialisers, has-tests, the builder's `which`
    FormattedText pipeline_members;  // pipeline getters
    FormattedText type_arms;         // the arms of get_field_types
    FormattedText defaults;          // default values of non-union fields in field order, then the union's
    FormattedText which_enums;       // the Which enum, then the reader and builder aliases
};

// What one field gives its struct: its accessors on each side, its pipeline
// getter, its arm of get_field_types and its default value.
struct FieldTexts {
    std::string styled_name;
    FormattedText doc;
    std::optional<GetterText> reader_getter;   // not for a union member, which is read through `which`
    std::optional<GetterText> builder_getter;  // the same
    FormattedText setters;                      // setters and initialisers
    FormattedText reader_haser;
    FormattedText builder_haser;
    FormattedText pipeline;                 // the pipeline getter with its doc comment (not for a union member)
    std::string type_arm;
    std::optional<FormattedText> default_;  // the word array of an explicit pointer default (not for a union member)
};

Result<FieldTexts> field_texts(const GeneratorContext& ctx, const StructFrame& frame, const FieldModel& field,
                               const Result<TypeText>& type) {
    FieldTexts texts;
    texts.styled_name = camel_to_snake_case(TRY(field.name));
    if (!field.in_union()) {
        texts.doc = TRY(doc_comment(field.doc));
        FormattedText pipeline_getter = TRY(generate_pipeline_getter(ctx, field, texts.styled_name, type));
        if (!pipeline_getter.empty()) texts.pipeline.push(texts.doc);
        texts.pipeline.push(std::move(pipeline_getter));
        texts.reader_getter = TRY(getter_text(ctx, field, type, Side::Reader, GetterForm::Function));
        texts.default_ = std::move(texts.reader_getter->default_);
        texts.builder_getter = TRY(getter_text(ctx, field, type, Side::Builder, GetterForm::Function));
    }
    texts.setters = TRY(generate_setter(ctx, frame.discriminant_offset, texts.styled_name, field, type));
    texts.reader_haser = TRY(generate_haser(frame.discriminant_offset, texts.styled_name, field, Side::Reader));
    texts.builder_haser = TRY(generate_haser(frame.discriminant_offset, texts.styled_name, field, Side::Builder));
    texts.type_arm = TRY(field_type_arm(ctx, *frame.node, field, type));
    return texts;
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

void add_to(FieldRegions& regions, FieldTexts&& texts) {
    if (texts.reader_getter) {
        add_getter_function(regions.reader_members, texts.doc, texts.styled_name, std::move(*texts.reader_getter));
    }
    regions.reader_members.push(std::move(texts.reader_haser));
    if (texts.builder_getter) {
        add_getter_function(regions.builder_members, texts.doc, texts.styled_name, std::move(*texts.builder_getter));
    }
    regions.builder_members.push(std::move(texts.setters));
    regions.builder_members.push(std::move(texts.builder_haser));
    regions.pipeline_members.push(std::move(texts.pipeline));
    regions.type_arms.append_line(0, texts.type_arm);
    if (texts.default_) regions.defaults.push(std::move(*texts.default_));
}

// What the union gives its struct: the Which enum and both aliases, both
// `which` functions and the members' default values.
struct UnionTexts {
    FormattedText which_enums;
    FormattedText reader_which;
    FormattedText builder_which;
    FormattedText defaults;
};

// `types` holds the type texts of the union's members, by field index.
Result<UnionTexts> union_texts(const GeneratorContext& ctx, const StructFrame& frame,
                               const std::vector<Result<TypeText>>& types) {
    UnionText reader = TRY(generate_union(ctx, frame.discriminant_offset, frame.union_fields, types, Side::Reader,
                                          frame.texts));
    UnionText builder = TRY(generate_union(ctx, frame.discriminant_offset, frame.union_fields, types, Side::Builder,
                                           frame.texts));
    UnionTexts texts;
    texts.which_enums.push(std::move(reader.definition));
    texts.which_enums.push(std::move(reader.alias));
    texts.which_enums.push(std::move(builder.alias));
    texts.reader_which = std::move(reader.which);
    texts.builder_which = std::move(builder.which);
    for (auto& declaration : reader.defaults) texts.defaults.push(std::move(declaration));
    return texts;
}

void add_to(FieldRegions& regions, UnionTexts&& texts) {
    regions.which_enums.push(std::move(texts.which_enums));
    regions.reader_members.push(std::move(texts.reader_which));
    regions.builder_members.push(std::move(texts.builder_which));
    regions.defaults.push(std::move(texts.defaults));
}

// The regions of a struct whose fields' type texts are held.
Result<FieldRegions> held_regions(const GeneratorContext& ctx, const StructFrame& frame,
                                  const std::vector<Result<TypeText>>& types) {
    FieldRegions regions;
    for (const auto& field : frame.node->fields) add_to(regions, TRY(field_texts(ctx, frame, field, types[field.index])));
    if (!frame.union_fields.empty()) add_to(regions, TRY(union_texts(ctx, frame, types)));
    return regions;
}

// One region of a struct too large to hold, made field by field while it is
// written: each field's texts (and the union's) made as for a held struct,
// the region's part handed over, the rest dropped. The type texts are made
// where they are used (the union's for its members only).
FormattedText produced_region(const GeneratorContext& ctx, std::shared_ptr<const StructFrame> frame,
                              FormattedText FieldRegions::*region) {
    return FormattedText::produced([&ctx, frame, region](const FormattedText::Put& put) -> Result<> {
        for (const auto& field : frame->node->fields) {
            FieldRegions one;
            add_to(one, TRY(field_texts(ctx, *frame, field, field_type_text(ctx, field))));
            TRY_VOID(put(one.*region));
        }
        if (frame->union_fields.empty()) return {};
        std::vector<Result<TypeText>> types(frame->node->fields.size(),
                                            std::unexpected(Error::failed("not a union member")));
        for (const FieldModel* member : frame->union_fields) types[member->index] = TRY(field_type_text(ctx, *member));
        FieldRegions one;
        add_to(one, TRY(union_texts(ctx, *frame, types)));
        return put(one.*region);
    });
}

// The regions of a struct too large to hold, each produced when it is written.
FieldRegions produced_regions(const GeneratorContext& ctx, const StructFrame& frame) {
    auto shared = std::make_shared<const StructFrame>(frame);
    FieldRegions regions;
    for (auto region : {&FieldRegions::reader_members, &FieldRegions::builder_members, &FieldRegions::pipeline_members,
                        &FieldRegions::type_arms, &FieldRegions::defaults}) {
        regions.*region = produced_region(ctx, shared, region);
    }
    if (!frame.union_fields.empty()) regions.which_enums = produced_region(ctx, shared, &FieldRegions::which_enums);
    return regions;
}

// The re-export of the union's variants and a blank line.
Result<FormattedText> union_preamble(const StructFrame& frame) {
    if (frame.union_fields.empty()) return FormattedText();
    std::vector<std::string> variants;
    for (const FieldModel* field : frame.union_fields) variants.push_back(union_variant_name(TRY(field->name)));
    FormattedText preamble = render("pub use self::Which::{«variants»};"_t, {{"variants", join(variants, ",")}});
    preamble.push(blank());
    return preamble;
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

// The private module's items that do not grow with the fields.
struct PrivateItems {
    FormattedText encoded_node;
    FormattedText annotation_types;
    FormattedText members_by_discriminant;
    FormattedText members_by_name;
};

FormattedText private_module(const GeneratorContext& ctx, PrivateItems items, FormattedText field_types,
                             FormattedText defaults, uint64_t node_id) {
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
                  {{"encoded_node", std::move(items.encoded_node)},
                   {"field_types", std::move(field_types)},
                   {"annotation_types", std::move(items.annotation_types)},
                   {"capnp", ctx.capnp()},
                   {"members_by_discriminant", std::move(items.members_by_discriminant)},
                   {"members_by_name", std::move(items.members_by_name)},
                   {"defaults", std::move(defaults)},
                   {"type_id", format_u64(node_id)}});
}

// Everything inside `pub mod «name» {` before the which-enums and nested
// modules, the private module last.
FormattedText module_body(const GeneratorContext& ctx, const NodeView& view, const StructFrame& frame,
                          FieldRegions& regions, FormattedText preamble, FormattedText private_items) {
    auto layout = view.node.reader.getStruct();
    const TypeParameterTexts& texts = frame.texts;
    const std::string& bracketed_params = texts.bracketed_params;
    GenericForms forms = generic_forms(ctx, texts, view.node.is_generic() ? StructForm::Generic : StructForm::Plain, bracketed_params);
    std::string reader_impl = frame.has_pointer_field
                                  ? fill("impl <'a,«params»> Reader<'a,«params»> «where» {"_t,
                                         {{"params", texts.params}, {"where", texts.where}})
                                  : fill("impl <«params»> Reader<'_,«params»> «where» {"_t,
                                         {{"params", texts.params}, {"where", texts.where}});
    std::string pipeline_bounds = frame.pipeline_owned.empty()
                                      ? texts.pipeline_where
                                      : pipeline_where(ctx, texts.param_names, frame.pipeline_owned);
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
                  {{"preamble", std::move(preamble)},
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

Result<FormattedText> generate_struct(const GeneratorContext& ctx, const NodeView& view, TextList nested) {
    const StructFrame frame = TRY(struct_frame(ctx, view, parameters_texts(ctx, view.node)));
    PrivateItems items;
    items.encoded_node = TRY(node_word_array_declaration(ctx, "ENCODED_NODE", view.node, Visibility::Crate));

    // The field types, measured as they are made: past the context's
    // held_limit the struct's accessors are produced as the module is written.
    bool produced = false;
    size_t weight = 0;
    std::vector<Result<TypeText>> types;
    types.reserve(view.node.fields.size());
    for (const auto& field : view.node.fields) {
        Result<TypeText> type = field_type_text(ctx, field);
        if (!type) return std::unexpected(std::move(type).error());
        weight += accessor_weight(*type);
        if (weight > ctx.held_limit) produced = true;
        if (!produced) types.push_back(std::move(type));
    }
    if (produced) std::vector<Result<TypeText>>().swap(types);

    items.annotation_types = TRY(generate_get_annotation_types(ctx, view.node, frame.texts));
    items.members_by_discriminant = TRY(generate_members_by_discriminant(view.node));
    items.members_by_name = TRY(generate_members_by_name(view.node));
    FieldRegions regions = produced ? produced_regions(ctx, frame) : TRY(held_regions(ctx, frame, types));
    FormattedText field_types =
        TRY(generate_get_field_types(ctx, view.node, std::move(regions.type_arms), frame.texts));
    FormattedText private_items =
        private_module(ctx, std::move(items), std::move(field_types), std::move(regions.defaults), view.id);
    FormattedText body = module_body(ctx, view, frame, regions, TRY(union_preamble(frame)), std::move(private_items));

    std::string module_open = view.node.is_generic()
                                  ? fill("pub mod «node_name» { /* «params» */"_t,
                                         {{"node_name", view.name}, {"params", frame.texts.params}})
                                  : fill("pub mod «node_name» {"_t, {{"node_name", view.name}});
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
