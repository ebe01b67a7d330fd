#pragma once

// The encoder's template definitions: compiled once for the product's child
// index in encoder.cpp, and by a test for another one.

#include "lh5/encoder.hpp"

#include <bit>
#include <cstring>
#include <new>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace zozo::lh5::detail {


// Number of equal leading bytes of a and b, counted from `from` (which is at
// most `limit`) and at most up to `limit`.
inline int common_length(const std::uint8_t* a, const std::uint8_t* b, int from, int limit) {
    if constexpr (std::endian::native == std::endian::little) {
        while (from < limit) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + from, 8);
            std::memcpy(&y, b + from, 8);
            if (x != y) {
                from += std::countr_zero(x ^ y) >> 3;
                return from < limit ? from : limit;
            }
            from += 8;
        }
        return limit;
    } else {
        while (from < limit && a[from] == b[from]) ++from;
        return from;
    }
}


template <class ChildIndex>
std::unique_ptr<BasicEncoder<ChildIndex>> BasicEncoder<ChildIndex>::create(std::size_t block_buffer_size) {
    std::unique_ptr<BasicEncoder> encoder(new (std::nothrow) BasicEncoder(block_buffer_size));
    if (!encoder) throw CompressorOutOfMemory();
    return encoder;
}

template <class ChildIndex>
void BasicEncoder<ChildIndex>::compress(ByteSource& source, ByteSink& sink) {
    const auto length = static_cast<std::uint32_t>(source.size());
    std::uint8_t record[4];
    put_u32le(record, length);
    try {
        sink.write(record, sizeof record);
    } catch (const zozo::Error&) {
        throw CompressorError("PutDword failed");
    }
    read_pos_ = 0;
    writer_.start(sink);
    encode_stream(source);
    writer_.put_byte(0);
    writer_.drain();
}

template <class ChildIndex>
std::size_t BasicEncoder<ChildIndex>::read_next(ByteSource& source, std::uint8_t* dest, std::size_t n) {
    const std::size_t got = read_fully(source, read_pos_, dest, n);
    read_pos_ += got;
    return got;
}

template <class ChildIndex>
void BasicEncoder<ChildIndex>::init_tree() {
    for (int i = first_root; i < first_root + num_roots; ++i) {
        node_depth_[i] = 1;
        node_pos_[i] = 0;
    }
    for (int i = dict_size; i < 2 * dict_size; ++i) parent_[i] = 0;
    free_node_ = 1;
    for (int i = 1; i < dict_size - 1; ++i) next_link_[i] = static_cast<std::uint16_t>(i + 1);
    next_link_[dict_size - 1] = 0;
    for (int i = bucket_base; i < bucket_base + num_buckets; ++i) next_link_[i] = 0;
}

template <class ChildIndex>
inline int BasicEncoder<ChildIndex>::find_child(int q, int b) {
    int r = next_link_[child_slot(q, b)];
    parent_[0] = static_cast<std::uint16_t>(q);
    while (parent_[r] != q) r = next_link_[r];
    return r;
}

// Puts r at the front of the chain of q's children that begin with b.
template <class ChildIndex>
inline void BasicEncoder<ChildIndex>::add_child(int q, int b, int r) {
    const int h = child_slot(q, b);
    const int t = next_link_[h];
    next_link_[h] = static_cast<std::uint16_t>(r);
    next_link_[r] = static_cast<std::uint16_t>(t);
    prev_link_[t] = static_cast<std::uint16_t>(r);
    prev_link_[r] = static_cast<std::uint16_t>(h);
    parent_[r] = static_cast<std::uint16_t>(q);
    ++child_count_[q];
}

// The string at cur leaves the edge into `old` after len bytes (pos is the
// position of a string below old): a new internal node takes old's place,
// with old and the new leaf below it.
template <class ChildIndex>
inline void BasicEncoder<ChildIndex>::split_edge(int old, int len, int pos, int cur) {
    const int added = free_node_;
    free_node_ = next_link_[added];
    child_count_[added] = 0;
    int t = prev_link_[old];
    prev_link_[added] = static_cast<std::uint16_t>(t);
    next_link_[t] = static_cast<std::uint16_t>(added);
    t = next_link_[old];
    next_link_[added] = static_cast<std::uint16_t>(t);
    prev_link_[t] = static_cast<std::uint16_t>(added);
    parent_[added] = parent_[old];
    node_depth_[added] = static_cast<std::uint8_t>(len);
    node_pos_[added] = static_cast<std::uint16_t>(cur);
    add_child(added, window_[pos + len], old);
    add_child(added, window_[cur + len], cur);
}

