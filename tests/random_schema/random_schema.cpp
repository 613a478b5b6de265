// Writes a valid schema file drawn at random from a seed: generic structs and
// interfaces (several parameters, nested generic scopes that use outer
// parameters, brands bound, partly bound and inherited, generic methods),
// unions with groups and interfaces, groups in groups, deep nesting,
// superclasses (diamonds, generic superclasses), streaming methods, constants
// and defaults of every type, annotations on every target, and names that
// need keyword escaping or case conversion.
//
// Usage: tolvane-random-schema SEED [--omit N,N,...]
// The schema goes to standard output. Every declaration and member carries a
// number (written as a comment "#[N]" on its first line); --omit leaves the
// numbered items out (with everything inside them), which is how a failing
// schema is shrunk: the same seed draws the same schema, less the omitted items.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL) {}
    uint64_t next() {
        // splitmix64: the same numbers on every platform.
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<unsigned>(items.size()))];
    }

  private:
    uint64_t state_;
};

enum class Kind { Struct, Enum, Interface, Const, Annotation };

struct Decl {
    Kind kind;
    std::string name;
    std::vector<std::string> params;
    Decl* parent = nullptr;
    std::vector<std::unique_ptr<Decl>> nested;
    std::vector<std::string> enumerants;   // enums
    bool has_key = false;                  // structs: a first field "key @0 :UInt16"
    std::vector<Decl*> supers;             // interfaces
    std::string annotation_type;           // annotations: the value type (no parameter)
    int index = 0;                         // order of creation: supers come earlier
};

// A type as the generator needs it: its text and enough structure to write a value.
struct Type {
    enum Tag { Void, Bool, Int, UInt, Float32, Float64, Text, Data, List, Struct, Enum, Interface, AnyPointer, Param };
    Type(Tag tag_, std::string text_, int bits_ = 0, const Decl* decl_ = nullptr, bool uses_param_ = false)
        : tag(tag_), text(std::move(text_)), bits(bits_), decl(decl_), uses_param(uses_param_) {}
    Tag tag;
    std::string text;
    int bits = 0;
    std::shared_ptr<Type> element;
    const Decl* decl = nullptr;
    bool uses_param = false;  // names a parameter, or inherits one
};

// Names: keywords of the target language, words the generated code uses
// itself, and camel case that snake case must split. Names that hit a known
// limit of the generated code (README) are left out: "Self" from a
// capitalised "self", the edition-2018 keywords async, await, dyn and try as
// module names, declarations and union members named like the generated
// Reader, Builder, Owned, Pipeline, Client, Server or Which, and names that
// differ only in case.
const std::vector<std::string> LOWER_NAMES = {
    "type",  "match", "super", "crate", "fn",     "mod",    "ref",    "move",     "box",    "where",
    "impl",  "trait", "loop",  "yield", "unsafe", "macro", "result", "value", "fooBar", "httpServer", "a1B2", "xMLHttp", "getX",
    "setUp", "initAll", "hasIt", "len", "isEmpty", "totalSize", "abc", "x", "y", "z", "kind", "data", "text",
    "list", "string", "static", "extern", "use", "pub", "let", "abstract", "final", "override", "virtual",
    "typeof", "unsized", "priv", "become", "do"};
const std::vector<std::string> UPPER_NAMES = {
    "Type", "Match", "Super", "Crate", "Fn", "Mod", "Box", "Loop", "Union", "Result", "Option", "Vec",
    "String", "Some", "None", "Ok", "Err", "HttpServer", "XMLParser", "A1B2", "Thing", "Item", "Node",
    "Entry", "Holder", "Getter", "Frame", "Pair", "Outer", "Inner", "Deep", "Kind", "Mode", "Color",
    "Base", "Left", "Right", "Diamond", "Store", "Watcher", "Reply", "Request", "Params", "Results"};
const std::vector<std::string> PARAM_NAMES = {"T", "U", "V", "W", "K", "Key", "Value", "Elem", "Q", "R", "S", "X"};

class Generator {
  public:
    Generator(uint64_t seed, std::set<int> omit) : random_(seed), seed_(seed), omit_(std::move(omit)) {}

    std::string run() {
        build_skeleton();
        std::ostringstream out;
        out << "# Random schema, seed " << seed_ << ".\n";
        out << "@0x" << std::hex << (0x8000000000000000ULL | (seed_ * 0x2545f4914f6cdd1dULL >> 1)) << std::dec
            << ";\n";
        out << "using Rust = import \"/rust.capnp\";\n";
        for (int i = 0; i < 2; ++i) {
            if (random_.chance(40)) out << annotation_use(nullptr) << ";\n";
        }
        for (auto& decl : top_) print_decl(out, *decl, "");
        return out.str();
    }

