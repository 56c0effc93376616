// Fast k-tuple distances: tuples, overlaps, gaps, the diagonal sort, the
// match list limit and the messages; the kernel against the plain method
// (a tuple chain per code, a full sort, a walk of the list of entries).
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <set>

#include "base/messages.h"
#include "pairwise/ktuple.h"
#include "pairwise/pairwise.h"
#include "pairwise_fixtures.h"

namespace veralin {
namespace {

using testing::make_store;

struct FastCase {
    const char* name;
    std::string a, b;
    int ktuple;
    PairwiseScore score;
    std::string line;   // the pair's line
    double distance;
};

TEST(FastPairwise, PairCases) {
    const std::vector<FastCase> cases = {
        // Distinct residues: one step per position along the main diagonal.
        {"identical", "ACDE", "ACDE", 1, PairwiseScore::percent, "Sequences (1:2) Aligned. Score: 100", 0.0},
        {"identical_absolute", "ACDE", "ACDE", 1, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 4",
         0.96},
        // Overlapping 2-tuples on one diagonal add only their new position.
        {"ktuple2_overlap", "ACDE", "ACDE", 2, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 4",
         0.96},
        {"no_common_tuple", "AAAA", "CCCC", 1, PairwiseScore::percent, "Sequences (1:2) Not Aligned", 1.0},
        {"shorter_than_ktuple", "A", "ACDE", 2, PairwiseScore::percent, "Sequences (1:2) Not Aligned", 1.0},
        {"empty", "", "ACDE", 1, PairwiseScore::percent, "Sequences (1:2) Not Aligned", 1.0},
        // A gap read from the file never makes a tuple ...
        {"input_gap", "A-C", "A-C", 1, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 2", 0.98},
        // ... a gap made by an alignment does.
        {"alignment_gap", "A_C", "A_C", 1, PairwiseScore::absolute, "Sequences (1:2) Aligned. Score: 3", 0.97},
        // Percent of the shorter length: 3 of 4 on one diagonal.
        {"percent_of_shorter", "ACDEFGH", "ACDW", 1, PairwiseScore::percent, "Sequences (1:2) Aligned. Score: 75",
         0.25},
    };
    for (const FastCase& c : cases) {
        SCOPED_TRACE(c.name);
        Alignment store = make_store({c.a, c.b});
        Parameters params;
        params.ktuple = c.ktuple;
        params.score = c.score;
        ScopedCapture cap;
        ASSERT_EQ(fast_pairwise_distances(store, params, 0, 2, 0, 2, 1), 1);
        EXPECT_EQ(cap.text, "\n\n" + c.line + "\n");
        EXPECT_NEAR(store.distance_matrix(1, 2), c.distance, 1e-12);
        EXPECT_EQ(store.distance_matrix(2, 1), store.distance_matrix(1, 2));
    }
}

TEST(FastPairwise, HugeBandSettingsActLikeBandsOverEverything) {
    // A window, top diagonal count and pair gap at the integer limit cover
    // every diagonal, as bands wide enough for these lengths do.
    const std::string a = "ACDEFGHIKLMNPQRSTVWYACDEFG", b = "ACDKFGHIWLMNPQRSVWYAFG";
    auto distance = [&](int limit) {
        Alignment store = make_store({a, b});
        Parameters params;
        params.ktuple = 1;
        params.window = limit;
        params.topdiags = limit;
        params.pairgap = limit;
        ScopedCapture cap;
        EXPECT_EQ(fast_pairwise_distances(store, params, 0, 2, 0, 2, 1), 1);
        return store.distance_matrix(1, 2);
    };
    const int wide = static_cast<int>(a.size() + b.size());
    EXPECT_EQ(distance(std::numeric_limits<int>::max()), distance(wide));
}

TEST(FastPairwise, FullMatchListIsAPartialAlignment) {
    // Every position matches every other: the bands hold far more matches
    // than the list has room for (twice max_seq_length).
    std::string a(20, 'A');
    Alignment store = make_store({a, a});
    ScopedCapture cap;
    fast_pairwise_distances(store, Parameters{}, 0, 2, 0, 2, 1);
    EXPECT_EQ(cap.text.substr(0, 23), "\n\n(Partial alignment)\nS") << cap.text;
    EXPECT_NE(cap.text.find("Sequences (1:2) Aligned."), std::string::npos);
}

TEST(DiagonalSort, TieOrderOfEqualCounts) {
    // Worked by hand through the partition steps: equal counts are exchanged
    // as the two scans meet them, so the last place holds diagonal 1.
    std::vector<int> counts{0, 5, 5, 5}, index{0, 1, 2, 3};
    sort_diagonals(counts, index, 3);
    EXPECT_EQ(index, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(counts, (std::vector<int>{0, 5, 5, 5}));
}

TEST(DiagonalSort, SortsAnyInputCarryingTheIndex) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        int m = 1 + static_cast<int>(rng() % 60);
        std::vector<int> counts(m + 1), index(m + 1);
        for (int d = 1; d <= m; ++d) {
            counts[d] = static_cast<int>(rng() % (trial % 2 ? 4 : 1000));
            index[d] = d;
        }
        std::vector<int> original = counts;
        sort_diagonals(counts, index, m);
        for (int d = 1; d <= m; ++d) {
            if (d > 1) {
                EXPECT_LE(counts[d - 1], counts[d]);
            }
            EXPECT_EQ(original[index[d]], counts[d]);
        }
        std::vector<int> seen = index;
        std::sort(seen.begin() + 1, seen.end());
        for (int d = 1; d <= m; ++d) EXPECT_EQ(seen[d], d);
    }
}

// The plain method: head and previous tables, counts along the chains, the
// whole quicksort, and every match placed by walking the list of entries in
// descending score order.  Gives the raw score and whether the list filled.
int plain_ktuple_score(const Alignment& store, int i, int j, const Parameters& params, bool& partial) {
    const int k = std::max(1, params.ktuple), n = store.alphabet.count();
    const int n1 = store.seq_lengths[i], n2 = store.seq_lengths[j];
    const ResidueCode* s1 = store.seq_residues[i].data();
    const ResidueCode* s2 = store.seq_residues[j].data();
    int longest = 0;
    for (int s = 1; s <= store.nseqs; ++s) longest = std::max(longest, store.seq_lengths[s]);
    const int limit = 2 * std::max(store.max_seq_length, 2 * longest);
    partial = false;
    if (n1 == 0 || n2 == 0) return 0;
    auto code = [&](const ResidueCode* s, int p) {
        long c = 0, power = 1;
        for (int t = 0; t < k; ++t, power *= n + 1) {
            if (s[p + t] < 0 || s[p + t] > n) return -1L;
            c += s[p + t] * power;
        }
        return c;
    };
    std::map<long, int> head;
    std::vector<int> prev(n2 + 2, 0);
    for (int p = 1; p <= n2 - k + 1; ++p) {
        long c = code(s2, p);
        if (c < 0) continue;
        prev[p] = head[c];
        head[c] = p;
    }
    auto chain = [&](long c) { auto it = head.find(c); return it == head.end() ? 0 : it->second; };
    const int m = n1 + n2 - 1;
    std::vector<int> counts(m + 1, 0), index(m + 1, 0), last(m + 1, 0);
    std::vector<char> marks(m + 1, 0);
    for (int d = 1; d <= m; ++d) index[d] = d;
    for (int p = 1; p <= n1 - k + 1; ++p)
        if (long c = code(s1, p); c >= 0)
            for (int q = chain(c); q; q = prev[q]) ++counts[p - q + n2];
    sort_diagonals(counts, index, m);
    for (int place = m; place >= std::max(1, m - params.topdiags + 1); --place) {
        if (counts[place] <= 0) continue;
        const long d = index[place];
        for (long e = std::max(1L, d - params.window); e <= std::min<long>(m, d + params.window); ++e) marks[e] = 1;
    }
    struct Entry { int score, pos1, pos2, next; };
    std::vector<Entry> list(limit + 1, Entry{0, 0, 0, 0});
    int first = 0, made = 0;
    for (int i1 = 1; i1 <= n1 - k + 1 && !partial; ++i1) {
        long c = code(s1, i1);
        if (c < 0) continue;
        for (int j1 = chain(c); j1 && !partial; j1 = prev[j1]) {
            const int d = i1 - j1 + n2;
            if (!marks[d]) continue;
            int score = k;
            for (int e = first; e; e = list[e].next) {
                const Entry& x = list[e];
                if (i1 - j1 == x.pos1 - x.pos2) {
                    if (x.pos1 >= i1) continue;
                    score = x.score + (i1 > x.pos1 + k - 1 ? k : i1 - x.pos1);
                    break;
                }
                if (x.pos1 + k - 1 < i1 && x.pos2 + k - 1 < j1) {
                    const int l = last[d];
                    const int extension = l ? list[l].score + (i1 > list[l].pos1 + k - 1 ? k : i1 - list[l].pos1) : k;
                    const int jump = x.score + k - params.pairgap;
                    score = jump > extension ? jump : extension;
                    break;
                }
            }
            if (++made >= limit) {
                partial = true;
                break;
            }
            last[d] = made;
            list[made] = Entry{score, i1, j1, 0};
            if (!first || score >= list[first].score) {
                list[made].next = first;
                first = made;
            } else {
                int after = first;
                while (list[after].next && list[list[after].next].score > score) after = list[after].next;
                list[made].next = list[after].next;
                list[after].next = made;
            }
        }
    }
    return first ? list[first].score : 0;
}

TEST(FastPairwise, SameScoresAsThePlainMethod) {
    // Families with few letters (many ties between diagonals and between
    // entries), repeats, gaps of both kinds, one-residue and empty
    // sequences, every band setting: each pair's line and distance must be
    // the plain method's, on one thread and on three.
    struct Setting { int ktuple, window, topdiags, pairgap; };
    const std::vector<Setting> settings = {
        {1, 5, 5, 3}, {2, 5, 5, 4}, {1, 1, 1, 2}, {2, 2, 10, 3}, {1, 0, 3, 2}, {2, 9, 2, 5}, {1, 30, 30, 9}};
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        const std::string letters = round % 3 == 0 ? "AC" : round % 3 == 1 ? "ACGT" : testing::AMINO;
        std::vector<std::string> seqs;
        for (int s = 0; s < 9; ++s) {
            std::string t;
            const int length = s == 0 ? 1 : s == 1 ? 0 : 2 + static_cast<int>(rng() % 40);
            for (int p = 0; p < length; ++p) {
                const unsigned r = rng() % 50;
                t += r == 0 ? '-' : r == 1 ? '_' : letters[rng() % letters.size()];
            }
            if (s == 8) t = seqs[7] + seqs[7];  // a repeat of its neighbour
            seqs.push_back(t);
        }
        for (const Setting& setting : settings) {
            SCOPED_TRACE("round " + std::to_string(round) + " ktuple " + std::to_string(setting.ktuple) + " window " +
                         std::to_string(setting.window) + " topdiags " + std::to_string(setting.topdiags));
            Parameters params;
            params.ktuple = setting.ktuple;
            params.window = setting.window;
            params.topdiags = setting.topdiags;
            params.pairgap = setting.pairgap;
            params.score = round % 2 ? PairwiseScore::absolute : PairwiseScore::percent;
            Alignment plain = make_store(seqs, letters);
            std::string expected = "\n\n";
            for (int i = 1; i <= plain.nseqs; ++i)
                for (int j = i + 1; j <= plain.nseqs; ++j) {
                    bool partial = false;
                    const int raw = plain_ktuple_score(plain, i, j, params, partial);
                    if (partial) expected += "(Partial alignment)\n";
                    const int shorter = std::min(plain.seq_lengths[i], plain.seq_lengths[j]);
                    double score = raw;
                    if (raw != 0 && params.score == PairwiseScore::percent) score = raw / double(shorter) * 100.0;
                    plain.distance_matrix(i, j) = (100.0 - score) / 100.0;
                    expected += score > 0.1 ? format_text("Sequences (%d:%d) Aligned. Score: %lg\n", i, j, score)
                                            : format_text("Sequences (%d:%d) Not Aligned\n", i, j);
                }
            for (int threads : {1, 3}) {
                Alignment store = make_store(seqs, letters);
                ScopedCapture cap;
                fast_pairwise_distances(store, params, 0, store.nseqs, 0, store.nseqs, threads);
                EXPECT_EQ(cap.text, expected);
                for (int i = 1; i <= store.nseqs; ++i)
                    for (int j = i + 1; j <= store.nseqs; ++j) {
                        EXPECT_EQ(store.distance_matrix(i, j), plain.distance_matrix(i, j)) << i << ":" << j;
                        EXPECT_EQ(store.distance_matrix(j, i), plain.distance_matrix(i, j)) << j << ":" << i;
                    }
            }
        }
    }
}

// The ways to the matches this processor runs.
std::vector<KtupleKernel> runnable_kernels() {
    std::vector<KtupleKernel> out;
    for (KtupleKernel k : {KtupleKernel::index, KtupleKernel::scalar, KtupleKernel::avx2, KtupleKernel::avx512})
        if (ktuple_kernel_available(k)) out.push_back(k);
    return out;
}

TEST(DiagonalSort, TopPlacesWithoutTheWholeSort) {
    // The partial sort and the shortcut leave the top places (or the set of
    // diagonals there) exactly as the whole sort does, ties included.
    std::mt19937 rng(3);
    for (int trial = 0; trial < 400; ++trial) {
        // Mostly short, every fifth as long as the diagonals of long pairs.
        const int m = 1 + static_cast<int>(rng() % (trial % 5 == 4 ? 900 : 80));
        const int spread = trial % 4 == 0 ? 2 : trial % 4 == 1 ? 5 : trial % 4 == 2 ? 40 : 1000;
        std::vector<int> counts(m + 1), index(m + 1);
        for (int d = 1; d <= m; ++d) {
            counts[d] = static_cast<int>(rng() % spread) - (trial % 7 == 0 ? 1 : 0);
            index[d] = d;
        }
        const std::vector<int> original = counts;
        std::vector<int> whole_counts = counts, whole_index = index;
        sort_diagonals(whole_counts, whole_index, m);
        const int places = 1 + static_cast<int>(rng() % 20);
        const int from = std::max(1, m - places + 1);
        std::vector<int> part_counts = counts, part_index = index;
        sort_top_diagonals(part_counts.data(), part_index.data(), m, from);
        for (int place = from; place <= m; ++place) {
            EXPECT_EQ(part_index[place], whole_index[place]) << "trial " << trial << " place " << place;
            EXPECT_EQ(part_counts[place], whole_counts[place]);
        }
        // Each kernel's sort makes the plain sort's exchanges: the whole
        // arrays agree, for the top places and for the whole sort.
        std::vector<int> work(2 * m + 64);
        for (KtupleKernel kernel : runnable_kernels()) {
            for (int kernel_from : {from, 1}) {
                std::vector<int> kernel_counts = counts, kernel_index = index;
                std::vector<int> plain_counts = counts, plain_index = index;
                sort_top_diagonals(kernel, kernel_counts.data(), kernel_index.data(), m, kernel_from, work.data());
                sort_top_diagonals(plain_counts.data(), plain_index.data(), m, kernel_from);
                EXPECT_EQ(kernel_index, plain_index) << "trial " << trial << " kernel " << static_cast<int>(kernel);
                EXPECT_EQ(kernel_counts, plain_counts) << "trial " << trial;
            }
        }
        int threshold = 0;
        const bool known = top_count_without_sort(original.data(), m, m - from + 1, threshold);
        for (KtupleKernel kernel : {KtupleKernel::scalar, KtupleKernel::avx2, KtupleKernel::avx512}) {
            if (!ktuple_kernel_available(kernel)) continue;
            int kernel_threshold = 0;
            EXPECT_EQ(top_count_without_sort(kernel, original.data(), m, m - from + 1, kernel_threshold), known)
                << "trial " << trial << " kernel " << static_cast<int>(kernel);
            if (known) {
                EXPECT_EQ(kernel_threshold, threshold) << "trial " << trial;
            }
        }
        if (known) {
            std::set<int> kept, shortcut;
            for (int place = from; place <= m; ++place)
                if (whole_counts[place] > 0) kept.insert(whole_index[place]);
            for (int d = 1; d <= m; ++d)
                if (original[d] >= std::max(threshold, 1)) shortcut.insert(d);
            EXPECT_EQ(kept, shortcut) << "trial " << trial;
        }
    }
}

TEST(DiagonalSort, TopCountsGatheredOnFewDiagonalsApart) {
    // The largest counts on diagonals a vector's width apart (the same lane
    // of every vector), or side by side, with the rest all equal: each
    // kernel finds the same threshold and answer as the plain one.
    struct Case {
        int m, first, apart, places;
        bool known;
        int threshold;
    };
    const std::vector<Case> cases = {
        {100, 1, 16, 5, true, 10},  {100, 3, 16, 4, true, 11}, {100, 2, 32, 3, true, 11},
        {100, 5, 1, 5, true, 10},   {80, 1, 16, 5, true, 10},  {100, 1, 16, 6, false, 1},
        {300, 7, 48, 5, true, 10},  {16, 1, 3, 5, true, 10},
    };
    for (const Case& c : cases) {
        std::vector<int> counts(c.m + 1, 1);
        for (int k = 0; k < 5 && c.first + k * c.apart <= c.m; ++k) counts[c.first + k * c.apart] = 10 + k;
        int threshold = 0;
        const bool known = top_count_without_sort(counts.data(), c.m, c.places, threshold);
        EXPECT_EQ(known, c.known) << c.m << " " << c.apart << " " << c.places;
        EXPECT_EQ(threshold, c.threshold);
        for (KtupleKernel kernel : runnable_kernels()) {
            int kernel_threshold = 0;
            EXPECT_EQ(top_count_without_sort(kernel, counts.data(), c.m, c.places, kernel_threshold), known)
                << "kernel " << static_cast<int>(kernel) << " apart " << c.apart << " places " << c.places;
            EXPECT_EQ(kernel_threshold, threshold);
        }
    }
}

// ---- The kernel paths against the kept reference ---------------------------

// Residue codes of a pair given as small integers (-1 and count + 1 make no
// tuple), aligned with one kernel; the reference is the tuple index chained
// by the entries' keys.
struct KernelOutcome {
    int score;
    bool partial;
    bool operator==(const KernelOutcome&) const = default;
};

KernelOutcome run_kernel(const std::vector<int>& a, const std::vector<int>& b, KtupleSettings settings,
                         KtupleKernel kernel, bool keyed, TupleLists lists = TupleLists::never, bool rows = true,
                         bool* used_rows = nullptr) {
    std::vector<std::vector<ResidueCode>> residues(3);
    std::vector<int> lengths = {0, static_cast<int>(a.size()), static_cast<int>(b.size())};
    for (int s = 1; s <= 2; ++s) {
        const std::vector<int>& from = s == 1 ? a : b;
        residues[s].assign(from.size() + 2, END_MARK);
        for (std::size_t p = 0; p < from.size(); ++p) residues[s][p + 1] = static_cast<ResidueCode>(from[p]);
    }
    TupleCodes codes;
    codes.build(residues, lengths, 2, settings.ktuple, settings.alphabet_count);
    KtupleAligner aligner;
    aligner.prepare(settings, std::max(lengths[1], lengths[2]), codes, kernel);
    aligner.use_keyed_chain(keyed);
    aligner.use_tuple_lists(lists);
    aligner.use_row_chain(rows);
    KernelOutcome o{0, false};
    // Twice, so that whatever the first pair leaves behind must not matter.
    for (int round = 0; round < 2; ++round)
        o.score = aligner.align(codes, 1, lengths[1], 2, lengths[2], o.partial);
    if (used_rows) *used_rows = aligner.used_row_chain();
    return o;
}

// Letters 0..n-1 mapped from text: 'a' + c, '_' the alignment gap n (a
// valid code), '-' the file gap n + 1, '?' an unknown word.
std::vector<int> codes_of(const std::string& text, int n) {
    std::vector<int> out;
    for (char c : text) out.push_back(c == '_' ? n : c == '-' ? n + 1 : c == '?' ? -1 : (c - 'a') % n);
    return out;
}

std::vector<int> random_codes(std::mt19937& rng, int length, int letters, int n) {
    std::vector<int> out;
    for (int p = 0; p < length; ++p) {
        const unsigned r = rng() % 40;
        out.push_back(r == 0 ? n + 1 : r == 1 ? n : static_cast<int>(rng() % letters));
    }
    return out;
}

// Store rows 1 and 2 (positions 1.., an end mark on either side) of the codes
// a and b, for TupleCodes::build.
std::vector<std::vector<ResidueCode>> residue_rows(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<std::vector<ResidueCode>> residues(3);
    for (int s = 1; s <= 2; ++s) {
        const std::vector<int>& from = s == 1 ? a : b;
        residues[s].assign(from.size() + 2, END_MARK);
        for (std::size_t p = 0; p < from.size(); ++p) residues[s][p + 1] = static_cast<ResidueCode>(from[p]);
    }
    return residues;
}

TEST(KtupleKernels, EveryKernelGivesTheReferenceScore) {
    struct Case {
        const char* name;
        std::vector<int> a, b;
        KtupleSettings settings;
    };
    auto settings = [](int ktuple, int n, int limit, int window = 5, int topdiags = 5, int pairgap = 3) {
        KtupleSettings s;
        s.ktuple = ktuple;
        s.alphabet_count = n;
        s.entry_limit = limit;
        s.window = window;
        s.topdiags = topdiags;
        s.pairgap = pairgap;
        return s;
    };
    std::vector<Case> cases = {
        {"one_residue", codes_of("a", 20), codes_of("a", 20), settings(1, 20, 100)},
        {"one_against_many", codes_of("c", 20), codes_of("abcabcabc", 20), settings(1, 20, 100)},
        {"shorter_than_k", codes_of("a", 20), codes_of("abcd", 20), settings(2, 20, 100)},
        {"k2_one_tuple_each", codes_of("ab", 20), codes_of("ab", 20), settings(2, 20, 100)},
        {"file_gaps_never_match", codes_of("a-b-c-d", 4), codes_of("a-b-c-d", 4), settings(1, 4, 100)},
        {"k2_gap_inside_tuple", codes_of("ab-ab_ab?ab", 4), codes_of("ab_ab-ab?ab", 4), settings(2, 4, 100)},
        {"alignment_gaps_match", codes_of("__a__", 4), codes_of("_a__", 4), settings(2, 4, 100)},
        {"unknown_words", codes_of("a?b?c", 4), codes_of("?a?b?", 4), settings(1, 4, 100)},
        // Pairgaps of 0 and below leave only the keyed chaining.
        // A pairgap of 1 lets a jump tie with an extension.
        {"pairgap_one", codes_of("abcdabcdabcd", 4), codes_of("bcdabcdab", 4), settings(1, 4, 100, 5, 5, 1)},
        {"k2_pairgap_one", codes_of("aabbaabbaab", 2), codes_of("abbaabbaa", 2), settings(2, 4, 100, 5, 5, 1)},
        // A row without matches between two: the later match jumps from
        // the one just before it, whose score has to reach it at once.
        {"jump_over_a_row", codes_of("abxcd", 26), codes_of("abcd", 26), settings(1, 26, 100, 5, 5, 1)},
        {"pairgap_zero", codes_of("abcdabcdabcd", 4), codes_of("bcdabcdab", 4), settings(1, 4, 100, 5, 5, 0)},
        {"pairgap_negative", codes_of("abcdabcdabcd", 4), codes_of("bcdabcdab", 4), settings(2, 4, 100, 5, 5, -4)},
        {"window_zero", codes_of("abcabcabcabc", 3), codes_of("cabcab", 3), settings(1, 3, 100, 0, 1)},
        {"huge_bands", codes_of("abcabcabcabc", 3), codes_of("cabcab", 3),
         settings(1, 3, 1000, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                  std::numeric_limits<int>::max())},
        // The top code of a byte: 253 letters plus the alignment gap.
        {"largest_byte_code", {252, 253, 254, 252, 253, -1, 253}, {253, 252, 253, 254, 252, 253}, settings(1, 253, 100)},
        {"k2_largest_byte_code", {252, 253, 252, 253, 254, 253}, {253, 252, 253, 254, 252, 253}, settings(2, 253, 100)},
        // Past a byte: only the index runs.
        {"codes_past_a_byte", {300, 12, 299, 300, 12}, {12, 300, 299, 12}, settings(1, 301, 100)},
    };
    // All equal residues: every diagonal ties with its neighbours, and the
    // bands hold more matches than the list has room for.
    for (int length : {31, 32, 33, 63, 64, 65, 127, 128, 129})
        for (int limit : {1, 2, 50, 4 * length, 100000})
            for (int k : {1, 2})
                cases.push_back({"all_equal", std::vector<int>(length, 0), std::vector<int>(length + 3, 0),
                                 settings(k, 4, limit, k == 1 ? 5 : 70, 3)});
    // Lengths around the vector widths, either way round, wide bands whose
    // marks need several windows of 64 diagonals, second sequences of more
    // than 16 blocks of 16 places, and either side of the 1024 places that
    // end the 16-bit prefix maxima.
    std::mt19937 rng(5);
    for (int length : {1, 2, 31, 32, 33, 63, 64, 65, 66, 127, 128, 129, 200, 255, 256, 257, 600, 1023, 1024, 1100})
        for (int letters : {2, 4, 20})
            for (int k : {1, 2}) {
                std::vector<int> a = random_codes(rng, length, letters, 20);
                std::vector<int> b = random_codes(rng, static_cast<int>(rng() % 140) + 1, letters, 20);
                const int window = static_cast<int>(rng() % 3) == 0 ? 70 : static_cast<int>(rng() % 8);
                cases.push_back({"random", a, b,
                                 settings(k, 20, 1000, window, 1 + static_cast<int>(rng() % 12),
                                          1 + static_cast<int>(rng() % 5))});
                cases.push_back({"random_swapped", b, a, settings(k, 20, 1000, window, 5, 4)});
            }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " lengths " + std::to_string(c.a.size()) + "/" +
                     std::to_string(c.b.size()) + " k " + std::to_string(c.settings.ktuple) + " limit " +
                     std::to_string(c.settings.entry_limit));
        const KernelOutcome expected = run_kernel(c.a, c.b, c.settings, KtupleKernel::index, true);
        for (KtupleKernel kernel : runnable_kernels())
            for (bool keyed : {true, false})
                for (TupleLists lists : {TupleLists::never, TupleLists::always, TupleLists::choose})
                    for (bool rows : {true, false}) {
                        SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + (keyed ? " keyed" : "") +
                                     " lists " + std::to_string(static_cast<int>(lists)) + (rows ? " rows" : ""));
                        EXPECT_EQ(run_kernel(c.a, c.b, c.settings, kernel, keyed, lists, rows), expected);
                    }
    }
}

