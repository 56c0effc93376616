// The File menu's work without its widgets: see file_commands.h.
//
// Contents: helpers (questions, read options, display ranges); the load
// commands and the re-encoding of a kept profile 2; the save dialog; the
// PostScript dialog.
#include "editor/file_commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "base/data_files.h"
#include "base/messages.h"
#include "editor/editor_state.h"
#include "operations/output_files.h"
#include "sequences/readers.h"

namespace veralin {

namespace {

// Any answer other than 'n' counts as consent, so callers stop only on an explicit No.
bool replace_confirmed() { return ask("Replace existing sequences ?") != 'n'; }

// Only these two fields come from the program's state; the others keep the defaults of
// ReadOptions.
ReadOptions read_options(const ProcessState& state) {
    ReadOptions options;
    options.interactive = state.run.interactive;
    options.debug = state.params.debug;
    return options;
}

// The result refers into `store`, so it must not be used after the store is replaced. The multiple
// display leaves the switch to share the final return, which also covers a value outside the enum.
const std::string& source_file_name(const Alignment& store, DisplayId display) {
    switch (display) {
        case DisplayId::profile1: return store.profile1_file_name;
        case DisplayId::profile2: return store.profile2_file_name;
        case DisplayId::multiple: break;
    }
    return store.sequence_file_name;
}

// Sequences are numbered from 1. A display without sequences gives last < first, so the loop does
// not run and the result is 0.
int longest_length(const Alignment& store, DisplayId display) {
    int first = 0, last = -1, longest = 0;
    display_range(store, display, first, last);
    for (int i = first; i <= last; ++i) longest = std::max(longest, store.seq_lengths[i]);
    return longest;
}

// Accepts a whole decimal number from 0 to `limit`, with white space around it. `value` is written
// only on success, so a caller's setting survives bad input. With limit 10000, " 42 " gives 42,
// while "", "42x", "-1" and "10001" are rejected.
bool parse_bounded(std::string_view text, int limit, int& value) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    int parsed = 0;
    // from_chars neither skips white space nor takes a plus sign, hence the trimming above. It
    // stops at the first character it cannot use, so `stop` must be compared with the end to
    // reject "42x"; a number too large for int comes back as an error status.
    auto [stop, status] = std::from_chars(text.data() + begin, text.data() + end, parsed);
    if (begin == end || status != std::errc() || stop != text.data() + end || parsed < 0 || parsed > limit)
        return false;
    value = parsed;
    return true;
}

// The outcome of a read the command gives up on: the store as it was, the
// display shown again, the status line.
void read_failed(ProcessState& state, Alignment& before, FileCommandWindow& window, DisplayId display,
                 const std::string& name) {
    // Moving the snapshot back empties `before`, so the caller must return straight after this.
    // The restore comes before the refresh because the display is rebuilt from the store.
    state.store = std::move(before);
    window.refresh(display, false);
    info("File %s not loaded.", name.c_str());
}

// Puts the profile 2 of `old` back after the profile 1 just read into
// `store`.  The new profile 1 came with its own alphabet table, so profile
// 2's words are looked up in it (and added when missing); gap codes and the
// gap penalty masks move with the table's size.  False after an error when
// the table cannot take profile 2's words.
bool restore_profile2(Alignment& store, const Alignment& old) {
    // At least 1, because the caller comes here only when the old store had sequences after
    // profile 1.
    const int kept = old.nseqs - old.profile1_nseqs;
    Alphabet& alphabet = store.alphabet;
    // Word codes run from 0 to count - 1 and gap codes follow them. `before` is therefore the
    // first gap code in the new profile 1 as it was read, and must be taken before words are
    // appended.
    const int before = alphabet.count();
    const int old_count = old.alphabet.count();

    // Old word code -> new word code, -1 until a sequence uses the word.
    std::vector<int> word_map(static_cast<std::size_t>(old_count), -1);
    // First pass: only words that occur in the kept sequences are looked up, so unused words of
    // the old table do not take up room in the new one.
    for (int i = old.profile1_nseqs + 1; i <= old.nseqs; ++i) {
        const std::vector<ResidueCode>& codes = old.seq_residues[i];
        for (int p = 1; p <= old.seq_lengths[i] && p < static_cast<int>(codes.size()); ++p) {
            const int c = codes[p];
            // Skips negative codes, gap codes and words already mapped, so each word is searched
            // for or appended once.
            if (c < 0 || c >= old_count || word_map[c] >= 0) continue;
            int code = find_word_code(alphabet, old.alphabet.table[c]);
            if (code == UNKNOWN_WORD) {
                if (alphabet.count() >= MAX_ALPHABET_COUNT) {
                    error("Too many different residue words (more than %d)\n", MAX_ALPHABET_COUNT);
                    // Words appended so far stay in the table at this point; the caller undoes
                    // them by putting the whole store back from its snapshot.
                    return false;
                }
                code = alphabet.append(old.alphabet.table[c]);
            }
            word_map[c] = code;
        }
    }
    const int added = alphabet.count() - before;
    // Appended words take the codes that profile 1's gaps were using, so those gaps must move up
    // or they would read as residues. With 20 words before and 2 added, gap code 20 becomes 22
    // while word codes 0 to 19 stay.
    if (added > 0) {
        alphabet.fix_gap_codes();
        for (int i = 1; i <= store.profile1_nseqs; ++i)
            for (ResidueCode& code : store.seq_residues[i])
                if (code >= before) code = static_cast<ResidueCode>(code + added);
        // Profile 1's mask follows the same rule: cells from the first old gap cell upwards move
        // by `added`, and lower cells stay.
        for (ResidueCode& cell : store.gap_mask1)
            if (cell >= mask_gap_cell(static_cast<ResidueCode>(before)))
                cell = static_cast<ResidueCode>(cell + added);
    }
    const int new_count = alphabet.count();
    // Translates one old code: a word through word_map, a gap by its distance from the end of the
    // table, and a negative code unchanged. With 22 old and 25 new words, gap code 23 becomes 23 -
    // 22 + 25 = 26.
    auto moved = [&](int code) -> ResidueCode {
        if (code >= 0 && code < old_count) return static_cast<ResidueCode>(word_map[code]);
        if (code >= old_count) return static_cast<ResidueCode>(code - old_count + new_count);
        return static_cast<ResidueCode>(code);
    };

    const int p1 = store.profile1_nseqs;
    // Distance by which profile 2's sequence numbers move, negative when the new profile 1 is
    // smaller. Going from 4 to 6 sequences gives 2, so old sequence 5 becomes 7.
    const int shift = p1 - old.profile1_nseqs;
    // The slots must exist before they are filled, and the reference to the residues below is
    // taken only after this call. Reading from `old` is unaffected, as it is a separate copy.
    store_extend(store, p1 + 1, kept);
    for (int k = 1; k <= kept; ++k) {
        const int from = old.profile1_nseqs + k, to = p1 + k;
        store.seq_names[to] = old.seq_names[from];
        store.seq_titles[to] = old.seq_titles[from];
        store.seq_lengths[to] = old.seq_lengths[from];
        std::vector<ResidueCode>& codes = store.seq_residues[to];
        codes = old.seq_residues[from];
        // Position 0 is copied as it is, since residues start at 1. The end mark is not a residue
        // code and must keep its value.
        for (std::size_t p = 1; p < codes.size(); ++p)
            if (codes[p] != END_MARK) codes[p] = moved(codes[p]);
        // Output order entries are sequence numbers, so they shift too. One that falls outside
        // profile 2's new range is replaced by the sequence's own number: with 3 old, 5 new and 2
        // kept, entry 5 becomes 7, but entry 2 would become 4 and is set to the sequence's own
        // place.
        const int order = old.output_order[from] + shift;
        store.output_order[to] = order > p1 && order <= p1 + kept ? order : to;
    }
    store.nseqs = p1 + kept;
    store.gap_mask2 = old.gap_mask2;
    // Cells from MASK_GAP_OFFSET upwards hold a code plus that offset. It is taken off for the
    // translation and put back afterwards; smaller cells do not depend on the table.
    for (ResidueCode& cell : store.gap_mask2)
        if (cell >= MASK_GAP_OFFSET) cell = static_cast<ResidueCode>(moved(cell - MASK_GAP_OFFSET) + MASK_GAP_OFFSET);
    store.gap_mask2_name = old.gap_mask2_name;
    store.gap_mask2_kind = old.gap_mask2_kind;
    store.profile2_file_name = old.profile2_file_name;
    store.profile2_empty = false;
    store.store_empty = false;
    // Comes last, when the sequence count, lengths and masks of both profiles are in place.
    update_store_sizes(store);
    return true;
}

}  // namespace

