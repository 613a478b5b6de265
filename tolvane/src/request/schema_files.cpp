#include "tolvane/schema_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "request/request_files.h"

namespace tolvane {

Result<RequestFiles> request_files(schema::CodeGeneratorRequest::Reader request) {
    return guarded([&]() -> Result<RequestFiles> {
        // File nodes in request order, by id.
        std::vector<std::pair<uint64_t, std::string>> file_nodes;
        for (auto node : request.getNodes()) {
            if (!node.isFile()) continue;
            std::string name(TRY(read_text(node.getDisplayName())));
            file_nodes.emplace_back(node.getId(), std::move(name));
        }

        RequestFiles files;
        std::set<uint64_t> requested_ids;
        for (auto file : request.getRequestedFiles()) {
            requested_ids.insert(file.getId());
            RequestFiles::Requested requested{std::string(TRY(read_text(file.getFilename()))), {}};
            for (auto import : file.getImports()) requested.imports.emplace_back(TRY(read_text(import.getName())));
            files.requested.push_back(std::move(requested));
        }
        for (auto& [id, name] : file_nodes) {
            if (!requested_ids.contains(id)) files.loaded.push_back(std::move(name));
        }
        return files;
    });
}

namespace {

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The path of `name` below `root`; the root "/" stands for the file system
// root, whose files the compiler names by their absolute path less the "/".
std::filesystem::path below(const std::filesystem::path& root, std::string_view name) {
    return (root / std::filesystem::path(name)).lexically_normal();
}

std::optional<std::filesystem::path> first_existing(const std::vector<std::filesystem::path>& roots,
                                                    std::string_view name, std::filesystem::path* found_root) {
    for (const auto& root : roots) {
        auto path = below(root, name);
        if (!is_file(path)) continue;
        if (found_root) *found_root = root;
        return path;
    }
    return std::nullopt;
}

// The texts after `import` and `embed` in a schema file: comments run from
// "#" to the end of the line, and texts are skipped whole, so neither hides
// or fakes an import. An unreadable file has none.
std::vector<std::string> imported_names(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    size_t i = 0;
    auto skip_blanks_and_comments = [&] {
        while (i < text.size()) {
            if (text[i] == '#') {
                while (i < text.size() && text[i] != '\n') ++i;
            } else if (std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
            } else {
                break;
            }
        }
    };
    // The text of a quoted literal starting at text[i] == '"'.
    auto literal = [&] {
        std::string value;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            value += text[i];
        }
        ++i;
        return value;
    };
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < text.size()) {
        skip_blanks_and_comments();
        if (i >= text.size()) break;
        if (text[i] == '"') {
            literal();
        } else if (is_word(text[i])) {
            size_t start = i;
            while (i < text.size() && is_word(text[i])) ++i;
            std::string_view word(text.data() + start, i - start);
            if (word != "import" && word != "embed") continue;
            skip_blanks_and_comments();
            if (i < text.size() && text[i] == '"') names.push_back(literal());
        } else {
            ++i;
        }
    }
    return names;
}

}  // namespace

std::vector<std::filesystem::path> schema_file_paths(const RequestFiles& files, const SchemaSearch& search) {
    // A requested file is named below a source prefix, the working
    // directory or the file system root; an absolute import is looked up in
    // the import directories, the standard ones last.
    std::vector<std::filesystem::path> requested_roots = search.src_prefixes;
    requested_roots.push_back("");
    requested_roots.push_back("/");
    std::vector<std::filesystem::path> import_roots = search.import_paths;
    if (search.standard_import) {
        import_roots.push_back("/usr/local/include");
        import_roots.push_back("/usr/include");
    }

    std::vector<std::filesystem::path> paths;
    std::set<std::filesystem::path> seen;
    std::vector<std::filesystem::path> used_roots;
    // Files still to be read for their imports, with the imports already
    // known for requested files.
    std::vector<std::pair<std::filesystem::path, std::optional<std::vector<std::string>>>> pending;
    for (const auto& file : files.requested) {
        std::filesystem::path root;
        auto path = first_existing(requested_roots, file.display_name, &root);
        if (!path || !seen.insert(*path).second) continue;
        if (std::find(used_roots.begin(), used_roots.end(), root) == used_roots.end()) used_roots.push_back(root);
        paths.push_back(*path);
        pending.emplace_back(*path, file.imports);
    }

    std::vector<std::filesystem::path> rest;
    auto add = [&](const std::filesystem::path& path, std::optional<std::vector<std::string>> imports) {
        if (!seen.insert(path).second) return;
        rest.push_back(path);
        pending.emplace_back(path, std::move(imports));
    };
    while (!pending.empty()) {
        auto [importer, imports] = std::move(pending.back());
        pending.pop_back();
        if (!imports) imports = imported_names(importer);
        for (const auto& name : *imports) {
            if (name.starts_with("/")) {
                if (auto path = first_existing(import_roots, std::string_view(name).substr(1), nullptr)) {
                    add(*path, std::nullopt);
                }
            } else if (auto path = below(importer.parent_path(), name); is_file(path)) {
                add(path, std::nullopt);
            }
        }
        // A file with nodes in the request is found below the directory of
        // a requested file or an import directory even when no import text
        // led to it.
        if (pending.empty()) {
            std::vector<std::filesystem::path> roots = used_roots;
            roots.insert(roots.end(), import_roots.begin(), import_roots.end());
            roots.push_back("/");
            for (const auto& name : files.loaded) {
                bool found = std::any_of(roots.begin(), roots.end(),
                                         [&](const auto& root) { return seen.contains(below(root, name)); });
                if (found) continue;
                if (auto path = first_existing(roots, name, nullptr)) add(*path, std::nullopt);
            }
        }
    }
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    paths.insert(paths.end(), rest.begin(), rest.end());
    return paths;
}

}  // namespace tolvane
