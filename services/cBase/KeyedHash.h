// Hashes for tables whose keys come from outside (the ids of a trace, a caller's coordinates), so
// that no choice of keys can make the tables slow.
//
// A fixed mix, however well it spreads ordinary keys, can be inverted or searched: whoever knows
// it can pick keys that all land in one bucket, and every look-up then walks all of them. These
// hashes are simple tabulation instead: each byte of the key picks a word from a table of 256 of
// its own, and the hash is the exclusive or of the words picked. The tables are random, drawn
// from the system once per process and never shown, so keys cannot be aimed at a bucket. For
// any set of keys that does not depend on the tables, chaining and linear probing both take an
// expected constant number of probes per operation, and the longest chain stays within
// O(log n / log log n) with high probability (Patrascu and Thorup, "The power of simple
// tabulation hashing", J. ACM 59(3), 2012). The words are 32-bit: bucket numbers up to 2^32.
// The tables that use them keep a fixed mix, which costs less and spreads keys in steps better
// than chance, as long as none of their chains or runs grows long, and take these up for good
// once one would.
//
// The hash of a key is the same throughout a process but differs from one process to the next:
// nothing that is written out may depend on it, such as the order of a walk over the buckets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace cbase {

namespace detail {
struct HashTables {
    static constexpr unsigned bytes = 12;   // the longest key: three 32-bit words
    std::uint32_t words[bytes][256];
};
// Filled before main, or when the module that holds it is loaded.
extern const HashTables hashTables;

// The bytes of `key` from the lowest, looked up in the tables from `first` on; written out, as a
// loop would not be unrolled at every level of optimisation.
template <unsigned first, std::size_t... byte>
inline std::uint32_t tabulate(std::uint64_t key, std::index_sequence<byte...>) {
    static_assert(sizeof...(byte) <= 8 && first + sizeof...(byte) <= HashTables::bytes);
    return (hashTables.words[first + byte][static_cast<std::uint8_t>(key >> (8 * byte))] ^ ...);
}
}  // namespace detail

inline std::uint32_t keyedHash32(std::uint32_t key) {
    return detail::tabulate<0>(key, std::make_index_sequence<4>());
}

inline std::uint32_t keyedHash64(std::uint64_t key) {
    return detail::tabulate<0>(key, std::make_index_sequence<8>());
}

// A key of 96 bits: 64 and 32 more.
inline std::uint32_t keyedHash96(std::uint64_t key, std::uint32_t more) {
    return detail::tabulate<0>(key, std::make_index_sequence<8>()) ^
           detail::tabulate<8>(more, std::make_index_sequence<4>());
}

}  // namespace cbase
