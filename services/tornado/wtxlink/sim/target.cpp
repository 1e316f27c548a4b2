/*
 * Implements the simulated target's sparse paged memory and the Target methods for word access,
 * symbols, object modules and direct calls. Memory::write maps 4096-byte pages as it needs them
 * and splits a run across page boundaries. Memory::read walks pages the same way, but returns
 * false at the first unmapped page instead of mapping it. Target's word methods sit on Memory and
 * pack or unpack four bytes in the target's byte order, where any order other than little is
 * treated as most significant byte first. defineFunction fills both the function table, keyed by
 * entry address, and the symbol table; call records only calls that find a function.
 */
#include "wtxsim.h"

#include <cstdio>
#include <cstring>

namespace wtxsim {

namespace {

// Formats an address for error texts; 16 bytes hold "0x", eight hex digits and the NUL.
std::string hexAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", address);
    return text;
}

}  // namespace

const Memory::Page *Memory::page(uint32_t address) const {
    // The page number is address / pageSize; a null result means the page is unmapped, which read
    // treats as failure.
    auto found = pages_.find(address / pageSize);
    return found == pages_.end() ? nullptr : found->second.get();
}

void Memory::write(uint32_t address, std::string_view bytes) {
    // UINT32_MAX - address + 1 is the number of bytes from address to the end of 32-bit memory;
    // the size_t{1} keeps that sum from wrapping to 0 when address is 0. For example, address
    // 0xfffffffe leaves 2 bytes, so "abc" throws.
    if (bytes.size() > UINT32_MAX - address + std::size_t{1})
        throw Failure(errMemoryAccess, "write past the end of target memory");
    for (std::size_t done = 0; done < bytes.size();) {
        uint32_t at = address + static_cast<uint32_t>(done);
        uint32_t number = at / pageSize;
        // Because runs cannot wrap, page 0 can only be the first page of a run, so this throws
        // before any byte is copied.
        if (number == 0)
            throw Failure(errMemoryAccess, "page 0 of target memory is never mapped");
        auto &slot = pages_[number];
        // Page{} value-initialises the array, so a new page reads as zeros wherever it is not
        // written.
        if (!slot)
            slot = std::make_unique<Page>(Page{});
        std::size_t offset = at % pageSize;
        // Copies the rest of the run or the rest of the page, whichever is smaller: 4 bytes at
        // 0x1ffe go 2 into page 1 and 2 into page 2.
        std::size_t count = std::min(bytes.size() - done, pageSize - offset);
        std::memcpy(slot->data() + offset, bytes.data() + done, count);
        done += count;
    }
}

bool Memory::read(uint32_t address, void *out, std::size_t count) const {
    auto *bytes = static_cast<uint8_t *>(out);
    for (std::size_t done = 0; done < count;) {
        // address + done is computed in size_t, so reaching 2^32 means the next byte would be
        // address 0. For example, 4 bytes at 0xfffffffe copy 2 and then fail. On false, out may
        // already hold the bytes copied so far.
        if (done > 0 && address + done == 0x1'0000'0000ull)  // would wrap around
            return false;
        uint32_t at = address + static_cast<uint32_t>(done);
        const Page *p = page(at);
        if (!p)
            return false;
        std::size_t offset = at % pageSize;
        std::size_t n = std::min(count - done, pageSize - offset);
        std::memcpy(bytes + done, p->data() + offset, n);
        done += n;
    }
    return true;
}

uint32_t Target::readWord(uint32_t address) const {
    uint8_t b[4];
    if (!memory_.read(address, b, 4))
        throw Failure(errMemoryAccess, "memory access error at " + hexAddress(address));
    if (byteOrder_ == WTX_ENDIAN_LITTLE)
        return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24;
    // Big and unknown byte order both read the first byte as the most significant.
    return uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

std::string Target::encodeWord(uint32_t value) const {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // For 0x12345678, little order gives bytes 78 56 34 12 and any other order gives 12 34 56
        // 78.
        int shift = byteOrder_ == WTX_ENDIAN_LITTLE ? 8 * i : 8 * (3 - i);
        bytes[i] = static_cast<char>(value >> shift & 0xff);
    }
    return bytes;
}

void Target::writeWord(uint32_t address, uint32_t value) {
    // Goes through Memory::write, so it maps pages and throws Failure for page 0.
    memory_.write(address, encodeWord(value));
}

std::optional<TGT_ADDR_T> Target::symbol(const std::string &name) const {
    auto found = symbols_.find(name);
    if (found == symbols_.end())
        return std::nullopt;
    return found->second;
}

void Target::defineModule(const std::string &fileName, ObjectModule module) {
    // A module with the same file name is replaced.
    modules_[fileName] = std::move(module);
}

const ObjectModule *Target::module(const std::string &fileName) const {
    auto found = modules_.find(fileName);
    return found == modules_.end() ? nullptr : &found->second;
}

void Target::defineFunction(const std::string &name, TGT_ADDR_T entry, TGT_INT_T result) {
    // Redefining the same entry replaces its result; an old entry of a redefined name stays
    // callable.
    functions_[entry] = result;
    defineSymbol(name, entry);
}

std::optional<TGT_INT_T> Target::call(const DirectCall &call) {
    auto found = functions_.find(call.entry);
    if (found == functions_.end())
        return std::nullopt;
    // Calls to an unknown entry return nullopt and are not recorded.
    calls_.push_back(call);
    return found->second;
}

}  // namespace wtxsim
