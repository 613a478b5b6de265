// Writes a valid schema file drawn at random from a seed: generic structs and
// interfaces (several parameters, nested generic scopes that use outer
// parameters, brands bound, partly bound and inherited, generic methods),
// unions with groups and interfaces, groups in groups, deep nesting,
// superclasses (diamonds, generic superclasses), streaming methods, constants
// and defaults of every type, annotations on every target, and names that
// need keyword escaping or case conversion.
//
// Usage: tolvane-random-schema SEED [--omit N,N,...] [--roundtrip PREFIX]
// The schema goes to standard output. With --roundtrip the generator also
// writes PREFIX_roundtrip.rs, a Rust module with a writer and a reader for
// every struct that fills or checks each of its data fields (numbers, bools,
// enums, void; in groups, and one member of each union) with values drawn
// from the seed, and PREFIX.cases, one line per struct: the case name, the
// struct's name for `capnp convert`, and the message in capnp's text format.
// The values are drawn from a stream of their own, so the schema is the same
// with or without it. Every declaration and member carries a
// number (written as a comment "#[N]" on its first line); --omit leaves the
// numbered items out (with everything inside them), which is how a failing
// schema is shrunk: the same seed draws the same schema, less the omitted items.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Deterministic pseudo-random source. The Generator holds two of them, one for the schema and one
// for round-trip values, so the same seed always yields the same sequence of draws. Every later
// choice depends on how many draws came before, which is why omitted items still make all of their
// draws.
class Random {
  public:
    // The seed is multiplied and offset before use, so seed 0 starts from the added constant
    // instead of a zero state.
    explicit Random(uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL) {}
    // Each call advances the state by one fixed step and mixes it, so each call consumes exactly
    // one position in the stream.
    uint64_t next() {
        // splitmix64: the same numbers on every platform.
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Reduces a draw modulo n, so below(3) yields 0, 1 or 2. For n == 0 it returns 0 without
    // advancing the state, so an empty range costs no draw.
    unsigned below(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(next() % n); }
    // True when a draw in 0..99 falls under percent, so chance(40) succeeds on 40 of the 100
    // residues.
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<unsigned>(items.size()))];
    }

  private:
    uint64_t state_;
};

// The declaration kinds the skeleton can draw. Const and Annotation take lower-case names, and the
// others take capitalised ones.
enum class Kind { Struct, Enum, Interface, Const, Annotation };

// A node of the declaration tree. Each node is owned either by its parent's nested list or by
// Generator::top_. The parent, supers and the Generator::all_ entries are non-owning pointers into
// that tree.
struct Decl {
    Kind kind;
    std::string name;
    // The generic parameters this scope declares itself. Parameters of enclosing scopes are
    // gathered separately by params_in_scope.
    std::vector<std::string> params;
    // Null for a declaration at file scope.
    Decl* parent = nullptr;
    std::vector<std::unique_ptr<Decl>> nested;
    std::vector<std::string> enumerants;   // enums
    bool has_key = false;                  // structs: a first field "key @0 :UInt16"
    // Only interfaces created before this one that do not enclose it, so the extends graph has no
    // cycles.
    std::vector<Decl*> supers;             // interfaces
    std::string annotation_type;           // annotations: the value type (no parameter)
    // Set from the creation counter. value_floor_ uses it to order struct defaults, and
    // annotation_use uses it to order annotations on annotations.
    int index = 0;                         // order of creation: supers come earlier
};

// A type as the generator needs it: its text and enough structure to write a value.
struct Type {
    // Param is a bare generic parameter. List is the only tag that uses element, and Enum, Struct
    // and Interface are the only tags that use decl.
    enum Tag { Void, Bool, Int, UInt, Float32, Float64, Text, Data, List, Struct, Enum, Interface, AnyPointer, Param };
    Type(Tag tag_, std::string text_, int bits_ = 0, const Decl* decl_ = nullptr, bool uses_param_ = false)
        : tag(tag_), text(std::move(text_)), bits(bits_), decl(decl_), uses_param(uses_param_) {}
    Tag tag;
    std::string text;
    // The width of an Int or UInt in bits. It is 0 for every other tag, and int_value and
    // draw_value read it to pick edge values and masks.
    int bits = 0;
    // Set only for List, to the element type, which may itself be a List.
    std::shared_ptr<Type> element;
    const Decl* decl = nullptr;
    // A type with this flag set gets no written value, because value_of returns "" for it.
    bool uses_param = false;  // names a parameter, or inherits one
};

// The data fields of a struct as the round trip sees them: slots of a data
// type, groups, and unions (named or not) with their members.
struct Member {
    // Slot holds a data type. Group and Union carry nested members instead of a type.
    enum Tag { Slot, Group, Union } tag;
    std::string name;       // the schema's name
    std::string rust_name;  // the name the generated code is written from
    // Null for groups and unions.
    std::shared_ptr<Type> type;  // slots
    std::vector<Member> members;  // groups and unions
    bool named = false;           // unions: a named union is a group of its own
    // When this is empty, draw_slot_value falls back to the implicit default: false, the first
    // enumerant, or 0.
    std::string default_text = {};  // slots: the default's schema text, "" for none
};

// One entry per printed struct that is not inside an omitted declaration. Its position in structs_
// becomes the case number i in write_roundtrip.
struct StructModel {
    const Decl* decl;
    std::vector<Member> members;
};

// Names: keywords of the target language (those of 2018 and later too),
// words the generated code uses itself, and camel case that snake case must
// split. Names that hit a known limit of the generated code (README) are left
// out: "Self" from a capitalised "self", declarations and union members named
// like the generated Reader, Builder, Owned, Pipeline, Client, Server or
// Which, and names that differ only in case.
const std::vector<std::string> LOWER_NAMES = {
    "type",  "match", "super", "crate", "fn",     "mod",    "ref",    "move",     "box",    "where",
    "impl",  "trait", "loop",  "yield", "unsafe", "macro", "result", "value", "fooBar", "httpServer", "a1B2", "xMLHttp", "getX",
    "setUp", "initAll", "hasIt", "len", "isEmpty", "totalSize", "abc", "x", "y", "z", "kind", "data", "text",
    "list", "string", "static", "extern", "use", "pub", "let", "abstract", "final", "override", "virtual",
    "typeof", "unsized", "priv", "become", "do", "async", "await", "dyn", "try", "gen"};
// Names for structs, enums and interfaces. fresh() compares them lower-cased against lower-case
// field and constant names too.
const std::vector<std::string> UPPER_NAMES = {
    "Type", "Match", "Super", "Crate", "Fn", "Mod", "Box", "Loop", "Union", "Result", "Option", "Vec",
    "String", "Some", "None", "Ok", "Err", "HttpServer", "XMLParser", "A1B2", "Thing", "Item", "Node",
    "Entry", "Holder", "Getter", "Frame", "Pair", "Outer", "Inner", "Deep", "Kind", "Mode", "Color",
    "Base", "Left", "Right", "Diamond", "Store", "Watcher", "Reply", "Request", "Params", "Results",
    "Async", "Await", "Dyn", "Try", "Gen"};
// Names for generic parameters. make_decl drops any pick that is already in scope.
const std::vector<std::string> PARAM_NAMES = {"T", "U", "V", "W", "K", "Key", "Value", "Elem", "Q", "R", "S", "X"};

// Builds the schema in two passes. build_skeleton first draws every declaration and its place in
// the tree. run's printing then walks the tree and draws fields, types, defaults and annotations,
// recording the data members of each kept struct. write_roundtrip reads those records afterwards,
// so it must be called after run.
class Generator {
  public:
    // The value stream's seed is the schema seed XORed with a constant, so the two streams differ
    // even though both derive from one seed.
    Generator(uint64_t seed, std::set<int> omit)
        : random_(seed), values_(seed ^ 0x726f756e64747270ULL), seed_(seed), omit_(std::move(omit)) {}

    // The round-trip module and cases of the schema run() drew.
    void write_roundtrip(std::ostream& driver, std::ostream& cases);