bool load_sequences_command(ProcessState& state, FileCommandWindow& window) {
    Alignment& store = state.store;
    // The question comes before the file dialog and is asked only when there is something to
    // replace.
    if (store.nseqs > 0 && !replace_confirmed()) return false;
    const std::string name = window.choose_file();
    if (name.empty()) return false;
    // A full copy taken before the first change, so a failed read also gets back the old file
    // name. The same pattern serves all four load commands.
    Alignment before = store;
    // load_sequences is given no name of its own, so the store must carry it before the call.
    store.sequence_file_name = name;
    window.clear_names(DisplayId::multiple);
    if (load_sequences(store, false, read_options(state)) <= 0) {
        read_failed(state, before, window, DisplayId::multiple, name);
        return false;
    }
    window.refresh(DisplayId::multiple, true);
    window.empty_cut_buffer();
    info("File %s loaded.", name.c_str());
    return true;
}

// Asks no question, since nothing is replaced, and the refresh keeps the scroll position. The
// store's sequence file name becomes that of the appended file.
bool append_sequences_command(ProcessState& state, FileCommandWindow& window) {
    Alignment& store = state.store;
    const std::string name = window.choose_file();
    if (name.empty()) return false;
    Alignment before = store;
    store.sequence_file_name = name;
    window.clear_names(DisplayId::multiple);
    if (load_sequences(store, true, read_options(state)) <= 0) {
        read_failed(state, before, window, DisplayId::multiple, name);
        return false;
    }
    window.refresh(DisplayId::multiple, false);
    info("File %s appended.", name.c_str());
    return true;
}