  private:
    Random random_;
    uint64_t seed_;
    std::set<int> omit_;
    int item_ = 0;  // numbers the printed items for --omit
    std::vector<std::unique_ptr<Decl>> top_;
    std::vector<Decl*> all_;
    std::set<std::string> used_names_;
    int created_ = 0;
    int value_floor_ = -1;
    bool in_union_member_ = false;
    int renamed_ = 0;  // struct values must be of structs created after this index

    // ---- skeleton: every declaration and its place, before any body ----

    std::string fresh(const std::vector<std::string>& pool, bool upper) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::string name = random_.pick(pool);
            std::string key;
            for (char c : name) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (used_names_.insert(key).second) return name;
        }
        std::string name = (upper ? "Gen" : "gen") + std::to_string(used_names_.size());
        used_names_.insert(name);
        return name;
    }

    std::vector<std::string> params_in_scope(const Decl* decl) const {
        std::vector<std::string> params;
        std::vector<const Decl*> chain;
        for (const Decl* d = decl; d; d = d->parent) chain.push_back(d);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            params.insert(params.end(), (*it)->params.begin(), (*it)->params.end());
        return params;
    }

    std::unique_ptr<Decl> make_decl(Kind kind, Decl* parent, int depth) {
        auto decl = std::make_unique<Decl>();
        decl->kind = kind;
        decl->parent = parent;
        decl->index = created_++;
        bool lower = kind == Kind::Const || kind == Kind::Annotation;
        decl->name = fresh(lower ? LOWER_NAMES : UPPER_NAMES, !lower);
        // An interface's module names the prelude's Result and Box unqualified
        // (a known limit): a declaration nested in it takes another name,
        // chosen without a draw so that the rest of the schema stays as drawn.
        if (parent && parent->kind == Kind::Interface && (decl->name == "Result" || decl->name == "Box")) {
            decl->name += "Nested";
        }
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
        if (kind == Kind::Enum) {
            unsigned count = 1 + random_.below(4);
            std::set<std::string> seen;
            for (unsigned i = 0; i < count; ++i) {
                std::string e = random_.pick(LOWER_NAMES);
                if (seen.insert(e).second) decl->enumerants.push_back(e);
            }
        }
        if (kind == Kind::Struct) decl->has_key = random_.chance(60);
        if (kind == Kind::Interface) {
            unsigned count = random_.below(3);
            for (unsigned i = 0; i < count; ++i) {
                std::vector<Decl*> earlier;
                for (Decl* d : all_)
                    if (d->kind == Kind::Interface && !is_ancestor_or_self(d, parent)) earlier.push_back(d);
                if (earlier.empty()) break;
                Decl* super = random_.pick(earlier);
                bool dup = false;
                for (Decl* s : decl->supers) dup |= s == super;
                if (!dup) decl->supers.push_back(super);
            }
        }
        if (kind == Kind::Annotation) {
            static const std::vector<std::string> types = {"Void", "Bool", "Int8", "UInt64", "Float32", "Float64",
                                                           "Text", "Data", "List(Int16)", "List(Text)"};
            decl->annotation_type = random_.pick(types);
        }
        Decl* raw = decl.get();
        all_.push_back(raw);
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

    static bool is_ancestor_or_self(const Decl* candidate, const Decl* of) {
        for (const Decl* d = of; d; d = d->parent)
            if (d == candidate) return true;
        return false;
    }

    void build_skeleton() {
        unsigned count = 1 + random_.below(4);
        static const std::vector<Kind> kinds = {Kind::Struct, Kind::Struct, Kind::Struct, Kind::Enum,
                                                Kind::Interface, Kind::Interface, Kind::Const, Kind::Annotation};
        // An annotation and a struct are always there to be used.
        top_.push_back(make_decl(Kind::Annotation, nullptr, 0));
        top_.push_back(make_decl(Kind::Struct, nullptr, 0));
        for (unsigned i = 0; i < count; ++i) top_.push_back(make_decl(random_.pick(kinds), nullptr, 0));
    }

    // ---- references ----

    // The path that names `target` from a use inside `site`: relative to their
    // innermost common scope, every generic component bound or left unbound.
    // Sets uses_param when a binding names a parameter in scope.
    std::string path_to(const Decl* target, const Decl* site, const std::vector<std::string>& extra_params,
                        int depth, bool& uses_param) {
        std::vector<const Decl*> chain;
        for (const Decl* d = target; d; d = d->parent) {
            if (d != target && is_ancestor_or_self(d, site)) {
                // The scopes from here up are inherited from the site.
                for (const Decl* up = d; up; up = up->parent) uses_param |= !up->params.empty();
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

    std::vector<const Decl*> of_kind(Kind kind) const {
        std::vector<const Decl*> out;
        for (const Decl* d : all_)
            if (d->kind == kind) out.push_back(d);
        return out;
    }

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
            unsigned choice = random_.below(depth > 2 ? 6 : 10);
            switch (choice) {
                case 0:
                    if (pointer_only) continue;
                    return primitive();
                case 1: return {Type::Text, "Text"};
                case 2: return {Type::Data, "Data"};
                case 3:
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
                    Type element = type_expr(site, extra_params, depth + 1, false);
                    // List(T) and List(AnyPointer) are not supported.
                    if (element.tag == Type::Param || element.tag == Type::AnyPointer) continue;
                    Type list{Type::List, "List(" + element.text + ")"};
                    list.uses_param = element.uses_param;
                    list.element = std::make_shared<Type>(std::move(element));
                    return list;
                }
                default:
                    if (random_.chance(50)) return {Type::AnyPointer, "AnyPointer"};
                    continue;
            }
        }
    }

    // ---- values ----

    std::string float_value() {
        static const std::vector<std::string> values = {"0",       "-0.0",     "1.5",          "0.000244140625",
                                                        "262.015625", "1e10",   "-3.25e-7",     "inf",
                                                        "-inf",    "nan",      "0.1",          "123456789.125",
                                                        "3.4028234663852886e38", "1.401298464324817e-45"};
        return random_.pick(values);
    }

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
            case Type::Enum: return type.decl->enumerants.empty() ? "" : random_.pick(type.decl->enumerants);
            case Type::Struct:
                // A default reads the struct's own defaults: only structs
                // drawn later may appear, so no chain of defaults is a cycle.
                if (type.decl->index <= value_floor_) return "";
                if (type.decl->has_key && random_.chance(70)) return "(key = " + std::to_string(random_.below(9)) + ")";
                return "()";
            case Type::List: {
                if (depth > 2) return "[]";
                std::string out = "[";
                unsigned count = random_.below(3);
                for (unsigned i = 0; i < count; ++i) {
                    std::string v = value_of(*type.element, depth + 1);
                    if (v.empty()) return "";
                    if (i) out += ", ";
                    out += v;
                }
                return out + "]";
            }
            default: return "";
        }
    }

    // ---- annotations ----

    std::string annotation_value(const std::string& type) {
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
        if (annotations.empty()) return "";
        const Decl* a = random_.pick(annotations);
        bool unused = false;
        std::string path = path_to(a, nullptr, {}, 0, unused);
        return " $" + path + annotation_value(a->annotation_type);
    }

    std::string annotations(const Decl* site) {
        std::string out;
        if (random_.chance(35)) out += annotation_use(site);
        if (random_.chance(10)) out += annotation_use(site);
        return out;
    }

    std::string rust_name(bool upper) {
        if (!random_.chance(8)) return "";
        // Unique: two declarations renamed alike collide, a known limit.
        static const std::vector<std::string> names = {"renamed", "otherName", "Renamed", "x9", "fooBar"};
        std::string name = random_.pick(names) + std::to_string(random_.below(100)) + "n" +
                           std::to_string(++renamed_);
        if (upper) name[0] = static_cast<char>(name[0] & ~0x20);
        return " $Rust.name(\"" + name + "\")";
    }

    // ---- printing ----

    bool begin_item(std::ostream& out, const std::string& indent) {
        int n = item_++;
        if (omit_.contains(n)) return false;
        out << indent << "#[" << n << "]\n";
        return true;
    }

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
        std::ostream& target = begin_item(out, indent) ? out : sink;
        std::string inner = indent + "  ";
        switch (decl.kind) {
            case Kind::Struct: {
                target << indent << "struct " << decl.name << param_list(decl) << rust_name(true)
                       << annotations(&decl) << " {\n";
                int ordinal = 0;
                int floor = value_floor_;
                value_floor_ = decl.index;
                print_struct_body(target, decl, &decl, inner, ordinal, 0, true);
                value_floor_ = floor;
                for (auto& nested : decl.nested) print_decl(target, *nested, inner);
                target << indent << "}\n";
                break;
            }
            case Kind::Enum: {
                target << indent << "enum " << decl.name << rust_name(true) << annotations(&decl) << " {\n";
                for (size_t i = 0; i < decl.enumerants.size(); ++i) {
                    target << inner << decl.enumerants[i] << " @" << i << annotations(&decl) << ";\n";
                }
                target << indent << "}\n";
                break;
            }
            case Kind::Interface: {
                target << indent << "interface " << decl.name << param_list(decl);
                if (!decl.supers.empty()) {
                    target << " extends(";
                    for (size_t i = 0; i < decl.supers.size(); ++i) {
                        target << (i ? ", " : "") << super_path(decl.supers[i], &decl);
                    }
                    target << ")";
                }
                target << rust_name(true) << annotations(&decl) << " {\n";
                print_methods(target, decl, inner);
                for (auto& nested : decl.nested) print_decl(target, *nested, inner);
                target << indent << "}\n";
                break;
            }
            case Kind::Const: {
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
                target << indent << "annotation " << decl.name << " (*) :" << decl.annotation_type
                       << rust_name(false) << annotations(&decl) << ";\n";
                break;
            }
        }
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
        const Type* element = &type;
        while (element->tag == Type::List && element->element) element = element->element.get();
        return element != &type && element->tag == Type::Interface;
    }

    Type const_type(const Decl* site) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            Type type = type_expr(site->parent, {}, 1, false);
            if (!type.uses_param && type.tag != Type::Interface && type.tag != Type::AnyPointer &&
                type.tag != Type::Param && !lists_interfaces(type))
                return type;
        }
        return {Type::Int, "Int32", 32};
    }

    std::string field_name() { return fresh(LOWER_NAMES, false); }

    // One field: a slot with an optional default. An omitted field leaves a
    // void placeholder that keeps the ordinals dense.
    void print_slot(std::ostream& out, const Decl* scope, const std::string& indent, int& ordinal) {
        bool keep = begin_item(out, indent);
        std::string name = field_name();
        Type type = type_expr(scope, {}, 0, false);
        std::string value;
        if (random_.chance(40)) value = value_of(type, 0);
        std::string extra = rust_name(false) + annotations(scope);
        if (!keep) {
            out << indent << "omitted" << ordinal << " @" << ordinal << " :Void;\n";
            ++ordinal;
            return;
        }
        out << indent << name << " @" << ordinal++ << " :" << type.text;
        if (!value.empty() && type.tag != Type::Void) out << " = " << value;
        out << extra << ";\n";
    }

    void print_struct_body(std::ostream& out, const Decl& decl, const Decl* scope, const std::string& indent,
                           int& ordinal, int depth, bool top) {
        if (top && decl.has_key) {
            // Not numbered: struct values name it.
            out << indent << "key @" << ordinal++ << " :UInt16;\n";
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
                print_union(out, decl, scope, indent, ordinal, depth, random_.chance(50));
            } else {
                print_group(out, decl, scope, indent, ordinal, depth, !in_union_member_);
            }
        }
    }

    void print_group(std::ostream& out, const Decl& decl, const Decl* scope, const std::string& indent,
                     int& ordinal, int depth, bool named_union) {
        if (named_union) {
            print_union(out, decl, scope, indent, ordinal, depth, true);
            return;
        }
        bool keep = begin_item(out, indent);
        std::ostringstream sink;
        std::ostream& target = keep ? out : sink;
        target << indent << field_name() << " :group" << rust_name(false) << annotations(scope) << " {\n";
        int before = ordinal;
        print_struct_body(target, decl, scope, indent + "  ", ordinal, depth + 1, false);
        target << indent << "}\n";
        if (!keep) {
            for (int o = before; o < ordinal; ++o) out << indent << "omitted" << o << " @" << o << " :Void;\n";
        }
    }

    void print_union(std::ostream& out, const Decl& decl, const Decl* scope, const std::string& indent,
                     int& ordinal, int depth, bool named) {
        bool keep = begin_item(out, indent);
        std::ostringstream sink;
        std::ostream& target = keep ? out : sink;
        if (named) {
            target << indent << field_name() << " :union" << rust_name(false) << annotations(scope) << " {\n";
        } else {
            target << indent << "union {\n";  // an unnamed union takes no annotation
        }
        int before = ordinal;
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
        target << indent << "}\n";
        if (!keep) {
            for (int o = before; o < ordinal; ++o) out << indent << "omitted" << o << " @" << o << " :Void;\n";
        }
    }

    void print_methods(std::ostream& out, const Decl& decl, const std::string& indent) {
        unsigned count = random_.below(4);
        for (unsigned i = 0; i < count; ++i) {
            bool keep = begin_item(out, indent);
            std::ostringstream sink;
            std::ostream& target = keep ? out : sink;
            std::vector<std::string> own;
            std::string method_params;
            if (random_.chance(20)) {
                for (const auto& p : {"M", "N"}) {
                    own.push_back(p);
                    if (random_.chance(50)) break;
                }
                method_params = " [";
                for (size_t k = 0; k < own.size(); ++k) method_params += (k ? ", " : "") + own[k];
                method_params += "]";
            }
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tolvane-random-schema SEED [--omit N,N,...]\n";
        return 2;
    }
    uint64_t seed = std::stoull(argv[1]);
    std::set<int> omit;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) != "--omit") {
            std::cerr << "unknown argument " << argv[i] << "\n";
            return 2;
        }
        std::stringstream list(argv[i + 1]);
        for (std::string item; std::getline(list, item, ',');)
            if (!item.empty()) omit.insert(std::stoi(item));
    }
    std::cout << Generator(seed, std::move(omit)).run();
    return 0;
}
