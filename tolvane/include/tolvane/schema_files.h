// The schema files one compile read, found on disk the way the schema
// compiler finds them, for build tools that rerun generation when one of
// them changes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tolvane {

// The schema files a request was made from, by the names the compiler gives
// them: a file's name is its path below the directory it was found in (a
// source prefix, the working directory, an import directory), or its
// absolute path without the leading "/" when it is in none of them.
struct RequestFiles {
    struct Import {
        std::string name;          // as written after `import`
        std::string display_name;  // the imported file's name
    };
    struct Requested {
        std::string display_name;
        std::vector<Import> imports;  // only those the compile loaded
    };
    std::vector<Requested> requested;  // in request order
    std::vector<std::string> loaded;   // every other file the compile loaded, in request order
};

// Where the compiler looked for schema files: the same options it was given.
// Relative directories are taken from the working directory of the compile.
struct SchemaSearch {
    std::vector<std::filesystem::path> src_prefixes;
    std::vector<std::filesystem::path> import_paths;
    bool standard_import = true;  // also /usr/local/include and /usr/include
};

// The paths of the files behind `files`: the requested files first, in
// request order, then every other one in the order of their paths, each
// once. A relative directory gives relative paths. A name found in none of
// the places the compiler looks is left out.
std::vector<std::filesystem::path> schema_file_paths(const RequestFiles& files, const SchemaSearch& search);

// What one generation run wrote and read.
struct GenerationReport {
    std::vector<std::filesystem::path> output_files;  // in request order
    RequestFiles schema_files;
};

}  // namespace tolvane
