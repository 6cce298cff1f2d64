#pragma once
// The generated sources of a table: the data file, an assembler file that links it in whole,
// and the C++ table of entries and slots.

#include <filesystem>
#include <string>
#include <string_view>

#include "table_builder.h"

namespace zr::embed {

// `name` with every character outside [A-Za-z0-9_] replaced by "_", for symbol names.
std::string symbol_name(std::string_view name);

// `text` as the inside of a C++ or assembler string literal: printable ASCII stays, "\"" and
// "\\" are escaped, every other byte becomes a three-digit octal escape.
std::string escape_literal(std::string_view text);

std::string assembler_source(std::string_view symbol, const std::filesystem::path& data_file);
std::string table_source(std::string_view symbol, const BuiltTable& table);

struct OutputPaths {
    std::filesystem::path data;
    std::filesystem::path assembler;
    std::filesystem::path table;
};

// Writes the three files; throws std::runtime_error when one cannot be written.
void write_outputs(std::string_view symbol, const BuiltTable& table, const OutputPaths& paths);

}  // namespace zr::embed