// Enters the string at cur_pos and leaves its longest earlier match in
// match_len and match_pos. Inside a match of 4 or more the search starts at
// the node where the previous position's string left off, one byte shorter.
// Of several equally long earlier strings the one recorded in the node or
// leaf where the search stops is reported.
template <class ChildIndex>
inline void BasicEncoder<ChildIndex>::insert_position() {
    const int cur = cur_pos_;
    int len = match_len_;
    int pos = match_pos_;
    int q;
    int r;
    // Start below the previous match, at the leaf after it (or the newer leaf
    // that replaced it). That leaf is gone only when the previous match lay
    // exactly a window back and the leaf was deleted for this very position;
    // its links then lead nowhere, so the search starts from the root.
    bool from_previous = false;
    if (len >= 4) {
        r = (pos + 1) | dict_size;
        while (parent_[r] == 0 && next_link_[r] != r) r = next_link_[r];  // follow replaced leaves
        from_previous = parent_[r] != 0;
    }
    if (from_previous) {
        --len;
        q = parent_[r];
        while (node_depth_[q] >= len) {
            r = q;
            q = parent_[q];
        }
        // Tell the ancestors that still wait for a newer position, and mark
        // the first one that does not; roots keep 0 (entry 0 takes the write).
        int t = q;
        while (node_pos_[t] & pending_flag) {
            node_pos_[t] = static_cast<std::uint16_t>(cur);
            t = parent_[t];
        }
        node_pos_[t < dict_size ? t : 0] = static_cast<std::uint16_t>(cur | pending_flag);
    } else {
        q = first_root + window_[cur];
        const int b = window_[cur + 1];
        r = find_child(q, b);
        if (r == 0) {
            add_child(q, b, cur);
            match_len_ = 1;
            return;
        }
        len = 2;
    }

    const std::uint8_t* const text = window_ + cur;
    for (;;) {
        // A leaf's edge runs to the full match length; a node's to its depth.
        const bool leaf = r >= dict_size;
        const int node = leaf ? 0 : r;
        const int limit = leaf ? max_match : node_depth_[node];
        pos = leaf ? r : node_pos_[node] & ~pending_flag;
        if (pos >= cur) pos -= dict_size;
        const int equal = common_length(text, window_ + pos, len, limit);
        if (equal < limit) {
            match_len_ = equal;
            match_pos_ = pos;
            split_edge(r, equal, pos, cur);
            return;
        }
        len = limit;
        if (len >= max_match) break;
        node_pos_[r] = static_cast<std::uint16_t>(cur);
        q = r;
        const int b = text[len];
        r = find_child(q, b);
        if (r == 0) {
            add_child(q, b, cur);
            match_len_ = len;
            match_pos_ = pos;
            return;
        }
        ++len;
    }

    // A full match with leaf r: the new leaf takes its place, and r points to
    // it so that a search starting at r can find its way. The older string is
    // the one reported.
    match_len_ = len;
    match_pos_ = pos;
    int t = prev_link_[r];
    prev_link_[cur] = static_cast<std::uint16_t>(t);
    next_link_[t] = static_cast<std::uint16_t>(cur);
    t = next_link_[r];
    next_link_[cur] = static_cast<std::uint16_t>(t);
    prev_link_[t] = static_cast<std::uint16_t>(cur);
    parent_[cur] = static_cast<std::uint16_t>(q);
    parent_[r] = 0;
    next_link_[r] = static_cast<std::uint16_t>(cur);
}