bool load_profile1_command(ProcessState& state, FileCommandWindow& window) {
    Alignment& store = state.store;
    if (store.profile1_nseqs > 0 && !replace_confirmed()) return false;
    const std::string name = window.choose_file();
    if (name.empty()) return false;
    Alignment before = store;
    // Decided from the snapshot, because the read that follows changes the store's counts and
    // flags.
    const bool keep_profile2 = !before.profile2_empty && before.nseqs > before.profile1_nseqs;
    store.sequence_file_name = name;
    window.clear_names(DisplayId::profile1);
    // The order matters: profile 2 is put back only after a successful read, since its codes and
    // positions depend on the new profile 1. Failure of either step restores the snapshot.
    if (load_profile(store, 1, read_options(state)) <= 0 || (keep_profile2 && !restore_profile2(store, before))) {
        read_failed(state, before, window, DisplayId::profile1, name);
        return false;
    }
    // Set only after success; until then the name travels in sequence_file_name.
    store.profile1_file_name = name;
    window.refresh(DisplayId::profile1, true);
    // Profile 2 is redrawn as well, because its sequences may have new numbers and codes in the
    // store.
    window.refresh(DisplayId::profile2, true);
    window.empty_cut_buffer();
    info("File %s loaded.", store.profile1_file_name.c_str());
    return true;
}

bool load_profile2_command(ProcessState& state, FileCommandWindow& window) {
    Alignment& store = state.store;
    // Profile 2 is stored directly after profile 1, so without profile 1 it has no place to start.
    if (store.profile1_empty) {
        error("You must load profile 1 first.");
        return false;
    }
    if (store.profile1_nseqs < store.nseqs && !replace_confirmed()) return false;
    const std::string name = window.choose_file();
    if (name.empty()) return false;
    Alignment before = store;
    store.sequence_file_name = name;
    window.clear_names(DisplayId::profile2);
    if (load_profile(store, 2, read_options(state)) <= 0) {
        read_failed(state, before, window, DisplayId::profile2, name);
        return false;
    }
    store.profile2_file_name = name;
    window.empty_cut_buffer();
    window.refresh(DisplayId::profile2, true);
    info("File %s loaded.", store.profile2_file_name.c_str());
    return true;
}

