#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lh5/bit_writer.hpp"
#include "lh5/block_coder.hpp"
#include "lh5/compress.hpp"

namespace zozo::lh5::detail {

constexpr int dict_size = 8192;       // distances 1 to 8,192
constexpr int max_match = 256;
constexpr int min_match = 3;          // shortest match that is sent
constexpr int window_size = 2 * dict_size + max_match;
constexpr int window_padding = 8;     // word compares may read this far past the window
constexpr int first_root = dict_size; // root of the strings that begin with byte b: first_root + b
constexpr int num_roots = 256;
constexpr int num_nodes = dict_size + num_roots;  // internal nodes and roots
constexpr int num_links = 2 * dict_size;          // internal nodes and leaves
constexpr int bucket_base = 2 * dict_size;
constexpr int num_buckets = num_nodes - 1 + 16 * 255 + 1;
constexpr std::uint16_t pending_flag = 0x8000;

// The compressor's fixed storage and the whole encoder: a suffix tree over
// the last 8,192 positions that finds the longest earlier match at every
// position, a one-step lazy match loop and the block coder it feeds.
class Encoder {
public:
    // Throws CompressorError("Out of memory.") when the storage cannot be had.
    static std::unique_ptr<Encoder> create(std::size_t block_buffer_size = default_block_buffer_size);

    // Writes the compressed payload of the source to the sink (see compress_payload).
    void compress(ByteSource& source, ByteSink& sink);

    std::size_t block_buffer_size() const { return coder_.buffer_size(); }

private:
    explicit Encoder(std::size_t block_buffer_size) : coder_(block_buffer_size) {}

    void encode_stream(ByteSource& source);
    void init_tree();
    int find_child(int q, int b);
    void add_child(int q, int b, int r);
    void split_edge(int old);
    void insert_position();
    void delete_position();
    void advance(ByteSource& source);
    int normalise(int pos) const { return pos >= cur_pos_ ? pos - dict_size : pos; }

    // The text; read from index 8,192 on, moved down by 8,192 at every slide.
    std::uint8_t window_[window_size + window_padding];
    std::uint8_t node_depth_[num_nodes];
    std::uint8_t child_count_[num_nodes];
    std::uint16_t node_pos_[num_nodes];
    std::uint16_t parent_[num_links];
    std::uint16_t prev_link_[num_links];
    std::uint16_t next_link_[num_links + num_buckets];
    int free_node_ = 0;
    int cur_pos_ = 0;
    int match_len_ = 0;
    int match_pos_ = 0;
    int lookahead_ = 0;

    BitWriter writer_;
    BlockCoder coder_;
};

}  // namespace zozo::lh5::detail
