// The profile alignment recursion: see profile_recursion.h.
//
// Contents: Profile helpers; path recording; the cost functions; pscore;
// profile_recursion (segment ends, one-row segments, the two half passes,
// the midpoint and the split).
#include "align/profile_recursion.h"

#include <algorithm>

#include "frontend/messages.h"

namespace veralin {

void Profile::reset(int new_length, int new_width) {
    length = new_length < 0 ? 0 : new_length;
    width = new_width;
    const std::size_t rows = static_cast<std::size_t>(length) + 2;
    scores.assign(rows * width, 0);
    open.assign(rows, 0);
    ext.assign(rows, 0);
    nz_start.clear();
    nz_code.clear();
    nz_value.clear();
}

void Profile::index_nonzero() {
    const int rows = length + 2;
    nz_start.assign(rows + 1, 0);
    nz_code.clear();
    nz_value.clear();
    for (int r = 0; r < rows; ++r) {
        nz_start[r] = static_cast<int>(nz_code.size());
        const int* s = row(r);
        for (int x = 0; x < width; ++x)
            if (s[x] != 0) {
                nz_code.push_back(x);
                nz_value.push_back(s[x]);
            }
    }
    nz_start[rows] = static_cast<int>(nz_code.size());
}

void AlignmentPath::insert(int k) {
    if (last_sign < 0) {
        // Keep insertions ahead of the deletion run they follow.
        int deletion = entries.back();
        entries.back() = k;
        entries.push_back(deletion);
    } else {
        entries.push_back(k);
        last_sign = k > 0 ? 1 : (k < 0 ? -1 : 0);
    }
}

void AlignmentPath::remove(int k) {
    if (last_sign < 0)
        entries.back() -= k;
    else
        entries.push_back(-k);
    last_sign = -1;
}

void AlignmentPath::match() {
    entries.push_back(0);
    last_sign = 0;
}

RecursionWork::RecursionWork(const Profile& profile1, const Profile& profile2, bool egp, int debug_level)
    : p1(profile1), p2(profile2), end_gap_penalties(egp), debug(debug_level) {
    const std::size_t n = static_cast<std::size_t>(p2.length) + 2;
    HH.assign(n, 0);
    DD.assign(n, 0);
    RR.assign(n, 0);
    SS.assign(n, 0);
    GS.assign(n, 0);
    path.entries.reserve(2 * static_cast<std::size_t>(std::max(p1.length, p2.length) + 2));
}

int pscore(const Profile& p1, int i, const Profile& p2, int j) {
    const int* a = p1.row(i);
    const int* b = p2.row(j);
    int sum = 0;
    for (int x = 0; x < p1.width; ++x) sum += a[x] * b[x];
    return sum / 10;
}

namespace {

// The cost functions.  Profile-1 row i, profile-2 row j.
struct Costs {
    const Profile& p1;
    const Profile& p2;
    bool egp;
    int L1, L2;

    bool end_row1(int i) const { return !egp && (i == 0 || i == L1); }
    bool end_row2(int j) const { return !egp && (j == 0 || j == L2); }

    // Insertion: profile-2 rows against a gap after profile-1 row i.
    int O1(int i, int j) const { return end_row1(i) ? 0 : p1.open[i] + p2.open[j]; }
    int E1(int i, int j) const { return end_row1(i) ? 0 : p2.ext[j]; }
    // Deletion: profile-1 rows against a gap after profile-2 row j.
    int O2(int i, int j) const { return end_row2(j) ? 0 : p1.open[i] + p2.open[j]; }
    int E2(int i, int j) const { return end_row2(j) ? 0 : p1.ext[i]; }

