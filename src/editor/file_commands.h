// The File menu's work without its widgets: loading sequences and profiles,
// appending, the save dialog (format, case, numbering, column range, file
// name) and the PostScript dialog (settings kept between uses, the block
// length rule).
//
// Contents: DisplayId, FileCommandWindow; the load commands;
// FileDialogSettings; the save dialog's functions; the PostScript dialog's
// functions; find_print_colour_file.
//
// The window keeps one FileDialogSettings for its whole life, implements
// FileCommandWindow (file-open dialog, display refresh, cut buffer) and calls
// these functions from its menu items and dialog controls.  Messages,
// questions and status lines go through the message functions.
#pragma once

#include <string>
#include <string_view>

#include "operations/state.h"
#include "quality/postscript.h"
#include "sequences/writers.h"

namespace veralin {

/// The three displays of the window.
enum class DisplayId { multiple = 0, profile1 = 1, profile2 = 2 };

/// What the load commands need from the window.
class FileCommandWindow {
public:
    virtual ~FileCommandWindow() = default;
    /// Shows the file-open dialog; "" when it was cancelled.
    virtual std::string choose_file() = 0;
    /// Tells the display's names panel it has no rows (nothing stale is drawn
    /// while a file is read).
    virtual void clear_names(DisplayId display) = 0;
    /// refresh_display of the display over its sequences of the store.
    virtual void refresh(DisplayId display, bool reset_scroll) = 0;
    /// Empties the cut buffer.
    virtual void empty_cut_buffer() = 0;
};

// Load commands.  Each returns true when the store changed.  "Replace
// existing sequences ?" is asked through the message sink's question; a No
// or a cancelled file-open dialog changes nothing.

/// Load Sequences: replaces the store; "File %s loaded." or "File %s not
/// loaded.".  Empties the cut buffer on success.
bool load_sequences_command(ProcessState& state, FileCommandWindow& window);
/// Append Sequences: reads after the last sequence; "File %s appended." or
/// "File %s not loaded.".  The cut buffer is kept.
bool append_sequences_command(ProcessState& state, FileCommandWindow& window);
/// Load Profile 1: replaces profile 1 and keeps profile 2 (its sequences,
/// order and gap penalty mask) after the new profile 1.
bool load_profile1_command(ProcessState& state, FileCommandWindow& window);
/// Load Profile 2: needs profile 1 ("You must load profile 1 first.").
bool load_profile2_command(ProcessState& state, FileCommandWindow& window);

/// The File menu dialogs' values, kept as long as the window lives.
struct FileDialogSettings {
    AlignmentFormat save_format = AlignmentFormat::veralin;  ///< format the save dialog preselects
    int save_from = 0;            ///< first column to save; 0: column 1
    int save_to = 0;              ///< last column to save; 0: to the end
    std::string proposed_name;    ///< the save file name the dialog last proposed
    PostscriptSettings postscript;  ///< the PostScript dialog's values
};

/// First and last store sequence of a display (last < first: none).
void display_range(const Alignment& store, DisplayId display, int& first, int& last);

/// True when the display has sequences to save or print; otherwise the error
/// "No file loaded".
bool display_loaded(const Alignment& store, DisplayId display);

// Save dialog ("SAVE SEQUENCES", "SAVE PROFILE").

/// "SAVE SEQUENCES AS:", "SAVE PROFILE 1 AS:" or "SAVE PROFILE 2 AS:".
const char* save_prompt(DisplayId display);
/// The file name the dialog opens with: the display's source file name up to
/// its last full stop, then the extension of settings.save_format.  Kept in
/// settings.proposed_name.
std::string save_dialog_file_name(FileDialogSettings& settings, const Alignment& store, DisplayId display);
/// A format button: save_format becomes `format` and the name in the field
/// loses its extension for the format's ("mydata.aln" -> "mydata.msf",
/// "mydata" -> "mydata.msf").  The result is also the new proposed name.
std::string save_format_chosen(FileDialogSettings& settings, AlignmentFormat format, std::string_view field_text);
/// A range field's text: an integer 0..100000 sets `value` (true); any other
/// text leaves it (false).
bool parse_save_range(std::string_view text, int& value);
/// "  OK  ": writes the display's sequences, columns save_from..save_to, in
/// save_format to the stripped `field_text`, with params' case and sequence
/// numbers.  A name that is one of the files read is only written over when
/// the user typed it (it differs from the proposed name); otherwise the
/// warning "Output file name is the same as input file.".  Other failures:
/// "Bad output file [%s]", "Cannot open output file [%s]", "Cannot write
/// output file [%s]" (a file already there is then left as it was).  On
/// success "... format file created  [%s]" and "File %s saved" are shown,
/// `modified` is cleared and true returned; on failure `modified` is kept.
bool save_dialog_ok(ProcessState& state, FileDialogSettings& settings, DisplayId display,
                    std::string_view field_text, bool& modified);

// PostScript dialog ("WRITE POSTSCRIPT FILE").

/// "WRITE SEQUENCES TO:", "WRITE PROFILE 1 TO:" or "WRITE PROFILE 2 TO:".
const char* postscript_prompt(DisplayId display);
/// The file name the dialog opens with: the display's source file name up to
/// its last full stop, then "ps".
std::string postscript_dialog_file_name(const Alignment& store, DisplayId display);
/// Sets the range fields as the dialog opens: from 1, to the longest
/// sequence of the display.
void postscript_dialog_opened(PostscriptSettings& settings, const Alignment& store, DisplayId display);
/// The page size or orientation popup: stores both and sets the block length
/// by block_length_rule, which it returns (for the field, "%d").
int postscript_page_chosen(PostscriptSettings& settings, PageSize size, Orientation orientation);
/// The from, to and block length fields: an integer 0..10000 sets `value`
/// (true); other text leaves it (false).
bool parse_postscript_field(std::string_view text, int& value);
/// The printer colour file to read for `name`: the name itself when it can be
/// read from the current directory, else the copy in the data directory
/// installed with the program, else the name unchanged.
std::string find_print_colour_file(const std::string& name);
/// "  OK  ": strips both names, keeps the colour file name in the settings
/// and writes `input` (the display's contents) through write_postscript,
/// the loader getting the located colour file.  A name that is one of the
/// files read is refused with "Output file name is the same as input file.".
/// Shows "Postscript file %s written" and returns true only when the file
/// was written.
bool postscript_dialog_ok(const Alignment& store, PostscriptSettings& settings, const PostscriptInput& input,
                          std::string_view file_field, std::string_view colour_field,
                          const PrintColourLoader& loader);

}  // namespace veralin
