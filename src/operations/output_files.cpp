// Output file names and opening: see output_files.h.
#include "operations/output_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/messages.h"

namespace veralin {

std::string base_name(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    std::size_t separator = file_name.find_last_of("/\\");
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return std::string(file_name) + ".";
    return std::string(file_name.substr(0, dot + 1));
}

std::string derived_name(std::string_view file_name, std::string_view extension) {
    return base_name(file_name) + std::string(extension);
}

void discard_output(OutputFile& out) {
    if (!out.file) return;
    out.file.reset();
    std::remove(out.name.c_str());
}

bool close_output(OutputFile& out, const char* created) {
    if (!out) return true;
    std::FILE* file = out.file.release();
    bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
    failed = std::fclose(file) != 0 || failed;
    if (failed) {
        std::remove(out.name.c_str());
        error("Cannot write output file [%s]", out.name.c_str());
        return false;
    }
    info(created, out.name.c_str());
    return true;
}

const char* format_extension(AlignmentFormat format) {
    switch (format) {
        case AlignmentFormat::veralin: return "aln";
        case AlignmentFormat::pir: return "pir";
        case AlignmentFormat::gcg: return "msf";
        case AlignmentFormat::phylip: return "phy";
        case AlignmentFormat::gde: return "gde";
    }
    return "";
}

bool is_input_file(const Alignment& store, const std::string& name) {
    for (const std::string* input : {&store.sequence_file_name, &store.profile1_file_name, &store.profile2_file_name}) {
        if (input->empty()) continue;
        if (*input == name) return true;
        std::error_code ec;
        if (std::filesystem::equivalent(*input, name, ec) && !ec) return true;
    }
    return false;
}

namespace {

OutputFile open_for_writing(const Alignment& store, const std::string& name) {
    OutputFile out;
    if (is_input_file(store, name)) {
        warning("Output file name is the same as input file.");
        return out;
    }
    out.file.reset(std::fopen(name.c_str(), "w"));
    if (!out.file) {
        error("Cannot open output file [%s]", name.c_str());
        return out;
    }
    out.name = name;
    return out;
}

}  // namespace

OutputFile open_derived(const Alignment& store, std::string_view base, std::string_view extension) {
    return open_for_writing(store, std::string(base) + std::string(extension));
}

OutputFile open_named(const Alignment& store, const std::string& name) {
    if (name.empty()) {
        error("Bad output file [%s]", name.c_str());
        return OutputFile();
    }
    return open_for_writing(store, name);
}

bool open_outputs(const Alignment& store, const Parameters& params, std::string_view base,
                  AlignmentOutputs& outputs) {
    bool any = false;
    for (AlignmentFormat format : ALIGNMENT_FORMATS) any = any || format_switched_on(params, format);
    if (!any) {
        error("You must select an alignment output format");
        return false;
    }
    for (AlignmentFormat format : ALIGNMENT_FORMATS) {
        if (!format_switched_on(params, format)) continue;
        outputs[format] = params.outfile.empty() ? open_derived(store, base, format_extension(format))
                                                 : open_named(store, params.outfile);
        if (!outputs[format]) return false;
    }
    return true;
}

}  // namespace veralin
