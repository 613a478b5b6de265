# Annotations that steer the Rust code generator. Import this file to use them:
#
#   using Rust = import "rust.capnp";
#   struct Person $Rust.name("Human") { ... }
@0x83b3c14c3c8dd083;

annotation name @0xc2fe4c6d100166d0 (field, struct, enum, enumerant, union, group, interface, method, param, annotation, const, file) :Text;
# Replaces the schema name of a field, enumerant or declaration in the generated code.

annotation parentModule @0xabee386cd1450364 (file) :Text;
# Places a file's generated module under other modules, for example "generated::schemas".

annotation option @0xabfef22c4ee1964e (field) :Void;
# Gives a pointer field accessors that return an optional value, empty when the pointer is null.