// With 4 sequences in profile 1 and 7 in all, profile 1 is 1..4, profile 2 is 5..7 and the
// multiple display is 1..7. The upper end is capped at nseqs, so loops over the range stay within
// the stored sequences.
void display_range(const Alignment& store, DisplayId display, int& first, int& last) {
    first = display == DisplayId::profile2 ? store.profile1_nseqs + 1 : 1;
    last = display == DisplayId::profile1 ? store.profile1_nseqs : store.nseqs;
    last = std::min(last, store.nseqs);
}

bool display_loaded(const Alignment& store, DisplayId display) {
    const bool empty = display == DisplayId::multiple   ? store.store_empty
                       : display == DisplayId::profile1 ? store.profile1_empty
                                                        : store.profile2_empty;
    if (empty) error("No file loaded");
    return !empty;
}

// ---------------------------------------------------------------------------
// Save dialog

const char* save_prompt(DisplayId display) {
    switch (display) {
        case DisplayId::profile1: return "SAVE PROFILE 1 AS:";
        case DisplayId::profile2: return "SAVE PROFILE 2 AS:";
        case DisplayId::multiple: break;
    }
    return "SAVE SEQUENCES AS:";
}

std::string save_dialog_file_name(FileDialogSettings& settings, const Alignment& store, DisplayId display) {
    // Remembered because save_dialog_ok compares the field with it to tell a proposed name from a
    // typed one.
    settings.proposed_name = derived_name(source_file_name(store, display), format_extension(settings.save_format));
    return settings.proposed_name;
}

std::string save_format_chosen(FileDialogSettings& settings, AlignmentFormat format, std::string_view field_text) {
    settings.save_format = format;
    // Starts from the field's text, so a name the user typed survives a change of format. It then
    // counts as proposed, and save_dialog_ok will refuse it if it is an input file.
    settings.proposed_name = derived_name(field_text, format_extension(format));
    return settings.proposed_name;
}

bool parse_save_range(std::string_view text, int& value) { return parse_bounded(text, 100000, value); }

namespace {

// The result is used as a format string with the file name as its one argument, so each text must
// contain exactly one %s.
const char* created_message(AlignmentFormat format) {
    switch (format) {
        case AlignmentFormat::veralin: return "VERALIN format file created  [%s]";
        case AlignmentFormat::pir: return "NBRF/PIR format file created  [%s]";
        case AlignmentFormat::gcg: return "GCG/MSF format file created  [%s]";
        case AlignmentFormat::phylip: return "PHYLIP format file created  [%s]";
        case AlignmentFormat::gde: return "GDE format file created  [%s]";
    }
    return "%s";
}

// Only the veralin writer's result is passed on; the other formats report true once their writer
// returns.
bool write_format(std::FILE* file, const Alignment& store, const Parameters& params, AlignmentFormat format,
                  int first_col, int ncols, int first_row, int last_row) {
    switch (format) {
        case AlignmentFormat::veralin:
            return write_veralin(file, store, params, first_col, ncols, first_row, last_row);
        case AlignmentFormat::pir: write_pir(file, store, params, first_col, ncols, first_row, last_row); break;
        case AlignmentFormat::gcg: write_gcg_msf(file, store, params, first_col, ncols, first_row, last_row); break;
        case AlignmentFormat::phylip: write_phylip(file, store, params, first_col, ncols, first_row, last_row); break;
        case AlignmentFormat::gde: write_gde(file, store, params, first_col, ncols, first_row, last_row); break;
    }
    return true;
}

}  // namespace

