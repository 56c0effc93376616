// What the colouring and the quality analysis put into a display, and the
// copy of a display the PostScript writer prints.
//
// A display's sequence panel draws colour indexes, column scores,
// exceptional flags and segment marks from its PanelState; the engines of
// src/quality compute them over the store for the panel's range of
// sequences.  These functions run the engines for one display and copy
// their results into its state, so the window layer only draws.
//
// Contents: display_panel_range; colour_display; score_display;
// show_segments_of; segment_display; postscript_input; selected_sequences.
#pragma once

#include <string>
#include <vector>

#include "editor/display.h"
#include "quality/colors.h"
#include "quality/panel.h"
#include "quality/postscript.h"
#include "quality/quality.h"
#include "scoring/matrices.h"
#include "sequences/store.h"

namespace veralin {

/// The store sequences and columns a display's sequence panel shows.
PanelRange display_panel_range(const AlignmentDisplay& display);

/// Fills the display's colour indexes with color_residues.  With `reload`
/// the colour file in use is read again first (reload_color_file: the
/// user's file, else "color.par" found afresh), as every rebuild does.
void colour_display(ColorState& colors, const Alignment& store, AlignmentDisplay& display, bool reload);

/// Computes the column scores and exceptional residues of the display into
/// `quality` with the column-score matrix the parameters choose, and copies
/// them into the sequence panel.  A matrix that cannot be built leaves both
/// as they were (false).
bool score_display(const Alignment& store, const MatrixSlots& slots, const QualityParameters& params,
                   AlignmentDisplay& display, PanelQuality& quality);

/// Copies the shown segments of `quality` into the sequence panel's marks:
/// 1 inside a segment long enough to show, 0 elsewhere (hidden runs too).
void show_segments_of(const PanelQuality& quality, AlignmentDisplay& display);

/// Computes the low-scoring segments of the display (weights first when
/// absent) with the segment matrix the parameters choose and shows them.
/// False, marks unchanged, when the weights or the matrix cannot be had.
bool segment_display(const Alignment& store, const MatrixSlots& slots, const QualityParameters& params,
                     AlignmentDisplay& display, PanelQuality& quality);

/// What the PostScript writer prints of `display`: its names, residue
/// text, header rows, ruler, colour indexes, column scores, exceptional
/// residues and shown segments, with the display flags of the window and
/// the colour table's screen colours.
PostscriptInput postscript_input(const AlignmentDisplay& display, const ColorState& colors, int name_width,
                                 bool show_exceptional, bool show_segments);

/// The store sequence numbers (1-based, store order) of the display's
/// selected rows, leaving out rows the store no longer holds.
std::vector<int> selected_sequences(const AlignmentDisplay& display, const Alignment& store);

}  // namespace veralin