TEST(KtupleKernels, RowChainingTakesBandsUpToItsWidthAndLength) {
    // A pair against itself with one top diagonal, the main one: its band
    // of 2 window + 1 diagonals is chained by rows up to ROW_CHAIN_DIAGONALS
    // of them, at either side of the vector widths; two top diagonals far
    // apart span the diagonals between them; sequences past
    // ROW_CHAIN_LENGTH take the match list.  Either way the score is the
    // reference's, with and without the rows, at limits that end the list
    // inside a row.
    struct Case {
        const char* name;
        int n1, n2, ktuple, window, topdiags;
        bool rows;
    };
    const int longest = ROW_CHAIN_LENGTH;
    std::vector<Case> cases = {
        {"lanes_31", 300, 300, 2, 15, 1, true},     {"lanes_33", 300, 300, 2, 16, 1, true},
        {"lanes_63", 300, 300, 1, 31, 1, true},     {"lanes_65", 300, 300, 2, 32, 1, true},
        {"lanes_255", 300, 300, 2, 127, 1, true},   {"lanes_257", 300, 300, 2, 128, 1, false},
        {"lanes_257_k1", 300, 300, 1, 128, 1, false},
        {"longest", longest, 40, 2, 5, 1, true},    {"past_longest", longest + 1, 40, 2, 5, 1, false},
        {"longest_second", 40, longest, 1, 5, 1, true}, {"past_longest_second", 40, longest + 1, 1, 5, 1, false},
    };
    std::mt19937 rng(23);
    for (const Case& c : cases) {
        const bool identical = c.n1 == c.n2;
        std::vector<int> a = random_codes(rng, c.n1, 4, 20);
        std::vector<int> b = identical ? a : random_codes(rng, c.n2, 4, 20);
        if (!identical) {
            // The shorter one copied into the longer one's middle.
            std::vector<int>& longer = c.n1 > c.n2 ? a : b;
            const std::vector<int>& shorter = c.n1 > c.n2 ? b : a;
            std::copy(shorter.begin(), shorter.end(), longer.begin() + longer.size() / 2);
        }
        for (int limit : {7, 150, 1000000}) {
            KtupleSettings settings;
            settings.ktuple = c.ktuple;
            settings.alphabet_count = 20;
            settings.entry_limit = limit;
            settings.window = c.window;
            settings.topdiags = c.topdiags;
            settings.pairgap = c.ktuple + 3;
            SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(limit));
            const KernelOutcome expected = run_kernel(a, b, settings, KtupleKernel::index, true);
            // Dense enough for the rows whether the pair takes the lists or
            // a byte pass.
            for (KtupleKernel kernel : runnable_kernels())
                for (TupleLists lists : {TupleLists::never, TupleLists::always}) {
                    SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + " lists " +
                                 std::to_string(static_cast<int>(lists)));
                    bool used = false;
                    EXPECT_EQ(run_kernel(a, b, settings, kernel, false, lists, true, &used), expected);
                    EXPECT_EQ(used, c.rows && chain_rows_available(kernel));
                    EXPECT_EQ(run_kernel(a, b, settings, kernel, false, lists, false, &used), expected);
                    EXPECT_FALSE(used);
                }
        }
    }
}