bool save_dialog_ok(ProcessState& state, FileDialogSettings& settings, DisplayId display,
                    std::string_view field_text, bool& modified) {
    const Alignment& store = state.store;
    const std::string name = strip_blanks(field_text);
    if (name.empty()) {
        error("Bad output file [%s]", name.c_str());
        return false;
    }
    // Both sides are stripped, so blanks alone do not make a proposed name look typed.
    if (name == strip_blanks(settings.proposed_name) && is_input_file(store, name)) {
        warning("Output file name is the same as input file.");
        return false;
    }
    int first = 0, last = -1;
    display_range(store, display, first, last);
    // A setting of 0 means the natural end of the range. From 5 and to 0 with a longest sequence
    // of 120 saves columns 5..120, which is 116 columns as both ends count.
    const int first_col = settings.save_from >= 1 ? settings.save_from : 1;
    const int last_col = settings.save_to > 0 ? settings.save_to : longest_length(store, display);
    // Catches a display without sequences as well as a start column beyond the end column.
    if (last < first || last_col < first_col) {
        error("Bad range - cannot save sequences");
        return false;
    }
    const int ncols = last_col - first_col + 1;
    const AlignmentFormat format = settings.save_format;
    ReplaceResult result = write_file_replacing(name, [&](std::FILE* file) {
        return write_format(file, store, state.params, format, first_col, ncols, first, last);
    });
    // Only `written` goes on to the success messages and clears `modified`. `refused` returns
    // without a message from here.
    switch (result) {
        case ReplaceResult::written: break;
        case ReplaceResult::not_created: error("Cannot open output file [%s]", name.c_str()); return false;
        case ReplaceResult::refused: return false;
        case ReplaceResult::write_failed: error("Cannot write output file [%s]", name.c_str()); return false;
    }
    info(created_message(format), name.c_str());
    modified = false;
    info("File %s saved", name.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// PostScript dialog

const char* postscript_prompt(DisplayId display) {
    switch (display) {
        case DisplayId::profile1: return "WRITE PROFILE 1 TO:";
        case DisplayId::profile2: return "WRITE PROFILE 2 TO:";
        case DisplayId::multiple: break;
    }
    return "WRITE SEQUENCES TO:";
}

std::string postscript_dialog_file_name(const Alignment& store, DisplayId display) {
    return derived_name(source_file_name(store, display), "ps");
}

// The range is reset at each opening, unlike the dialog's other settings. A display without
// sequences gives 1 to 0.
void postscript_dialog_opened(PostscriptSettings& settings, const Alignment& store, DisplayId display) {
    settings.from = 1;
    settings.to = longest_length(store, display);
}

int postscript_page_chosen(PostscriptSettings& settings, PageSize size, Orientation orientation) {
    settings.page_size = size;
    settings.orientation = orientation;
    // Overwrites a block length typed earlier, so the field must be refilled from the returned
    // value.
    settings.block_length = block_length_rule(size, orientation);
    return settings.block_length;
}

bool parse_postscript_field(std::string_view text, int& value) { return parse_bounded(text, 10000, value); }

std::string find_print_colour_file(const std::string& name) {
    // A name containing a slash is never looked up in the data directory, even when it cannot be
    // read.
    if (name.empty() || file_readable(name) || name.find('/') != std::string::npos) return name;
    std::string installed = find_data_file(name);
    return installed.empty() ? name : installed;
}

bool postscript_dialog_ok(const Alignment& store, PostscriptSettings& settings, const PostscriptInput& input,
                          std::string_view file_field, std::string_view colour_field,
                          const PrintColourLoader& loader) {
    const std::string name = strip_blanks(file_field);
    settings.colour_file = strip_blanks(colour_field);
    // Unlike in the save dialog, a typed name gets no exception here. An empty name passes this
    // test and goes on to write_postscript.
    if (!name.empty() && is_input_file(store, name)) {
        warning("Output file name is the same as input file.");
        return false;
    }
    // The located path goes into a copy, so the settings keep the name as the user entered it and
    // the search is repeated at the next use.
    PostscriptSettings run = settings;
    run.colour_file = find_print_colour_file(settings.colour_file);
    if (!write_postscript(input, run, name, loader)) return false;
    info("Postscript file %s written", name.c_str());
    return true;
}

}  // namespace veralin