    // A run of k insertions starting at profile-2 row j, charged k times the
    // extension of its last row below L2.
    int G1(int i, int j, int k) const {
        if (k <= 0 || end_row1(i)) return 0;
        int extension = 0;
        if (j < L2) extension = k * p2.ext[std::min(j + k - 1, L2 - 1)];
        return p2.open[j] + p1.open[i] + extension;
    }
    // A run of k deletions starting at profile-1 row i.
    int G2(int i, int j, int k) const {
        if (k <= 0 || end_row2(j)) return 0;
        int extension = 0;
        if (i < L1) extension = k * p1.ext[std::min(i + k - 1, L1 - 1)];
        return p1.open[i] + p2.open[j] + extension;
    }
};

inline int max3(int a, int b, int c) { return std::max(a, std::max(b, c)); }

}  // namespace

int profile_recursion(RecursionWork& w, int A, int B, int M, int N, bool tb, bool te) {
    const Costs c{w.p1, w.p2, w.end_gap_penalties, w.p1.length, w.p2.length};
    const int midi = M / 2;
    if (w.debug >= 3)
        print("A %d B %d M %d N %d midi %d go1 %d go2 %d\n", A, B, M, N, midi, tb ? 1 : 0, te ? 1 : 0);

    if (N <= 0) {
        if (M > 0) w.path.remove(M);
        return -c.G1(A, B, M);
    }
    if (M <= 0) {
        w.path.insert(N);
        return -c.G2(A, B, N);
    }

    if (M == 1) {
        const int e0 = -(tb ? c.G2(A + 1, B, 1) : 0) - c.G1(A + 1, B + 1, N);
        const int c0 = -c.G1(A, B + 1, N) - (te ? c.G2(A + 1, B + N, 1) : 0);
        int best = std::max(c0, e0);
        int bestj = 0;
        for (int j = 1; j <= N; ++j) {
            const int v = pscore(w.p1, A + 1, w.p2, B + j) - c.G1(A, B + 1, j - 1) - c.G1(A + 1, B + j + 1, N - j);
            if (v > best) {
                best = v;
                bestj = j;
            }
        }
        if (bestj == 0) {
            w.path.remove(1);
            w.path.insert(N);
        } else {
            if (bestj > 1) w.path.insert(bestj - 1);
            w.path.match();
            if (bestj < N) w.path.insert(N - bestj);
        }
        return best;
    }

    std::int32_t* HH = w.HH.data();
    std::int32_t* DD = w.DD.data();
    std::int32_t* RR = w.RR.data();
    std::int32_t* SS = w.SS.data();
    std::int32_t* GS = w.GS.data();

    // Forward half: profile-1 rows A+1..A+midi.
    HH[0] = 0;
    int t = -c.O1(A, B + 1);
    int x = -c.E1(A, B + 1);
    for (int j = 1; j <= N; ++j) {
        t += x;
        HH[j] = t;
        DD[j] = t - c.O2(A + 1, B + j);
    }
    t = tb ? -c.O2(A + 1, B) : 0;
    x = -c.E2(A + 1, B);
    for (int i = 1; i <= midi; ++i) {
        int s = HH[0];
        t += x;
        int h = t;
        HH[0] = t;
        int f = t - c.O1(A + i, B + 1);
        for (int j = 1; j <= N; ++j) {
            const int g = c.O1(A + i, B + j);
            const int y = c.E1(A + i, B + j);
            f = std::max(f - y, h - g - y);
            const int g2 = c.O2(A + i, B + j);
            const int y2 = c.E2(A + i, B + j);
            const int e = std::max(DD[j] - y2, HH[j] - g2 - y2);
            h = max3(s + pscore(w.p1, A + i, w.p2, B + j), f, e);
            s = HH[j];
            HH[j] = h;
            DD[j] = e;
        }
    }
    DD[0] = HH[0];

    // Reverse half: profile-1 rows A+M..A+midi+1.
    RR[N] = 0;
    x = 0;
    for (int j = N - 1; j >= 0; --j) {
        x -= c.E1(A + M, B + j + 1);
        RR[j] = -c.O1(A + M, B + j + 1) + x;
        SS[j] = RR[j] - c.O2(A + M, B + j);
        GS[j] = c.O2(A + M, B + j);
    }
    x = 0;
    for (int i = M - 1; i >= midi; --i) {
        int s = RR[N];
        x -= c.E2(A + i + 1, B + N);
        int h = te ? x - c.O2(A + i + 1, B + N) : x;
        RR[N] = h;
        int p = c.O1(A + i, B + N);
        int f = h - p;
        for (int j = N - 1; j >= 0; --j) {
            const int g = c.O1(A + i, B + j + 1);
            const int y = c.E1(A + i, B + j + 1);
            // A gap extended to the left gives back the opening charged at
            // its previous left end and pays the new one.
            f = std::max(f + p - y - g, h - g - y);
            p = g;
            const int g2 = c.O2(A + i + 1, B + j);
            const int y2 = c.E2(A + i + 1, B + j);
            int e;
            if (i == M - 1) {
                e = SS[j] - y2;
            } else {
                e = SS[j] + c.O2(A + i + 2, B + j) - y2 - g2;
                GS[j] = g2;
            }
            e = std::max(e, RR[j] - g2 - y2);
            h = max3(s + pscore(w.p1, A + i + 1, w.p2, B + j + 1), f, e);
            s = RR[j];
            RR[j] = h;
            SS[j] = e;
        }
    }
    SS[N] = RR[N];
    GS[N] = te ? c.O2(A + midi + 1, B + N) : 0;

    // Midpoint: a match crossing (type 1) or a gap in profile 2 spanning rows
    // midi and midi+1 (type 2).
    int best = HH[0] + RR[0];
    int bestj = 0;
    int type = 1;
    for (int j = 0; j <= N; ++j) {
        const int v = HH[j] + RR[j];
        if (v > best || (v == best && HH[j] != DD[j] && RR[j] == SS[j])) {
            best = v;
            bestj = j;
        }
    }
    for (int j = N; j >= 0; --j) {
        const int v = DD[j] + SS[j] + GS[j];
        if (v > best) {
            best = v;
            bestj = j;
            type = 2;
        }
    }

    if (type == 1) {
        if (w.debug >= 3) print("Type 1,1: midj %d\n", bestj);
        profile_recursion(w, A, B, midi, bestj, true, true);
        if (w.debug >= 3) print("Type 1,2: midj %d\n", bestj);
        profile_recursion(w, A + midi, B + bestj, M - midi, N - bestj, true, true);
    } else {
        if (w.debug >= 3) print("Type 2,1: midj %d\n", bestj);
        profile_recursion(w, A, B, midi - 1, bestj, true, false);
        w.path.remove(2);
        if (w.debug >= 3) print("Type 2,2: midj %d\n", bestj);
        profile_recursion(w, A + midi + 1, B + bestj, M - midi - 1, N - bestj, false, true);
    }
    return best;
}

}  // namespace veralin
