#pragma once

#include <span>

namespace tesra::files {

// One file type as written in the source table: the extensions that share it (space-separated), the
// format's common name and its search keywords (comma-separated, lower case). Plain C strings keep the
// 1,300-odd rows readable; fileTypeTable() turns them into a map once.
struct FileTypeRow {
    const char* keys;
    const char* label;
    const char* keywords;
};

struct FileTypeCategory {
    const char* name;
    std::span<const FileTypeRow> rows;
};

[[nodiscard]] std::span<const FileTypeCategory> fileTypeCategories();

} // namespace tesra::files
