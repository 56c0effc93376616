// The parameter file: see parameter_file.h.
#include "operations/parameter_file.h"

#include <cstdio>

#include "base/messages.h"
#include "operations/output_files.h"

namespace veralin {

// Records a run as a command line of slash options, one per line, each continued by a backslash
// until the last. write_parameter_file takes the name from parameter_file_name, opens it, has the
// lines written and flushes them, leaving the file pending for the caller to commit.
void write_parameter_lines(std::FILE* f, const Alignment& store, const Parameters& p) {
    std::fprintf(f, "veralin \\\n");
    // A loaded profile 1 replaces the /infile line with its own.
    if (!store.store_empty && store.profile1_empty) std::fprintf(f, "/infile=%s \\\n", store.sequence_file_name.c_str());
    if (!store.profile1_empty) std::fprintf(f, "/profile1=%s\\\n", store.profile1_file_name.c_str());
    if (!store.profile2_empty) std::fprintf(f, "/profile2=%s \\\n", store.profile2_file_name.c_str());
    // Only the settings of the pairwise method in use are recorded; those of the other are left
    // out.
    if (p.quicktree) {
        std::fprintf(f, "/quicktree \\\n");
        std::fprintf(f, "/ktuple=%d \\\n", p.ktuple);
        std::fprintf(f, "/window=%d \\\n", p.window);
        std::fprintf(f, "/pairgap=%d \\\n", p.pairgap);
        std::fprintf(f, "/topdiags=%d \\\n", p.topdiags);
        std::fprintf(f, p.score == PairwiseScore::percent ? "/score=percent \\\n" : "/score=absolute \\\n");
    } else {
        std::fprintf(f, "/pwmatrix=%s \\\n", p.pwmatrix.name.c_str());
        // Two decimals are kept, so 6.666 is recorded as 6.67.
        std::fprintf(f, "/pwgapopen=%.2f \\\n", p.pwgapopen);
        std::fprintf(f, "/pwgapext=%.2f \\\n", p.pwgapext);
    }
    std::fprintf(f, "/matrix=%s \\\n", p.matrix.name.c_str());
    std::fprintf(f, "/gapopen=%.2f \\\n", p.gapopen);
    std::fprintf(f, "/gapext=%.2f \\\n", p.gapext);
    // Written as the command-line option that names the file, so the file
    // replays as a command line.
    if (p.user_penalties) std::fprintf(f, "/chargapfile=%s \\\n", p.chargapfile.c_str());
    std::fprintf(f, "/maxdiv=%d \\\n", p.maxdiv);
    // Written when the field is false, the reverse of /negative below.
    if (!p.endgaps) std::fprintf(f, "/endgaps \\\n");
    if (p.negative) std::fprintf(f, "/negative \\\n");
    std::fprintf(f, "/gapdist=%d \\\n", p.gapdist);
    // At most one format is recorded, the first match in this order: with GCG and PIR both on,
    // only gcg appears. With none of the four on, no /output line is written.
    if (p.output_gcg)
        std::fprintf(f, "/output=gcg \\\n");
    else if (p.output_gde)
        std::fprintf(f, "/output=gde \\\n");
    else if (p.output_pir)
        std::fprintf(f, "/output=pir \\\n");
    else if (p.output_phylip)
        std::fprintf(f, "/output=phylip \\\n");
    if (!p.outfile.empty()) std::fprintf(f, "/outfile=%s \\\n", p.outfile.c_str());
    std::fprintf(f, p.outorder == OutputOrder::aligned ? "/outorder=aligned \\\n" : "/outorder=input \\\n");
    if (p.output_gde) std::fprintf(f, p.output_upper ? "/case=upper \\\n" : "/case=lower \\\n");
    // No backslash here: this line ends the command, so further options must go above it.
    std::fprintf(f, "/interactive\n");
}

std::string parameter_file_name(const Alignment& store, const Parameters& params) {
    return params.parameter_output ? derived_name(store.sequence_file_name, "par") : std::string();
}

void write_parameter_file(const Alignment& store, const Parameters& params, OutputFile& out) {
    if (!params.parameter_output) return;
    out = open_named(store, parameter_file_name(store, params));  // never over an input
    if (!out) return;
    write_parameter_lines(out.file.get(), store, params);
    // The results of the prints are not checked, so a failed write shows up here, before the
    // caller commits.
    if (!out.file.flush()) {
        error("Cannot write output file [%s]", out.name.c_str());
        out.file.discard();
    }
}

}  // namespace veralin