TEST(KtupleKernels, RowChainingGivesTheScoreOfTheMatchChaining) {
    // chain_rows against collect_matches and chain_by_scores over the same
    // marks: one band, bands at either end of the lanes, scattered
    // diagonals; lane counts either side of the vector widths; pair gaps
    // that tie a jump with an extension and that forbid jumps; limits that
    // end the list inside a row, at a row's end and not at all.
    if (!chain_rows_available(KtupleKernel::avx512)) GTEST_SKIP() << "no AVX-512";
    std::mt19937 rng(29);
    for (int k : {1, 2})
        for (auto [n1, n2] : {std::pair{2, 40}, std::pair{40, 2}, std::pair{65, 70}, std::pair{300, 280},
                              std::pair{130, 600}})
            for (int lanes : {1, 11, 32, 33, 64, 65, 97, 200, 256})
                for (int marking = 0; marking < 3; ++marking) {
                    const int m = n1 + n2 - 1;
                    if (lanes > m) continue;
                    std::vector<int> a = random_codes(rng, n1, 2 + static_cast<int>(rng() % 3), 4);
                    std::vector<int> b = random_codes(rng, n2, 2 + static_cast<int>(rng() % 3), 4);
                    const std::vector<std::vector<ResidueCode>> residues = residue_rows(a, b);
                    TupleCodes codes;
                    codes.build(residues, {0, n1, n2}, 2, k, 4);
                    const int last1 = n1 - k + 1, last2 = n2 - k + 1;
                    if (last1 < 1 || last2 < 1) continue;
                    const int low = 1 + static_cast<int>(rng() % static_cast<unsigned>(m - lanes + 1));
                    const int high = low + lanes - 1;
                    std::vector<bool> marked(m + 1, false);
                    for (int d = low; d <= high; ++d)
                        marked[d] = d == low || d == high ||
                                    (marking == 0   ? true
                                     : marking == 1 ? d - low < 5 || high - d < 5
                                                    : rng() % 3 == 0);
                    std::vector<MatchWindow> windows;
                    std::vector<std::uint64_t> marks(ROW_CHAIN_DIAGONALS / 64, 0);
                    for (int d = 1; d <= m; ++d) {
                        if (!marked[d]) continue;
                        if (windows.empty() || d > windows.back().top) windows.push_back({d + 63, 0, 0});
                        windows.back().marks |= std::uint64_t{1} << (windows.back().top - d);
                        windows.back().low_marks |= std::uint64_t{1} << (d - (windows.back().top - 63));
                        marks[(d - low) / 64] |= std::uint64_t{1} << ((d - low) % 64);
                    }
                    const int pad = n1 + BYTE_PAD + k;
                    std::vector<unsigned char> column(n2 + 2 * pad + 1, BYTE_GROUPS + 1);
                    std::copy(codes.column_bytes(2) + 1, codes.column_bytes(2) + n2 + 1, column.begin() + pad + 1);
                    std::vector<unsigned char> room(n2 + 2 * (last1 + BYTE_PAD) + 128, 7);
                    mirror_column(KtupleKernel::avx512, column.data() + pad, n2, last1, room.data());
                    std::vector<KtupleMatch> every(last1 * last2 + 8);
                    const int all = collect_matches(KtupleKernel::scalar, k, codes.row_bytes(1), last1,
                                                    column.data() + pad, n2, windows.data(),
                                                    static_cast<int>(windows.size()), last1 * last2 + 1,
                                                    every.data(), room.data());
                    for (int limit : {1, 2, all / 2 + 1, all, all + 1})
                        for (int pairgap : {1, k + 1, k + 3, 1 << 20}) {
                            KtupleSettings settings;
                            settings.ktuple = k;
                            settings.alphabet_count = 4;
                            settings.entry_limit = limit;
                            settings.pairgap = pairgap;
                            const int most = std::max(limit, 1);
                            std::vector<KtupleMatch> matches(most + 4);
                            const int found = collect_matches(KtupleKernel::scalar, k, codes.row_bytes(1), last1,
                                                              column.data() + pad, n2, windows.data(),
                                                              static_cast<int>(windows.size()), most, matches.data(),
                                                              room.data());
                            std::vector<KtupleEntry> entries(most + 2);
                            std::vector<int> last_entry(m + 2, 0);
                            std::vector<int> best(2 * n2 + 4 * BYTE_PAD + 16, 0);
                            int* aligned = best.data();
                            while (reinterpret_cast<std::uintptr_t>(aligned) % 64 != 0) ++aligned;
                            bool expected_partial = false;
                            const int expected =
                                chain_by_scores(KtupleKernel::scalar, settings, matches.data(), found, n2,
                                                entries.data(), last_entry.data(), aligned, expected_partial);
                            bool partial = false;
                            const int score = chain_rows(KtupleKernel::avx512, settings, codes.row_bytes(1), last1,
                                                         n2, last2, low, lanes, marks.data(), room.data(), partial);
                            SCOPED_TRACE("k " + std::to_string(k) + " lengths " + std::to_string(n1) + "/" +
                                         std::to_string(n2) + " lanes " + std::to_string(lanes) + " from " +
                                         std::to_string(low) + " marking " + std::to_string(marking) + " limit " +
                                         std::to_string(limit) + " pairgap " + std::to_string(pairgap));
                            EXPECT_EQ(score, expected);
                            EXPECT_EQ(partial, expected_partial);
                        }
                }
}

