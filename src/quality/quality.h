// Alignment quality: how well each column of a panel is conserved (the
// column scores drawn as the quality curve), which residues do not fit
// their column (exceptional residues), and which stretches of a sequence
// score badly against the profile of the others (low-scoring segments,
// weighted by a guide tree of the panel's sequences); the column scores
// saved to a file; the parameters of the Score Parameters and Low-Scoring
// Segments dialogs.
//
// Results live in a PanelQuality the editor keeps per sequence panel; the
// functions take the store, the panel's range (panel.h) and the matrix slot
// to score with, and fill it.
//
// Contents: QualityMatrix, QualityParameters and their setters, slider and
// label helpers; PanelQuality; quality_matrix_slot; compute_column_scores;
// compute_panel_weights; compute_low_scoring_segments; filter_segments;
// check_quality_scores_request; save_quality_scores.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quality/panel.h"
#include "scoring/matrices.h"
#include "sequences/store.h"

namespace veralin {

// ---- Parameters ------------------------------------------------------------

/// The "Weight Matrix" choice of a dialog.
enum class QualityMatrix { identity, user_defined };

inline constexpr int MIN_PLOT_SCALE = 1, MAX_PLOT_SCALE = 10;
inline constexpr int MIN_EXCEPTION_CUTOFF = 1, MAX_EXCEPTION_CUTOFF = 10;
inline constexpr int MIN_SEGMENT_LENGTH = 1, MAX_SEGMENT_LENGTH = 20;
/// Scroll bar maxima of the sliders: value = position + 1.
inline constexpr int SCORE_SLIDER_MAX = 9;
inline constexpr int SEGMENT_SLIDER_MAX = 19;

/// The quality settings, kept for the whole run.
struct QualityParameters {
    int score_plot_scale = 5;                             ///< "Score Plot Scale:", 1..10
    int exception_cutoff = 5;                             ///< "Activity Exception Cutoff:", 1..10
    QualityMatrix column_matrix = QualityMatrix::identity;   ///< score dialog "Weight Matrix"
    int min_segment_length = 1;                           ///< "Minimum Length of Segments:", 1..20
    QualityMatrix segment_matrix = QualityMatrix::identity;  ///< segment dialog "Weight Matrix"
    bool show_exceptional = false;                        ///< "Show Exceptional Activities"
    bool show_segments = false;                           ///< segments drawn ("Hide Low-Scoring Segments" OFF)
};

/// Each setter stores `value` and gives true when it lies in the
/// parameter's range; otherwise it changes nothing and gives false.
bool set_score_plot_scale(QualityParameters& params, int value);
bool set_exception_cutoff(QualityParameters& params, int value);
bool set_min_segment_length(QualityParameters& params, int value);

/// A slider's value from its scroll bar position, and back.
inline int slider_value(int position) { return position + 1; }
inline int slider_position(int value) { return value - 1; }

/// A slider's first label: "%s   %3d" with the dialog label and the value.
std::string slider_label(const char* label, int value);
/// The labels after a move: "Score Plot Scale:   %2d",
/// "Residue Exception Cutoff:   %2d", "Minimum Length of Segments:   %2d".
std::string plot_scale_label(int value);
std::string exception_cutoff_label(int value);
std::string segment_length_label(int value);

/// The slot a dialog's choice scores with: the identity matrix, or the
/// matrix last loaded into `slot` ("User defined").
MatrixSlot quality_matrix_slot(const MatrixSlots& slots, MatrixSlotId slot, QualityMatrix choice);

// ---- Panel results ---------------------------------------------------------

/// The quality results of one sequence panel (cells row-major, panel.h).
struct PanelQuality {
    int rows = 0, columns = 0;                  ///< the panel the results belong to
    std::vector<int> column_scores;             ///< [c - 1]: 0..100
    std::vector<std::uint8_t> exceptional;      ///< per cell: 1 = exceptional residue
    std::vector<std::int16_t> segment_marks;    ///< per cell: 0 none, 1 shown segment, -1 too short
    std::optional<std::vector<int>> panel_weights;  ///< per row; absent until the first segment run

    /// Forgets everything (the panel's sequences changed).
    void clear() { *this = PanelQuality{}; }
};

/// Fills column_scores and exceptional for `panel`, scoring with `slot`
/// (built without negatives at scale 100).  Per column: a profile of the
/// residues present, each residue's distance from it, the score
/// exp(-mean x (6 - scale) / 4) (scale <= 5) or exp(-mean / ((scale - 4) x
/// 4)) (scale > 5) x 100 x residues / sequences, and exceptional residues
/// beyond the upper quartile limit set by exception_cutoff (none in a column
/// of fewer than four residues).  When the matrix cannot be built, gives
/// false and leaves `quality` as it was.
bool compute_column_scores(const Alignment& store, const PanelRange& panel, const MatrixSlot& slot,
                           const QualityParameters& params, PanelQuality& quality);

/// The sequence weights of the panel's sequences (per row): 100 for a
/// single sequence; otherwise a neighbour-joining guide tree of their
/// percent-identity distances, written to a private temporary file
/// (created exclusively in the system's temporary directory and removed
/// afterwards; nothing is written to the current directory), read back and
/// weighted.  Status lines "Calculating sequence weights..." and "Done.".
/// Nothing when the file cannot be made or the tree read (after the
/// message); nothing for an empty panel.
std::optional<std::vector<int>> compute_panel_weights(const Alignment& store, const PanelRange& panel);

/// Fills segment_marks for `panel` with the low-scoring segments against
/// `slot` (negatives kept, scale 100), computing panel_weights first when
/// absent, then applies `min_segment_length` (filter_segments).  Status
/// lines "Calculating profile scores..." and "Done.".  Gives false, marking
/// nothing, when the weights cannot be had or the matrix cannot be built
/// (the marks stay as they were).
bool compute_low_scoring_segments(const Alignment& store, const PanelRange& panel, const MatrixSlot& slot,
                                  int min_segment_length, PanelQuality& quality);

/// Every segment mark becomes 1, then each run of 1s in a row shorter than
/// `min_segment_length` becomes -1 (hidden; a later call with a smaller
/// length shows it again without recalculation).
void filter_segments(PanelQuality& quality, int min_segment_length);

/// The checks of "Save Quality Scores to File": false after the error "No
/// file loaded" when the store is empty, or after the warning "Select
/// sequences to be written by clicking on the names." when `selected` is
/// empty.
bool check_quality_scores_request(const Alignment& store, std::span<const int> selected);

/// Writes the scores file to `out` (left open): for every column 1..L (L the
/// longest of the selected sequences) where some selected sequence has a
/// residue, each selected sequence's word there (the gap word for a gap or
/// after its end), each character followed by a space, then "\t%3d\n" with
/// the column's score from `column_scores` (those of the multiple-alignment
/// panel).  `selected` holds store sequence numbers in store order.  Gives
/// false when writing fails or a number is no sequence of the store
/// (nothing written then).
bool save_quality_scores(std::FILE* out, const Alignment& store, std::span<const int> selected,
                         std::span<const int> column_scores);

}  // namespace veralin
