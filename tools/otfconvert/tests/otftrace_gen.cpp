// otftrace_gen <name> < script: writes an OTF trace from a line script, one record per line:
//
//   streams N                       number of event streams (before any record; default 1)
//   resolution TICKS
//   process ID NAME [PARENT]
//   pgroup ID NAME MEMBER...
//   fgroup ID NAME
//   function ID NAME GROUP
//   enter TIME FUNCTION PROCESS
//   leave TIME FUNCTION PROCESS
//   send TIME SENDER RECEIVER TAG LENGTH [GROUP]
//   recv TIME RECEIVER SENDER TAG LENGTH [GROUP]
//   begin TIME PROCESS
//   end TIME PROCESS
//   ring PROCESSES EVENTS           rounds in which every process enters "work" and sends to its
//                                   right neighbour, then receives from its left one and leaves
//                                   (4 events per process and round, at least EVENTS in all)
//   burst SENDER RECEIVER COUNT [TAGS]
//                                   COUNT sends, then their receives (tags cycle over 1..TAGS,
//                                   100 by default)
//
// NAME is percent-encoded (%XX for any byte; a lone % is the empty name). A process NAME of %-
// leaves the name out of the record; the library writes an empty name for the other kinds and
// refuses to read any other definition without one. Blank lines and lines starting with # are
// skipped.
#include <open-trace-format/otf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