TEST(KtupleKernels, ByteCodesOnlyForAlphabetsThatFitAByte) {
    struct Case {
        int alphabet_count, ktuple;
        bool bytes;
    };
    const std::vector<Case> cases = {{20, 1, true}, {20, 2, true}, {253, 1, true}, {254, 1, false}, {300, 2, false}};
    for (const Case& c : cases) {
        std::vector<std::vector<ResidueCode>> residues(2, std::vector<ResidueCode>{END_MARK, 1, 2, END_MARK});
        TupleCodes codes;
        codes.build(residues, {0, 2}, 1, c.ktuple, c.alphabet_count);
        EXPECT_EQ(codes.has_bytes(), c.bytes) << c.alphabet_count;
        KtupleSettings settings;
        settings.ktuple = c.ktuple;
        settings.alphabet_count = c.alphabet_count;
        settings.entry_limit = 10;
        KtupleAligner aligner;
        aligner.prepare(settings, 2, codes, KtupleKernel::scalar);
        EXPECT_EQ(aligner.kernel(), c.bytes ? KtupleKernel::scalar : KtupleKernel::index);
    }
}

TEST(KtupleKernels, TupleListsHoldEachTuplesPositionsHighestFirst) {
    // Lists against a scan of the codes, for sequences with invalid tuples,
    // one residue, none, and shorter than k; codes numbered by their value
    // (n = 4) and in the order they occur (n = 300, k = 2); made on one
    // thread and on three, which must give the same codes and bytes; and
    // each sequence's matches against itself.
    std::mt19937 rng(13);
    for (int n : {4, 300})
        for (int k : {1, 2}) {
            std::vector<std::vector<int>> seqs = {random_codes(rng, 40, 3, n), {2}, {}, random_codes(rng, 300, 4, n),
                                                  {4, 5, 4, 4, 5, 4}};
            for (int s = 0; s < 12; ++s) seqs.push_back(random_codes(rng, 1 + static_cast<int>(rng() % 30), 5, n));
            std::vector<std::vector<ResidueCode>> residues(seqs.size() + 1);
            std::vector<int> lengths(seqs.size() + 1, 0);
            for (std::size_t s = 1; s <= seqs.size(); ++s) {
                residues[s].assign(seqs[s - 1].size() + 2, END_MARK);
                for (std::size_t p = 0; p < seqs[s - 1].size(); ++p)
                    residues[s][p + 1] = static_cast<ResidueCode>(seqs[s - 1][p]);
                lengths[s] = static_cast<int>(seqs[s - 1].size());
            }
            const int count = static_cast<int>(seqs.size());
            TupleCodes serial, threaded;
            serial.build(residues, lengths, count, k, n, 1);
            threaded.build(residues, lengths, count, k, n, 3);
            ASSERT_TRUE(serial.has_lists());
            ASSERT_EQ(threaded.groups(), serial.groups());
            ASSERT_EQ(threaded.has_bytes(), serial.has_bytes());
            for (const TupleCodes* codes : {&serial, &threaded})
                for (int s = 1; s <= count; ++s) {
                    SCOPED_TRACE("n " + std::to_string(n) + " k " + std::to_string(k) + " sequence " +
                                 std::to_string(s) + (codes == &serial ? " serial" : " threaded"));
                    for (int p = 1; p <= lengths[s]; ++p) {
                        ASSERT_EQ(codes->codes(s)[p], serial.codes(s)[p]) << p;
                        if (codes->has_bytes()) {
                            ASSERT_EQ(codes->row_bytes(s)[p], serial.row_bytes(s)[p]) << p;
                            ASSERT_EQ(codes->column_bytes(s)[p], serial.column_bytes(s)[p]) << p;
                        }
                    }
                    std::int64_t squares = 0;
                    for (int t = -1; t < codes->groups(); ++t) {
                        std::vector<int> expected, listed;
                        if (t >= 0)
                            for (int p = lengths[s] - k + 1; p >= 1; --p)
                                if (codes->codes(s)[p] == t) expected.push_back(p);
                        const int* b = codes->list_bounds(s);
                        for (int x = b[t]; x < b[t + 1]; ++x) listed.push_back(codes->list_positions(s)[x]);
                        ASSERT_EQ(listed, expected) << "tuple " << t;
                        squares += static_cast<std::int64_t>(expected.size()) * static_cast<std::int64_t>(expected.size());
                    }
                    EXPECT_EQ(codes->self_matches(s), squares);
                }
        }
}