    // Draw order is fixed: the skeleton, then at most two file annotations, then each top-level
    // declaration in turn. Any change to this order changes every schema drawn from a seed.
    std::string run() {
        build_skeleton();
        std::ostringstream out;
        out << "# Random schema, seed " << seed_ << ".\n";
        // Shifting the product right by one clears the top bit, and the OR then sets it, because
        // capnp file IDs must have their top bit set. For seed 0 the ID is 0x8000000000000000.
        out << "@0x" << std::hex << (0x8000000000000000ULL | (seed_ * 0x2545f4914f6cdd1dULL >> 1)) << std::dec
            << ";\n";
        out << "using Rust = import \"/rust.capnp\";\n";
        for (int i = 0; i < 2; ++i) {
            // A null site puts no ordering limit on which annotations can be named.
            if (random_.chance(40)) out << annotation_use(nullptr) << ";\n";
        }
        for (auto& decl : top_) print_decl(out, *decl, "");
        return out.str();
    }

  private:
    // Every draw for the schema comes from this stream, in printing order.
    Random random_;
    Random values_;  // round-trip values only: the schema never draws from it
    uint64_t seed_;
    // Filled by print_decl. Entries are added only while sinking_ is zero, so structs inside an
    // omitted declaration are left out.
    std::vector<StructModel> structs_;
    // print_decl, print_group and print_union each point this at the list being filled and restore
    // the previous target afterwards. print_slot appends here.
    std::vector<Member>* members_ = nullptr;  // where printed data fields are recorded
    // Collects the members of omitted groups and unions so that drawing can go on. Nothing reads
    // it afterwards.
    std::vector<Member> dropped_;              // members of omitted items
    // Counts how many enclosing declarations, including the current one, are being printed into a
    // sink.
    int sinking_ = 0;                          // inside an omitted declaration
    // Filled in print_decl for structs, enums and interfaces. Constants and annotations never get
    // an entry, so rust_decl_name returns their schema name.
    std::map<const Decl*, std::string> decl_rust_names_;
    std::set<int> omit_;
    // begin_item advances this for every item, kept or omitted, so an item's number depends only
    // on the seed.
    int item_ = 0;  // numbers the printed items for --omit
    std::vector<std::unique_ptr<Decl>> top_;
    // Every declaration in creation order, nested ones included. It is complete before any body is
    // printed, so type picks can name declarations that come later in the text.
    std::vector<Decl*> all_;
    // Lower-cased keys shared by declarations, fields and methods, so no two names in the schema
    // differ only in case.
    std::set<std::string> used_names_;
    int created_ = 0;
    // Starts at -1 so that at file scope any struct may appear as a default value. It holds a
    // struct's index while that struct's body is printed.
    int value_floor_ = -1;
    // Set while the members of a union are printed. A union is then never drawn anywhere inside
    // them.
    bool in_union_member_ = false;
    // Despite the comment, the code uses this only as a counter of rust.name annotations. Each
    // drawn name ends with its incremented value, so no two drawn names repeat.
    int renamed_ = 0;  // struct values must be of structs created after this index

    // ---- skeleton: every declaration and its place, before any body ----