[[noreturn]] void fail(size_t line, const std::string& what) {
    std::cerr << "otftrace_gen: line " << line << ": " << what << "\n";
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: otftrace_gen <name> < script\n";
        return 2;
    }
    OTF_FileManager* manager = OTF_FileManager_open(100);
    OTF_Writer* writer = nullptr;
    uint32_t streams = 1;
    auto open = [&] {
        if (!writer) writer = OTF_Writer_open(argv[1], streams, manager);
        if (!writer) fail(0, "cannot open the writer");
        return writer;
    };

    std::string lineText;
    for (size_t line = 1; std::getline(std::cin, lineText); ++line) {
        std::istringstream in(lineText);
        std::string kind;
        if (!(in >> kind) || kind[0] == '#') continue;
        auto num = [&]() -> uint64_t {
            std::string word;
            if (!(in >> word)) fail(line, "missing number");
            return std::strtoull(word.c_str(), nullptr, 10);
        };
        auto optNum = [&](uint64_t fallback) -> uint64_t {
            std::string word;
            return (in >> word) ? std::strtoull(word.c_str(), nullptr, 10) : fallback;
        };
        auto nameOrNone = [&]() -> std::optional<std::string> {
            std::string word;
            if (!(in >> word)) fail(line, "missing name");
            if (word == "%-") return std::nullopt;
            return word == "%" ? std::string() : decode(word);
        };
        auto name = [&]() -> std::string {
            std::optional<std::string> n = nameOrNone();
            if (!n) fail(line, "only a process can be written without a name");
            return *n;
        };
        int ok = 1;
        if (kind == "streams") {
            if (writer) fail(line, "streams must come first");
            streams = uint32_t(num());
        } else if (kind == "resolution") {
            ok = OTF_Writer_writeDefTimerResolution(open(), 0, num());
        } else if (kind == "process") {
            uint32_t id = uint32_t(num());
            std::optional<std::string> n = nameOrNone();
            ok = OTF_Writer_writeDefProcess(open(), 0, id, n ? n->c_str() : nullptr, uint32_t(optNum(0)));
        } else if (kind == "pgroup") {
            uint32_t id = uint32_t(num());
            std::string n = name();
            std::vector<uint32_t> members;
            for (std::string w; in >> w;) members.push_back(uint32_t(std::strtoul(w.c_str(), nullptr, 10)));
            ok = OTF_Writer_writeDefProcessGroup(open(), 0, id, n.c_str(), uint32_t(members.size()),
                                                 members.data());
        } else if (kind == "fgroup") {
            uint32_t id = uint32_t(num());
            std::string n = name();
            ok = OTF_Writer_writeDefFunctionGroup(open(), 0, id, n.c_str());
        } else if (kind == "function") {
            uint32_t id = uint32_t(num());
            std::string n = name();
            uint32_t group = uint32_t(num());
            ok = OTF_Writer_writeDefFunction(open(), 0, id, n.c_str(), group, 0);
        } else if (kind == "enter" || kind == "leave") {
            uint64_t t = num();
            uint32_t f = uint32_t(num()), p = uint32_t(num());
            ok = kind == "enter" ? OTF_Writer_writeEnter(open(), t, f, p, 0)
                                 : OTF_Writer_writeLeave(open(), t, f, p, 0);
        } else if (kind == "send" || kind == "recv") {
            uint64_t t = num();
            uint32_t a = uint32_t(num()), b = uint32_t(num()), tag = uint32_t(num()), len = uint32_t(num());
            uint32_t group = uint32_t(optNum(0));
            ok = kind == "send" ? OTF_Writer_writeSendMsg(open(), t, a, b, group, tag, len, 0)
                                : OTF_Writer_writeRecvMsg(open(), t, a, b, group, tag, len, 0);
        } else if (kind == "begin") {
            uint64_t t = num();
            ok = OTF_Writer_writeBeginProcess(open(), t, uint32_t(num()));
        } else if (kind == "end") {
            uint64_t t = num();
            ok = OTF_Writer_writeEndProcess(open(), t, uint32_t(num()));
        } else if (kind == "ring") {
            // Processes 1..P named "P<id>", functions "work"/"wait" in group "Ring". Per round
            // every process enters work, sends to its right neighbour, receives from its left
            // neighbour and leaves work: 4 events per process and round.
            uint32_t processes = uint32_t(num());
            uint64_t events = num();
            OTF_Writer* w = open();
            OTF_Writer_writeDefTimerResolution(w, 0, 1000000);
            OTF_Writer_writeDefFunctionGroup(w, 0, 1, "Ring");
            OTF_Writer_writeDefFunction(w, 0, 1, "work", 1, 0);
            for (uint32_t p = 1; p <= processes; ++p)
                OTF_Writer_writeDefProcess(w, 0, p, ("P" + std::to_string(p)).c_str(), 0);
            uint64_t t = 0;
            for (uint64_t written = 0; written < events; written += 4 * uint64_t(processes)) {
                for (uint32_t p = 1; p <= processes; ++p) {
                    OTF_Writer_writeEnter(w, ++t, 1, p, 0);
                    OTF_Writer_writeSendMsg(w, ++t, p, p % processes + 1, 0, 7, 64, 0);
                }
                for (uint32_t p = 1; p <= processes; ++p) {
                    OTF_Writer_writeRecvMsg(w, ++t, p, (p + processes - 2) % processes + 1, 0, 7, 64, 0);
                    OTF_Writer_writeLeave(w, ++t, 1, p, 0);
                }
            }
        } else if (kind == "burst") {
            uint32_t sender = uint32_t(num()), receiver = uint32_t(num());
            uint64_t count = num();
            uint64_t tags = optNum(100);
            if (tags == 0) fail(line, "no tags to cycle over");
            OTF_Writer* w = open();
            for (uint64_t i = 0; i < count; ++i)
                OTF_Writer_writeSendMsg(w, 1000 + i, sender, receiver, 0, uint32_t(i % tags + 1), 8, 0);
            for (uint64_t i = 0; i < count; ++i)
                OTF_Writer_writeRecvMsg(w, 1000 + count + i, receiver, sender, 0, uint32_t(i % tags + 1), 8, 0);
        } else {
            fail(line, "unknown record kind '" + kind + "'");
        }
        if (ok != 1) fail(line, "the writer refused the record");
    }
    OTF_Writer_close(open());
    OTF_FileManager_close(manager);
    return 0;
}