TEST(KtupleKernels, PairsWithFewMatchesForTheirCellsTakeTheLists) {
    // The choice between the lists and a byte pass, either side of the
    // bound on a pair's matches, and the lists kept only where their tables
    // fit.  The first sequence is aligned with the second; `copies` more of
    // the second make the set larger.
    struct Case {
        const char* name;
        std::vector<int> a, b;
        int ktuple, alphabet_count, copies;
        bool lists, listed;
    };
    std::mt19937 rng(17);
    const std::vector<int> random = random_codes(rng, 200, 20, 20), repeated(200, 0);
    // `letters` distinct letters five times against the same three times:
    // the most matches, 15 per letter, are the matches, and the cells are
    // letters x 15 per letter; so LIST_MATCH_COST letters make the bound.
    auto repeats = [](int letters, int times) {
        std::vector<int> out;
        for (int r = 0; r < times; ++r)
            for (int c = 0; c < letters; ++c) out.push_back(c);
        return out;
    };
    const int at = static_cast<int>(LIST_MATCH_COST), wide = at + 6;
    const std::vector<Case> cases = {
        {"random_k2", random, random, 2, 20, 0, true, true},
        {"all_equal_k1", repeated, repeated, 1, 20, 0, true, false},
        {"at_the_bound", repeats(at, 5), repeats(at, 3), 1, wide, 0, true, true},
        {"past_the_bound", repeats(at - 1, 5), repeats(at - 1, 3), 1, wide, 0, true, false},
        {"tables_too_large", random, random, 2, 252, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = 2 + c.copies;
        std::vector<std::vector<ResidueCode>> residues(count + 1);
        std::vector<int> lengths(count + 1, 0);
        for (int s = 1; s <= count; ++s) {
            const std::vector<int>& from = s == 1 ? c.a : c.b;
            residues[s].assign(from.size() + 2, END_MARK);
            for (std::size_t p = 0; p < from.size(); ++p) residues[s][p + 1] = static_cast<ResidueCode>(from[p]);
            lengths[s] = static_cast<int>(from.size());
        }
        TupleCodes codes;
        codes.build(residues, lengths, count, c.ktuple, c.alphabet_count);
        ASSERT_EQ(codes.has_lists(), c.lists);
        KtupleSettings settings;
        settings.ktuple = c.ktuple;
        settings.alphabet_count = c.alphabet_count;
        settings.entry_limit = 1000;
        for (KtupleKernel kernel : runnable_kernels()) {
            if (kernel == KtupleKernel::index) continue;
            KtupleAligner aligner;
            aligner.prepare(settings, 200, codes, kernel);
            bool partial = false;
            aligner.align(codes, 1, lengths[1], 2, lengths[2], partial);
            EXPECT_EQ(aligner.used_lists(), c.listed) << "kernel " << static_cast<int>(kernel);
        }
    }
}

TEST(KtupleKernels, DiagonalsAtLeastOfEveryKernel) {
    // The diagonals at or above a count against the plain loop, at lengths
    // that end a vector exactly and one either side.
    std::mt19937 rng(19);
    for (int m : {1, 7, 8, 9, 15, 16, 17, 33, 600}) {
        std::vector<int> counts(m + 1);
        for (int d = 1; d <= m; ++d) counts[d] = static_cast<int>(rng() % 5) - 1;
        for (int least : {-1, 0, 1, 3, 4}) {
            std::vector<int> expected(m + 16, -5), out(m + 16, -5);
            const int want = diagonals_at_least(KtupleKernel::scalar, counts.data(), m, least, expected.data());
            for (KtupleKernel kernel : runnable_kernels()) {
                const int held = diagonals_at_least(kernel, counts.data(), m, least, out.data());
                ASSERT_EQ(held, want) << "kernel " << static_cast<int>(kernel) << " m " << m << " least " << least;
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + held, expected.begin()));
            }
        }
    }
}

