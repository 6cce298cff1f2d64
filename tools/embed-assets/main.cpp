// Build step: turns a web root into an embedded asset table.
//
// embed-assets --symbol NAME --data FILE --assembler FILE --table FILE [--root DIR]
//              [--override KEY FILE]... [--exclude-name NAME]... [--exclude-key KEY]...

#include <exception>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "emit.h"
#include "source_files.h"
#include "table_builder.h"

namespace {

// Holds everything parse gathers from the command line; the four required fields are checked only
// after all options are read.
struct Arguments {
    std::string symbol;
    zr::embed::OutputPaths outputs;
    zr::embed::SourceOptions sources;
};

// A cursor over argv without the program name; options and their values are taken from it in turn.
class ArgumentReader {
  public:
    explicit ArgumentReader(std::span<char*> args) : args_(args) {}

    bool done() const { return next_ >= args_.size(); }
    std::string take() {
        if (done()) {
            // This is reached only from read_option, after the option itself was taken, so next_
            // is at least 1 and the message names that option.
            throw std::invalid_argument("missing value after " + std::string(args_[next_ - 1]));
        }
        return args_[next_++];
    }

  private:
    std::span<char*> args_;
    std::size_t next_ = 0;
};

// An option that takes one value may repeat, and the last one wins; the list options accumulate in
// order.
void read_option(const std::string& option, ArgumentReader& reader, Arguments& args) {
    if (option == "--symbol") {
        // The symbol is passed through symbol_name here, so the emitted files use the sanitized
        // name.
        args.symbol = zr::embed::symbol_name(reader.take());
    } else if (option == "--data") {
        args.outputs.data = reader.take();
    } else if (option == "--assembler") {
        args.outputs.assembler = reader.take();
    } else if (option == "--table") {
        args.outputs.table = reader.take();
    } else if (option == "--root") {
        args.sources.root = reader.take();
    } else if (option == "--override") {
        // The key is taken into its own variable because the order in which two take calls in one
        // argument list are evaluated is unspecified, which could swap the key and the file.
        std::string key = reader.take();
        args.sources.overrides.emplace_back(std::move(key), reader.take());
    } else if (option == "--exclude-name") {
        args.sources.excluded_names.push_back(reader.take());
    } else if (option == "--exclude-key") {
        args.sources.excluded_keys.push_back(reader.take());
    } else {
        throw std::invalid_argument("unknown option " + option);
    }
}

Arguments parse(std::span<char*> argv) {
    Arguments args;
    ArgumentReader reader(argv);
    while (!reader.done()) {
        const std::string option = reader.take();
        read_option(option, reader, args);
    }
    // --root is optional; with neither a root nor overrides, the table is empty.
    if (args.symbol.empty() || args.outputs.data.empty() || args.outputs.assembler.empty() ||
        args.outputs.table.empty()) {
        throw std::invalid_argument("--symbol, --data, --assembler and --table are required");
    }
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // argv + 1 skips the program name.
        const Arguments args = parse(std::span<char*>(argv + 1, argv + argc));
        const auto table = zr::embed::build_table(zr::embed::collect_sources(args.sources));
        zr::embed::write_outputs(args.symbol, table, args.outputs);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "embed-assets: " << error.what() << "\n";
        return 1;
    }
}
