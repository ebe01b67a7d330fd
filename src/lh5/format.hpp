#pragma once

// The -lh5- stream's fixed sizes, shared by the encoder and the decoder.

namespace zozo::lh5 {

constexpr int dict_size = 8192;       // distances 1 to 8,192
constexpr int min_match = 3;          // shortest match a code stands for
constexpr int max_match = 256;
constexpr int num_symbols = 510;      // literal bytes 0-255, match lengths 3-256 as 256-509
constexpr int num_dist_classes = 14;  // bit length of distance - 1
constexpr int num_clen_symbols = 19;  // code-length code
constexpr int max_code_length = 16;   // bits of the longest Huffman code

}  // namespace zozo::lh5