TEST(KtupleKernels, DiagonalCountsOfEveryPass) {
    // Counts of every diagonal against a count of each tuple pair, for
    // lengths that end a vector exactly and one past it.
    std::mt19937 rng(9);
    for (int k : {1, 2})
        for (int n1 : {1, 2, 32, 33, 64, 65, 129, 300})
            for (int n2 : {1, 31, 63, 64, 65, 128, 300}) {
                std::vector<int> a = random_codes(rng, n1, 3, 4), b = random_codes(rng, n2, 3, 4);
                std::vector<std::vector<ResidueCode>> residues(3);
                for (int s = 1; s <= 2; ++s) {
                    const std::vector<int>& from = s == 1 ? a : b;
                    residues[s].assign(from.size() + 2, END_MARK);
                    for (std::size_t p = 0; p < from.size(); ++p) residues[s][p + 1] = static_cast<ResidueCode>(from[p]);
                }
                TupleCodes codes;
                codes.build(residues, {0, n1, n2}, 2, k, 4);
                ASSERT_TRUE(codes.has_bytes());
                const int last1 = n1 - k + 1, last2 = n2 - k + 1, m = n1 + n2 - 1;
                std::vector<int> expected(m + 1, 0);
                for (int i = 1; i <= last1; ++i)
                    for (int j = 1; j <= last2; ++j)
                        if (codes.codes(1)[i] >= 0 && codes.codes(1)[i] == codes.codes(2)[j]) ++expected[i - j + n2];
                const int pad = n1 + BYTE_PAD;
                std::vector<unsigned char> column(n2 + 2 * pad + 1, BYTE_GROUPS + 1);
                std::copy(codes.column_bytes(2) + 1, codes.column_bytes(2) + n2 + 1, column.begin() + pad + 1);
                for (KtupleKernel kernel : runnable_kernels()) {
                    if (kernel == KtupleKernel::index) continue;
                    std::vector<int> counts(m + 1, -7);
                    count_diagonals(kernel, k, codes.row_bytes(1), last1, column.data() + pad, n2, last2, m,
                                    counts.data());
                    counts[0] = 0;
                    EXPECT_EQ(counts, expected) << "kernel " << static_cast<int>(kernel) << " k " << k << " lengths "
                                                << n1 << "/" << n2;
                }
            }
}

