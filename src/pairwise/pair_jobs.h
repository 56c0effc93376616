// Shared bookkeeping of the two pairwise drivers: the list of pairs to align
// and the in-order hand-over of each pair's messages when pairs finish on
// several threads.
//
// Contents: PairJob, make_pair_jobs, PairMessages, OrderedReports.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sequences/store.h"

namespace veralin {

/// One pair: i < j, sequence numbers from 1.
struct PairJob {
    int i = 0, j = 0;
};

/// Pairs i = first+1..last, j = max(start+2, i+1)..count, in that order, with
/// `last` and `count` held to the sequences the store has.
std::vector<PairJob> make_pair_jobs(const Alignment& store, int first, int last, int start, int count);

/// The messages of one pair in the order they were made: information lines
/// (info()) and text written directly (print()).
class PairMessages {
public:
    void info(std::string text) { items_.push_back({true, std::move(text)}); }
    void print(std::string text) { items_.push_back({false, std::move(text)}); }
    void clear() { items_.clear(); }
    /// Sends everything to the message functions.
    void emit() const;
private:
    struct Item {
        bool is_info;
        std::string text;
    };
    std::vector<Item> items_;
};

/// Collects the messages of items 0..count-1 as they complete, in any order,
/// and emits them strictly in item order, as soon as every earlier item is
/// done.  Safe to call from several threads.
class OrderedReports {
public:
    explicit OrderedReports(int count) : pending_(count), done_(count, 0) {}
    /// Item `item` is finished with `messages` (taken over).
    void complete(int item, PairMessages&& messages);
private:
    std::mutex lock_;
    std::vector<PairMessages> pending_;
    std::vector<char> done_;
    int next_ = 0;
};

}  // namespace veralin
