// PostScript output of one alignment display: paged, scaled, in print colours,
// with the page header, the header rows (conservation, gap mask), the ruler,
// sequence numbers, the quality curve, exceptional residues and low-scoring
// segments.
//
// Contents: PageSize, Orientation, PostscriptSettings, block_length_rule;
// PrintColour, PrintColourLoader, PostscriptInput; write_postscript,
// postscript_text; write_file_replacing (the all-or-nothing file writer).
//
// The writer knows nothing of the window: the editor copies what a display
// holds into a PostscriptInput and the dialog's values into the settings.
// Coordinates are PostScript points: a text line is 10 units high and a
// column 6 units wide (one 10-point Courier character).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace veralin {

enum class PageSize { a4, a3 };
enum class Orientation { landscape, portrait };

/// The values of the PostScript dialog, with their defaults.
struct PostscriptSettings {
    std::string colour_file = "colprint.par";  ///< printer colour file
    PageSize page_size = PageSize::a4;
    Orientation orientation = Orientation::landscape;
    bool header = true;            ///< page header (title, file, date, page)
    bool quality_curve = true;     ///< the column quality curve under each block
    bool ruler = true;             ///< the ruler row under the sequences
    bool sequence_numbers = true;  ///< residue number at the end of each row
    bool resize = true;            ///< scale the blocks to fit the page
    int from = 1;                  ///< first column (1-based); below 1: 1
    int to = 0;                    ///< last column; below 1 or past the end: the end
    int block_length = 150;        ///< columns per block; 0: the whole range
};

/// Columns per block the dialog proposes for a page: A4 landscape 150, A3
/// landscape 250, A4 portrait 80, A3 portrait 150.
int block_length_rule(PageSize size, Orientation orientation);

/// One colour of the colour table, in the 0..1 range.
struct PrintColour {
    std::string name;  ///< the colour's name in the colour table ("RED", ...)
    float red = 1.0f, green = 1.0f, blue = 1.0f;
};

/// What one display holds, as the writer prints it.  Rows are the display's
/// sequences in display order; a text row holds `alphabet_size` characters
/// per column (the residue word padded with spaces; gaps as the gap word).
/// Missing cells read as spaces, missing colour indexes as 0, missing marks
/// as none.
struct PostscriptInput {
    int alphabet_size = 1;                         ///< characters per cell, 1..6
    int name_width = 10;                           ///< width the names are printed in
    std::vector<std::string> names;                ///< one per sequence row
    std::vector<std::string> rows;                 ///< residue text per sequence row
    std::vector<std::vector<int>> colour_index;    ///< per row, colour index per column
    std::vector<PrintColour> colours;              ///< screen colours by colour index
    std::vector<std::string> header_labels;        ///< names-panel label per header row
    std::vector<std::string> header_rows;          ///< conservation row, then the gap mask row
    std::string footer_label = "ruler";            ///< names-panel label of the ruler
    std::string footer_row;                        ///< the ruler text
    std::vector<int> column_scores;                ///< quality 0..100 per column; empty: no curve
    std::vector<std::vector<std::uint8_t>> exceptional;      ///< per row, 1 = exceptional residue
    std::vector<std::vector<std::uint16_t>> segment_marks;   ///< per row, >= 1 inside a segment
    bool show_exceptional = false;                 ///< mark exceptional residues
    bool show_segments = false;                    ///< mark low-scoring segments
    bool background_colouring = true;              ///< coloured cells (else coloured letters)
};

/// Gives the print colours of a colour file: `colours` arrives holding the
/// screen colours and leaves with each named entry's print values.  False
/// when no printer colour file could be used (the loader reports why).
using PrintColourLoader = std::function<bool(const std::string& colour_file, std::vector<PrintColour>& colours)>;

/// Writes `input` as a PostScript file called `file_name`.
///
/// The print colours come from `loader` with settings.colour_file; without a
/// loader, or when it fails, the warning "No PS Colors file: using default
/// colors\n" is shown and the screen colours are printed.  `date` is the
/// text of the page header's date (with its line end); empty: now.
///
/// Fails (false) after one error: "Cannot open file %s", "Bad range - cannot
/// write postscript" (the range ends before it starts, or the display is
/// empty), "illegal combination of print parameters" (no block or no
/// sequence line fits on a page at the scale the settings give), or
/// "Cannot write output file [%s]" (the file could not be written in full).
/// A file is only ever complete: nothing is left under `file_name` after a
/// failure, and a file already there stays as it was.
bool write_postscript(const PostscriptInput& input, const PostscriptSettings& settings,
                      const std::string& file_name, const PrintColourLoader& loader = {},
                      const std::string& date = {});

/// The document write_postscript writes, in `out`, with `colours` as the
/// print colours; false after "Bad range - cannot write postscript" or
/// "illegal combination of print parameters" (then `out` is incomplete).
bool postscript_text(const PostscriptInput& input, const PostscriptSettings& settings,
                     const std::vector<PrintColour>& colours, const std::string& file_name,
                     const std::string& date, std::string& out);

/// How write_file_replacing ended.
enum class ReplaceResult {
    written,        ///< `name` now holds everything `write` wrote
    not_created,    ///< no temporary file could be made next to `name`
    refused,        ///< `write` returned false
    write_failed,   ///< writing, closing or renaming failed
};

/// Writes a whole file through a SafeOutput (base/safe_output.h): `write`
/// fills a new temporary file made (exclusively) in the directory of `name`,
/// which then replaces `name` in one rename (a link keeps pointing at the
/// replaced file; a device or FIFO is written in place).  On any outcome but
/// `written` the temporary file is removed and `name` is left as it was.
/// Reports nothing; the caller names the failure.
ReplaceResult write_file_replacing(const std::string& name, const std::function<bool(std::FILE*)>& write);

}  // namespace veralin
