#pragma once

#include <cstdint>

#include "lh5/format.hpp"

namespace zozo::lh5::detail {

constexpr int max_alphabet = num_symbols;
constexpr int max_nodes = 2 * max_alphabet - 1;

// Builds length-limited canonical Huffman codes. The trees and tables are
// shared by the three codes of a block, so one builder serves them all.
class CodeBuilder {
public:
    // For the n symbols (n <= 510) with frequencies freq[0..n-1] sets len[i]
    // and code[i]. freq needs room for 2n - 1 entries: the tree's internal
    // nodes, numbered from n upwards, get their frequencies there. Returns the
    // root node (n or more) when two or more symbols occur, else the only
    // symbol, or 0 when none occurs; all lengths are 0 then.
    int build_code(int n, std::uint16_t* freq, std::uint8_t* len, std::uint16_t* code);

    // Number of symbols per code length (index 1 to 16) of the last code built
    // with two or more symbols.
    const std::uint16_t* depth_count() const { return depth_count_; }

private:
    void sift_down(int i);
    void limit_lengths(int root);
    void assign_codes(std::uint8_t* len, std::uint16_t* code);

    int n_ = 0;
    int heap_size_ = 0;
    int list_size_ = 0;
    std::uint16_t* freq_ = nullptr;
    std::uint16_t left_child_[max_nodes] = {};
    std::uint16_t right_child_[max_nodes] = {};
    std::uint16_t heap_[max_alphabet + 1] = {};
    std::uint16_t extraction_[max_alphabet] = {};  // symbols in the order they left the heap
    std::uint16_t depth_count_[max_code_length + 2] = {};
};

}  // namespace zozo::lh5::detail
