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
            std::string name(TRY(read_text(node.getDisplayName(), TextRole::FileName)));
            file_nodes.emplace_back(node.getId(), std::move(name));
        }

        RequestFiles files;
        std::set<uint64_t> requested_ids;
        for (auto file : request.getRequestedFiles()) {
            requested_ids.insert(file.getId());
            RequestFiles::Requested requested{std::string(TRY(read_text(file.getFilename(), TextRole::FileName))), {}};
            for (auto import : file.getImports()) requested.imports.emplace_back(TRY(read_text(import.getName(), TextRole::FileName)));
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

// The texts after `import` and after `embed` in a schema file.
struct References {
    std::vector<std::string> imports;
    std::vector<std::string> embeds;
};

// The references of a schema file: comments run from "#" to the end of the
// line, and texts are skipped whole, so neither hides or fakes one. An
// unreadable file has none.
References references_in(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    References references;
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
            auto& names = word == "import" ? references.imports : references.embeds;
            skip_blanks_and_comments();
            if (i < text.size() && text[i] == '"') names.push_back(literal());
        } else {
            ++i;
        }
    }
    return references;
}

}  // namespace

SchemaFilesFound find_schema_files(const RequestFiles& files, const SchemaSearch& search) {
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

    SchemaFilesFound found;
    auto warn = [&](std::string text) {
        if (std::find(found.warnings.begin(), found.warnings.end(), text) == found.warnings.end()) {
            found.warnings.push_back(std::move(text));
        }
    };
    std::vector<std::filesystem::path>& paths = found.paths;
    std::set<std::filesystem::path> seen;
    std::vector<std::filesystem::path> used_roots;
    // Schema files still to be read for their references; the imports of a
    // requested file come from the request, its embeds from the file.
    std::vector<std::pair<std::filesystem::path, std::optional<References>>> pending;
    for (const auto& file : files.requested) {
        std::filesystem::path root;
        auto path = first_existing(requested_roots, file.display_name, &root);
        if (!path) {
            warn("schema file `" + file.display_name +
                 "` not found in the working directory or below a --src-prefix, so the dependency file leaves "
                 "it out: give the --src-prefix options given to capnp");
            continue;
        }
        if (!seen.insert(*path).second) continue;
        if (std::find(used_roots.begin(), used_roots.end(), root) == used_roots.end()) used_roots.push_back(root);
        paths.push_back(*path);
        pending.emplace_back(*path, References{file.imports, references_in(*path).embeds});
    }

    std::vector<std::filesystem::path> rest;
    // Absolute imports found nowhere, as the compiler names their files
    // ("lib/abs.capnp"): such a file is warned about once, as an import.
    std::set<std::string> missing_imports;
    // A schema file is read for its own references; an embedded file is not.
    enum class FileKind { Schema, Embedded };
    auto add = [&](const std::filesystem::path& path, FileKind kind) {
        if (!seen.insert(path).second) return;
        rest.push_back(path);
        if (kind == FileKind::Schema) pending.emplace_back(path, std::nullopt);
    };
    // Where `name`, named by `referrer`, is: beside it, or for an absolute
    // name in an import directory. Not found is a warning.
    auto resolve = [&](const std::filesystem::path& referrer, const std::string& name,
                       std::string_view how) -> std::optional<std::filesystem::path> {
        std::string what = "`" + name + "`, " + std::string(how) + " `" + referrer.native() + "`, not found ";
        if (name.starts_with("/")) {
            if (auto path = first_existing(import_roots, std::string_view(name).substr(1), nullptr)) return path;
            missing_imports.insert(name.substr(1));
            warn(what + "below an --import-path" + (search.standard_import ? " or the standard ones" : "") +
                 ", so the dependency file leaves it out: give the --import-path options given to capnp");
            return std::nullopt;
        }
        if (auto path = below(referrer.parent_path(), name); is_file(path)) return path;
        warn(what + "beside it, so the dependency file leaves it out: give the --src-prefix and --import-path "
                    "options given to capnp");
        return std::nullopt;
    };
    while (!pending.empty()) {
        auto [referrer, references] = std::move(pending.back());
        pending.pop_back();
        if (!references) references = references_in(referrer);
        for (const auto& name : references->imports) {
            if (auto path = resolve(referrer, name, "imported by")) add(*path, FileKind::Schema);
        }
        for (const auto& name : references->embeds) {
            if (auto path = resolve(referrer, name, "embedded by")) add(*path, FileKind::Embedded);
        }
        // A file with nodes in the request is found below the directory of
        // a requested file or an import directory even when no import text
        // led to it.
        if (pending.empty()) {
            std::vector<std::filesystem::path> roots = used_roots;
            roots.insert(roots.end(), import_roots.begin(), import_roots.end());
            roots.push_back("/");
            for (const auto& name : files.loaded) {
                bool known = std::any_of(roots.begin(), roots.end(),
                                         [&](const auto& root) { return seen.contains(below(root, name)); });
                if (known || missing_imports.contains(name)) continue;
                if (auto path = first_existing(roots, name, nullptr)) {
                    add(*path, FileKind::Schema);
                } else {
                    warn("schema file `" + name +
                         "`, read by the compile, not found below an --import-path or the folder of a requested "
                         "file, so the dependency file leaves it out: give the --import-path options given to capnp");
                }
            }
        }
    }
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    paths.insert(paths.end(), rest.begin(), rest.end());
    return found;
}

std::vector<std::filesystem::path> schema_file_paths(const RequestFiles& files, const SchemaSearch& search) {
    return find_schema_files(files, search).paths;
}

}  // namespace tolvane