    std::string fresh(const std::vector<std::string>& pool, bool upper) {
        // Up to four picks from the pool. The first pick whose lower-cased form is unused is
        // recorded and returned.
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::string name = random_.pick(pool);
            std::string key;
            // Case is folded so that, for example, "Type" counts as taken once a field named
            // "type" exists.
            for (char c : name) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (used_names_.insert(key).second) return name;
        }
        // The fallback after four clashes uses the set size, so with 12 names recorded it yields
        // "gen12" or "Gen12".
        std::string name = (upper ? "Gen" : "gen") + std::to_string(used_names_.size());
        used_names_.insert(name);
        return name;
    }

    // Gathers the parameters of decl and of every enclosing scope, outermost first. Outer(T)
    // holding Inner(U) gives [T, U]. A null decl gives an empty list.
    std::vector<std::string> params_in_scope(const Decl* decl) const {
        std::vector<std::string> params;
        std::vector<const Decl*> chain;
        for (const Decl* d = decl; d; d = d->parent) chain.push_back(d);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            params.insert(params.end(), (*it)->params.begin(), (*it)->params.end());
        return params;
    }

    // Draws in a fixed order: name, parameters, enumerants, key, superclasses, annotation type,
    // then nested declarations. Nested declarations are created only while depth < 3.
    std::unique_ptr<Decl> make_decl(Kind kind, Decl* parent, int depth) {
        auto decl = std::make_unique<Decl>();
        decl->kind = kind;
        decl->parent = parent;
        // The counter is taken before nested declarations are made, so a parent always has a lower
        // index than its children.
        decl->index = created_++;
        // Constants and annotations take lower-case names. All other kinds take capitalised ones.
        bool lower = kind == Kind::Const || kind == Kind::Annotation;
        decl->name = fresh(lower ? LOWER_NAMES : UPPER_NAMES, !lower);
        // An interface's module names the prelude's Result and Box unqualified
        // (a known limit): a declaration nested in it takes another name,
        // chosen without a draw so that the rest of the schema stays as drawn.
        if (parent && parent->kind == Kind::Interface && (decl->name == "Result" || decl->name == "Box")) {
            // A plain suffix turns "Box" into "BoxNested" and costs no draw.
            decl->name += "Nested";
        }
        // 45% of structs and interfaces are generic, with 1 to 3 picks. A pick already used by
        // this scope or an enclosing one is dropped, so outer T plus picks T, T leaves no
        // parameters at all.
        if ((kind == Kind::Struct || kind == Kind::Interface) && random_.chance(45)) {
            std::vector<std::string> outer = params_in_scope(parent);
            unsigned count = 1 + random_.below(3);
            for (unsigned i = 0; i < count; ++i) {
                std::string p = random_.pick(PARAM_NAMES);
                bool clash = false;
                for (const auto& o : outer) clash |= o == p;
                for (const auto& o : decl->params) clash |= o == p;
                if (!clash) decl->params.push_back(p);
            }
        }
        // 1 to 4 picks with duplicates dropped. The first pick is always kept, so an enum drawn
        // here has at least one enumerant.
        if (kind == Kind::Enum) {
            unsigned count = 1 + random_.below(4);
            std::set<std::string> seen;
            for (unsigned i = 0; i < count; ++i) {
                std::string e = random_.pick(LOWER_NAMES);
                if (seen.insert(e).second) decl->enumerants.push_back(e);
            }
        }
        // In print_struct_body, a key field is printed at ordinal 0 only when it is set.
        if (kind == Kind::Struct) decl->has_key = random_.chance(60);
        // Draws 0 to 2 superclasses. The candidates come from all_, which does not yet hold this
        // declaration or its children, so every superclass was created earlier.
        if (kind == Kind::Interface) {
            unsigned count = random_.below(3);
            for (unsigned i = 0; i < count; ++i) {
                std::vector<Decl*> earlier;
                // Enclosing scopes are excluded, so an interface nested in another interface never
                // extends the one around it.
                for (Decl* d : all_)
                    if (d->kind == Kind::Interface && !is_ancestor_or_self(d, parent)) earlier.push_back(d);
                // Stops drawing once no candidate exists, for example for the first interface
                // created.
                if (earlier.empty()) break;
                Decl* super = random_.pick(earlier);
                bool dup = false;
                for (Decl* s : decl->supers) dup |= s == super;
                if (!dup) decl->supers.push_back(super);
            }
            // A diamond: a superclass of the first superclass extended again.
            if (!decl->supers.empty() && !decl->supers[0]->supers.empty() && random_.chance(50)) {
                Decl* again = decl->supers[0]->supers[0];
                bool dup = is_ancestor_or_self(again, parent);
                for (Decl* s : decl->supers) dup |= s == again;
                if (!dup) decl->supers.push_back(again);
            }
        }
        // The type list matches the strings that annotation_value knows how to write values for.
        if (kind == Kind::Annotation) {
            static const std::vector<std::string> types = {"Void", "Bool", "Int8", "UInt64", "Float32", "Float64",
                                                           "Text", "Data", "List(Int16)", "List(Text)"};
            decl->annotation_type = random_.pick(types);
        }
        // The node is registered in all_ before its children are made, so the children come after
        // it in creation order.
        Decl* raw = decl.get();
        all_.push_back(raw);
        // At depth 0 there are 0 to 2 children, deeper there are 0 or 1, and at depth 3 there are
        // none. Struct has two of the six entries, so nested structs are drawn twice as often.
        if ((kind == Kind::Struct || kind == Kind::Interface) && depth < 3) {
            unsigned count = random_.below(depth == 0 ? 3 : 2);
            for (unsigned i = 0; i < count; ++i) {
                static const std::vector<Kind> kinds = {Kind::Struct, Kind::Struct, Kind::Enum, Kind::Interface,
                                                        Kind::Const, Kind::Annotation};
                raw->nested.push_back(make_decl(random_.pick(kinds), raw, depth + 1));
            }
        }
        return decl;
    }

    // Walks up from `of` through its parents. A null `of` always gives false.
    static bool is_ancestor_or_self(const Decl* candidate, const Decl* of) {
        for (const Decl* d = of; d; d = d->parent)
            if (d == candidate) return true;
        return false;
    }

    // The count of extra declarations is drawn before anything else. There are 1 to 4 extras, so
    // there are 3 to 6 top-level declarations in all.
    void build_skeleton() {
        unsigned count = 1 + random_.below(4);
        static const std::vector<Kind> kinds = {Kind::Struct, Kind::Struct, Kind::Struct, Kind::Enum,
                                                Kind::Interface, Kind::Interface, Kind::Const, Kind::Annotation};
        // An annotation and a struct are always there to be used.
        top_.push_back(make_decl(Kind::Annotation, nullptr, 0));
        // This struct guarantees that of_kind(Kind::Struct) is never empty, which type_expr and
        // method_side rely on when they pick.
        top_.push_back(make_decl(Kind::Struct, nullptr, 0));
        for (unsigned i = 0; i < count; ++i) top_.push_back(make_decl(random_.pick(kinds), nullptr, 0));
    }

    // ---- references ----

    // The path that names `target` from a use inside `site`: relative to their
    // innermost common scope, every generic component bound or left unbound.
    // Sets uses_param when a binding names a parameter in scope.
    std::string path_to(const Decl* target, const Decl* site, const std::vector<std::string>& extra_params,
                        int depth, bool& uses_param) {
        // The target is never taken as the common scope, even when it encloses the site. A struct
        // referring to its enclosing struct A therefore writes "A".
        std::vector<const Decl*> chain;
        for (const Decl* d = target; d; d = d->parent) {
            // Target A.B.C used inside A.D: C and B are pushed, A encloses the site, and the path
            // is "B.C".
            if (d != target && is_ancestor_or_self(d, site)) {
                // The scopes from here up are inherited from the site.
                for (const Decl* up = d; up; up = up->parent) uses_param |= !up->params.empty();
                // The components above this point are named implicitly, so uses_param reports
                // whether any of them declares parameters that the site supplies.
                break;
            }
            chain.push_back(d);
        }
        std::string path;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!path.empty()) path += '.';
            path += (*it)->name;
            // Bindings nest at most a few levels: deeper ones pass the nesting
            // limit of the request reader (a known limit).
            if (!(*it)->params.empty() && depth < 4 && random_.chance(75)) {
                path += '(';
                for (size_t i = 0; i < (*it)->params.size(); ++i) {
                    if (i) path += ", ";
                    Type arg = type_expr(site, extra_params, depth + 1, true);
                    uses_param |= arg.uses_param;
                    path += arg.text;
                }
                path += ')';
            }
        }
        return path;
    }

    // Scans all_ in creation order. The result includes declarations that lie inside omitted
    // items.
    std::vector<const Decl*> of_kind(Kind kind) const {
        std::vector<const Decl*> out;
        for (const Decl* d : all_)
            if (d->kind == kind) out.push_back(d);
        return out;
    }

    // One draw selects among eleven primitives. The default branch covers the last value and gives
    // Float64.
    Type primitive() {
        switch (random_.below(11)) {
            case 0: return {Type::Void, "Void"};
            case 1: return {Type::Bool, "Bool"};
            case 2: return {Type::Int, "Int8", 8};
            case 3: return {Type::Int, "Int16", 16};
            case 4: return {Type::Int, "Int32", 32};
            case 5: return {Type::Int, "Int64", 64};
            case 6: return {Type::UInt, "UInt8", 8};
            case 7: return {Type::UInt, "UInt16", 16};
            case 8: return {Type::UInt, "UInt32", 32};
            case 9: return {Type::Float32, "Float32"};
            default: return {Type::Float64, "Float64"};
        }
    }

    // A type usable inside `site` (parameters in scope, plus a method's own).
    Type type_expr(const Decl* site, const std::vector<std::string>& extra_params, int depth, bool pointer_only) {
        std::vector<std::string> params = params_in_scope(site);
        params.insert(params.end(), extra_params.begin(), extra_params.end());
        for (;;) {
            // Struct holds two of the ten choices, 5 and 6.
            unsigned choice = random_.below(depth > 2 ? 6 : 10);
            switch (choice) {
                case 0:
                    if (pointer_only) continue;
                    return primitive();
                case 1: return {Type::Text, "Text"};
                case 2: return {Type::Data, "Data"};
                case 3:
                    // A bare parameter is possible only when the site or a method has one in
                    // scope.
                    if (params.empty()) continue;
                    return Type(Type::Param, random_.pick(params), 0, nullptr, true);
                case 4: {
                    if (pointer_only) continue;
                    auto enums = of_kind(Kind::Enum);
                    if (enums.empty()) continue;
                    const Decl* e = random_.pick(enums);
                    bool uses = false;
                    std::string path = path_to(e, site, extra_params, depth, uses);
                    return Type(Type::Enum, path, 0, e, uses);
                }
                case 5:
                case 6: {
                    auto structs = of_kind(Kind::Struct);
                    // Never empty, because build_skeleton always adds a struct.
                    const Decl* s = random_.pick(structs);
                    bool uses = false;
                    std::string path = path_to(s, site, extra_params, depth, uses);
                    return Type(Type::Struct, path, 0, s, uses);
                }
                case 7: {
                    auto interfaces = of_kind(Kind::Interface);
                    if (interfaces.empty()) continue;
                    const Decl* i = random_.pick(interfaces);
                    bool uses = false;
                    std::string path = path_to(i, site, extra_params, depth, uses);
                    return Type(Type::Interface, path, 0, i, uses);
                }
                case 8: {
                    // The element is drawn one level deeper. If it is a parameter or AnyPointer,
                    // the whole choice is drawn again.
                    Type element = type_expr(site, extra_params, depth + 1, false);
                    // List(T) and List(AnyPointer) are not supported.
                    if (element.tag == Type::Param || element.tag == Type::AnyPointer) continue;
                    // The list inherits uses_param from its element, so a List(T) nested deeper
                    // still suppresses values.
                    Type list{Type::List, "List(" + element.text + ")"};
                    list.uses_param = element.uses_param;
                    list.element = std::make_shared<Type>(std::move(element));
                    return list;
                }
                default:
                    // Reached only for choices 8 and 9. Choice 8 ends in the list case before this
                    // point, so only 9 lands here, giving AnyPointer half of the time and another
                    // draw otherwise.
                    if (random_.chance(50)) return {Type::AnyPointer, "AnyPointer"};
                    continue;
            }
        }
    }

    // ---- values ----

    std::string float_value() {
        // A fixed pool of schema literals. It includes signed zero, inf, nan and values at the
        // extremes of Float32.
        static const std::vector<std::string> values = {"0",       "-0.0",     "1.5",          "0.000244140625",
                                                        "262.015625", "1e10",   "-3.25e-7",     "inf",
                                                        "-inf",    "nan",      "0.1",          "123456789.125",
                                                        "3.4028234663852886e38", "1.401298464324817e-45"};
        return random_.pick(values);
    }

    // Signed types take their minimum with 40% chance, and Int8 splits that between -128 and -1.
    // Unsigned types take their maximum with 30% chance. Every other draw uses the small pool,
    // whose largest value 127 still fits Int8.
    std::string int_value(const Type& type) {
        static const std::vector<std::string> small = {"0", "1", "7", "42", "100", "127"};
        if (type.tag == Type::Int && random_.chance(40)) {
            switch (type.bits) {
                case 8: return random_.chance(50) ? "-128" : "-1";
                case 16: return "-32768";
                case 32: return "-2147483648";
                default: return "-9223372036854775808";
            }
        }
        if (type.tag == Type::UInt && random_.chance(30)) {
            switch (type.bits) {
                case 8: return "255";
                case 16: return "65535";
                case 32: return "4294967295";
                default: return "18446744073709551615";
            }
        }
        return random_.pick(small);
    }

    // Schema text literals with escaped quotes, backslashes, control characters, an escaped NUL,
    // and raw bytes above 0x7f.
    std::string text_value() {
        static const std::vector<std::string> values = {"\"\"", "\"plain\"", "\"quote \\\" and \\\\ slash\"",
                                                        "\"line\\nbreak\\ttab\"", "\"\\x00nul\"",
                                                        "\"uni \xc3\xa9 \xe2\x80\xae\""};
        return random_.pick(values);
    }

    // A value of a type that names no parameter; "" when none can be written.
    std::string value_of(const Type& type, int depth) {
        if (type.uses_param) return "";
        switch (type.tag) {
            case Type::Void: return "void";
            case Type::Bool: return random_.chance(50) ? "true" : "false";
            case Type::Int:
            case Type::UInt: return int_value(type);
            case Type::Float32:
            case Type::Float64: return float_value();
            case Type::Text: return text_value();
            case Type::Data: return random_.chance(50) ? "0x\"ab\"" : "0x\"00 ff 7f 80\"";
            // Writes an enumerant by its schema name.
            case Type::Enum: return type.decl->enumerants.empty() ? "" : random_.pick(type.decl->enumerants);
            case Type::Struct:
                // A default reads the struct's own defaults: only structs
                // drawn later may appear, so no chain of defaults is a cycle.
                if (type.decl->index <= value_floor_) return "";
                if (type.decl->has_key && random_.chance(70)) return "(key = " + std::to_string(random_.below(9)) + ")";
                return "()";
            case Type::List: {
                // Lists nested deeper than depth 2 are written empty.
                if (depth > 2) return "[]";
                std::string out = "[";
                // A count of 0 gives "[]" before any element is tried, even for element types that
                // cannot be written.
                unsigned count = random_.below(3);
                for (unsigned i = 0; i < count; ++i) {
                    std::string v = value_of(*type.element, depth + 1);
                    // One element that cannot be written, such as an interface or an excluded
                    // struct, makes the whole list unwritable.
                    if (v.empty()) return "";
                    if (i) out += ", ";
                    out += v;
                }
                return out + "]";
            }
            // Interface, AnyPointer and Param types have no written value.
            default: return "";
        }
    }

    // ---- annotations ----

    std::string annotation_value(const std::string& type) {
        // Each annotation type maps to one parenthesised literal, and Void takes none. The last
        // line covers List(Text), the only type left over.
        if (type == "Void") return "";
        if (type == "Bool") return "(true)";
        if (type == "Int8") return "(-5)";
        if (type == "UInt64") return "(18446744073709551615)";
        if (type == "Float32" || type == "Float64") return "(" + float_value() + ")";
        if (type == "Text") return "(" + text_value() + ")";
        if (type == "Data") return "(0x\"01\")";
        if (type == "List(Int16)") return "([1, -2])";
        return "([\"a\", \"b\"])";
    }

    // " $name(value)" for an annotation that applies everywhere, or a rust.name.
    std::string annotation_use(const Decl* site) {
        std::vector<const Decl*> annotations;
        for (const Decl* d : all_) {
            // Annotations annotate each other only along the order of
            // creation, never in a cycle.
            if (site && site->kind == Kind::Annotation && d->index >= site->index) continue;
            bool generic_scope = false;
            for (const Decl* p = d->parent; p; p = p->parent) generic_scope |= !p->params.empty();
            if (d->kind == Kind::Annotation && !generic_scope) annotations.push_back(d);
        }
        // An empty string leaves the declaration unannotated.
        if (annotations.empty()) return "";
        const Decl* a = random_.pick(annotations);
        bool unused = false;
        // Candidates have no generic components, so path_to makes no draws here and names the
        // annotation from file scope.
        std::string path = path_to(a, nullptr, {}, 0, unused);
        return " $" + path + annotation_value(a->annotation_type);
    }

    // Two independent chances give 0, 1 or 2 annotations.
    std::string annotations(const Decl* site) {
        std::string out;
        if (random_.chance(35)) out += annotation_use(site);
        if (random_.chance(10)) out += annotation_use(site);
        return out;
    }

    // With 8% chance, builds a unique Rust name: a pool word, 0 to 99, "n", then the counter.
    // "fooBar" with 42 and counter 3 gives "fooBar42n3".
    std::string rust_name(bool upper) {
        if (!random_.chance(8)) return "";
        // Unique: two declarations renamed alike collide, a known limit.
        static const std::vector<std::string> names = {"renamed", "otherName", "Renamed", "x9", "fooBar"};
        std::string name = random_.pick(names) + std::to_string(random_.below(100)) + "n" +
                           std::to_string(++renamed_);
        // Clearing 0x20 capitalises an ASCII lower-case first letter, turning "fooBar42n3" into
        // "FooBar42n3". "Renamed" is left as it is.
        if (upper) name[0] = static_cast<char>(name[0] & ~0x20);
        return " $Rust.name(\"" + name + "\")";
    }


    // ---- round trip ----

    static bool is_data(const Type& type) {
        switch (type.tag) {
            case Type::Void:
            case Type::Bool:
            case Type::Int:
            case Type::UInt:
            case Type::Float32:
            case Type::Float64: return true;
            case Type::Enum: return !type.decl->enumerants.empty();
            default: return false;
        }
    }

    // The default is left empty here. print_slot sets it afterwards.
    static Member slot_member(const std::string& name, const std::string& rust_name, const Type& type) {
        return Member{Member::Slot, name, rust_name, std::make_shared<Type>(type), {}, false};
    }

    // The name a rust.name annotation among `annotations` gives, else `name`.
    static std::string renamed(const std::string& annotations, const std::string& name) {
        static const std::string mark = "$Rust.name(\"";
        size_t at = annotations.find(mark);
        if (at == std::string::npos) return name;
        size_t start = at + mark.size();
        return annotations.substr(start, annotations.find('"', start) - start);
    }

    // Adds an underscore before every upper-case letter except a leading one, with no special
    // handling of runs: "HttpServer" becomes "http_server", and "xMLHttp" becomes "x_m_l_http".
    static std::string snake(const std::string& name) {
        std::string out;
        for (size_t i = 0; i < name.size(); ++i) {
            char c = name[i];
            if (i > 0 && c >= 'A' && c <= 'Z') out += '_';
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return out;
    }

    // Words that module() escapes with a trailing underscore.
    static bool keyword(const std::string& word) {
        static const std::set<std::string> words = {
            "abstract", "alignof", "as",     "be",      "become",   "box",    "break",   "const",
            "continue", "crate",   "do",     "else",    "enum",     "extern", "false",   "final",
            "fn",       "for",     "if",     "impl",    "in",       "let",    "loop",    "macro",
            "match",    "mod",     "move",   "mut",     "offsetof", "once",   "override", "priv",
            "proc",     "pub",     "pure",   "ref",     "return",   "self",   "sizeof",  "static",
            "struct",   "super",   "trait",  "true",    "type",     "typeof", "unsafe",  "unsized",
            "use",      "virtual", "where",  "while",   "yield",
            // and the strict keywords of 2018 and later (gen from 2024)
            "async",    "await",   "dyn",    "gen",     "try"};
        return words.contains(word);
    }

    // For example "Type" becomes "type_", and "FooBar" becomes "foo_bar".
    static std::string module(const std::string& name) {
        std::string out = snake(name);
        return keyword(out) ? out + "_" : out;
    }

    // Only the first letter changes: "fooBar" becomes "FooBar". It forms enum variants and Which
    // variants.
    static std::string capitalised(std::string name) {
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        return name;
    }

    // Returns the rust.name drawn for a struct, enum or interface, and the schema name otherwise.
    std::string rust_decl_name(const Decl* decl) const {
        auto it = decl_rust_names_.find(decl);
        return it == decl_rust_names_.end() ? decl->name : it->second;
    }

    // crate::s«seed»_capnp::a::b: the module path of the scope a declaration is in.
    std::string scope_path(const Decl* decl) const {
        std::vector<const Decl*> chain;
        for (const Decl* d = decl->parent; d; d = d->parent) chain.push_back(d);
        std::string path = "crate::s" + std::to_string(seed_) + "_capnp";
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += "::" + module(rust_decl_name(*it));
        return path;
    }

    // Outer.Inner: the name `capnp convert` finds a struct by.
    static std::string schema_path(const Decl* decl) {
        std::string path = decl->name;
        for (const Decl* d = decl->parent; d; d = d->parent) path = d->name + "." + path;
        return path;
    }

    // A value of a data type: its Rust expression and its capnp text.
    struct Value {
        std::string rust;
        std::string text;
        bool is_float = false;
        bool is_enum = false;
        bool is_void = false;
    };

    // Draws only from values_, so round trips never change the schema.
    Value draw_value(const Type& type) {
        char buffer[64];
        switch (type.tag) {
            case Type::Void: return {"()", "void", false, false, true};
            case Type::Bool: {
                bool v = values_.chance(50);
                return {v ? "true" : "false", v ? "true" : "false"};
            }
            case Type::Int:
            case Type::UInt: {
                // Starts from 64 random bits. Four of the six cases replace them with an edge
                // pattern before masking.
                uint64_t bits = values_.next();
                switch (values_.below(6)) {
                    case 0: bits = 0; break;
                    case 1: bits = ~0ULL; break;  // -1, or the largest unsigned
                    case 2: bits = 1ULL << (type.bits - 1); break;  // the smallest signed, or the top bit
                    case 3: bits = (1ULL << (type.bits - 1)) - 1; break;  // the largest signed
                    default: break;
                }
                // Keeps only the type's width. For UInt16, case 1 gives 0xffff, which is 65535.
                if (type.bits < 64) bits &= (1ULL << type.bits) - 1;
                std::string number;
                if (type.tag == Type::UInt) {
                    number = std::to_string(bits);
                    std::string suffix = "u" + std::to_string(type.bits);
                    return {number + suffix, number};
                }
                // Shifts the width's top bit up to bit 63, then shifts back arithmetically to
                // sign-extend. For Int8, 0xff gives -1 and 0x80 gives -128.
                int64_t value = type.bits == 64 ? static_cast<int64_t>(bits)
                                                : (static_cast<int64_t>(bits << (64 - type.bits)) >> (64 - type.bits));
                number = std::to_string(value);
                std::string suffix = "i" + std::to_string(type.bits);
                // i64::MIN has no literal of its own.
                if (value == INT64_MIN) return {"i64::MIN", number};
                // The parentheses keep a negative suffixed literal such as -128i8 together as one
                // expression. Unsigned values are written as, for example, 255u8.
                return {"(" + number + suffix + ")", number};
            }
            case Type::Float32: {
                static const uint32_t special[] = {0x00000000, 0x80000000, 0x7f800000, 0xff800000, 0x7fc00000,
                                                   0x00000001, 0x7f7fffff, 0x3f800000, 0xc0490fdb};
                // Half of the draws come from a fixed table, the rest are random bit patterns.
                uint32_t bits = values_.chance(50) ? special[values_.below(9)] : static_cast<uint32_t>(values_.next());
                float f;
                std::memcpy(&f, &bits, 4);
                // Every NaN is replaced by one fixed pattern, so the Rust bits and the text "nan"
                // describe the same value.
                if (std::isnan(f)) bits = 0x7fc00000, f = std::nanf("");
                // The # flag adds 0x only to non-zero values, so zero prints as f32::from_bits(0).
                std::snprintf(buffer, sizeof buffer, "f32::from_bits(%#x)", bits);
                // 9 significant digits recover any float exactly, and 17 do the same for double.
                return {buffer, float_text(f, 9), true};
            }
            case Type::Float64: {
                static const uint64_t special[] = {0x0ULL, 0x8000000000000000ULL, 0x7ff0000000000000ULL,
                                                   0xfff0000000000000ULL, 0x7ff8000000000000ULL, 0x1ULL,
                                                   0x7fefffffffffffffULL, 0x3ff0000000000000ULL,
                                                   0xbfb999999999999aULL};
                uint64_t bits = values_.chance(50) ? special[values_.below(9)] : values_.next();
                double f;
                std::memcpy(&f, &bits, 8);
                if (std::isnan(f)) bits = 0x7ff8000000000000ULL, f = std::nan("");
                std::snprintf(buffer, sizeof buffer, "f64::from_bits(%#llx)", static_cast<unsigned long long>(bits));
                return {buffer, float_text(f, 17), true};
            }
            // The Rust side names the variant through the enum's module path. The text side uses
            // the schema enumerant name.
            case Type::Enum: {
                unsigned index = values_.below(static_cast<unsigned>(type.decl->enumerants.size()));
                const std::string& name = type.decl->enumerants[index];
                return {scope_path(type.decl) + "::" + rust_decl_name(type.decl) + "::" + capitalised(name), name,
                        false, true};
            }
            // Never reached for recorded members, because print_slot and the key field record only
            // data types.
            default: return {"", ""};
        }
    }

    // A value other than the field's default, where the type has another: a
    // reader at the wrong offset, or with the wrong default mask, then reads
    // something else than the value written (the bits there are zero).
    Value draw_slot_value(const Member& slot) {
        const Type& type = *slot.type;
        std::string schema_default = slot.default_text;
        if (schema_default.empty()) {
            schema_default = type.tag == Type::Bool ? "false"
                             : type.tag == Type::Enum ? type.decl->enumerants.front()
                                                      : "0";
        }
        Value v = draw_value(type);
        for (int attempt = 0; attempt < 8 && is_default(v, type, schema_default); ++attempt) v = draw_value(type);
        return v;
    }

    // Floats are compared as numbers parsed from their text, with the sign bit included, so -0.0
    // differs from 0.0 and any two NaNs match. Float32 compares after rounding, so a schema "0.1"
    // matches a drawn float 0.1. All other types compare their text exactly.
    static bool is_default(const Value& v, const Type& type, const std::string& schema_default) {
        if (type.tag == Type::Float32 || type.tag == Type::Float64) {
            double a = std::strtod(v.text.c_str(), nullptr), b = std::strtod(schema_default.c_str(), nullptr);
            if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
            if (type.tag == Type::Float32) return static_cast<float>(a) == static_cast<float>(b) && std::signbit(a) == std::signbit(b);
            return a == b && std::signbit(a) == std::signbit(b);
        }
        return v.text == schema_default;
    }

    // NaN, infinities and signed zero get fixed spellings. Other values use %g, so 1.5 stays
    // "1.5".
    static std::string float_text(double f, int digits) {
        if (std::isnan(f)) return "nan";
        if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
        if (f == 0) return std::signbit(f) ? "-0.0" : "0.0";
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, f);
        return buffer;
    }

    // Writes the statements that fill `members` through the builder
    // expression `b`, the checks through the reader `r`, and the text.
    void emit_members(const std::vector<Member>& members, const std::string& b, const std::string& r,
                      const std::string& module_path, std::string indent, std::ostream& write, std::ostream& read,
                      std::vector<std::string>& text) {
        // Write statements, checks and text are produced together, one value draw per member, so
        // each check matches what was set. Groups and unions recurse with their own module paths.
        for (const Member& member : members) {
            std::string accessor = snake(member.rust_name);
            switch (member.tag) {
                case Member::Slot: {
                    Value v = draw_slot_value(member);
                    // The setter name comes from the Rust name in snake case, so a renamed field
                    // uses its new name.
                    write << indent << b << ".set_" << accessor << "(" << v.rust << ");\n";
                    if (v.is_float) {
                        read << indent << "check_bits!(" << r << ".get_" << accessor << "(), " << v.rust << ");\n";
                    } else if (v.is_enum) {
                        read << indent << "check!(" << r << ".get_" << accessor << "()?, " << v.rust << ");\n";
                    } else if (!v.is_void) {
                        read << indent << "check!(" << r << ".get_" << accessor << "(), " << v.rust << ");\n";
                    }
                    // The text uses the schema name, which is what capnp's text format expects.
                    text.push_back(member.name + " = " + v.text);
                    break;
                }
                // The group's own module is named after its Rust name and nested in the enclosing
                // one.
                case Member::Group: {
                    std::string inner = module_path + "::" + module(member.rust_name);
                    // reborrow() keeps the outer builder usable after the block, where it is used
                    // again for later members.
                    write << indent << "{\n" << indent << "    let mut g = " << b << ".reborrow().get_" << accessor
                          << "();\n";
                    read << indent << "{\n" << indent << "    let g = " << r << ".get_" << accessor << "();\n";
                    std::vector<std::string> fields;
                    // The inner fields are collected separately and then written as one
                    // parenthesised value.
                    emit_members(member.members, "g", "g", inner, indent + "    ", write, read, fields);
                    write << indent << "}\n";
                    read << indent << "}\n";
                    text.push_back(member.name + " = (" + join(fields) + ")");
                    break;
                }
                case Member::Union: {
                    // A union with no recorded data members writes, checks and records nothing.
                    if (member.members.empty()) break;
                    // The set member is drawn from values_, so the schema stays the same.
                    const Member& chosen = member.members[values_.below(static_cast<unsigned>(member.members.size()))];
                    // A named union has its own module. An unnamed union's Which lives in the
                    // enclosing module.
                    std::string scope = member.named ? module_path + "::" + module(member.rust_name) : module_path;
                    std::string ub = b, ur = r;
                    std::string body_indent = indent;
                    if (member.named) {
                        write << indent << "{\n" << indent << "    let mut u = " << b << ".reborrow().get_" << accessor
                              << "();\n";
                        read << indent << "{\n" << indent << "    let u = " << r << ".get_" << accessor << "();\n";
                        ub = ur = "u";
                        body_indent += "    ";
                    }
                    std::string variant = scope + "::Which::" + capitalised(chosen.rust_name);
                    std::string chosen_accessor = snake(chosen.rust_name);
                    std::vector<std::string> fields;
                    if (chosen.tag == Member::Slot) {
                        Value v = draw_slot_value(chosen);
                        write << body_indent << ub << ".set_" << chosen_accessor << "(" << v.rust << ");\n";
                        // The match binds the chosen variant. The wildcard arm turns any other
                        // variant into a Fail.
                        read << body_indent << "match " << ur << ".which()? {\n";
                        if (v.is_float) {
                            read << body_indent << "    " << variant << "(v) => check_bits!(v, " << v.rust << "),\n";
                        } else if (v.is_enum) {
                            read << body_indent << "    " << variant << "(v) => check!(v?, " << v.rust << "),\n";
                        } else if (v.is_void) {
                            read << body_indent << "    " << variant << "(_) => {}\n";
                        } else {
                            read << body_indent << "    " << variant << "(v) => check!(v, " << v.rust << "),\n";
                        }
                        read << body_indent << "    #[allow(unreachable_patterns)]\n"
                             << body_indent << "    _ => return Err(Fail(\"another union member is set\".into())),\n"
                             << body_indent << "}\n";
                        fields.push_back(chosen.name + " = " + v.text);
                    } else {
                        // init_ is used here rather than get_, because selecting a group inside a
                        // union has to set the union's discriminant.
                        std::string inner = scope + "::" + module(chosen.rust_name);
                        write << body_indent << "{\n"
                              << body_indent << "    #[allow(unused_mut, unused_variables)]\n"
                              << body_indent << "    let mut g = " << ub << ".reborrow().init_" << chosen_accessor
                              << "();\n";
                        read << body_indent << "match " << ur << ".which()? {\n"
                             << body_indent << "    #[allow(unused_variables)]\n"
                             << body_indent << "    " << variant << "(g) => {\n";
                        std::vector<std::string> group_fields;
                        emit_members(chosen.members, "g", "g", inner, body_indent + "        ", write, read,
                                     group_fields);
                        write << body_indent << "}\n";
                        read << body_indent << "    }\n"
                             << body_indent << "    #[allow(unreachable_patterns)]\n"
                             << body_indent << "    _ => return Err(Fail(\"another union member is set\".into())),\n"
                             << body_indent << "}\n";
                        fields.push_back(chosen.name + " = (" + join(group_fields) + ")");
                    }
                    if (member.named) {
                        write << indent << "}\n";
                        read << indent << "}\n";
                        text.push_back(member.name + " = (" + join(fields) + ")");
                    } else {
                        // An unnamed union's fields go straight into the enclosing list. A named
                        // one is wrapped as "name = (...)".
                        text.insert(text.end(), fields.begin(), fields.end());
                    }
                    break;
                }
            }
        }
    }

    // Joins with ", ", so ["a = 1", "b = 2"] gives "a = 1, b = 2".
    static std::string join(const std::vector<std::string>& parts) {
        std::string out;
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
        return out;
    }

    // ---- printing ----

    bool begin_item(std::ostream& out, const std::string& indent) {
        int n = item_++;
        if (omit_.contains(n)) return false;
        out << indent << "#[" << n << "]\n";
        return true;
    }

    // Gives "(T, U)" for a generic declaration and "" otherwise.
    std::string param_list(const Decl& decl) {
        if (decl.params.empty()) return "";
        std::string out = "(";
        for (size_t i = 0; i < decl.params.size(); ++i) out += (i ? ", " : "") + decl.params[i];
        return out + ")";
    }

    void print_decl(std::ostream& out, Decl& decl, const std::string& indent) {
        // An omitted item is still drawn, into a sink, so that the items
        // after it keep their numbers and their contents.
        std::ostringstream sink;
        // An omitted declaration's own marker is not written. Its children's markers go into the
        // sink along with their text.
        std::ostream& target = begin_item(out, indent) ? out : sink;
        bool kept = &target == &out;
        if (!kept) ++sinking_;
        std::string inner = indent + "  ";
        switch (decl.kind) {
            case Kind::Struct: {
                // The rust.name is drawn before the annotations, and renamed() reads the result
                // back to map the declaration's Rust name.
                std::string rename = rust_name(true);
                decl_rust_names_[&decl] = renamed(rename, decl.name);
                target << indent << "struct " << decl.name << param_list(decl) << rename << annotations(&decl)
                       << " {\n";
                int ordinal = 0;
                // The floor is saved and restored around the body only. Nested declarations
                // printed after it see the outer floor again.
                int floor = value_floor_;
                value_floor_ = decl.index;
                StructModel model{&decl, {}};
                // Members recorded by the body go into this struct's model. The previous target is
                // restored for the enclosing struct.
                auto* outer_members = members_;
                members_ = &model.members;
                print_struct_body(target, decl, &decl, inner, ordinal, 0, true);
                members_ = outer_members;
                // Structs inside an omitted declaration are still drawn but never become
                // round-trip cases.
                if (sinking_ == 0) structs_.push_back(std::move(model));
                value_floor_ = floor;
                // Nested declarations follow the fields inside the struct's braces.
                for (auto& nested : decl.nested) print_decl(target, *nested, inner);
                target << indent << "}\n";
                break;
            }
            case Kind::Enum: {
                std::string rename = rust_name(true);
                decl_rust_names_[&decl] = renamed(rename, decl.name);
                target << indent << "enum " << decl.name << rename << annotations(&decl) << " {\n";
                for (size_t i = 0; i < decl.enumerants.size(); ++i) {
                    // Each enumerant takes its ordinal from its position and may carry annotations
                    // drawn with the enum as site.
                    target << inner << decl.enumerants[i] << " @" << i << annotations(&decl) << ";\n";
                }
                target << indent << "}\n";
                break;
            }
            case Kind::Interface: {
                // The superclass paths draw their bindings before the rust.name and annotations
                // do.
                target << indent << "interface " << decl.name << param_list(decl);
                if (!decl.supers.empty()) {
                    target << " extends(";
                    for (size_t i = 0; i < decl.supers.size(); ++i) {
                        target << (i ? ", " : "") << super_path(decl.supers[i], &decl);
                    }
                    target << ")";
                }
                std::string rename = rust_name(true);
                decl_rust_names_[&decl] = renamed(rename, decl.name);
                target << rename << annotations(&decl) << " {\n";
                // Methods come before nested declarations, matching the fixed draw order.
                print_methods(target, decl, inner);
                for (auto& nested : decl.nested) print_decl(target, *nested, inner);
                target << indent << "}\n";
                break;
            }
            case Kind::Const: {
                // If no value can be written, for example a struct at or below the floor, the
                // constant falls back to Int32 = 5.
                Type type = const_type(&decl);
                std::string value = value_of(type, 0);
                if (value.empty()) {
                    type = Type{Type::Int, "Int32", 32};
                    value = "5";
                }
                target << indent << "const " << decl.name << " :" << type.text << " = " << value << rust_name(false)
                       << annotations(&decl) << ";\n";
                break;
            }
            case Kind::Annotation: {
                // "(*)" lets the annotation apply to every target.
                target << indent << "annotation " << decl.name << " (*) :" << decl.annotation_type
                       << rust_name(false) << annotations(&decl) << ";\n";
                break;
            }
        }
        // Unwinds the counter this declaration raised, once its children have been printed.
        if (!kept) --sinking_;
    }

    // A superclass is named from the file scope, every generic component bound.
    std::string super_path(const Decl* super, const Decl* site) {
        std::string path;
        std::vector<const Decl*> chain;
        for (const Decl* d = super; d; d = d->parent) chain.push_back(d);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!path.empty()) path += '.';
            path += (*it)->name;
            if (!(*it)->params.empty()) {
                path += '(';
                for (size_t i = 0; i < (*it)->params.size(); ++i) {
                    path += (i ? ", " : "") + type_expr(site, {}, 1, true).text;
                }
                path += ')';
            }
        }
        return path;
    }

    // A constant of a list of interfaces is a known limit (its static is not
    // Sync): drawn again like the types a constant cannot have.
    static bool lists_interfaces(const Type& type) {
        // Unwraps List layers. The result is true only when at least one layer wraps an interface,
        // so a plain interface gives false and List(List(Iface)) gives true.
        const Type* element = &type;
        while (element->tag == Type::List && element->element) element = element->element.get();
        return element != &type && element->tag == Type::Interface;
    }

    // Draws in the parent's scope, so a constant never names its own scope's parameters. Each
    // rejected attempt still consumes draws. After six failures the constant falls back to Int32.
    Type const_type(const Decl* site) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            Type type = type_expr(site->parent, {}, 1, false);
            if (!type.uses_param && type.tag != Type::Interface && type.tag != Type::AnyPointer &&
                type.tag != Type::Param && !lists_interfaces(type))
                return type;
        }
        return {Type::Int, "Int32", 32};
    }

    // Field and method names share used_names_ with declarations, so they are unique across the
    // whole schema, ignoring case.
    std::string field_name() { return fresh(LOWER_NAMES, false); }

    // One field: a slot with an optional default. An omitted field leaves a
    // void placeholder that keeps the ordinals dense.
    void print_slot(std::ostream& out, const Decl* scope, const std::string& indent, int& ordinal) {
        bool keep = begin_item(out, indent);
        std::string name = field_name();
        Type type = type_expr(scope, {}, 0, false);
        std::string value;
        // A default is tried in 40% of slots, and value_of may still give none.
        if (random_.chance(40)) value = value_of(type, 0);
        std::string extra = rust_name(false) + annotations(scope);
        if (!keep) {
            out << indent << "omitted" << ordinal << " @" << ordinal << " :Void;\n";
            ++ordinal;
            return;
        }
        out << indent << name << " @" << ordinal++ << " :" << type.text;
        // A Void slot never gets a default written.
        if (!value.empty() && type.tag != Type::Void) out << " = " << value;
        out << extra << ";\n";
        // Only data types are recorded for the round trip. default_text stays "" when no default
        // was written.
        if (is_data(type)) {
            members_->push_back(slot_member(name, renamed(extra, name), type));
            members_->back().default_text = value;
        }
    }

    // The key always takes ordinal 0, since only the top-level body has it and the ordinal starts
    // at 0 there. A top body gets 0 to 4 more items and a nested body 1 to 3. Below depth 3, draws
    // 0 to 5 are slots, 6 and 7 groups, and 8 and 9 unions.
    void print_struct_body(std::ostream& out, const Decl& decl, const Decl* scope, const std::string& indent,
                           int& ordinal, int depth, bool top) {
        if (top && decl.has_key) {
            // Not numbered: struct values name it.
            out << indent << "key @" << ordinal++ << " :UInt16;\n";
            members_->push_back(slot_member("key", "key", Type{Type::UInt, "UInt16", 16}));
        }
        unsigned count = random_.below(top ? 5 : 3) + (top ? 0 : 1);
        bool union_done = false;
        for (unsigned i = 0; i < count; ++i) {
            unsigned what = random_.below(10);
            if (what < 6 || depth > 3) {
                print_slot(out, scope, indent, ordinal);
            } else if (what < 8) {
                print_group(out, decl, scope, indent, ordinal, depth, false);
            } else if (!union_done && !in_union_member_) {
                union_done = true;
                // At most one union per body comes from here, and it is named or unnamed with
                // equal chance. Later union draws go through print_group as named unions, so a
                // body never holds two unnamed unions.
                print_union(out, decl, scope, indent, ordinal, depth, random_.chance(50));
            } else {
                print_group(out, decl, scope, indent, ordinal, depth, !in_union_member_);
            }
        }
    }

    // With named_union set, the call becomes a named union. Otherwise a group is drawn, and when
    // it is omitted its members go to dropped_.
    void print_group(std::ostream& out, const Decl& decl, const Decl* scope, const std::string& indent,
                     int& ordinal, int depth, bool named_union) {
        if (named_union) {
            print_union(out, decl, scope, indent, ordinal, depth, true);
            return;
        }
        bool keep = begin_item(out, indent);
        std::ostringstream sink;
        std::ostream& target = keep ? out : sink;
        std::string name = field_name();
        std::string rename = rust_name(false);
        target << indent << name << " :group" << rename << annotations(scope) << " {\n";
        int before = ordinal;
        Member group{Member::Group, name, renamed(rename, name), nullptr, {}, false};
        auto* outer_members = members_;
        members_ = keep ? &group.members : &dropped_;
        print_struct_body(target, decl, scope, indent + "  ", ordinal, depth + 1, false);
        members_ = outer_members;
        if (keep) members_->push_back(std::move(group));
        target << indent << "}\n";
        if (!keep) {
            // The ordinals consumed inside the omitted group are refilled with Void placeholders.
            // If the group used 4 to 6, then omitted4, omitted5 and omitted6 are written.
            for (int o = before; o < ordinal; ++o) out << indent << "omitted" << o << " @" << o << " :Void;\n";
        }
    }

    // Draws 2 to 5 members. A member that is a group sets in_union_member_, so that no union can
    // appear anywhere inside it.
    void print_union(std::ostream& out, const Decl& decl, const Decl* scope, const std::string& indent,
                     int& ordinal, int depth, bool named) {
        bool keep = begin_item(out, indent);
        std::ostringstream sink;
        std::ostream& target = keep ? out : sink;
        Member onion{Member::Union, "", "", nullptr, {}, named};
        if (named) {
            onion.name = field_name();
            std::string rename = rust_name(false);
            onion.rust_name = renamed(rename, onion.name);
            target << indent << onion.name << " :union" << rename << annotations(scope) << " {\n";
        } else {
            target << indent << "union {\n";  // an unnamed union takes no annotation
        }
        int before = ordinal;
        auto* outer_members = members_;
        members_ = keep ? &onion.members : &dropped_;
        unsigned members = 2 + random_.below(4);
        for (unsigned i = 0; i < members; ++i) {
            unsigned what = random_.below(10);
            // The schema compiler refuses a union directly in a union.
            if (what < 6 || depth > 3) {
                print_slot(target, scope, indent + "  ", ordinal);
            } else {
                // Nor does it take a union anywhere inside a group member.
                bool outer = in_union_member_;
                in_union_member_ = true;
                print_group(target, decl, scope, indent + "  ", ordinal, depth + 1, false);
                in_union_member_ = outer;
            }
        }
        members_ = outer_members;
        if (keep) members_->push_back(std::move(onion));
        target << indent << "}\n";
        if (!keep) {
            for (int o = before; o < ordinal; ++o) out << indent << "omitted" << o << " @" << o << " :Void;\n";
        }
    }

    // Draws 0 to 3 methods, numbered @0 upward within each interface. An omitted method leaves an
    // "() -> ()" placeholder with the same ordinal.
    void print_methods(std::ostream& out, const Decl& decl, const std::string& indent) {
        unsigned count = random_.below(4);
        for (unsigned i = 0; i < count; ++i) {
            bool keep = begin_item(out, indent);
            std::ostringstream sink;
            std::ostream& target = keep ? out : sink;
            std::vector<std::string> own;
            std::string method_params;
            if (random_.chance(20)) {
                // A generic method takes M, and then N unless the 50% draw after M stops the loop.
                for (const auto& p : {"M", "N"}) {
                    own.push_back(p);
                    if (random_.chance(50)) break;
                }
                method_params = " [";
                for (size_t k = 0; k < own.size(); ++k) method_params += (k ? ", " : "") + own[k];
                method_params += "]";
            }
            // The name is drawn here on both paths, kept or omitted, so the stream does not shift.
            target << indent << field_name() << " @" << i << method_params << " ";
            target << method_side(&decl, own, true);
            target << " -> ";
            if (random_.chance(12)) {
                target << "stream";
            } else {
                target << method_side(&decl, own, false);
            }
            target << rust_name(false) << annotations(&decl) << ";\n";
            if (!keep) out << indent << "omitted" << i << " @" << i << " () -> ();\n";
        }
    }

    // The params flag has no effect. With 20% chance, a struct path stands for the whole list.
    // Otherwise 0 to 3 named entries are drawn, and a repeated name skips its type draw.
    std::string method_side(const Decl* site, const std::vector<std::string>& own, bool params) {
        (void)params;
        if (random_.chance(20)) {
            // A named struct type as the whole parameter or result list.
            bool uses = false;
            auto structs = of_kind(Kind::Struct);
            return path_to(random_.pick(structs), site, own, 1, uses);
        }
        std::string out = "(";
        unsigned count = random_.below(4);
        std::set<std::string> names;
        for (unsigned k = 0; k < count; ++k) {
            std::string name = random_.pick(LOWER_NAMES);
            if (!names.insert(name).second) continue;
            Type type = type_expr(site, own, 0, false);
            // The separator is added once more than one name is recorded, so the first entry has
            // none.
            out += (names.size() > 1 ? ", " : "") + name + " :" + type.text;
            if (random_.chance(15)) {
                std::string value = value_of(type, 0);
                if (!value.empty() && type.tag != Type::Void) out += " = " + value;
            }
            out += annotations(site);
        }
        return out + ")";
    }
};

