// Output file names and opening: see output_files.h.
#include "operations/output_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/messages.h"

namespace veralin {

// Builds output names from input names, refuses names that collide, and takes each file from
// opening to commit. Both open functions pass through open_for_writing, which compares the name
// with the store's input files first. An opened file then goes to close_output, or to
// finish_output and a later commit_output when several files must be replaced together. An
// OutputFile that tests false was not opened; the finishing functions count it as success, so
// callers may pass outputs that were not chosen.
std::string base_name(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    std::size_t separator = file_name.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: in "old.data/seqs" the dot is at 3
    // and the separator at 8, so the whole name is kept.
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return std::string(file_name) + ".";
    return std::string(file_name.substr(0, dot + 1));
}

std::string derived_name(std::string_view file_name, std::string_view extension) {
    return base_name(file_name) + std::string(extension);
}

void discard_output(OutputFile& out) { out.file.discard(); }

bool finish_output(OutputFile& out, const char* created) {
    if (!out) return true;
    if (!out.file.flush()) {
        out.file.discard();
        error("Cannot write output file [%s]", out.name.c_str());
        return false;
    }
    // Shown while the file is still pending, which is why commit_output stays silent on success.
    info(created, out.name.c_str());
    return true;
}

bool commit_output(OutputFile& out) {
    if (!out) return true;
    if (!out.file.commit()) {
        error("Cannot write output file [%s]", out.name.c_str());
        return false;
    }
    return true;
}

bool close_output(OutputFile& out, const char* created) {
    if (!out) return true;
    if (!out.file.commit()) {
        error("Cannot write output file [%s]", out.name.c_str());
        return false;
    }
    // Announced only after the commit, so a file that could not be replaced is not reported as
    // created.
    info(created, out.name.c_str());
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    // The error code keeps a missing file from throwing. When neither file exists yet, only the
    // text comparison above can find them equal.
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool check_run_files(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const std::string& input : inputs) {
            if (same_file(outputs[i], input)) {
                warning("Output file name is the same as input file.");
                return false;
            }
        }
        // Comparing with earlier outputs only takes each pair once: for three outputs (1,0), (2,0)
        // and (2,1).
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(outputs[i], outputs[j])) {
                error("Two outputs of one run have the same name [%s]", outputs[i].c_str());
                return false;
            }
        }
    }
    return true;
}

std::vector<std::string> alignment_output_names(const Parameters& params, std::string_view base) {
    std::vector<std::string> names;
    for (AlignmentFormat format : ALIGNMENT_FORMATS) {
        if (!format_switched_on(params, format)) continue;
        // A set outfile is repeated for each format switched on, so two formats give two equal
        // names, which check_run_files rejects.
        names.push_back(params.outfile.empty() ? std::string(base) + format_extension(format) : params.outfile);
    }
    return names;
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
    // Profile names that are empty match nothing, because same_file returns false for them.
    for (const std::string* input : {&store.sequence_file_name, &store.profile1_file_name, &store.profile2_file_name})
        if (same_file(*input, name)) return true;
    return false;
}

namespace {

OutputFile open_for_writing(const Alignment& store, const std::string& name) {
    OutputFile out;
    if (is_input_file(store, name)) {
        warning("Output file name is the same as input file.");
        return out;
    }
    if (!out.file.open(name)) {
        error("Cannot open output file [%s]", name.c_str());
        return out;
    }
    // The name is filled in only after a successful open; the failure paths return an OutputFile
    // that tests false.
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
    // Checked in a pass of its own, before any file is opened.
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
