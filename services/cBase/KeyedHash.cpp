/*
 * Fills the process-wide hash tables with random words once, during static initialization, drawing
 * from getrandom and falling back to std::random_device when the kernel call fails before filling
 * them.
 */
#include "KeyedHash.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <random>

namespace cbase::detail {

namespace {

HashTables draw() {
    HashTables tables;
    auto* bytes = reinterpret_cast<unsigned char*>(tables.words);
    std::size_t drawn = 0;
    while (drawn < sizeof tables.words) {
        ssize_t n = getrandom(bytes + drawn, sizeof tables.words - drawn, 0);
        // An interrupted call is retried; any other error or a zero return stops the loop and
        // leads to the fallback.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        drawn += static_cast<std::size_t>(n);
    }
    // The fallback rewrites every word, including any bytes getrandom already supplied.
    if (drawn < sizeof tables.words) {
        // A kernel without the call: the library's own source.
        std::random_device device;
        for (auto& table : tables.words)
            for (std::uint32_t& word : table) word = device();
    }
    return tables;
}

}  // namespace

const HashTables hashTables = draw();

}  // namespace cbase::detail
