#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lh5/bit_writer.hpp"
#include "lh5/block_coder.hpp"
#include "lh5/compress.hpp"
#include "lh5/format.hpp"

namespace zozo::lh5::detail {

constexpr int window_size = 2 * dict_size + max_match;
constexpr int window_padding = 8;      // word compares may read this far past the window
constexpr int first_root = dict_size;  // root of the strings that begin with byte b: first_root + b
constexpr int num_roots = 256;
constexpr int num_nodes = dict_size + num_roots;  // internal nodes and roots
constexpr int num_links = 2 * dict_size;          // internal nodes and leaves
constexpr int bucket_base = 2 * dict_size;        // bucket h is next_link[bucket_base + h]
constexpr std::uint16_t pending_flag = 0x8000;

// The children of a node are found through one hash table keyed by node and
// next byte. Any bucket function that is one-to-one in the byte for a given
// node finds the same child, so the choice changes speed, not the output.
//
// MixedChildIndex: a multiplicative mix of the node XOR the byte over 32,768
// buckets (bucket numbers plus bucket_base still fit 16 bits).
struct MixedChildIndex {
    static constexpr int num_buckets = 1 << 15;
    static int child_slot(int q, int b) {
        return static_cast<int>(((static_cast<std::uint32_t>(q) * 0x9E3779B1u) >> 17) ^ static_cast<std::uint32_t>(b));
    }
};

// The compressor's fixed storage and the whole encoder: a suffix tree over
// the last 8,192 positions that finds the longest earlier match at every
// position, a one-step lazy match loop and the block coder it feeds.
template <class ChildIndex>
class BasicEncoder {
public:
    // Throws CompressorError("Out of memory.") when the storage cannot be had.
    static std::unique_ptr<BasicEncoder> create(std::size_t block_buffer_size = default_block_buffer_size);

    // Writes the compressed payload of the source to the sink (see compress_payload).
    void compress(ByteSource& source, ByteSink& sink);

    std::size_t block_buffer_size() const { return coder_.buffer_size(); }

private:
    static constexpr int num_buckets = ChildIndex::num_buckets;
    static_assert(bucket_base + num_buckets <= 65536, "bucket numbers must fit 16 bits");

    explicit BasicEncoder(std::size_t block_buffer_size) : coder_(block_buffer_size) {}

    static int child_slot(int q, int b) { return bucket_base + ChildIndex::child_slot(q, b); }
    void encode_stream(ByteSource& source);
    void init_tree();
    int find_child(int q, int b);
    void add_child(int q, int b, int r);
    void split_edge(int old, int len, int pos, int cur);
    void insert_position();
    void delete_position();
    void advance(ByteSource& source);
    // The next bytes of the source, up to `n` of them; fewer only at its end.
    std::size_t read_next(ByteSource& source, std::uint8_t* dest, std::size_t n);

    // The text; read from index 8,192 on, moved down by 8,192 at every slide.
    std::uint8_t window_[window_size + window_padding];
    // Internal nodes and roots: bytes that all strings below the node share.
    std::uint8_t node_depth_[num_nodes];
    // Internal nodes and roots: number of children, modulo 256.
    std::uint8_t child_count_[num_nodes];
    // Internal nodes: window index of a string below the node, maybe with
    // pending_flag; roots: 0. Entry 0 takes writes meant for no node.
    std::uint16_t node_pos_[num_nodes];
    // Internal nodes and leaves: the parent, 0 = not in the tree. Entry 0 is
    // the sentinel of the chain walk.
    std::uint16_t parent_[num_links];
    // Internal nodes and leaves: predecessor in the hash chain, a node or a bucket.
    std::uint16_t prev_link_[num_links];
    // Nodes: successor in the hash chain (0 ends it), next on the free list, or
    // the leaf that replaced this one; from bucket_base on: each chain's first node.
    std::uint16_t next_link_[num_links + num_buckets];
    int free_node_ = 0;
    int cur_pos_ = 0;
    int match_len_ = 0;
    int match_pos_ = 0;
    int lookahead_ = 0;
    std::uint64_t read_pos_ = 0;  // of the source: the next byte to read

    BitWriter writer_;
    BlockCoder coder_;
};

using Encoder = BasicEncoder<MixedChildIndex>;

extern template class BasicEncoder<MixedChildIndex>;

}  // namespace zozo::lh5::detail
