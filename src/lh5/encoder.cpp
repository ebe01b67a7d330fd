/*
 * Compiles the encoder's member functions for the default child index.
 */
#include "lh5/encoder_impl.hpp"

namespace zozo::lh5::detail {

// Users of the header's extern declaration link against this.
template class BasicEncoder<MixedChildIndex>;

}  // namespace zozo::lh5::detail