// Removes leaf cur_pos, the string 8,192 positions back. An internal node
// left with one child is merged away, and the newest position it knew is
// passed on to its ancestors.
template <class ChildIndex>
inline void BasicEncoder<ChildIndex>::delete_position() {
    const int cur = cur_pos_;
    if (parent_[cur] == 0) return;
    {
        const int prev = prev_link_[cur];
        const int next = next_link_[cur];
        next_link_[prev] = static_cast<std::uint16_t>(next);
        prev_link_[next] = static_cast<std::uint16_t>(prev);
    }
    const int r = parent_[cur];
    parent_[cur] = 0;
    next_link_[cur] = static_cast<std::uint16_t>(cur);  // deleted, not replaced
    if (r >= dict_size) return;
    if (--child_count_[r] > 1) return;

    // Stored positions at or above cur belong to the previous half.
    const auto normalise = [cur](int p) { return p >= cur ? p - dict_size : p; };
    const int t = normalise(node_pos_[r] & ~pending_flag);
    int s = t;
    int q = parent_[r];
    int u;
    while ((u = node_pos_[q]) & pending_flag) {
        u = normalise(u & ~pending_flag);
        if (u > s) s = u;
        node_pos_[q] = static_cast<std::uint16_t>(s | dict_size);
        q = parent_[q];
    }
    u = normalise(u);
    if (u > s) s = u;
    node_pos_[q < dict_size ? q : 0] = static_cast<std::uint16_t>(s | dict_size | pending_flag);

    // The remaining child takes r's place in r's chain.
    const int m = find_child(r, window_[t + node_depth_[r]]);
    {
        const int prev = prev_link_[m];
        const int next = next_link_[m];
        next_link_[prev] = static_cast<std::uint16_t>(next);
        prev_link_[next] = static_cast<std::uint16_t>(prev);
    }
    int link = prev_link_[r];
    next_link_[link] = static_cast<std::uint16_t>(m);
    prev_link_[m] = static_cast<std::uint16_t>(link);
    link = next_link_[r];
    prev_link_[link] = static_cast<std::uint16_t>(m);
    next_link_[m] = static_cast<std::uint16_t>(link);
    parent_[m] = parent_[r];
    parent_[r] = 0;
    next_link_[r] = static_cast<std::uint16_t>(free_node_);
    free_node_ = r;
}

template <class ChildIndex>
inline void BasicEncoder<ChildIndex>::advance(ByteSource& source) {
    --lookahead_;
    if (++cur_pos_ == 2 * dict_size) {
        std::memmove(window_, window_ + dict_size, dict_size + max_match);
        lookahead_ += static_cast<int>(read_next(source, window_ + dict_size + max_match, dict_size));
        cur_pos_ = dict_size;
    }
    delete_position();
    insert_position();
}

// The match loop. A match is sent only when the next position has no longer
// one; otherwise the byte goes out as a literal and the longer match is
// considered at the next position. The AND with 8,191 folds the distance back
// when the window slid between finding the match and sending it.
template <class ChildIndex>
void BasicEncoder<ChildIndex>::encode_stream(ByteSource& source) {
    init_tree();
    // The bytes after the data take part in comparisons; start them as zeros
    // so that the output depends on the data alone.
    std::memset(window_, 0, sizeof window_);
    coder_.start(writer_);
    lookahead_ = static_cast<int>(read_next(source, window_ + dict_size, dict_size + max_match));
    match_len_ = 0;
    match_pos_ = 0;
    cur_pos_ = dict_size;
    insert_position();
    if (match_len_ > lookahead_) match_len_ = lookahead_;
    while (lookahead_ > 0) {
        const int last_len = match_len_;
        const int last_pos = match_pos_;
        advance(source);
        if (match_len_ > lookahead_) match_len_ = lookahead_;
        if (match_len_ > last_len || last_len < min_match) {
            coder_.emit_code(window_[cur_pos_ - 1], 0);
        } else {
            coder_.emit_code(static_cast<unsigned>(last_len + 253),
                             static_cast<unsigned>((cur_pos_ - last_pos - 2) & (dict_size - 1)));
            for (int i = 1; i < last_len; ++i) advance(source);
            if (match_len_ > lookahead_) match_len_ = lookahead_;
        }
    }
    coder_.finish();
}


}  // namespace zozo::lh5::detail
