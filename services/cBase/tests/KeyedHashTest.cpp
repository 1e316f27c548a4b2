#include "KeyedHash.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string someHashes() {
    std::string text;
    for (std::uint64_t key : {0ull, 1ull, 0x0123456789abcdefull}) {
        text += std::to_string(cbase::keyedHash32(static_cast<std::uint32_t>(key))) + ' ' +
                std::to_string(cbase::keyedHash64(key)) + ' ' + std::to_string(cbase::keyedHash96(key, 7)) + ' ';
    }
    return text;
}

// What the test below prints in a process of its own.
std::string hashesOfAnotherProcess() {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "(no path of the program)";
    self[length] = '\0';
    std::string command = std::string("KEYED_HASH_PRINT=1 '") + self +
                          "' --gtest_filter=KeyedHash.DrawnOncePerProcess 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return "(not started)";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child)) output += buffer;
    int status = pclose(child);
    std::string::size_type at = output.find("hashes: ");
    if (status != 0 || at == std::string::npos) return "(failed: " + output + ")";
    return output.substr(at + 8, output.find('\n', at) - at - 8);
}

// The tables are drawn once per process: a key has one hash all through a process, and another
// one in the next process.
TEST(KeyedHash, DrawnOncePerProcess) {
    if (std::getenv("KEYED_HASH_PRINT")) {
        std::printf("hashes: %s\n", someHashes().c_str());
        return;
    }
    const std::string here = someHashes();
    EXPECT_EQ(someHashes(), here);
    const std::string first = hashesOfAnotherProcess(), second = hashesOfAnotherProcess();
    EXPECT_EQ(first.find('('), std::string::npos) << first;
    EXPECT_NE(first, here);
    EXPECT_NE(second, first);
}

}  // namespace
