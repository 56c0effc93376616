// Helpers of the editor tests: stores read from small Pearson texts, and a
// view that records what the commands ask of the window.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "editor/editor_state.h"
#include "sequences/readers.h"
#include "support/test_support.h"

namespace veralin::edtest {

/// Reads `fasta` (Pearson text) into `store` with words of `alphabet` characters.
inline void load_text(Alignment& store, const std::string& fasta, int alphabet = 1) {
    veralin::testing::TempDir dir;
    const std::string path = dir.file("in.fa");
    veralin::testing::write_file(path, fasta);
    store.sequence_file_name = path;
    store.alphabet.size = alphabet;
    ScopedCapture quiet;
    ASSERT_GT(load_sequences(store, false), 0) << quiet.text;
}

/// A Pearson text of `count` sequences named s1.. holding `residues`.
inline std::string uniform_fasta(int count, const std::string& residues) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += ">s" + std::to_string(i) + "\n" + residues + "\n";
    return text;
}

/// Records the window's side of every command.
class RecordingView : public EditorView {
public:
    FontMetrics font;
    std::map<std::pair<int, BarKind>, BarSetting> bars;
    std::map<std::pair<int, BarKind>, bool> bar_shown;
    std::map<int, bool> enabled;
    std::map<int, bool> checked;
    std::map<Control, int> controls;
    std::vector<EditorMode> layouts;
    int draws = 0;
    bool quit_asked = false;
    // Size every display's panels get from a layout.
    int names_width = 200, sequence_width = 500, height = 400;
    EditorState* editor = nullptr;
    int alphabet = 1;

    void draw_display(int) override { ++draws; }
    void draw_names_rows(int) override { ++draws; }
    void draw_sequence_rows(int, VerticalScroll) override { ++draws; }
    void draw_sequence_panel(int) override { ++draws; }
    void set_bar(int id, BarKind bar, const BarSetting& s, bool shown) override {
        bars[{id, bar}] = s;
        bar_shown[{id, bar}] = shown;
    }
    void show_mode(EditorMode mode, int, int) override {
        layouts.push_back(mode);
        if (!editor) return;
        for (AlignmentDisplay& d : editor->displays) {
            panel_geometry(d.names, editor->font, alphabet, names_width, height);
            panel_geometry(d.sequences, editor->font, alphabet, sequence_width, height);
        }
    }
    void set_entry_enabled(int index, bool on) override { enabled[index] = on; }
    void set_entry_checked(int index, bool on) override { checked[index] = on; }
    void set_control(Control c, int value) override { controls[c] = value; }
    FontMetrics select_display_font(int size) override {
        FontMetrics m = font;
        m.char_width = size;  // any measure that changes with the size
        return m;
    }
    void quit() override { quit_asked = true; }
};

/// A process state, an editor state and a recording view, tied together.
struct EditorFixture {
    ProcessState process;
    EditorState editor;
    RecordingView view;
    MenuHandlerTable handlers;
    EditorContext ctx{process, editor, view, &handlers};

    EditorFixture() {
        handlers.add(editor_menu_bindings());
        view.editor = &editor;
        editor.font = FontMetrics{8, 10, 8, 2};
        view.font = editor.font;
        for (int id = 0; id < 3; ++id)
            init_display(editor.display(id), id, editor.font, 1, view.names_width, view.sequence_width, view.height);
    }
    void load(const std::string& fasta, int alphabet = 1) {
        load_text(process.store, fasta, alphabet);
        process.params.alphabet = alphabet;
        view.alphabet = alphabet;
    }
    AlignmentDisplay& display(int id) { return editor.display(id); }
};

}  // namespace veralin::edtest