TEST(KtupleKernels, MatchesOfEveryPassInChainingOrder) {
    // The matches on marked diagonals, in the order the chaining takes them,
    // against a walk of every tuple pair: ascending pos1, for one pos1 the
    // positions of the second sequence highest first, cut at the limit.
    // Marks in one window, in several, and across a window's 64 places.
    std::mt19937 rng(11);
    for (int k : {1, 2})
        for (int n1 : {1, 2, 33, 64, 65, 300})
            for (int n2 : {1, 63, 64, 65, 200})
                for (int marking = 0; marking < 3; ++marking) {
                    std::vector<int> a = random_codes(rng, n1, 3, 4), b = random_codes(rng, n2, 3, 4);
                    const std::vector<std::vector<ResidueCode>> residues = residue_rows(a, b);
                    TupleCodes codes;
                    codes.build(residues, {0, n1, n2}, 2, k, 4);
                    const int last1 = n1 - k + 1, last2 = n2 - k + 1, m = n1 + n2 - 1;
                    if (last1 < 1 || last2 < 1) continue;
                    std::vector<bool> marked(m + 1, false);
                    for (int d = 1; d <= m; ++d)
                        marked[d] = marking == 0 ? d % 7 == 3 : marking == 1 ? rng() % 3 == 0 : true;
                    std::vector<MatchWindow> windows;
                    for (int d = 1; d <= m; ++d) {
                        if (!marked[d]) continue;
                        if (windows.empty() || d > windows.back().top) windows.push_back({d + 63, 0, 0});
                        windows.back().marks |= std::uint64_t{1} << (windows.back().top - d);
                        windows.back().low_marks |= std::uint64_t{1} << (d - (windows.back().top - 63));
                    }
                    std::vector<KtupleMatch> every;
                    for (int i = 1; i <= last1; ++i)
                        for (int j = last2; j >= 1; --j)
                            if (codes.codes(1)[i] >= 0 && codes.codes(1)[i] == codes.codes(2)[j] &&
                                marked[i - j + n2])
                                every.push_back({i, j});
                    const int pad = n1 + BYTE_PAD + k;
                    std::vector<unsigned char> column(n2 + 2 * pad + 1, BYTE_GROUPS + 1);
                    std::copy(codes.column_bytes(2) + 1, codes.column_bytes(2) + n2 + 1, column.begin() + pad + 1);
                    std::vector<unsigned char> room(n2 + 2 * (last1 + BYTE_PAD) + 128, 7);
                    const int all = static_cast<int>(every.size());
                    for (int limit : {1, all / 2 + 1, all, all + 5}) {
                        const int want = std::min(limit, all);
                        for (KtupleKernel kernel : runnable_kernels()) {
                            if (kernel == KtupleKernel::index) continue;
                            std::vector<KtupleMatch> out(limit + 8, KtupleMatch{-1, -1});
                            mirror_column(kernel, column.data() + pad, n2, last1, room.data());
                            const int found = collect_matches(kernel, k, codes.row_bytes(1), last1, column.data() + pad,
                                                              n2, windows.data(), static_cast<int>(windows.size()),
                                                              limit, out.data(), room.data());
                            SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + " k " +
                                         std::to_string(k) + " lengths " + std::to_string(n1) + "/" +
                                         std::to_string(n2) + " marking " + std::to_string(marking) + " limit " +
                                         std::to_string(limit));
                            ASSERT_EQ(found, want);
                            for (int x = 0; x < want; ++x) {
                                EXPECT_EQ(out[x].pos1, every[x].pos1) << x;
                                EXPECT_EQ(out[x].pos2, every[x].pos2) << x;
                            }
                        }
                    }
                }
}

}  // namespace
}  // namespace veralin
