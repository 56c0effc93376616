// The Colors and Quality menus' work over the editor state, without the
// toolkit: colouring and scoring the displays after every rebuild, the
// colour choices, the settings of the Score Parameters and Low-Scoring
// Segments dialogs, and Save Quality Scores to File.
//
// Each command acts on the displays of the current mode (the multiple
// display, or profile 1 then profile 2), writes its status lines through
// the message functions and asks the view to redraw what changed.  The
// window layer (editor/window/quality_menu.cpp) builds the dialogs and
// calls these from their controls.
//
// Contents: panel_results_rebuilt; recolour_displays; the colour choices;
// quality parameter changes; segments; quality_matrix_file_name,
// load_quality_matrix, choose_quality_matrix; the quality scores file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quality/quality.h"
#include "scoring/matrices.h"

namespace veralin {

struct EditorContext;

/// After display `id` was rebuilt from the store: its old quality results
/// (segments, weights) are dropped, the colour file in use is read again
/// and the panel coloured, and its column scores and exceptional residues
/// computed.  Draws nothing.
void panel_results_rebuilt(EditorContext& ctx, int id);

/// Colours the displays of the current mode again ("Coloring sequences...",
/// "Coloring profile 1...", "Coloring profile 2..." and "Done.") and
/// redraws their sequence rows.
void recolour_displays(EditorContext& ctx);

// Colors menu.  The three choices mark exactly one of themselves.

/// "Black and White": no colours.
void black_and_white_command(EditorContext& ctx);
/// "Default Colors": forgets the user's colour file and loads "color.par".
void default_colours_command(EditorContext& ctx);
/// "Load Color Parameter File" once the file dialog answered: with a file,
/// it becomes the user's colour file and is loaded; a cancelled dialog
/// changes nothing (the marks show the choice as it was).
void colour_file_chosen(EditorContext& ctx, const std::optional<std::string>& file);

// Score Parameters.  Each change recomputes the column scores of the
// displays; a new plot scale redraws the curves, a new cutoff the rows
// while exceptional residues are shown, a new matrix both.

/// "Score Plot Scale:" moved to `value` (1..10); false when out of range.
bool plot_scale_changed(EditorContext& ctx, int value);
/// "Activity Exception Cutoff:" moved to `value` (1..10).
bool exception_cutoff_changed(EditorContext& ctx, int value);

/// Which dialog's matrix: the column scores' or the segments'.
enum class QualityMatrixUse { column_scores, segments };

/// The file name the dialog's field shows for the matrix: the file last
/// loaded into the slot, else "".
std::string quality_matrix_file_name(const EditorContext& ctx, QualityMatrixUse use);
/// "Load matrix: " with the field's text: reads the file into the slot and
/// selects "User defined", then recomputes.  False (choice unchanged) after
/// the reader's message.
bool load_quality_matrix(EditorContext& ctx, QualityMatrixUse use, std::string_view field_text);
/// The "Weight Matrix" choice.  "User defined" with no matrix loaded into
/// the slot loads the field's file first; when that fails the choice stays
/// as it was.  Returns the choice now in force.
QualityMatrix choose_quality_matrix(EditorContext& ctx, QualityMatrixUse use, QualityMatrix choice,
                                    std::string_view field_text);

// Low-Scoring Segments.

/// "Calculate Low-Scoring Segments": shows segments, computes them for the
/// displays and redraws.
void calculate_segments_command(EditorContext& ctx);
/// "Minimum Length of Segments:" moved to `value` (1..20): filters again
/// without recalculating; redraws while segments are shown.
bool min_segment_length_changed(EditorContext& ctx, int value);
/// "Hide Low-Scoring Segments": ON hides, OFF shows; redraws.
void hide_segments_chosen(EditorContext& ctx, bool hide);

// Save Quality Scores to File.

/// The command's checks: "No file loaded" without sequences; the message
/// "Select sequences to be written by clicking on the names." without
/// selected sequences of the multiple-alignment display (in profile mode
/// that display is not shown, so nothing of it is selected).
bool quality_scores_request(EditorContext& ctx);
/// The dialog's proposed name: the sequence file's base name and "qscores".
std::string quality_scores_file_name(const EditorContext& ctx);
/// "  OK  ": writes the selected sequences' columns with their scores to
/// the stripped `field_text`, all or nothing ("Bad output file [%s]",
/// "Cannot open output file [%s]", "Cannot write output file [%s]"; a name
/// the sequences were read from is refused with "Output file name is the
/// same as input file."), then "File %s saved".  True when written.
bool save_quality_scores_ok(EditorContext& ctx, std::string_view field_text);

}  // namespace veralin
