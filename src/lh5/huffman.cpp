#include "lh5/huffman.hpp"

namespace zozo::lh5::detail {

int CodeBuilder::build_code(int n, std::uint16_t* freq, std::uint8_t* len, std::uint16_t* code) {
    n_ = n;
    freq_ = freq;
    heap_size_ = 0;
    heap_[1] = 0;
    for (int i = 0; i < n; ++i) {
        len[i] = 0;
        if (freq[i] != 0) heap_[++heap_size_] = static_cast<std::uint16_t>(i);
    }
    if (heap_size_ < 2) {
        code[heap_[1]] = 0;
        return heap_[1];
    }
    for (int i = heap_size_ / 2; i >= 1; --i) sift_down(i);

    list_size_ = 0;
    int next_node = n;
    int k = 0;
    do {
        const int i = heap_[1];
        if (i < n) extraction_[list_size_++] = static_cast<std::uint16_t>(i);
        heap_[1] = heap_[heap_size_--];
        sift_down(1);
        const int j = heap_[1];
        if (j < n) extraction_[list_size_++] = static_cast<std::uint16_t>(j);
        k = next_node++;
        freq[k] = static_cast<std::uint16_t>(freq[i] + freq[j]);
        heap_[1] = static_cast<std::uint16_t>(k);
        sift_down(1);
        left_child_[k] = static_cast<std::uint16_t>(i);
        right_child_[k] = static_cast<std::uint16_t>(j);
    } while (heap_size_ > 1);

    limit_lengths(k);
    // The least frequent symbols left the heap first and get the longest codes.
    int at = 0;
    for (int length = max_code_length; length >= 1; --length) {
        for (int c = depth_count_[length]; c > 0; --c) len[extraction_[at++]] = static_cast<std::uint8_t>(length);
    }
    assign_codes(len, code);
    return k;
}

// Restores the heap order below position i; of two equal children the left
// one moves up.
void CodeBuilder::sift_down(int i) {
    const std::uint16_t* f = freq_;
    const int k = heap_[i];
    for (;;) {
        int j = 2 * i;
        if (j > heap_size_) break;
        if (j < heap_size_ && f[heap_[j]] > f[heap_[j + 1]]) ++j;
        if (f[k] <= f[heap_[j]]) break;
        heap_[i] = heap_[j];
        i = j;
    }
    heap_[i] = static_cast<std::uint16_t>(k);
}

// Counts the symbols per depth (deeper than 16 counts as 16), then moves
// symbols down from shorter lengths until the lengths form a complete code.
void CodeBuilder::limit_lengths(int root) {
    for (auto& c : depth_count_) c = 0;
    struct Item {
        std::uint16_t node;
        std::uint16_t depth;
    };
    Item stack[max_nodes];
    int top = 0;
    stack[top++] = {static_cast<std::uint16_t>(root), 0};
    while (top > 0) {
        const Item item = stack[--top];
        if (item.node < n_) {
            ++depth_count_[item.depth > max_code_length ? max_code_length : item.depth];
        } else {
            const auto d = static_cast<std::uint16_t>(item.depth + 1);
            stack[top++] = {right_child_[item.node], d};
            stack[top++] = {left_child_[item.node], d};
        }
    }

    std::uint32_t sum = 0;
    for (int d = 1; d <= max_code_length; ++d) sum += static_cast<std::uint32_t>(depth_count_[d]) << (max_code_length - d);
    while (sum > (1u << max_code_length)) {
        --depth_count_[max_code_length];
        for (int d = max_code_length - 1; d >= 1; --d) {
            if (depth_count_[d] != 0) {
                --depth_count_[d];
                depth_count_[d + 1] = static_cast<std::uint16_t>(depth_count_[d + 1] + 2);
                break;
            }
        }
        --sum;
    }
}

// Canonical codes: shorter codes take smaller values, and within one length
// the codes rise with the symbol number.
void CodeBuilder::assign_codes(std::uint8_t* len, std::uint16_t* code) {
    std::uint16_t start[max_code_length + 2];
    start[1] = 0;
    for (int d = 1; d <= max_code_length; ++d)
        start[d + 1] = static_cast<std::uint16_t>((start[d] + depth_count_[d]) << 1);
    for (int i = 0; i < n_; ++i) {
        if (len[i] != 0) code[i] = start[len[i]]++;
    }
}

}  // namespace zozo::lh5::detail
