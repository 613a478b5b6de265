// Links against the installed library: prints where a compiler command
// looks for schema files.
#include <cstdio>

#include "tolvane/compiler_command.h"

int main() {
    tolvane::CompilerCommand command;
    command.src_prefix("schemas").import_path("include");
    auto search = command.schema_search();
    std::printf("%zu %zu %d\n", search.src_prefixes.size(), search.import_paths.size(), search.standard_import);
    return 0;
}