// Writes a cases() list and then one write_i and read_i pair per recorded struct, in structs_
// order. Each struct also gets a tab-separated line in the cases file.
void Generator::write_roundtrip(std::ostream& driver, std::ostream& cases) {
    std::string module = "s" + std::to_string(seed_);
    driver << "// Round trips of seed " << seed_ << ", written by tolvane-random-schema --roundtrip.\n"
           << "#![allow(unused_imports, unused_mut, unused_parens, unused_variables, clippy::all)]\n"
           << "use crate::harness::{check, check_bits, finish, new_message, open, show, Case, Fail, Outcome};\n\n"
           << "pub fn cases() -> Vec<Case> {\n    vec![\n";
    for (size_t i = 0; i < structs_.size(); ++i) {
        const Decl* decl = structs_[i].decl;
        std::string path = scope_path(decl) + "::" + this->module(rust_decl_name(decl));
        std::string generics;
        // One AnyPointer binding per parameter in scope, outer scopes included. A struct with
        // outer T and own U gets two.
        for (size_t p = 0; p < params_in_scope(decl).size(); ++p) generics += ", ::capnp::any_pointer::Owned";
        driver << "        Case { name: \"" << module << "_" << i << "\", write: write_" << i << ", read: read_" << i
               << ", show: show!(" << path << "::Reader<'_" << generics << ">) },\n";
    }
    driver << "    ]\n}\n";
    for (size_t i = 0; i < structs_.size(); ++i) {
        const StructModel& model = structs_[i];
        const Decl* decl = model.decl;
        std::string path = scope_path(decl) + "::" + this->module(rust_decl_name(decl));
        std::string generics;
        for (size_t p = 0; p < params_in_scope(decl).size(); ++p) generics += ", ::capnp::any_pointer::Owned";
        std::ostringstream write, read;
        std::vector<std::string> fields;
        // All value draws for struct i happen here, in struct order, so the Rust checks and the
        // text line come from the same values.
        emit_members(model.members, "b", "r", path, "    ", write, read, fields);
        driver << "\nfn write_" << i << "() -> Outcome<Vec<u8>> {\n"
               << "    let mut message = new_message!();\n"
               << "    let mut b = message.init_root::<" << path << "::Builder<'_" << generics << ">>();\n"
               << write.str() << "    finish!(message)\n}\n";
        driver << "\nfn read_" << i << "(bytes: &[u8]) -> Outcome<()> {\n"
               << "    let message = open!(bytes);\n"
               << "    let r = message.get_root::<" << path << "::Reader<'_" << generics << ">>()?;\n"
               << read.str() << "    Ok(())\n}\n";
        // The case line holds the case name, the dotted schema path, and the message text in
        // parentheses.
        cases << module << "_" << i << "\t" << schema_path(decl) << "\t(" << join(fields) << ")\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tolvane-random-schema SEED [--omit N,N,...]\n";
        return 2;
    }
    uint64_t seed = std::stoull(argv[1]);
    std::set<int> omit;
    std::string roundtrip;
    // Options come in pairs. A trailing option with no value is ignored, so "7 --omit" runs with
    // nothing omitted.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--roundtrip") {
            roundtrip = argv[i + 1];
            continue;
        }
        if (option != "--omit") {
            std::cerr << "unknown argument " << argv[i] << "\n";
            return 2;
        }
        // Splits on commas and skips empty items, so "3,,5" omits items 3 and 5. Repeating --omit
        // adds to the set.
        std::stringstream list(argv[i + 1]);
        for (std::string item; std::getline(list, item, ',');)
            if (!item.empty()) omit.insert(std::stoi(item));
    }
    Generator generator(seed, std::move(omit));
    // run() must come first, because write_roundtrip reads the structs recorded while printing.
    std::cout << generator.run();
    if (!roundtrip.empty()) {
        std::ofstream driver(roundtrip + "_roundtrip.rs");
        std::ofstream cases(roundtrip + ".cases");
        generator.write_roundtrip(driver, cases);
        // The stream states are checked only after all writing, so a failure anywhere in either
        // file is reported once.
        if (!driver || !cases) {
            std::cerr << "cannot write " << roundtrip << "_roundtrip.rs or " << roundtrip << ".cases\n";
            return 1;
        }
    }
    return 0;
}
